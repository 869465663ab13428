// Request parsing: query string, url-encoded and multipart bodies, cookies,
// server variables; and the text helpers shared by the web layer.
#include "platform/web/request.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "platform/sys/errors.h"
#include "platform/sys/files.h"
#include "platform/sys/text.h"
#include "platform/web/session.h"

extern char** environ;

namespace web {

namespace {

using sys::EqualsNoCase;

using sys::LowerCase;

// Header and form fields are trimmed of spaces and tabs only.
std::string HeaderTrim(const std::string& s) { return sys::TrimChars(s, " \t"); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One parameter of a header value such as
//   form-data; name="field"; filename="a.txt"
// Quoted values may contain \" and \\; `found` tells an empty value from a
// missing parameter.
std::string HeaderParam(const std::string& header, const std::string& param, bool* found) {
  if (found) *found = false;
  size_t i = header.find(';');
  while (i != std::string::npos && i < header.size()) {
    ++i;
    while (i < header.size() && (header[i] == ' ' || header[i] == '\t')) ++i;
    size_t eq = header.find('=', i);
    size_t semi = header.find(';', i);
    if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
      i = semi;
      continue;
    }
    std::string name = HeaderTrim(header.substr(i, eq - i));
    size_t v = eq + 1;
    std::string value;
    if (v < header.size() && header[v] == '"') {
      ++v;
      while (v < header.size() && header[v] != '"') {
        if (header[v] == '\\' && v + 1 < header.size()) ++v;
        value += header[v++];
      }
      if (v < header.size()) ++v;  // closing quote
      semi = header.find(';', v);
    } else {
      value =
          HeaderTrim(header.substr(v, semi == std::string::npos ? std::string::npos : semi - v));
    }
    if (EqualsNoCase(name, param)) {
      if (found) *found = true;
      return value;
    }
    i = semi;
  }
  return std::string();
}

// The media type of a Content-Type value, lower case, without parameters.
std::string MediaType(const std::string& content_type) {
  return LowerCase(HeaderTrim(content_type.substr(0, content_type.find(';'))));
}

}  // namespace

// Builds a Request; the parsing steps are shared by FromCgi and Make.
class RequestParser {
 public:
  explicit RequestParser(Request& r) : r_(r) {}

  void SetMethod(const std::string& method) {
    std::string m;
    for (char c : method) m += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (m.empty()) m = "GET";  // started by hand, outside a web server
    // HEAD is answered like GET: the web server drops the body. DELETE
    // carries no body.
    if (m != "GET" && m != "POST" && m != "PUT" && m != "HEAD" && m != "DELETE")
      throw std::runtime_error("Request method " + m + " is not allowed");
    r_.method_ = m;
  }

  void ParseQuery(const std::string& query) {
    ParseUrlEncoded(query);
    r_.query_field_count_ = r_.fields_.size();
  }

  // Posted fields follow the query string's; only POST and PUT carry a form.
  void ParseBody(const std::string& content_type, const std::string& body) {
    if (r_.method_ != "POST" && r_.method_ != "PUT") return;
    std::string media = MediaType(content_type);
    if (media == "application/x-www-form-urlencoded") {
      ParseUrlEncoded(body);
    } else if (media == "multipart/form-data") {
      ParseMultipart(content_type, body);
    } else {
      // Any other body (or none) carries no form fields; it is kept as sent.
      r_.body_ = body;
    }
  }

  // "a=1; b=2": values URL-decoded; the first of two equal names wins, as
  // browsers send the most specific cookie first.
  void ParseCookies(const std::string& header) {
    size_t i = 0;
    while (i < header.size()) {
      size_t semi = header.find(';', i);
      std::string pair = header.substr(i, semi == std::string::npos ? std::string::npos : semi - i);
      i = semi == std::string::npos ? header.size() : semi + 1;
      size_t eq = pair.find('=');
      std::string name = HeaderTrim(pair.substr(0, eq));
      if (name.empty()) continue;
      std::string value = eq == std::string::npos ? std::string() : HeaderTrim(pair.substr(eq + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      r_.cookies_.emplace(name, UrlDecode(value));
    }
  }

  void SetServerVariables(std::map<std::string, std::string> vars) {
    r_.server_vars_ = std::move(vars);
  }

  // Field look-ups by name cost the same however many fields were sent: the
  // first posted field of each name (in any letter case), else the first of
  // the query string.
  void IndexFields() {
    r_.index_.clear();
    r_.index_.reserve(r_.fields_.size());
    for (size_t i = r_.query_field_count_; i < r_.fields_.size(); ++i)
      r_.index_.emplace(LowerCase(r_.fields_[i].first), i);
    for (size_t i = 0; i < r_.query_field_count_ && i < r_.fields_.size(); ++i)
      r_.index_.emplace(LowerCase(r_.fields_[i].first), i);
  }

 private:
  void ParseUrlEncoded(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
      size_t amp = text.find('&', i);
      std::string pair = text.substr(i, amp == std::string::npos ? std::string::npos : amp - i);
      i = amp == std::string::npos ? text.size() : amp + 1;
      if (pair.empty()) continue;
      size_t eq = pair.find('=');
      std::string name = UrlDecode(pair.substr(0, eq));
      if (name.empty()) continue;
      std::string value = eq == std::string::npos ? std::string() : UrlDecode(pair.substr(eq + 1));
      r_.fields_.emplace_back(std::move(name), std::move(value));
    }
  }

  // body -> preamble DASHBOUNDARY CRLF part {CRLF DASHBOUNDARY CRLF part}
  //         CRLF DASHBOUNDARY "--" [epilogue]
  // part -> {header CRLF} CRLF content
  void ParseMultipart(const std::string& content_type, const std::string& body) {
    std::string boundary = HeaderParam(content_type, "boundary", nullptr);
    if (boundary.empty()) throw std::runtime_error("Malformed multipart request: no boundary");
    const std::string dash = "--" + boundary;
    const std::string delimiter = "\r\n" + dash;

    size_t pos;
    if (body.compare(0, dash.size(), dash) == 0) {
      pos = dash.size();
    } else {
      size_t first = body.find(delimiter);
      if (first == std::string::npos)
        throw std::runtime_error("Malformed multipart request: boundary not found");
      pos = first + delimiter.size();
    }
    int parts = 0;
    for (;;) {
      // After a boundary: "--" ends the body, CR LF starts a part.
      if (body.compare(pos, 2, "--") == 0) return;
      size_t line_end = body.find("\r\n", pos);
      if (line_end == std::string::npos)
        throw std::runtime_error("Malformed multipart request: truncated at byte " +
                                 std::to_string(pos));
      pos = line_end + 2;  // transport padding before CR LF is allowed
      size_t headers_end = body.find("\r\n\r\n", pos);
      size_t content_start;
      std::string headers;
      if (body.compare(pos, 2, "\r\n") == 0) {  // a part without headers
        content_start = pos + 2;
      } else if (headers_end != std::string::npos) {
        headers = body.substr(pos, headers_end - pos);
        content_start = headers_end + 4;
      } else {
        throw std::runtime_error("Malformed multipart request: part headers not ended at byte " +
                                 std::to_string(pos));
      }
      size_t content_end = body.find(delimiter, content_start);
      if (content_end == std::string::npos)
        throw std::runtime_error("Malformed multipart request: part at byte " +
                                 std::to_string(pos) + " has no closing boundary");
      if (++parts > Request::kMaxParts)
        throw RequestTooLarge("The request has more than " + std::to_string(Request::kMaxParts) +
                              " parts");
      AddPart(headers, body.substr(content_start, content_end - content_start));
      pos = content_end + delimiter.size();
    }
  }

  void AddPart(const std::string& headers, const std::string& content) {
    std::string disposition, type;
    size_t i = 0;
    while (i < headers.size()) {
      size_t e = headers.find("\r\n", i);
      std::string line = headers.substr(i, e == std::string::npos ? std::string::npos : e - i);
      i = e == std::string::npos ? headers.size() : e + 2;
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = HeaderTrim(line.substr(0, colon));
      std::string value = HeaderTrim(line.substr(colon + 1));
      if (EqualsNoCase(name, "Content-Disposition")) disposition = value;
      if (EqualsNoCase(name, "Content-Type")) type = value;
    }
    std::string name = HeaderParam(disposition, "name", nullptr);
    if (name.empty()) return;  // not a form field
    bool is_file = false;
    std::string file_name = HeaderParam(disposition, "filename", &is_file);
    if (!is_file) {
      r_.fields_.emplace_back(name, content);
      return;
    }
    // The field's value is the file name as sent; an empty file input
    // (no name, no content) stores nothing.
    r_.fields_.emplace_back(name, file_name);
    if (file_name.empty() && content.empty()) return;
    UploadedFile file;
    file.field_name = name;
    file.file_name = file_name;
    file.content_type = type;
    file.content = content;
    r_.files_.push_back(std::move(file));
  }

  Request& r_;
};

Request Request::FromCgi(unsigned long long max_body_bytes, std::FILE* in) {
  Request r;
  std::map<std::string, std::string> vars;
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (!eq) continue;
    vars.emplace(std::string(*e, eq - *e), std::string(eq + 1));
  }
  auto var = [&vars](const char* name) {
    auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  };

  RequestParser p(r);
  p.SetServerVariables(vars);
  p.SetMethod(var("REQUEST_METHOD"));
  p.ParseQuery(var("QUERY_STRING"));
  p.ParseCookies(var("HTTP_COOKIE"));

  if (r.method_ == "POST" || r.method_ == "PUT") {
    std::string length_text = HeaderTrim(var("CONTENT_LENGTH"));
    unsigned long long length = 0;
    if (!length_text.empty()) {
      char* end = nullptr;
      errno = 0;
      length = std::strtoull(length_text.c_str(), &end, 10);
      if (*end != '\0' || errno != 0 || length_text[0] == '-')
        throw std::runtime_error("Invalid CONTENT_LENGTH: " + length_text);
    }
    // Refused before a byte of it is read.
    if (length > max_body_bytes)
      throw RequestTooLarge("The request body of " + length_text + " bytes is over the limit of " +
                            std::to_string(max_body_bytes) + " bytes");
    std::string body;
    if (length > 0) {
      body.resize(static_cast<size_t>(length));
      size_t got = std::fread(&body[0], 1, body.size(), in);
      if (got != body.size())
        throw std::runtime_error("Request body incomplete: " + std::to_string(got) + " of " +
                                 length_text + " bytes received");
    }
    p.ParseBody(var("CONTENT_TYPE"), body);
  }
  p.IndexFields();
  return r;
}

Request Request::Make(const std::string& method, const std::string& query_string,
                      const std::string& content_type, const std::string& body,
                      const std::map<std::string, std::string>& server_vars) {
  Request r;
  RequestParser p(r);
  p.SetServerVariables(server_vars);
  p.SetMethod(method);
  p.ParseQuery(query_string);
  auto cookie = server_vars.find("HTTP_COOKIE");
  if (cookie != server_vars.end()) p.ParseCookies(cookie->second);
  p.ParseBody(content_type, body);
  p.IndexFields();
  return r;
}

const std::string* Request::Find(const std::string& name) const {
  auto it = index_.find(LowerCase(name));
  return it == index_.end() ? nullptr : &fields_[it->second].second;
}

std::string Request::FormValue(const std::string& name, const std::string& def) const {
  const std::string* v = Find(name);
  if (!v) return def;
  std::string t = sys::Trim(*v);
  return t.empty() ? def : t;
}

bool Request::HasField(const std::string& name) const { return Find(name) != nullptr; }

std::string Request::RawField(const std::string& name) const {
  const std::string* v = Find(name);
  return v ? *v : std::string();
}

std::string Request::ServerVariable(const std::string& name) const {
  auto lookup = [this](const std::string& n) -> std::string {
    auto it = server_vars_.find(n);
    if (it != server_vars_.end()) return it->second;
    // Names written in other letter case (template tags) still match.
    for (const auto& kv : server_vars_)
      if (EqualsNoCase(kv.first, n)) return kv.second;
    return std::string();
  };
  std::string value = lookup(name);
  if (value.empty() && EqualsNoCase(name, "SCRIPT_NAME")) {
    for (const char* alt : {"EXECUTABLE_PATH", "URL", "HTTP_URL", "URI"}) {
      value = lookup(alt);
      if (!value.empty()) break;
    }
  }
  return value;
}

std::string Request::Cookie(const std::string& name) const {
  auto it = cookies_.find(name);
  return it == cookies_.end() ? std::string() : it->second;
}

bool Request::HasCookie(const std::string& name) const { return cookies_.count(name) != 0; }

std::string UrlDecode(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      out += c;  // a stray '%' stays as it was
    }
  }
  return out;
}

std::string UrlEncode(const std::string& s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      // %20 rather than '+': cookie readers that do not treat '+' as a
      // blank still get the right value.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}


}  // namespace web
