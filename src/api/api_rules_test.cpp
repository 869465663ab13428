/*
 * Exercises the API's pure rules: splitting paths under /api/v1/, making tokens and hashing them
 * with a key, reading the Bearer scheme, If-Match tags, parsing and refusing week bodies, decimal
 * text, problem bodies and choosing a report format from Accept. Most tests walk a table of cases
 * and stream the input after each expectation, so a failure names the case that broke. Nothing
 * here touches a database or a request.
 */
#include "api/api_rules.h"

#include <gtest/gtest.h>

#include <limits>

// Only text after exactly "/api/v1/" yields parts. Percent escapes are decoded inside a part (%2F
// becomes a slash in "a/b"), '+' stays as it is, and empty segments from doubled or trailing
// slashes are dropped.
TEST(ApiRules, PathParts) {
  const struct {
    const char* path;
    std::vector<std::string> parts;
  } cases[] = {
      {"/api/v1/me", {"me"}},
      {"/api/v1/weeks/bob/2024-03-04", {"weeks", "bob", "2024-03-04"}},
      {"/api/v1/weeks/a%2Fb/2024-03-04/", {"weeks", "a/b", "2024-03-04"}},
      {"/api/v1/weeks/a+b//x", {"weeks", "a+b", "x"}},
      {"/api/v1/", {}},
      {"/api/v2/me", {}},
      {"/api/v1me", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.parts, ApiPathParts(c.path)) << c.path;
  EXPECT_TRUE(IsApiPath("/api/v1/me"));
  // Without the slash after v1 the path is not an API path, matching the empty parts for
  // "/api/v1me".
  EXPECT_FALSE(IsApiPath("/api/v1"));
}

TEST(ApiRules, Tokens) {
  const std::string a = NewApiToken(), b = NewApiToken();
  EXPECT_NE(a, b);
  // 67 characters are the three-character prefix checked below plus 64 more.
  EXPECT_EQ(67u, a.size());
  EXPECT_EQ("hl_", a.substr(0, 3));
  const std::string key(32, 'k');
  // The hash is 64 characters long, and hashing the same token with the same key must give the
  // same hash, since lookups compare stored hashes.
  EXPECT_EQ(64u, ApiTokenHash(a, key).size());
  EXPECT_EQ(ApiTokenHash(a, key), ApiTokenHash(a, key));
  EXPECT_NE(ApiTokenHash(a, key), ApiTokenHash(b, key));
  // Another installation's key gives another hash: a copied table is useless.
  EXPECT_NE(ApiTokenHash(a, key), ApiTokenHash(a, std::string(32, 'j')));
  // RFC 4231 test case 2.
  EXPECT_EQ("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
            ApiTokenHash("what do ya want for nothing?", "Jefe"));
}

TEST(ApiRules, BearerToken) {
  const struct {
    const char* header;
    const char* token;
  } cases[] = {
      {"Bearer hl_abc", "hl_abc"},   {"bearer  hl_abc ", "hl_abc"}, {"BEARER x", "x"},
      {"Basic dXNlcjpw", ""},        {"Bearer", ""},                {"", ""},
      {"Bearerhl_abc", ""},
  };
  // The scheme matches in any case and the token's surrounding blanks are trimmed. A scheme glued
  // to the token, a bare scheme and any other scheme all give an empty token.
  for (const auto& c : cases) EXPECT_EQ(c.token, BearerToken(c.header)) << c.header;
}

TEST(ApiRules, IfMatch) {
  // Quotes and the weak "W/" prefix are stripped and a bare tag passes through. "*" and an empty
  // header both give an empty tag, so a caller cannot tell them apart from this result.
  EXPECT_EQ("abc", IfMatchTag("\"abc\""));
  EXPECT_EQ("abc", IfMatchTag("W/\"abc\""));
  EXPECT_EQ("abc", IfMatchTag("abc"));
  EXPECT_EQ("", IfMatchTag("*"));
  EXPECT_EQ("", IfMatchTag(""));
}

TEST(ApiRules, WeekBodyReadsRows) {
  // A null hour reads as 0, and a row without text members gets empty strings, as the second row's
  // client shows.
  const auto rows = ParseWeekBody(
      R"({"rows":[{"client":"ACME","project":"WEB","task":"DEV","comments":"x",)"
      R"("hours":[1.5,null,0,8,0,0,0]},{"hours":[0,0,0,0,0,0,2]}]})");
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ("ACME", rows[0].client);
  EXPECT_EQ("x", rows[0].comments);
  EXPECT_EQ(1.5, rows[0].hours[0]);
  EXPECT_EQ(0, rows[0].hours[1]);
  EXPECT_EQ(8, rows[0].hours[3]);
  EXPECT_EQ("", rows[1].client);
  EXPECT_EQ(2, rows[1].hours[6]);
  EXPECT_TRUE(ParseWeekBody(R"({"rows":[]})").empty());
}

// Every body refused names the field at fault.
// Numbers from a body reach the record editors as they read typed ones.
TEST(ApiRules, DecimalText) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {12.5, "12.5"},
      {-3, "-3"},
      {0.1, "0.1"},
      {1e-11, "0.00000000001"},
      {1e20, "100000000000000000000"},
      {std::numeric_limits<double>::infinity(), ""},
  };
  // DecimalText writes plain digits with no exponent at either end of the range, and a non-finite
  // value gives empty text.
  for (const auto& c : cases) EXPECT_EQ(c.text, DecimalText(c.value)) << c.value;
}

// Every refusal is an ApiError with status 400 and a JSON pointer to the fault. Unreadable or
// non-object bodies point at "/", members are matched case-sensitively ("Hours" is unknown), and
// array indexes appear in the pointer, as in "/rows/1/task".
TEST(ApiRules, WeekBodyRejects) {
  const struct {
    const char* body;
    const char* field;
  } cases[] = {
      {"", "/"},
      {"{", "/"},
      {"[1]", "/"},
      {R"({"rows":{}})", "/rows"},
      {R"({})", "/rows"},
      {R"({"rows":[],"extra":1})", "/extra"},
      {R"({"rows":[5]})", "/rows/0"},
      {R"({"rows":[{"client":7,"hours":[0,0,0,0,0,0,0]}]})", "/rows/0/client"},
      {R"({"rows":[{"hours":[0,0,0,0,0,0]}]})", "/rows/0/hours"},
      {R"({"rows":[{"hours":"8"}]})", "/rows/0/hours"},
      {R"({"rows":[{"hours":[0,0,"8",0,0,0,0]}]})", "/rows/0/hours/2"},
      {R"({"rows":[{"hours":[0,0,0,0,0,0,0],"Hours":1}]})", "/rows/0/Hours"},
      {R"({"rows":[{"hours":[0,0,0,0,0,0,0]},{"task":true,"hours":[0,0,0,0,0,0,0]}]})",
       "/rows/1/task"},
  };
  for (const auto& c : cases) {
    try {
      ParseWeekBody(c.body);
      // Reached only when ParseWeekBody returned without throwing.
      ADD_FAILURE() << "accepted: " << c.body;
    } catch (const ApiError& e) {
      EXPECT_EQ(400, e.status) << c.body;
      EXPECT_EQ(c.field, e.field) << c.body;
    }
  }
}

TEST(ApiRules, ProblemBody) {
  // The title comes from the status, and an empty field leaves the "field" member out altogether.
  const auto p = ProblemBody(412, "changed", "");
  EXPECT_EQ("Precondition Failed", p["title"]);
  EXPECT_EQ(412, p["status"]);
  EXPECT_EQ("changed", p["detail"]);
  EXPECT_FALSE(p.contains("field"));
  EXPECT_EQ("/rows", ProblemBody(400, "x", "/rows")["field"]);
}

TEST(ApiRules, ReportFormatFollowsAccept) {
  const struct {
    const char* accept;
    ReportFormat format;
  } cases[] = {
      {"", ReportFormat::kJson},
      {"application/pdf", ReportFormat::kPdf},
      {"text/csv", ReportFormat::kCsv},
      {"Text/CSV; charset=utf-8", ReportFormat::kCsv},
      {"application/json", ReportFormat::kJson},
      {"*/*", ReportFormat::kJson},
      {"text/html, application/pdf;q=0.9", ReportFormat::kPdf},
      {"text/csv, application/pdf", ReportFormat::kCsv},
      {"application/*", ReportFormat::kJson},
      {"text/html", ReportFormat::kNone},
      {"image/png, text/*", ReportFormat::kNone},
  };
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<int>(c.format), static_cast<int>(ChooseReportFormat(c.accept))) << c.accept;
}
