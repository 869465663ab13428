// The request cycle of the CGI engine and its last-resort error page.
#include "platform/web/engine.h"

#include <cstdio>
#include <exception>

#include "platform/sys/datetime.h"
#include "platform/sys/errors.h"
#include "platform/sys/files.h"
#include "platform/web/page_text.h"
#include "platform/web/template.h"

namespace web {

namespace {

// The message as one log line of sane length: line breaks become blanks,
// and a message quoting a huge request value is cut.
std::string OneLine(const std::string& s) {
  std::string out = s.substr(0, Engine::kMaxLoggedMessage);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  if (s.size() > Engine::kMaxLoggedMessage)
    out += "... (" + std::to_string(s.size() - Engine::kMaxLoggedMessage) + " more bytes)";
  return out;
}

}  // namespace

Engine::Engine() : temp_dir_(sys::ProgramDir() + "Temp"), session_(std::make_unique<Session>()) {}

int Engine::RunCgi(std::FILE* in, std::FILE* out) {
  bool parsed = false;
  try {
    request_ = Request::FromCgi(max_body_bytes_, in);
    parsed = true;
  } catch (const RequestTooLarge& e) {
    response_ = Response();
    response_.SetStatus(413, "Payload Too Large");
    response_.Write("The request is too large: " + HtmlEscape(e.what()) + ".");
  } catch (const std::exception& e) {
    HandleException(e.what());
  }
  if (parsed) RaiseEvents();
  RemoveUploads();
  FrameText();
  NoFraming();
  // Headers and body go out separately: a large page is not copied again.
  const std::string headers = response_.Headers();
  static const std::string kNone;
  const std::string& body = response_.SendsBody() ? response_.body() : kNone;
  bool ok = std::fwrite(headers.data(), 1, headers.size(), out) == headers.size() &&
            std::fwrite(body.data(), 1, body.size(), out) == body.size();
  ok = std::fflush(out) == 0 && ok;
  return ok ? 0 : 1;
}

std::string Engine::Run(Request request) {
  request_ = std::move(request);
  response_ = Response();
  session_ = std::make_unique<Session>();
  page_run_ = false;
  RaiseEvents();
  RemoveUploads();
  FrameText();
  NoFraming();
  return response_.Serialize();
}

// Exceptions are caught here, once, for every event: whatever the events
// wrote is replaced by the error page.
void Engine::RaiseEvents() {
  try {
    if (on_first_exec_request) on_first_exec_request();
    if (on_exec_request) on_exec_request();
    if (on_last_exec_request) on_last_exec_request();
  } catch (const std::exception& e) {
    std::string shown;
    try {
      if (error_text) shown = error_text(e);
    } catch (const std::exception&) {
      // The page then shows the message itself.
    }
    HandleException(e.what(), shown);
  } catch (...) {
    HandleException("Unknown exception");
  }
}

void Engine::RemoveUploads() {
  for (const std::string& path : saved_uploads_) std::remove(path.c_str());
  saved_uploads_.clear();
}

std::string Engine::SaveUpload(const UploadedFile& file) {
  sys::ForceDirectories(temp_dir_);
  // Our own random name: the browser's file name never reaches a path.
  const std::string path = sys::IncludeTrailingSlash(temp_dir_) + "upload-" + RandomHexId(16);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw sys::FileError("Could not create " + path);
  bool ok = std::fwrite(file.content.data(), 1, file.content.size(), f) == file.content.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::remove(path.c_str());  // a disk that filled up keeps no half file
    throw sys::FileError("Could not write " + path);
  }
  saved_uploads_.push_back(path);
  return path;
}

void Engine::NoFraming() {
  response_.AddHeader("X-Frame-Options", "DENY");
  response_.AddHeader("Content-Security-Policy", "frame-ancestors 'none'");
}

void Engine::FrameText() {
  const std::string& body = response_.body();
  // Text is framed only when no template made the response.
  if (!frame_text || page_run_ || body.empty() || IsHtmlDocument(body)) return;
  if (response_.content_type().rfind("text/html", 0) != 0) return;
  try {
    std::string page = frame_text(body);
    response_.ClearBody();
    response_.Write(page);
  } catch (const std::exception&) {
    // The text itself still says what happened.
  }
}

void Engine::HandleException(const std::string& message, const std::string& shown) {
  response_ = Response();
  page_run_ = false;
  response_.SetStatus(500, "Internal Server Error");
  response_.Write("Unhandled Exception: " + HtmlEscape(shown.empty() ? message : shown));
  Log("Unhandled Exception: " + message);
}

void Engine::Log(const std::string& message) {
  if (log_file_.empty()) return;
  std::string line;
  try {
    line = sys::FormatDateTime("yyyy-MM-dd hh:nn:ss", sys::Now()) + " ";
  } catch (const std::exception&) {
    // The message matters more than its time.
  }
  // AppendLine reports its own failure on stderr; the page is sent anyway.
  sys::AppendLine(log_file_, line + OneLine(message));
}

void Engine::Execute(const TemplateFilter& filter) {
  std::string path = filter.file_name;
  if (!sys::IsAbsolutePath(path)) {
    for (char& c : path)
      if (c == '\\') c = '/';
    path = sys::ProgramDir() + path;
  }
  std::string text;
  if (!sys::ReadFileKept(path, text)) throw sys::FileError("Cannot open file \"" + path + "\"");

  TemplateContext ctx;
  ctx.form_value = [this](const std::string& name) { return request_.FormValue(name, ""); };
  ctx.has_form_value = [this](const std::string& name) {
    return !request_.FormValue(name, "").empty();
  };
  ctx.server_variable = [this](const std::string& name) { return request_.ServerVariable(name); };
  ctx.write = [this](const std::string& s) { response_.Write(s); };
  ctx.on_entry = filter.on_entry;
  if (page_run_ || response_.body().empty()) {
    page_run_ = true;
    RunTemplate(text, ctx);
    return;
  }
  // Messages written ahead of the first page go inside it.
  page_run_ = true;
  std::string ahead;
  ahead.swap(response_.buffer());
  RunTemplate(text, ctx);
  std::string page;
  page.swap(response_.buffer());
  response_.buffer() = PlaceTextAhead(ahead, page);
}

}  // namespace web
