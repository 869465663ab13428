// FastCGI serving through Debian's libfcgi: a persistent process answers many
// requests, each presented as a CGI request (environment, body stream,
// output stream), so the same request code serves both modes.
#pragma once
#include <cstdio>
#include <functional>
#include <string>

namespace web {

// True when file descriptor 0 is a listening socket: the web server started
// the program as a FastCGI application (FCGI_LISTENSOCK_FILENO). Under
// plain CGI, fd 0 is the request body (a pipe or a file) and this is false.
bool StartedAsFastCgi();

// Opens a listening socket of our own: a path for a unix-domain socket, or
// ":port" / "host:port" for TCP. Throws std::runtime_error when it cannot.
int OpenFastCgiSocket(const std::string& address);

// Accepts requests on listen_fd, one after the other, until the socket is
// closed or the process is told to stop. For each request, the process
// environment (environ) is the request's parameters, `in` reads its body
// and `out` takes the whole CGI output (headers, blank line, body); both
// streams are closed and the request finished after handle() returns. The
// previous environment is restored between requests. An exception escaping
// handle() is written to stderr and the loop goes on.
// Returns 0 when the loop ends normally.
int ServeFastCgi(int listen_fd, const std::function<void(std::FILE* in, std::FILE* out)>& handle);

}  // namespace web
