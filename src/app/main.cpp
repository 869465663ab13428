// HoralogWeb.exe: one CGI request per process.
#include <malloc.h>

#include "core/tdm.h"
#include "platform/sys/files.h"

int main() {
  // One short request per process: keep freed blocks for reuse instead of
  // returning large ones to the system and faulting fresh pages in again.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_TOP_PAD, 1 << 20);
  TConfig config;
  TSecure secure;
  config.Load(sys::ProgramDir());
  TDM dm(config, secure);
  return dm.Run();
}
