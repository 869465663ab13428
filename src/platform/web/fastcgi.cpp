// The FastCGI loop over libfcgi's request API (fcgiapp.h). The wire protocol
// is the library's; this file only presents each request as CGI streams.
#include "platform/web/fastcgi.h"

#include <fcgiapp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <exception>
#include <stdexcept>

extern char** environ;

namespace web {

namespace {

ssize_t ReadFromRequest(void* cookie, char* buf, size_t size) {
  const int n = FCGX_GetStr(buf, static_cast<int>(size), static_cast<FCGX_Stream*>(cookie));
  return n < 0 ? -1 : n;
}

ssize_t WriteToRequest(void* cookie, const char* buf, size_t size) {
  const int n = FCGX_PutStr(buf, static_cast<int>(size), static_cast<FCGX_Stream*>(cookie));
  return n < 0 ? -1 : n;
}

}  // namespace

bool StartedAsFastCgi() {
  int listening = 0;
  socklen_t length = sizeof listening;
  return getsockopt(0, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening != 0;
}

int OpenFastCgiSocket(const std::string& address) {
  if (FCGX_Init() != 0) throw std::runtime_error("FastCGI library could not start");
  const int fd = FCGX_OpenSocket(address.c_str(), 64);
  if (fd < 0) throw std::runtime_error("Cannot listen on " + address);
  return fd;
}

int ServeFastCgi(int listen_fd, const std::function<void(std::FILE* in, std::FILE* out)>& handle) {
  if (FCGX_Init() != 0) return 1;
  FCGX_Request request;
  if (FCGX_InitRequest(&request, listen_fd, 0) != 0) return 1;
  char** const process_environment = environ;
  while (FCGX_Accept_r(&request) >= 0) {
    environ = request.envp;
    std::FILE* in = fopencookie(request.in, "r", {ReadFromRequest, nullptr, nullptr, nullptr});
    std::FILE* out = fopencookie(request.out, "w", {nullptr, WriteToRequest, nullptr, nullptr});
    // The response is written as headers and body in two calls: unbuffered,
    // each goes straight into the FastCGI stream's records without passing
    // through a stdio buffer first.
    if (out) std::setvbuf(out, nullptr, _IONBF, 0);
    if (in && out) {
      try {
        handle(in, out);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "HoralogWeb.exe: request failed: %s\n", e.what());
      } catch (...) {
        std::fprintf(stderr, "HoralogWeb.exe: request failed\n");
      }
    }
    if (in) std::fclose(in);
    if (out) std::fclose(out);
    environ = process_environment;
    FCGX_Finish_r(&request);
  }
  return 0;
}

}  // namespace web
