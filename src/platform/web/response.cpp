// Serialising the buffered response as CGI output.
#include "platform/web/response.h"

#include "platform/web/request.h"

namespace web {

namespace {

// Header text never carries CR or LF: a value taken from the request must
// not be able to start a header of its own.
std::string HeaderSafe(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

}  // namespace

void Response::SetStatus(int code, const std::string& reason) {
  status_ = code;
  reason_ = HeaderSafe(reason);
}

void Response::AddHeader(const std::string& name, const std::string& value) {
  headers_.push_back(HeaderSafe(name) + ": " + HeaderSafe(value));
}

void Response::SetHeader(const std::string& name, const std::string& value) {
  const std::string prefix = HeaderSafe(name) + ":";
  auto same_name = [&](const std::string& line) {
    if (line.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      char a = line[i], b = prefix[i];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
      if (a != b) return false;
    }
    return true;
  };
  std::vector<std::string> kept;
  for (std::string& line : headers_)
    if (!same_name(line)) kept.push_back(std::move(line));
  headers_ = std::move(kept);
  AddHeader(name, value);
}

void Response::SetCookie(const std::string& name, const std::string& value, const std::string& path,
                         const std::string& attributes) {
  std::string line = "Set-Cookie: " + HeaderSafe(name) + "=" + UrlEncode(value);
  if (!path.empty()) line += "; path=" + HeaderSafe(path);
  if (!attributes.empty()) line += "; " + HeaderSafe(attributes);
  // A cookie set twice (a session opened, then ended) is sent once, as last set.
  const std::string prefix = "Set-Cookie: " + HeaderSafe(name) + "=";
  for (std::string& c : cookies_) {
    if (c.compare(0, prefix.size(), prefix) == 0) {
      c = line;
      return;
    }
  }
  cookies_.push_back(line);
}

std::string Response::Serialize() const {
  return SendsBody() ? Headers() + body_ : Headers();
}

std::string Response::Headers() const {
  std::string out;
  if (status_ != 200) out += "Status: " + std::to_string(status_) + " " + reason_ + "\r\n";
  if (SendsBody()) {
    out += "Content-Type: " + HeaderSafe(content_type_) + "\r\n";
    out += "Content-Length: " + std::to_string(body_.size()) + "\r\n";
  }
  for (const std::string& c : cookies_) out += c + "\r\n";
  for (const std::string& h : headers_) out += h + "\r\n";
  out += "\r\n";
  return out;
}

}  // namespace web
