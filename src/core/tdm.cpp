// This file implements the creation and per-request start-up of the data
// module and the database open.
#include "core/tdm.h"

#include "core/login_cookie.h"
#include "core/password.h"
#include "platform/sys/errors.h"
#include "platform/sys/files.h"
#include "platform/sys/text.h"
#include "platform/web/page_text.h"
#include "shared/change_counter.h"
#include "store/literals.h"
#include "util/util.h"

TDM::TDM(TConfig& config, TSecure& secure, std::unique_ptr<db::Connection> connection)
    : Config(config),
      Secure(secure),
      Connection(connection ? std::move(connection) : std::make_unique<db::Connection>()),
      Rq(GeneralHttpEngine1, *Connection, config, secure) {
  GeneralHttpEngine1.on_first_exec_request = [this] { GeneralHttpEngine1FirstExecRequest(); };
  // Kept out of Temp/, which the web server publishes.
  GeneralHttpEngine1.set_log_file(Config.DataDir + "HoralogWeb.log");
  GeneralHttpEngine1.set_max_body_bytes(static_cast<unsigned long long>(Config.MaxRequestBytes));
  // A response that is only text (a refusal, the logout text, the error
  // page) is sent inside the installation's message page; text without a
  // link of its own gets the way back that ShowError offers.
  GeneralHttpEngine1.frame_text = [this](const std::string& text) {
    const std::string frame = sys::ReadFile(Config.ProgramDir + "TSFiles/message.html");
    const bool has_link = sys::LowerCase(text).find("<a ") != std::string::npos;
    return web::FrameText(frame, has_link ? text : text + "\r\n" + RequestContext::kWayBack + "\r\n");
  };
  // Anyone but an administrator learns what failed in a sentence; the
  // database host, statements and file paths of the message go only to the
  // log.
  GeneralHttpEngine1.error_text = [this](const std::exception& error) {
    return Rq.signed_in() && Rq.level() == 'A' ? std::string(error.what()) : ErrorSentence(error);
  };
  Config.set_connection(Connection.get());
}

std::string TDM::ErrorSentence(const std::exception& error) const {
  const char* const kLogged = " The administrator finds the details in the program's log.";
  if (dynamic_cast<const PlainDbError*>(&error) || dynamic_cast<const HashingBusy*>(&error))
    return error.what();
  // A value of the request or the settings that is not what it must be:
  // the message quotes the value and nothing else.
  if (dynamic_cast<const sys::ConvertError*>(&error)) return error.what();
  if (dynamic_cast<const db::DbError*>(&error))
    return std::string(Connection && Connection->Connected()
                           ? "The database could not carry out this request."
                           : "The database could not be reached.") +
           kLogged;
  if (dynamic_cast<const sys::FileError*>(&error))
    return std::string("A file this page needs could not be read or written.") + kLogged;
  return std::string("The request could not be completed.") + kLogged;
}

TDM::~TDM() { Config.set_connection(nullptr); }

void TDM::GeneralHttpEngine1FirstExecRequest() {
  Rq.SignOut();
  GeneralHttpEngine1.set_temp_dir(Config.ProgramDir + "Temp");
  LimitHashing(Config.DataDir);
  SetDBActive();
  Secure.SecurityOn = true;
}

void TDM::SetDBActive() {
  // A Port that is not an integer is a settings fault: it escapes to the
  // engine's error page before any route runs.
  Connection->Port = StrToInt(Config.Port);
  Connection->Protocol = Config.Protocol;
  Connection->HostName = Config.IPAddr;
  // An embedded database file may be named relative to the installation;
  // the SQLite backend resolves it.
  Connection->Database = Config.DataBaseName;
  Connection->User = Config.DBUserName;
  Connection->Password = Config.DBPassword;
  // Kept lists hold while the database's change counter stays the same.
  Connection->MemoCounterSql = ChangeCounterSql();
  Config.TrueValue = "1";
  Config.FalseValue = "0";
  // A connection kept from an earlier request (FastCGI) serves on while the
  // settings name the same target and the server answers.
  if (Connection->Reusable()) return;
  try {
    Connection->Connect();
  } catch (const std::exception& e) {
    using web::HtmlEscape;
    Rq.ShowError("Could not connect to server, check your settings.\r\n" +
              HtmlEscape(Config.Protocol) + "\t" + HtmlEscape(Config.IPAddr) + "\t" +
              HtmlEscape(Config.DataBaseName) + "\r\n" + HtmlEscape(e.what()));
  }
}
