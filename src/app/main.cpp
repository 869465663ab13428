// HoralogWeb.exe: one CGI request per process by default; a FastCGI
// application serving many requests when the web server starts it with a
// listening socket on fd 0, or when run as `HoralogWeb.exe --fastcgi=ADDR`
// (a socket path, or host:port) to listen itself.
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "app/dispatcher.h"
#include "core/fastcgi_loop.h"
#include "core/tdm.h"
#include "platform/sys/files.h"
#include "platform/sys/memory.h"
#include "platform/web/fastcgi.h"

int main(int argc, char** argv) {
  // One short request per process: keep freed blocks for reuse instead of
  // returning large ones to the system and faulting fresh pages in again.
  // A FastCGI process keeps the same reserve from request to request.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_TOP_PAD, 1 << 20);

  const char kFlag[] = "--fastcgi=";
  if (argc > 1 && std::strncmp(argv[1], kFlag, sizeof kFlag - 1) == 0) {
    try {
      return ServeFastCgiRequests(web::OpenFastCgiSocket(argv[1] + sizeof kFlag - 1), Dispatch);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "HoralogWeb.exe: %s\n", e.what());
      return 1;
    }
  }
  if (web::StartedAsFastCgi()) return ServeFastCgiRequests(0, Dispatch);

  // A CGI process: its code and the heap a request uses are mapped in one
  // go rather than a page fault at a time (the week page's process took
  // about 7% less time).
  sys::PrefaultShortRun(512 << 10);
  TConfig config;
  TSecure secure;
  config.Load(sys::ProgramDir());
  TDM dm(config, secure);
  return dm.Run(Dispatch);
}
