// The JSON API's rules that need no database: which requests it answers,
// the path of a request split into its parts, personal tokens and their
// keyed hashes, error bodies (RFC 9457 problem details) and the strict
// reading of request bodies. Tested as tables (api_rules_test.cpp).
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Where the API answers: PATH_INFO /api/v1/...
inline constexpr char kApiPrefix[] = "/api/v1/";
bool IsApiPath(const std::string& path_info);
// The parts of the path after the prefix, each percent-decoded; an empty
// part (two slashes, a trailing slash) is dropped.
std::vector<std::string> ApiPathParts(const std::string& path_info);

// A new personal token: "hl_" and 64 hex digits of fresh randomness.
std::string NewApiToken();
// The id a token is listed and revoked by: 16 hex digits of fresh randomness.
std::string NewApiTokenId();
// What is kept of a token: HMAC-SHA256 of it under the installation's key,
// 64 hex digits. REQUIRES: key not empty.
std::string ApiTokenHash(const std::string& token, const std::string& key);
// The token of an Authorization header "Bearer <token>" (scheme in any
// letter case); empty for any other header.
std::string BearerToken(const std::string& authorization);

// An answer the API gives instead of what was asked: the status and the
// sentence for the problem's detail; `field` names the request body's field
// at fault (a JSON pointer such as "/rows/2/hours"), empty for none.
struct ApiError : std::runtime_error {
  ApiError(int status_code, const std::string& detail, const std::string& field_name = "")
      : std::runtime_error(detail), status(status_code), field(field_name) {}
  int status;
  std::string field;
};

// The reason phrase of an HTTP status the API answers with.
const char* StatusTitle(int status);
// The problem details document (type, title, status, detail, and field when
// given).
nlohmann::json ProblemBody(int status, const std::string& detail, const std::string& field);

// The body as a JSON object; ApiError 400 for an empty body, malformed JSON
// or another JSON value.
nlohmann::json ParseJsonObject(const std::string& body);

// Reading a body's object strictly: every member must be one the endpoint
// knows (else 400 naming the first unknown member), of the type asked (else
// 400 naming the member). `at` is the object's JSON pointer ("" for the body).
class JsonFields {
 public:
  JsonFields(const nlohmann::json& object, std::string at, std::vector<std::string> known);
  // The member's text; `def` when absent or null (required: 400 when absent).
  std::string Text(const std::string& name, const std::string& def = "", bool required = false) const;
  // The member's number; `def` when absent or null.
  double Number(const std::string& name, double def = 0, bool required = false) const;
  // The member as it is (an array, an object); null when absent.
  const nlohmann::json& Value(const std::string& name) const;
  bool Has(const std::string& name) const;
  std::string Pointer(const std::string& name) const { return at_ + "/" + name; }

 private:
  const nlohmann::json& object_;
  std::string at_;
};

// A body's number as the record editors read a typed one: plain decimal
// digits, never an exponent, the shortest that reads back the same (1e-11 is
// "0.00000000001", 1e20 "100000000000000000000"). Not finite: "" (no number).
std::string DecimalText(double value);

// One row of a week as the API sends and takes it: seven day cells from the
// week's first day.
struct ApiWeekRow {
  std::string client, project, task, comments;
  double hours[7] = {0, 0, 0, 0, 0, 0, 0};
};
// The body of PUT /weeks/...: {"rows": [{"client", "project", "task",
// "comments", "hours": [7 numbers or nulls]}]}. ApiError 400 naming the
// field for anything else.
std::vector<ApiWeekRow> ParseWeekBody(const std::string& body);

// An If-Match header's entity tag without quotes and weak marker; empty
// when the header is absent or "*".
std::string IfMatchTag(const std::string& header);

// What a report run is sent as, chosen by the request's Accept header: the
// first of its media types the API makes (application/pdf, text/csv,
// application/json; "*/*", "application/*" and an absent header: JSON),
// parameters such as q= ignored. kNone: none of them (406).
enum class ReportFormat { kNone, kJson, kPdf, kCsv };
ReportFormat ChooseReportFormat(const std::string& accept);
