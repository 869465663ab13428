// The data module of one request: it owns the web engine, the database
// connection, the request context handed to every handler and the sign-in,
// opens the database when the request starts and hands the request to the
// application's dispatcher (app/dispatcher.h), which chooses the handler.
#pragma once
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "config/tconfig.h"
#include "core/request_context.h"
#include "core/sign_in.h"
#include "platform/db/connection.h"
#include "platform/web/engine.h"

class TDM;
// Answers the request the data module has read (the application's).
using Dispatcher = void (*)(TDM& dm);

class TDM {
 public:
  // `connection`: one kept from an earlier request of this process (FastCGI),
  // reused when it still serves the settings' target; null makes a new one.
  TDM(TConfig& config, TSecure& secure, std::unique_ptr<db::Connection> connection = nullptr);
  ~TDM();
  TDM(const TDM&) = delete;
  TDM& operator=(const TDM&) = delete;

  // Runs the CGI request of this process through `dispatch`; returns the
  // exit code. Under FastCGI the streams are the request's own.
  int Run(Dispatcher dispatch, std::FILE* in = stdin, std::FILE* out = stdout) {
    GeneralHttpEngine1.on_exec_request = [this, dispatch] { dispatch(*this); };
    return GeneralHttpEngine1.RunCgi(in, out);
  }
  // Hands the database connection over to the next request's data module.
  std::unique_ptr<db::Connection> TakeConnection() { return std::move(Connection); }

  // --- Start-up of a request ---
  void GeneralHttpEngine1FirstExecRequest();
  // Connects unless a kept connection still serves; a failure is shown with
  // the settings it used.
  void SetDBActive();

  // --- Constant after construction: the components of the request ---
  TConfig& Config;
  TSecure& Secure;
  web::Engine GeneralHttpEngine1;
  std::unique_ptr<db::Connection> Connection;
  // What one request has, handed to the handlers; refers to the members
  // above.
  RequestContext Rq;
  // Who signs in, out, or is identified by the login cookie.
  Login login{Rq};

 private:
  // What the error page tells someone who is not an administrator.
  std::string ErrorSentence(const std::exception& error) const;
};
