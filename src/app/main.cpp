// HoralogWeb.exe: one CGI request per process.
#include "core/tdm.h"
#include "platform/sys/files.h"

int main() {
  TConfig config;
  TSecure secure;
  config.Load(sys::ProgramDir());
  TDM dm(config, secure);
  return dm.Run();
}
