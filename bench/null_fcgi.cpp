// The cheapest possible FastCGI answer (libfcgi): the yardstick of the
// FastCGI mode, as null_cgi.cpp is of the CGI mode.
#include <fcgiapp.h>

#include <cstdlib>
#include <string>

int main() {
  FCGX_Init();
  FCGX_Request request;
  FCGX_InitRequest(&request, 0, 0);
  while (FCGX_Accept_r(&request) >= 0) {
    const char* query = FCGX_GetParam("QUERY_STRING", request.envp);
    const long size = query && *query ? std::strtol(query, nullptr, 10) : 2;
    std::string body(size > 0 ? static_cast<size_t>(size) : 0, 'x');
    // FCGX_FPrintF knows no %zu: the header is put together here.
    const std::string header = "Content-Type: text/html\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n";
    FCGX_PutStr(header.data(), static_cast<int>(header.size()), request.out);
    FCGX_PutStr(body.data(), static_cast<int>(body.size()), request.out);
    FCGX_Finish_r(&request);
  }
  return 0;
}
