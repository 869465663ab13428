// One CGI request, parsed whole before any handler runs: the query string,
// a url-encoded or multipart body (GET, POST and PUT; DELETE has none), cookies and the
// server variables of the environment.
#pragma once
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/sys/text.h"

namespace web {

// A file part of a multipart body, held in memory: nothing of a request
// reaches the disk while it is parsed (Engine::SaveUpload writes one later,
// for a route that takes it).
struct UploadedFile {
  std::string field_name;
  std::string file_name;  // as the browser sent it
  std::string content_type;
  std::string content;
};

// A request body longer than the limit given to FromCgi.
struct RequestTooLarge : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Request {
 public:
  static constexpr unsigned long long kNoBodyLimit = ~0ull;
  // A multipart body of more parts is refused (RequestTooLarge).
  static constexpr int kMaxParts = 100;
  // Reads the CGI environment (REQUEST_METHOD, QUERY_STRING, CONTENT_TYPE,
  // CONTENT_LENGTH, HTTP_COOKIE ...) and, for POST and PUT, CONTENT_LENGTH
  // bytes of body from `in` (stdin under CGI), parsed in memory (uploaded
  // files too). Throws std::runtime_error on a malformed or incomplete body
  // or a method other than GET, HEAD, POST, PUT; RequestTooLarge when
  // CONTENT_LENGTH is over max_body_bytes (before reading the body) or a
  // multipart body has more than kMaxParts parts.
  static Request FromCgi(unsigned long long max_body_bytes = kNoBodyLimit,
                         std::FILE* in = stdin);
  // For tests: a request made of the given parts; the body is parsed by its
  // content type as FromCgi would, cookies come from server_vars'
  // HTTP_COOKIE.
  static Request Make(const std::string& method, const std::string& query_string,
                      const std::string& content_type, const std::string& body,
                      const std::map<std::string, std::string>& server_vars = {});

  const std::string& method() const { return method_; }

  // The request field's value, from the query string or the posted form
  // (name matched without regard to letter case; the posted form wins over
  // the query string), trimmed of characters up to code 32; `def` when the
  // field is absent or its trimmed value is empty.
  std::string FormValue(const std::string& name, const std::string& def) const;
  // True when a field of that name is present (even if empty).
  bool HasField(const std::string& name) const;
  // The untrimmed value, empty when absent.
  std::string RawField(const std::string& name) const;
  // Every field in the order received (query string first, then the body).
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

  // Server variable (environment) of that name; empty when not set.
  // SCRIPT_NAME falls back to EXECUTABLE_PATH, URL, HTTP_URL and URI.
  std::string ServerVariable(const std::string& name) const;
  // Cookie value, URL-decoded; empty when absent.
  std::string Cookie(const std::string& name) const;
  bool HasCookie(const std::string& name) const;

  const std::vector<UploadedFile>& files() const { return files_; }
  // The body of a POST or PUT whose content type carries no form fields
  // (JSON, say) as sent; empty for a form or without a body.
  const std::string& body() const { return body_; }

 private:
  // The field's raw value (posted form first, then query string); null when absent.
  const std::string* Find(const std::string& name) const;

  std::string method_;
  std::vector<std::pair<std::string, std::string>> fields_;  // query + body
  size_t query_field_count_ = 0;  // fields_[0, query_field_count_) came from the query string
  std::unordered_map<std::string, size_t> index_;  // lower-case name -> fields_ index (Find)
  std::map<std::string, std::string> cookies_;
  std::map<std::string, std::string> server_vars_;
  std::vector<UploadedFile> files_;
  std::string body_;
  friend class RequestParser;
};

// Percent-decoding as in forms ('+' is a blank).
std::string UrlDecode(const std::string& s);
std::string UrlEncode(const std::string& s);
// HTML escaping lives with the text rules every layer shares.
using sys::HtmlEscape;

}  // namespace web
