// File-based sessions in the engine's temporary directory, identified by a
// random id in a cookie. The system keeps nothing in them; they are opened
// with an expiry at every request and ended at logout.
#pragma once
#include <string>

namespace web {

class Request;
class Response;

class Session {
 public:
  static constexpr const char* kCookieName = "HoralogSession";
  // Opens the request's session (or a new one) with the given expiry
  // (a day number, see sys::TDateTime), writing its file under temp_dir and
  // its cookie to the response. Throws sys::FileError.
  void Open(const Request& request, Response& response, const std::string& temp_dir,
            double expiry);
  // Ends the session: removes its file and expires its cookie.
  void End(Response& response);
  const std::string& id() const { return id_; }

 private:
  std::string id_;
  std::string file_;
};

}  // namespace web
