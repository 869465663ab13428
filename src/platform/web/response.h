// The buffered response: the body is collected in memory and sent once, with
// its Content-Length and any cookies, when the request ends.
#pragma once
#include <string>
#include <vector>

namespace web {

class Response {
 public:
  // Appends text; empty text writes nothing.
  void Write(const std::string& text) { body_ += text; }
  // Write(text + CR LF).
  void WriteLine(const std::string& text) {
    body_ += text;
    body_ += "\r\n";
  }
  const std::string& body() const { return body_; }
  // The body itself, for appending a large fragment in place; same effect
  // as Write.
  std::string& buffer() { return body_; }
  void ClearBody() { body_.clear(); }

  void SetStatus(int code, const std::string& reason);
  // False for a 304, which sends no body whatever was written.
  bool SendsBody() const { return status_ != 304; }
  void SetContentType(const std::string& type) { content_type_ = type; }
  const std::string& content_type() const { return content_type_; }
  // CR and LF are removed from header names and values.
  void AddHeader(const std::string& name, const std::string& value);
  // AddHeader, replacing every earlier header of that name (any case).
  void SetHeader(const std::string& name, const std::string& value);
  // One Set-Cookie header; `attributes` are appended after the value and the
  // path, e.g. "HttpOnly; SameSite=Lax". The value is URL-encoded. Setting a
  // cookie of the same name again replaces the earlier line.
  void SetCookie(const std::string& name, const std::string& value, const std::string& path,
                 const std::string& attributes);

  // The whole CGI output: Status (when not 200), Content-Type,
  // Content-Length, cookies, other headers, blank line, body. A 304 has
  // neither content headers nor a body.
  std::string Serialize() const;
  // The header block alone, ending with the blank line.
  std::string Headers() const;

 private:
  int status_ = 200;
  std::string reason_ = "OK";
  std::string content_type_ = "text/html; charset=utf-8";  // the templates are UTF-8
  std::vector<std::string> cookies_;                       // whole "Set-Cookie: ..." lines
  std::vector<std::string> headers_;                       // "Name: value"
  std::string body_;
};

}  // namespace web
