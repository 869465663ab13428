// File-based sessions in the engine's temporary directory, identified by a
// random id in a cookie. The system keeps nothing in them; they are opened
// with an expiry at every request and ended at logout.
#pragma once
#include <cstddef>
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
  // The request's session is reused when its cookie holds a well-formed id
  // whose file exists and has not expired; otherwise a new id is made. The
  // file is rewritten with the new expiry either way.
  void Open(const Request& request, Response& response, const std::string& temp_dir, double expiry);
  // Ends the session: removes its file and expires its cookie.
  void End(Response& response);
  // Ends the request's session without opening it: removes the file its
  // cookie names (when the cookie holds a well-formed id) and expires the
  // cookie. Creates nothing.
  void End(const Request& request, Response& response, const std::string& temp_dir);
  const std::string& id() const { return id_; }

 private:
  std::string id_;
  std::string file_;
};

// `bytes` random bytes (libsodium) as lower-case hex. Throws
// std::runtime_error when the generator cannot start.
std::string RandomHexId(size_t bytes);
// True for a session id as Open makes them: 32 lower-case hex digits.
bool IsSessionId(const std::string& id);
// Removes session files under dir whose expiry is before `now`, looking at
// no more than max_files of them (a random sample). Returns how many went.
int SweepExpiredSessions(const std::string& dir, double now, size_t max_files);

}  // namespace web
