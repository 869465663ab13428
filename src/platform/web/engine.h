// The CGI engine: parses the request, raises the first/execute/last events,
// and sends the buffered response. An exception escaping an event replaces
// all output with the "Unhandled Exception: " page (status 500) and is
// appended to the engine's log file.
#pragma once
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/request.h"
#include "platform/web/response.h"
#include "platform/web/session.h"

namespace web {

// A template file and the page's entry handler. The file name is relative to
// the program directory unless absolute.
struct TemplateFilter {
  std::string file_name;
  std::function<void(const std::string& tag, bool& handled)> on_entry;
};

class Engine {
 public:
  Engine();

  std::function<void()> on_first_exec_request;
  std::function<void()> on_exec_request;
  std::function<void()> on_last_exec_request;
  // Makes a page of a text/html response that no template made (messages,
  // refusals, the logout text, the error page): given the text, returns the
  // page. Unset, or
  // when it throws, the text is sent as it is.
  std::function<std::string(const std::string& text)> frame_text;
  // The text the error page shows for an exception an event let escape (the
  // log always gets its whole message). Unset: the message itself.
  std::function<std::string(const std::exception& error)> error_text;

  // Parses the CGI request from the environment and `in`, raises the three
  // events, writes the response to `out`. Returns the process exit code.
  // Under FastCGI the streams are the request's and the environment its
  // parameters (see fastcgi.h).
  // Uploads saved by SaveUpload are removed when the request ends: nothing
  // in the system keeps them, and the temp dir is served by the web server.
  int RunCgi(std::FILE* in = stdin, std::FILE* out = stdout);
  // Same with a request already made, the output returned (tests).
  std::string Run(Request request);

  Request& request() { return request_; }
  Response& response() { return response_; }

  std::string FormValue(const std::string& name, const std::string& def) const {
    return request_.FormValue(name, def);
  }
  void Write(const std::string& text) { response_.Write(text); }
  void WriteLine(const std::string& text) { response_.WriteLine(text); }

  // Runs a template filter: reads its file (throws sys::FileError when
  // missing) and processes it against this request and response. Text
  // written before the first page of the response is moved into it (see
  // PlaceTextAhead), so the page still begins with its doctype.
  void Execute(const TemplateFilter& filter);

  // Directory for session and uploaded files (no trailing '/'); the program
  // directory's "Temp" until set.
  void set_temp_dir(const std::string& dir) { temp_dir_ = dir; }
  const std::string& temp_dir() const { return temp_dir_; }
  // File to which unhandled exceptions are appended (messages cut to
  // kMaxLoggedMessage bytes).
  void set_log_file(const std::string& path) { log_file_ = path; }
  // Appends a dated line to the log file (cut as above); nothing when unset.
  void Log(const std::string& message);
  static constexpr size_t kMaxLoggedMessage = 2000;
  // A request body over this many bytes is answered with status 413
  // before it is read, and no event runs.
  void set_max_body_bytes(unsigned long long bytes) { max_body_bytes_ = bytes; }

  Session& session() { return *session_; }

  // Writes an uploaded file of the request into the temp dir under a random
  // name and returns its path; the file is removed when the request ends.
  // For a route that takes a file, called only once the person is signed in.
  // Throws sys::FileError, leaving no file, when it cannot be written whole.
  std::string SaveUpload(const UploadedFile& file);

 private:
  // Raises the three events; an exception escaping any of them becomes the
  // error page.
  void RaiseEvents();
  // Replaces the whole response (headers and cookies too) with the
  // "Unhandled Exception: " page, status 500, showing `shown` (the message
  // when empty), and appends the message to the log file when one is set.
  void HandleException(const std::string& message, const std::string& shown = "");
  void RemoveUploads();
  // Applies frame_text to a body that is text without an HTML document.
  void FrameText();
  // Every response, error pages included, forbids other sites to show it
  // inside a frame (a page of theirs could then trick clicks on ours).
  void NoFraming();
  Request request_;
  Response response_;
  std::string temp_dir_ = "Temp";
  std::string log_file_;
  unsigned long long max_body_bytes_ = Request::kNoBodyLimit;
  std::unique_ptr<Session> session_;
  bool page_run_ = false;  // a template has run in this response
  std::vector<std::string> saved_uploads_;  // SaveUpload's files, removed at the end
};

}  // namespace web
