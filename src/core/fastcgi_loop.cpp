// This file implements the FastCGI request loop around the data module.
//
// Every request runs exactly as in a CGI process: a fresh TConfig (copied
// from the settings as loaded at start-up), a fresh TSecure, and a fresh TDM
// with its engine, request, response, session, queries and template filters,
// all destroyed when the response has gone out. The process environment is
// the request's parameters for the duration of the request (see
// web::ServeFastCgi), so whatever reads it (the pinned clock, server
// variables) sees that request's values.
//
// Kept from one request to the next, and why:
//  - The settings as Load leaves them (global keys, the options of no
//    division, the regional settings): loading is a parse of the main
//    settings file, so it is done again only when that file's stamp
//    (inode, size, times) differs from the loaded one, which gives every
//    request the file as it is now. Division options are read per request
//    by the dispatcher, as in CGI; a request's copy never reaches the next.
//  - The database connection: opening it is most of a request's cost on a
//    server. It is reused only while the settings name the same target and
//    the server answers, and is reset at the start of every request: a
//    transaction left open is rolled back and the session settings quoting
//    relies on are applied again (db::Connection::Reusable). Otherwise the
//    request connects anew. The SQL tools never use it: their statements
//    run on a connection of their own, closed with the request.
//  - Process-wide values that no request changes: the program directory,
//    client libraries loaded on demand, libsodium's generator.
// Template files are read by each request (web::Engine::Execute), so a
// changed template shows at once.
#include "core/fastcgi_loop.h"

#include <exception>
#include <memory>
#include <string>

#include "config/tconfig.h"
#include "core/tdm.h"
#include "platform/db/connection.h"
#include "platform/sys/files.h"
#include "platform/web/fastcgi.h"

namespace {

class ServingProcess {
 public:
  explicit ServingProcess(Dispatcher dispatch) : dispatch_(dispatch) {}

  void Serve(std::FILE* in, std::FILE* out) {
    TConfig config = Settings();
    TSecure secure;
    TDM dm(config, secure, std::move(connection_));
    // The connection goes back to the process even when the request fails
    // in a way the engine did not catch.
    struct GiveBack {
      ServingProcess& process;
      TDM& dm;
      ~GiveBack() { process.connection_ = dm.TakeConnection(); }
    } give_back{*this, dm};
    dm.Run(dispatch_, in, out);
  }

 private:
  // The loaded settings, read again when the main settings file changed.
  const TConfig& Settings() {
    const std::string dir = sys::ProgramDir();
    const std::string stamp = sys::FileStamp(dir + "TSData/QXHoralog.ini");
    if (!loaded_ || stamp != stamp_) {
      loaded_ = std::make_unique<TConfig>();
      loaded_->Load(dir);
      stamp_ = stamp;
    }
    return *loaded_;
  }

  Dispatcher dispatch_;
  std::unique_ptr<TConfig> loaded_;
  std::string stamp_;
  std::unique_ptr<db::Connection> connection_;
};

}  // namespace

int ServeFastCgiRequests(int listen_fd, Dispatcher dispatch) {
  db::SetLongLivedProcess(true);
  ServingProcess process(dispatch);
  return web::ServeFastCgi(listen_fd,
                           [&process](std::FILE* in, std::FILE* out) { process.Serve(in, out); });
}
