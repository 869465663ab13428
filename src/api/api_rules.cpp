// This file implements the API's rules that need no database (api_rules.h).
#include "api/api_rules.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/web/request.h"

namespace {

// Lower-case, two digits a byte, high nibble first: byte 0x3A gives "3a".
std::string Hex(const unsigned char* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// sodium_init may be called repeatedly; it returns 1 once already set up, and only a negative
// result is a failure. The text is twice as long as the number of bytes asked for.
std::string RandomHex(size_t bytes) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  std::vector<unsigned char> buffer(bytes);
  randombytes_buf(buffer.data(), buffer.size());
  return Hex(buffer.data(), buffer.size());
}

// The words the 400 messages use for a JSON value of the wrong kind.
const char* TypeName(const nlohmann::json& value) {
  if (value.is_string()) return "text";
  if (value.is_number()) return "a number";
  if (value.is_boolean()) return "true or false";
  if (value.is_array()) return "a list";
  if (value.is_object()) return "an object";
  return "null";
}

}  // namespace

// sizeof counts the terminating NUL, hence the -1. The first 8 characters must be "/api/v1/", so
// "/api/v1" without its slash is not an API path.
bool IsApiPath(const std::string& path_info) {
  return path_info.compare(0, sizeof kApiPrefix - 1, kApiPrefix) == 0;
}

std::vector<std::string> ApiPathParts(const std::string& path_info) {
  std::vector<std::string> parts;
  if (!IsApiPath(path_info)) return parts;
  size_t at = sizeof kApiPrefix - 1;
  // The test is <= so that the part after the last slash is read. Empty parts are dropped:
  // "/api/v1/weeks//x/" gives ["weeks", "x"].
  while (at <= path_info.size()) {
    size_t slash = path_info.find('/', at);
    if (slash == std::string::npos) slash = path_info.size();
    // A '+' in a path is a plus, not a blank as in a form.
    std::string raw = path_info.substr(at, slash - at);
    std::string part;
    // Each piece between '+' signs is decoded on its own and the '+' is put back as it was:
    // "a+b%20c" gives "a+b c". Splitting at '/' before decoding keeps an encoded "%2F" inside its
    // part.
    for (size_t i = 0; i < raw.size(); ++i) {
      size_t piece = raw.find('+', i);
      if (piece == std::string::npos) piece = raw.size();
      part += web::UrlDecode(raw.substr(i, piece - i));
      if (piece < raw.size()) part += '+';
      i = piece;
    }
    if (!part.empty()) parts.push_back(part);
    at = slash + 1;
  }
  return parts;
}

// 32 random bytes give 64 digits, so 67 characters in all.
std::string NewApiToken() { return "hl_" + RandomHex(32); }

std::string NewApiTokenId() { return RandomHex(8); }

// The incremental HMAC calls take a key of any length. The same token and key always give the same
// 64 digits, so a stored hash can be compared with a newly computed one.
std::string ApiTokenHash(const std::string& token, const std::string& key) {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()),
                              key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(token.data()),
                                token.size());
  crypto_auth_hmacsha256_final(&state, mac);
  return Hex(mac, sizeof mac);
}

// Leading blanks are skipped, and the next seven characters must be "bearer " in any letter case;
// "Bearer" alone is too short and gives "". Blanks after the scheme and trailing blanks or CR are
// trimmed: "  BEARER  hl_x \r" gives "hl_x".
std::string BearerToken(const std::string& authorization) {
  const size_t start = authorization.find_first_not_of(' ');
  if (start == std::string::npos || authorization.size() - start < 7) return "";
  std::string scheme = authorization.substr(start, 7);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (scheme != "bearer ") return "";
  std::string token = authorization.substr(start + 7);
  token.erase(0, token.find_first_not_of(' '));
  while (!token.empty() && (token.back() == ' ' || token.back() == '\r')) token.pop_back();
  return token;
}

// Any status not listed here, 500 included, gets "Internal Server Error".
const char* StatusTitle(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 409: return "Conflict";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 503: return "Service Unavailable";
    default: return "Internal Server Error";
  }
}

// "field" is left out when empty rather than sent as "".
nlohmann::json ProblemBody(int status, const std::string& detail, const std::string& field) {
  nlohmann::json problem = {
      {"type", "about:blank"}, {"title", StatusTitle(status)}, {"status", status},
      {"detail", detail}};
  if (!field.empty()) problem["field"] = field;
  return problem;
}

// A body of only blanks and line breaks counts as empty. parse runs without exceptions, so
// malformed JSON comes back as a discarded value. Each error here points at "/", the whole body.
nlohmann::json ParseJsonObject(const std::string& body) {
  if (body.find_first_not_of(" \t\r\n") == std::string::npos)
    throw ApiError(400, "The request has no body; a JSON object was expected.", "/");
  nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
  if (value.is_discarded())
    throw ApiError(400, "The request body is not valid JSON.", "/");
  if (!value.is_object())
    throw ApiError(400, "The request body must be a JSON object.", "/");
  return value;
}

// object_ is a reference, so the json passed in must outlive this reader. Members are checked in
// the object's iteration order, and the first unknown one throws.
JsonFields::JsonFields(const nlohmann::json& object, std::string at,
                       std::vector<std::string> known)
    : object_(object), at_(std::move(at)) {
  if (!object_.is_object())
    throw ApiError(400, "Expected an object at " + (at_.empty() ? "/" : at_) + ".", at_);
  for (auto it = object_.begin(); it != object_.end(); ++it)
    if (std::find(known.begin(), known.end(), it.key()) == known.end())
      throw ApiError(400, "Unknown field \"" + it.key() + "\".", Pointer(it.key()));
}

// An explicit null counts as absent, so a required field rejects it too.
bool JsonFields::Has(const std::string& name) const {
  return object_.contains(name) && !object_.at(name).is_null();
}

// A function-local static null gives absent members a reference that stays valid.
const nlohmann::json& JsonFields::Value(const std::string& name) const {
  static const nlohmann::json kNull;
  return object_.contains(name) ? object_.at(name) : kNull;
}

std::string JsonFields::Text(const std::string& name, const std::string& def, bool required) const {
  if (!Has(name)) {
    if (required) throw ApiError(400, "The field \"" + name + "\" is required.", Pointer(name));
    return def;
  }
  const nlohmann::json& value = object_.at(name);
  // For example {"task": 5} gives "must be text, not a number", with the pointer built from at_
  // and "task".
  if (!value.is_string())
    throw ApiError(400, "The field \"" + name + "\" must be text, not " + TypeName(value) + ".",
                   Pointer(name));
  return value.get<std::string>();
}

double JsonFields::Number(const std::string& name, double def, bool required) const {
  if (!Has(name)) {
    if (required) throw ApiError(400, "The field \"" + name + "\" is required.", Pointer(name));
    return def;
  }
  const nlohmann::json& value = object_.at(name);
  // is_number accepts integers as well; they come back as double.
  if (!value.is_number())
    throw ApiError(400, "The field \"" + name + "\" must be a number, not " + TypeName(value) + ".",
                   Pointer(name));
  return value.get<double>();
}

// to_chars with the fixed format and no precision writes the shortest digits that read back the
// same value; the buffer leaves room for the longest such form.
std::string DecimalText(double value) {
  if (!std::isfinite(value)) return "";
  char buf[400];  // the longest fixed form of a double, 5e-324, is 327 characters
  const std::to_chars_result r =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::vector<ApiWeekRow> ParseWeekBody(const std::string& body) {
  const nlohmann::json object = ParseJsonObject(body);
  // Only "rows" is allowed at the top. An absent "rows" is null and fails the array test below,
  // while an empty list gives no rows.
  const JsonFields week(object, "", {"rows"});
  const nlohmann::json& rows = week.Value("rows");
  if (!rows.is_array())
    throw ApiError(400, "The field \"rows\" must be a list of rows.", "/rows");
  std::vector<ApiWeekRow> out;
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::string at = "/rows/" + std::to_string(r);
    const JsonFields row(rows[r], at, {"client", "project", "task", "comments", "hours"});
    ApiWeekRow w;
    w.client = row.Text("client");
    w.project = row.Text("project");
    w.task = row.Text("task");
    w.comments = row.Text("comments");
    const nlohmann::json& hours = row.Value("hours");
    // Exactly seven cells are needed, and a null cell leaves the day at 0. A bad seventh cell in
    // the third row is reported at "/rows/2/hours/6".
    if (!hours.is_array() || hours.size() != 7)
      throw ApiError(400, "The field \"hours\" must be a list of 7 numbers (or nulls), one a day.",
                     at + "/hours");
    for (size_t d = 0; d < 7; ++d) {
      if (hours[d].is_null()) continue;
      if (!hours[d].is_number() || !std::isfinite(hours[d].get<double>()))
        throw ApiError(400, "Day " + std::to_string(d + 1) + " of \"hours\" must be a number.",
                       at + "/hours/" + std::to_string(d));
      w.hours[d] = hours[d].get<double>();
    }
    out.push_back(w);
  }
  return out;
}

// Spaces are trimmed, then a "W/" prefix and one pair of quotes are removed: ` W/"abc" ` gives
// "abc". "*" is treated as no condition.
std::string IfMatchTag(const std::string& header) {
  std::string tag = header;
  tag.erase(0, tag.find_first_not_of(' '));
  while (!tag.empty() && tag.back() == ' ') tag.pop_back();
  if (tag.compare(0, 2, "W/") == 0) tag.erase(0, 2);
  if (tag.size() >= 2 && tag.front() == '"' && tag.back() == '"') tag = tag.substr(1, tag.size() - 2);
  return tag == "*" ? std::string() : tag;
}

ReportFormat ChooseReportFormat(const std::string& accept) {
  // A blank or absent header means JSON.
  if (accept.find_first_not_of(" \t") == std::string::npos) return ReportFormat::kJson;
  static const struct {
    const char* type;
    ReportFormat format;
  } kTypes[] = {
      {"application/pdf", ReportFormat::kPdf}, {"text/csv", ReportFormat::kCsv},
      {"application/json", ReportFormat::kJson}, {"application/*", ReportFormat::kJson},
      {"*/*", ReportFormat::kJson},
  };
  size_t at = 0;
  while (at <= accept.size()) {
    size_t comma = accept.find(',', at);
    if (comma == std::string::npos) comma = accept.size();
    std::string type = accept.substr(at, comma - at);
    type = type.substr(0, type.find(';'));
    type.erase(0, type.find_first_not_of(" \t"));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& t : kTypes)
      if (type == t.type) return t.format;
    at = comma + 1;
  }
  return ReportFormat::kNone;
}
