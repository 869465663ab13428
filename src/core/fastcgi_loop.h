// The FastCGI mode of HoralogWeb.exe: one process answers request after
// request, each with the state a new CGI process would have.
#pragma once

#include "core/tdm.h"

// Serves FastCGI requests arriving on listen_fd, each through `dispatch`, (0 when the web server
// started the program as a FastCGI application) until the socket closes.
// Returns the process exit code.
int ServeFastCgiRequests(int listen_fd, Dispatcher dispatch);
