// The JSON API through the real HoralogWeb.exe against each test database:
// personal tokens from creation to revocation, weeks written through the
// API and read on the page and the other way round, the pages' refusals
// repeated through the API, and bodies it must refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cgi_harness.h"
#include "platform/web/request.h"

namespace {


const char kToday[] = "2024-03-06 10:00:00";  // a Wednesday; its week starts 2024-03-04
const char kWeek[] = "/api/v1/weeks/ann/2024-03-06";


// The API's document as kept in the repository.
const nlohmann::json& Document() {
  static const nlohmann::json doc = [] {
    std::ifstream in(std::string(HORALOG_SITE_DIR) + "/TSFiles/openapi.json");
    return nlohmann::json::parse(in);
  }();
  return doc;
}

// Where `value` breaks `schema` (a subset of JSON Schema: $ref to the
// document, type, enum, required, properties, additionalProperties false,
// items, minItems, maxItems, oneOf); empty when it holds.
std::string Breaks(const nlohmann::json& value, const nlohmann::json& schema,
                   const std::string& at = "") {
  if (schema.contains("$ref")) {
    const std::string ref = schema["$ref"];
    return Breaks(value, Document().at(nlohmann::json::json_pointer(ref.substr(1))), at);
  }
  if (schema.contains("oneOf")) {
    int holding = 0;
    for (const auto& option : schema["oneOf"]) holding += Breaks(value, option, at).empty();
    return holding == 1 ? "" : at + ": not exactly one of oneOf";
  }
  if (schema.contains("type")) {
    auto is = [&](const std::string& type) {
      return (type == "string" && value.is_string()) || (type == "number" && value.is_number()) ||
             (type == "integer" && value.is_number_integer()) ||
             (type == "object" && value.is_object()) || (type == "array" && value.is_array()) ||
             (type == "boolean" && value.is_boolean()) || (type == "null" && value.is_null());
    };
    bool ok = false;
    if (schema["type"].is_array())
      for (const auto& t : schema["type"]) ok = ok || is(t);
    else
      ok = is(schema["type"]);
    if (!ok) return at + ": not of type " + schema["type"].dump() + ": " + value.dump();
  }
  if (schema.contains("enum") &&
      std::find(schema["enum"].begin(), schema["enum"].end(), value) == schema["enum"].end())
    return at + ": not in enum: " + value.dump();
  if (value.is_object()) {
    for (const auto& name : schema.value("required", nlohmann::json::array()))
      if (!value.contains(name)) return at + ": lacks " + name.get<std::string>();
    const nlohmann::json properties = schema.value("properties", nlohmann::json::object());
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (properties.contains(it.key())) {
        const std::string broken = Breaks(it.value(), properties[it.key()], at + "/" + it.key());
        if (!broken.empty()) return broken;
      } else if (schema.value("additionalProperties", true) == false) {
        return at + ": undocumented member " + it.key();
      }
    }
  }
  if (value.is_array()) {
    if (schema.contains("minItems") && value.size() < schema["minItems"].get<size_t>())
      return at + ": too few items";
    if (schema.contains("maxItems") && value.size() > schema["maxItems"].get<size_t>())
      return at + ": too many items";
    if (schema.contains("items"))
      for (size_t i = 0; i < value.size(); ++i) {
        const std::string broken = Breaks(value[i], schema["items"], at + "/" + std::to_string(i));
        if (!broken.empty()) return broken;
      }
  }
  return "";
}

// An address or method the document does not name is answered with this
// status and a problem.
std::string UndocumentedBreaks(int status, const CgiResult& r, const std::string& what) {
  if (r.status != status || r.Header("Content-Type") != "application/problem+json")
    return what + " is not answered with a " + std::to_string(status) + " problem";
  return Breaks(nlohmann::json::parse(r.body, nullptr, false),
                {{"$ref", "#/components/schemas/Problem"}});
}

// Where the response breaks the document: its path, method, status and
// content type must be documented, and its body must match the schema.
std::string ResponseBreaks(const std::string& method, const std::string& path,
                           const CgiResult& r) {
  const std::string api_path = path.substr(std::string("/api/v1").size());
  for (const auto& [pattern, operations] : Document()["paths"].items()) {
    // A template's {name} matches one part of the path.
    size_t p = 0, a = 0;
    bool match = true;
    while (match && p < pattern.size() && a < api_path.size()) {
      if (pattern[p] == '{') {
        p = pattern.find('}', p) + 1;
        a = std::min(api_path.find('/', a), api_path.size());
      } else {
        match = pattern[p++] == api_path[a++];
      }
    }
    if (!match || p != pattern.size() || a != api_path.size()) continue;
    std::string verb = method;
    for (char& c : verb) c = static_cast<char>(std::tolower(c));
    if (!operations.contains(verb)) return UndocumentedBreaks(405, r, method + " " + pattern);
    nlohmann::json response = operations[verb]["responses"].value(std::to_string(r.status), nlohmann::json());
    if (response.is_null()) return "status " + std::to_string(r.status) + " of " + method + " " + pattern + " is not documented";
    if (response.contains("$ref"))
      response = Document().at(nlohmann::json::json_pointer(response["$ref"].get<std::string>().substr(1)));
    if (!response.contains("content"))
      return r.body.empty() ? "" : "status " + std::to_string(r.status) + " has no body, yet one came";
    const std::string type = r.Header("Content-Type");
    if (!response["content"].contains(type)) return "content type " + type + " is not documented";
    // A PDF or CSV is checked by its test; JSON against its schema.
    if (type.find("json") == std::string::npos) return "";
    const nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
    if (body.is_discarded()) return "the body is not JSON";
    return Breaks(body, response["content"][type]["schema"]);
  }
  return UndocumentedBreaks(404, r, path);
}

class ApiCgi : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    site_ = std::make_unique<Installation>(GetParam());
    site_->AddEmployee("ann", "pw", "U");
    site_->AddEmployee("bob", "pw", "U");
    site_->AddEmployee("max", "pw", "M");
    site_->AddEmployee("ada", "pw", "A");
    site_->Exec("INSERT INTO Clients (ClientID,Name,Active,AllowOvertime) VALUES ('C1','Acme',1,1)");
    site_->Exec(
        "INSERT INTO Projects (ProjectID,Description,ClientID,Active) "
        "VALUES ('P1','Website','C1',1)");
    site_->Exec("INSERT INTO Tasks (TaskID,Description,ProjectID,Active) VALUES ('T1','Design','P1',1)");
  }

  CgiResult PagePost(const std::string& cookie, const Fields& fields) {
    return site_->SendForm("POST", fields, cookie, kToday);
  }

  // A new token of `id`, made on the token page as a person would.
  std::string NewToken(const std::string& id, const std::string& name = "script") {
    const CgiResult r =
        PagePost(site_->Login(id, "pw"), {{"Page", "ApiTokens"}, {"Submit", "create"}, {"Name", name}});
    const std::string token = InputValue(r.body, "api-token-value", "id");
    EXPECT_EQ("hl_", token.substr(0, 3)) << r.body;
    return token;
  }

  CgiResult Api(const std::string& method, const std::string& path, const std::string& token,
                const std::string& body = "", std::map<std::string, std::string> env = {}) {
    CgiCall call;
    call.method = method;
    call.body = body;
    call.content_type = "application/json";
    call.now = kToday;
    const size_t query = path.find('?');
    env["PATH_INFO"] = path.substr(0, query);
    if (query != std::string::npos) call.query = path.substr(query + 1);
    if (!token.empty()) env["HTTP_AUTHORIZATION"] = "Bearer " + token;
    call.env = env;
    const CgiResult r = site_->Run(call);
    // Every answer of the API, in every test, is the one its document gives.
    EXPECT_EQ("", ResponseBreaks(method, path.substr(0, query), r))
        << method << " " << path << " " << r.body;
    return r;
  }

  // The body as JSON; fails the test when it is none.
  static nlohmann::json Json(const CgiResult& r) {
    nlohmann::json j = nlohmann::json::parse(r.body, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.body;
    return j;
  }

  // Ann's stored rows of the week, in a form that shows any change.
  std::string StoredWeek() {
    std::string out;
    for (const auto& row : site_->Rows(
             "SELECT EmployeeID,ClientID,Hours,Submitted,Approved FROM EmployeeTime "
             "ORDER BY EmployeeID,Date,ClientID"))
      for (const std::string& v : row) out += v + "|";
    return out;
  }

  std::unique_ptr<Installation> site_;
};

TEST_P(ApiCgi, ATokenFromCreationToItsEnd) {
  const std::string token = NewToken("ann", "calendar");
  // Only a keyed hash is kept.
  EXPECT_EQ("0", site_->Scalar("SELECT COUNT(*) FROM ApiTokens WHERE TokenHash='" + token + "'"));
  EXPECT_EQ("0", site_->Scalar("SELECT LastUsedAt FROM ApiTokens"));

  CgiResult me = Api("GET", "/api/v1/me", token);
  ASSERT_EQ(200, me.status) << me.body;
  EXPECT_EQ("application/json", me.Header("Content-Type"));
  EXPECT_EQ("ann", Json(me)["id"]);
  EXPECT_EQ("U", Json(me)["level"]);
  EXPECT_NE("0", site_->Scalar("SELECT LastUsedAt FROM ApiTokens"));

  // The page lists it with its name and use, and never shows it again.
  const std::string ann = site_->Login("ann", "pw");
  CgiCall list;
  list.query = "Page=Menu&Action=apitokens";
  list.cookie = ann;
  list.now = kToday;
  const CgiResult page = site_->Run(list);
  EXPECT_TRUE(Contains(page.body, "calendar")) << page.body;
  EXPECT_TRUE(Contains(page.body, "2024-03-06 10:00:00")) << page.body;
  EXPECT_FALSE(Contains(page.body, token));

  // A cookie, no token or a wrong one: 401 with a problem body.
  const std::string refusals[][2] = {{"", ann}, {"", ""}, {"hl_" + std::string(64, '0'), ""}};
  for (const auto& refusal : refusals) {
    std::map<std::string, std::string> env;
    if (!refusal[1].empty()) env["HTTP_COOKIE"] = refusal[1];
    const CgiResult r = Api("GET", "/api/v1/me", refusal[0], "", env);
    EXPECT_EQ(401, r.status) << refusal[0] << refusal[1];
    EXPECT_EQ("application/problem+json", r.Header("Content-Type"));
    EXPECT_EQ(401, Json(r)["status"]);
  }
  EXPECT_TRUE(Contains(Json(Api("GET", "/api/v1/me", "", "", {{"HTTP_COOKIE", ann}}))["detail"],
                       "does not accept the login cookie"));

  // Bob cannot revoke Ann's token; an administrator can.
  const std::string id = site_->Scalar("SELECT TokenID FROM ApiTokens");
  PagePost(site_->Login("bob", "pw"), {{"Page", "ApiTokens"}, {"Submit", "revoke"}, {"TokenID", id}});
  EXPECT_EQ(200, Api("GET", "/api/v1/me", token).status);
  PagePost(site_->Login("ada", "pw"), {{"Page", "ApiTokens"}, {"Submit", "revoke"}, {"TokenID", id}});
  EXPECT_EQ(401, Api("GET", "/api/v1/me", token).status);

  // A deactivated owner's token ends with them.
  const std::string second = NewToken("ann");
  EXPECT_EQ(200, Api("GET", "/api/v1/me", second).status);
  site_->Exec("UPDATE Employees SET Active=0 WHERE EmployeeID='ann'");
  EXPECT_EQ(401, Api("GET", "/api/v1/me", second).status);
}

TEST_P(ApiCgi, BadTokensMeetTheLoginThrottle) {
  const std::string good = NewToken("bob");
  // Five wrong tokens from one address reach the login limit.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(401, Api("GET", "/api/v1/me", "hl_wrong" + std::to_string(i)).status) << i;
  // Locked for the address, the right token included.
  const CgiResult locked = Api("GET", "/api/v1/me", good);
  EXPECT_EQ(429, locked.status);
  EXPECT_TRUE(Contains(Json(locked)["detail"], "Too many failed logins"));
  // Another address is not.
  EXPECT_EQ(200, Api("GET", "/api/v1/me", good, "", {{"REMOTE_ADDR", "10.0.0.9"}}).status);
}

TEST_P(ApiCgi, AWeekWrittenThroughTheApiIsTheWeekOfThePage) {
  const std::string token = NewToken("ann");
  const std::string body =
      R"({"rows":[{"client":"C1","project":"P1","task":"T1","comments":"api",)"
      R"("hours":[1.5,2,null,0,0,0,0]}]})";
  CgiResult put = Api("PUT", kWeek, token, body);
  ASSERT_EQ(200, put.status) << put.body;
  nlohmann::json week = Json(put);
  EXPECT_EQ("2024-03-04", week["weekStart"]);
  EXPECT_EQ(3.5, week["total"]);
  EXPECT_EQ("UnSubmitted", week["state"]);
  EXPECT_EQ("\"" + week["version"].get<std::string>() + "\"", put.Header("ETag"));

  // The page shows what the API stored.
  const std::string ann = site_->Login("ann", "pw");
  const CgiResult page =
      PagePost(ann, {{"Page", "TSheet"}, {"Submit", "load"}, {"TSDate", "2024-03-04"}});
  EXPECT_EQ("1.5", InputValue(page.body, "D-1-0"));
  EXPECT_EQ("2", InputValue(page.body, "D-2-0"));
  EXPECT_EQ("api", InputValue(page.body, "Comments-0"));

  // A save on the page is what the API reads next, with a new version; the
  // old one is refused (412) and changes nothing.
  PagePost(ann, {{"Page", "TSheet"}, {"Submit", "save"}, {"TSDate", "2024-03-04"},
                 {"BillingType", "0"}, {"Client-0", "C1"}, {"Project-0", "P1"}, {"Task-0", "T1"},
                 {"D-3-0", "4"}});
  const CgiResult read = Api("GET", kWeek, token);
  ASSERT_EQ(200, read.status);
  EXPECT_EQ(4, Json(read)["rows"][0]["hours"][2]);
  EXPECT_EQ(4, Json(read)["total"]);
  EXPECT_NE(week["version"], Json(read)["version"]);
  const std::string before = StoredWeek();
  const CgiResult stale =
      Api("PUT", kWeek, token, body, {{"HTTP_IF_MATCH", "\"" + week["version"].get<std::string>() + "\""}});
  EXPECT_EQ(412, stale.status) << stale.body;
  EXPECT_EQ(before, StoredWeek());
  // The current version writes.
  EXPECT_EQ(200, Api("PUT", kWeek, token, body, {{"HTTP_IF_MATCH", read.Header("ETag")}}).status);
  EXPECT_NE(before, StoredWeek());
}

// The pages' refusals, through the API: each changes nothing.
TEST_P(ApiCgi, ThePagesRefusalsHoldThroughTheApi) {
  const std::string ann = NewToken("ann"), max = NewToken("max");
  const std::string body =
      R"({"rows":[{"client":"C1","project":"P1","task":"T1","hours":[8,0,0,0,0,0,0]}]})";
  ASSERT_EQ(200, Api("PUT", kWeek, ann, body).status);
  ASSERT_EQ(200, Api("PUT", "/api/v1/weeks/bob/2024-03-06", max, body).status);
  const struct {
    const char* name;
    const char* method;
    std::string path;
    const std::string* token;
    int status;
  } attacks[] = {
      {"another person's week, read", "GET", "/api/v1/weeks/bob/2024-03-06", &ann, 403},
      {"another person's week, written", "PUT", "/api/v1/weeks/bob/2024-03-06", &ann, 403},
      {"another person's week, submitted", "POST", "/api/v1/weeks/bob/2024-03-06/submit", &ann, 403},
      {"an employee approves", "POST", std::string(kWeek) + "/approve", &ann, 403},
      {"an employee rejects", "POST", std::string(kWeek) + "/reject", &ann, 403},
      {"an unknown employee", "GET", "/api/v1/weeks/nobody/2024-03-06", &max, 404},
      {"a date that is none", "GET", "/api/v1/weeks/ann/2024-13-45", &ann, 400},
      {"an unknown address", "GET", "/api/v1/nothing", &ann, 404},
      {"a method the address does not take", "DELETE", kWeek, &ann, 405},
  };
  const std::string before = StoredWeek();
  for (const auto& a : attacks) {
    const CgiResult r = Api(a.method, a.path, *a.token, a.method[0] == 'P' ? body : "");
    EXPECT_EQ(a.status, r.status) << a.name << ": " << r.body;
    EXPECT_EQ("application/problem+json", r.Header("Content-Type")) << a.name;
    EXPECT_EQ(before, StoredWeek()) << a.name;
  }

  // Submitted, approved: the week is locked for a save and a second approval.
  ASSERT_EQ(200, Api("POST", std::string(kWeek) + "/submit", ann).status);
  const CgiResult approved = Api("POST", std::string(kWeek) + "/approve", max);
  ASSERT_EQ(200, approved.status) << approved.body;
  EXPECT_EQ("Approved", Json(approved)["state"]);
  EXPECT_EQ("max", Json(approved)["approvedBy"]["login"]);
  const std::string locked = StoredWeek();
  const CgiResult save = Api("PUT", kWeek, ann, body);
  EXPECT_EQ(409, save.status);
  EXPECT_EQ(409, Api("POST", std::string(kWeek) + "/approve", max).status);
  EXPECT_EQ(locked, StoredWeek());

  // A rejection keeps its reason in the audit row; the week is open again.
  const CgiResult rejected =
      Api("POST", std::string(kWeek) + "/reject", max, R"({"reason":"Tuesday is missing"})");
  ASSERT_EQ(200, rejected.status) << rejected.body;
  EXPECT_EQ("UnSubmitted", Json(rejected)["state"]);
  EXPECT_TRUE(Contains(site_->Scalar("SELECT Details FROM Audit WHERE State='rejected timesheet'"),
                       "reason: Tuesday is missing"));
  EXPECT_EQ(200, Api("PUT", kWeek, ann, body).status);

  // Invoiced time is not the API's to change either.
  site_->Exec("UPDATE EmployeeTime SET Invoice='0007' WHERE EmployeeID='ann'");
  const std::string invoiced = StoredWeek();
  const CgiResult put = Api("PUT", kWeek, ann,
                            R"({"rows":[{"client":"C1","project":"P1","task":"T1","hours":[12,0,0,0,0,0,0]}]})");
  EXPECT_EQ(409, put.status) << put.body;
  EXPECT_TRUE(Contains(put.body, "invoice 0007")) << put.body;
  EXPECT_EQ(invoiced, StoredWeek());
}

TEST_P(ApiCgi, MalformedBodiesNameTheFieldAndChangeNothing) {
  const std::string ann = NewToken("ann");
  ASSERT_EQ(200, Api("PUT", kWeek, ann,
                     R"({"rows":[{"client":"C1","hours":[8,0,0,0,0,0,0]}]})").status);
  const struct {
    const char* body;
    const char* field;
  } cases[] = {
      {"", "/"},
      {"{\"rows\": [", "/"},
      {"[]", "/"},
      {R"({"rows":[],"week":1})", "/week"},
      {R"({"rows":[{"client":1,"hours":[0,0,0,0,0,0,0]}]})", "/rows/0/client"},
      {R"({"rows":[{"hours":[1,2,3]}]})", "/rows/0/hours"},
      {R"({"rows":[{"hours":[0,"8",0,0,0,0,0]}]})", "/rows/0/hours/1"},
  };
  const std::string before = StoredWeek();
  for (const auto& c : cases) {
    const CgiResult r = Api("PUT", kWeek, ann, c.body);
    EXPECT_EQ(400, r.status) << c.body;
    EXPECT_EQ(c.field, Json(r)["field"]) << c.body;
    EXPECT_EQ(before, StoredWeek()) << c.body;
  }
  const CgiResult reason = Api("POST", std::string(kWeek) + "/submit", ann, R"({"reason":"x"})");
  EXPECT_EQ(400, reason.status);
  EXPECT_EQ("/reason", Json(reason)["field"]);
  EXPECT_EQ(before, StoredWeek());
}

TEST_P(ApiCgi, ListsAreWhatThePersonMayBook) {
  const std::string ann = NewToken("ann");
  site_->Exec("INSERT INTO Projects (ProjectID,Description,ClientID,Active) VALUES ('OLD','Old','C1',0)");
  const CgiResult r = Api("GET", "/api/v1/lists", ann);
  ASSERT_EQ(200, r.status) << r.body;
  const nlohmann::json lists = Json(r);
  EXPECT_EQ("Acme", lists["clients"][0]["name"]);
  ASSERT_EQ(1u, lists["projects"].size());
  EXPECT_EQ("C1", lists["projects"][0]["client"]);
  EXPECT_EQ("P1", lists["tasks"][0]["project"]);
  // The document is served, without a token, as kept in the repository.
  const CgiResult doc = Api("GET", "/api/v1/openapi.json", "");
  ASSERT_EQ(200, doc.status);
  EXPECT_EQ(Document(), Json(doc));
  EXPECT_EQ("3.1.0", Json(doc)["openapi"]);
}

// Expenses through the API meet the expenses page's rules: own rows, the
// page's conversions and texts, an invoiced expense locked for all but
// administrators; refusals change nothing.
TEST_P(ApiCgi, ExpensesUnderTheExpensesPagesRules) {
  site_->Exec("INSERT INTO ExpenseTypes (ExpenseType,Description) VALUES ('TRAVEL','Travel')");
  const std::string ann = NewToken("ann"), bob = NewToken("bob"), max = NewToken("max"),
                    ada = NewToken("ada");
  // A new expense; the invoice a user sends is not written (only invoicing
  // and administrators set it).
  const CgiResult made = Api("POST", "/api/v1/expenses", ann,
                             R"({"date":"2024-03-05","type":"TRAVEL","amount":12.5,)"
                             R"("description":"Taxi","client":"C1","project":"P1","invoice":"X1"})");
  ASSERT_EQ(201, made.status) << made.body;
  const nlohmann::json taxi = Json(made);
  EXPECT_EQ("ann", taxi["employee"]);
  EXPECT_EQ(12.5, taxi["amount"]);
  EXPECT_EQ("", taxi["invoice"]);
  const std::string at = "/api/v1/expenses/" + std::to_string(taxi["id"].get<long long>());
  EXPECT_EQ(taxi, Json(Api("GET", at, ann)));

  // A change keeps the members it leaves out.
  const CgiResult changed = Api("PUT", at, ann, R"({"amount":20,"date":"2024-03-06"})");
  ASSERT_EQ(200, changed.status) << changed.body;
  EXPECT_EQ(20, Json(changed)["amount"]);
  EXPECT_EQ("Taxi", Json(changed)["description"]);
  EXPECT_EQ("2024-03-06", Json(changed)["date"]);
  // A number JSON writes with an exponent is a number all the same.
  const CgiResult tiny = Api("PUT", at, ann, R"({"amount":1e-7})");
  EXPECT_EQ(200, tiny.status) << tiny.body;
  ASSERT_EQ(200, Api("PUT", at, ann, R"({"amount":20})").status);

  const CgiResult bobs = Api("POST", "/api/v1/expenses", bob, R"({"type":"TRAVEL","amount":3})");
  ASSERT_EQ(201, bobs.status) << bobs.body;
  EXPECT_EQ("2024-03-06", Json(bobs)["date"]);  // no date: today, as on the page
  const std::string bob_at = "/api/v1/expenses/" + std::to_string(Json(bobs)["id"].get<long long>());
  site_->Exec("INSERT INTO Expenses (Description,EmployeeID,Invoice,Amount,ExpenseDate,ExpenseType) "
              "VALUES ('Billed','ann','INV7',40,'2024-02-01','TRAVEL')");
  site_->Exec("INSERT INTO Expenses (Description,EmployeeID,Invoice,Amount,ExpenseDate,ExpenseType) "
              "VALUES ('Billed','max','INV8',50,'2024-02-01','TRAVEL')");
  const std::string billed =
      "/api/v1/expenses/" + site_->Scalar("SELECT ExpenseID FROM Expenses WHERE Invoice='INV7'");
  const std::string billed_max =
      "/api/v1/expenses/" + site_->Scalar("SELECT ExpenseID FROM Expenses WHERE Invoice='INV8'");

  auto stored = [&] {
    std::string out;
    for (const auto& row : site_->Rows(
             "SELECT ExpenseID,EmployeeID,Amount,ExpenseDate,Invoice,Description FROM Expenses "
             "ORDER BY ExpenseID"))
      for (const std::string& v : row) out += v + "|";
    return out;
  };
  const struct {
    const char* name;
    const char* method;
    std::string path;
    const std::string* token;
    const char* body;
    int status;
    const char* field;   // the field the problem names ("" for none)
    const char* detail;  // a part of the problem's detail
  } refusals[] = {
      // Another person's expense is none, whatever is asked of it: no
      // answer tells that it exists.
      {"another person's expense, read", "GET", at, &bob, "", 404, "", "no expense"},
      {"another person's expense, changed", "PUT", at, &bob, R"({"amount":1})", 404, "",
       "no expense"},
      {"another person's expense, deleted", "DELETE", at, &bob, "", 404, "", "no expense"},
      {"an expense given to another person", "PUT", bob_at, &bob, R"({"employee":"ann"})", 403, "",
       "only your own records"},
      {"an expense made for another person", "POST", "/api/v1/expenses", &bob,
       R"({"employee":"ann","amount":1})", 403, "", "only your own records"},
      {"another person's list", "GET", "/api/v1/expenses?employee=ann", &bob, "", 403, "employee",
       "own expenses"},
      {"an invoiced expense changed by an employee", "PUT", billed, &ann, R"({"amount":1})", 409, "",
       "is invoiced (invoice INV7)"},
      {"an invoiced expense deleted by an employee", "DELETE", billed, &ann, "", 409, "",
       "Nothing was deleted."},
      {"an invoiced expense changed by a manager", "PUT", billed_max, &max, R"({"amount":1})", 409, "",
       "only an administrator"},
      {"an unknown field", "PUT", at, &ann, R"({"amout":1})", 400, "/amout", "\"amout\""},
      {"an amount as text", "POST", "/api/v1/expenses", &ann, R"({"amount":"12"})", 400, "/amount",
       "must be a number"},
      {"an amount too large", "PUT", at, &ann, R"({"amount":1e20})", 400, "/amount",
       "Amount: '100000000000000000000' is too large"},
      {"a date that is none", "PUT", at, &ann, R"({"date":"2024-13-45"})", 400, "/date",
       "Date: '2024-13-45' is not a valid date. Nothing was saved."},
      {"malformed JSON", "POST", "/api/v1/expenses", &ann, "{\"amount\":", 400, "/", "not valid JSON"},
      {"an expense that is none", "DELETE", "/api/v1/expenses/99999", &ada, "", 404, "", "no expense"},
      {"an id that is none", "GET", "/api/v1/expenses/x", &ada, "", 404, "", "no expense"},
      {"a page too long", "GET", "/api/v1/expenses?limit=1000", &ann, "", 400, "limit", "limit"},
  };
  const std::string before = stored();
  for (const auto& r : refusals) {
    const CgiResult answer = Api(r.method, r.path, *r.token, r.body);
    EXPECT_EQ(r.status, answer.status) << r.name << ": " << answer.body;
    EXPECT_EQ(r.field, Json(answer).value("field", "")) << r.name;
    EXPECT_TRUE(Contains(Json(answer)["detail"], r.detail)) << r.name << ": " << answer.body;
    EXPECT_EQ(before, stored()) << r.name;
  }

  // An administrator changes and deletes an invoiced expense.
  EXPECT_EQ(200, Api("PUT", billed, ada, R"({"amount":41})").status);
  EXPECT_EQ(204, Api("DELETE", billed, ada).status);
  EXPECT_EQ("0", site_->Scalar("SELECT COUNT(*) FROM Expenses WHERE Invoice='INV7'"));
  EXPECT_EQ(204, Api("DELETE", at, ann).status);
  EXPECT_EQ(404, Api("GET", at, ann).status);
}

// The expense list comes a page at a time, each page starting where the one
// before ended, and shows a person only what the expenses page shows them.
TEST_P(ApiCgi, ExpensesComeAPageAtATime) {
  const std::string ann = NewToken("ann"), ada = NewToken("ada");
  for (int i = 1; i <= 5; ++i)
    site_->Exec("INSERT INTO Expenses (Description,EmployeeID,Amount,ExpenseDate,ExpenseType) "
                "VALUES ('E" + std::to_string(i) + "','" + (i == 3 ? "bob" : "ann") + "'," +
                std::to_string(i) + ",'2024-03-0" + std::to_string(i) + "','TRAVEL')");
  const struct {
    const std::string* token;
    const char* query;
    std::vector<std::string> descriptions;
  } cases[] = {
      {&ann, "", {"E1", "E2", "E4", "E5"}},
      {&ada, "", {"E1", "E2", "E3", "E4", "E5"}},
      {&ada, "&employee=bob", {"E3"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> seen;
    std::string from;
    for (int pages = 0; pages < 10; ++pages) {
      const CgiResult r = Api("GET", "/api/v1/expenses?limit=2" + from + c.query, *c.token);
      ASSERT_EQ(200, r.status) << r.body;
      const nlohmann::json page = Json(r);
      EXPECT_LE(page["expenses"].size(), 2u);
      for (const auto& e : page["expenses"]) seen.push_back(e["description"]);
      if (page["next"].is_null()) break;
      from = "&from=" + page["next"].get<std::string>();
    }
    EXPECT_EQ(c.descriptions, seen) << c.query;
  }
}

// Reports through the API: the templates the reports page offers, a run
// sent as Accept asks, invoicing as the page allows it.
TEST_P(ApiCgi, ReportsRunAsThePageRunsThem) {
#ifdef HORALOG_PDF
  ASSERT_EQ(0, std::system(("cp " HORALOG_PDF " " + site_->dir() + "/horalog-pdf").c_str()));
#endif
  const std::string ann = NewToken("ann"), bob = NewToken("bob"), max = NewToken("max");
  const std::string week =
      R"({"rows":[{"client":"C1","project":"P1","task":"T1","hours":[8,2,0,0,0,0,0]}]})";
  ASSERT_EQ(200, Api("PUT", kWeek, ann, week).status);
  ASSERT_EQ(200, Api("PUT", "/api/v1/weeks/bob/2024-03-06", bob, week).status);

  // Invoice templates are offered to those who may invoice.
  auto offered = [&](const std::string& token) {
    std::set<std::string> names;
    const CgiResult r = Api("GET", "/api/v1/reports", token);
    EXPECT_EQ(200, r.status) << r.body;
    const nlohmann::json list = Json(r);
    for (const auto& report : list["reports"]) names.insert(report["name"].get<std::string>());
    return names;
  };
  EXPECT_TRUE(offered(max).count("Invoice"));
  EXPECT_FALSE(offered(ann).count("Invoice"));
  EXPECT_TRUE(offered(ann).count("Hours by employee"));

  const std::string hours = "/api/v1/reports/Hours%20by%20employee";
  const std::string period = R"({"from":"2024-03-04","to":"2024-03-10"})";
  // Rows as JSON: an employee sees their own, whoever they ask for.
  const CgiResult rows = Api("POST", hours, ann, R"({"from":"2024-03-04","to":"2024-03-10","employee":"bob"})");
  ASSERT_EQ(200, rows.status) << rows.body;
  const nlohmann::json run = Json(rows);
  ASSERT_EQ(1u, run["rows"].size()) << rows.body;
  // Field names as the database gives them: PostgreSQL folds unquoted
  // names to lower case.
  auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  ASSERT_LE(3u, run["fields"].size()) << rows.body;
  const std::string id_field = run["fields"][0], hours_field = run["fields"][2];
  EXPECT_EQ("employeeid,hours", lower(id_field + "," + hours_field));
  EXPECT_EQ("ann", run["rows"][0][id_field]);
  EXPECT_EQ(10, run["rows"][0][hours_field]);
  EXPECT_TRUE(run["invoice"].is_null());
  // A manager sees everyone's.
  EXPECT_EQ(2u, Json(Api("POST", hours, max, period))["rows"].size());

  const CgiResult csv = Api("POST", hours, ann, period, {{"HTTP_ACCEPT", "text/csv"}});
  ASSERT_EQ(200, csv.status) << csv.body;
  EXPECT_EQ("text/csv; charset=utf-8", csv.Header("Content-Type"));
  EXPECT_TRUE(Contains(lower(csv.body), "employeeid,days,hours")) << csv.body;
  EXPECT_TRUE(Contains(csv.body, "ann,2,10")) << csv.body;
#ifdef HORALOG_PDF
  const CgiResult pdf =
      Api("POST", hours, ann, period, {{"HTTP_ACCEPT", "application/pdf, application/json"}});
  ASSERT_EQ(200, pdf.status) << pdf.body;
  EXPECT_EQ("application/pdf", pdf.Header("Content-Type"));
  EXPECT_EQ("%PDF-", pdf.body.substr(0, 5));
#endif

  // Refusals: nothing is invoiced, nothing stamped.
  const struct {
    const char* name;
    std::string path;
    const std::string* token;
    std::string body;
    const char* accept;
    int status;
    const char* detail;
    const char* field;
  } refusals[] = {
      {"an employee invoicing", "/api/v1/reports/Invoice", &ann, period, "", 403,
       "Invoices are made and printed by administrators and managers", ""},
      {"an employee printing an invoice again", hours, &ann,
       R"({"from":"2024-03-04","to":"2024-03-10","invoiceNumber":"0001"})", "", 403,
       "Invoices are made", ""},
      {"no such template", "/api/v1/reports/..%2Fsecret", &max, period, "", 404, "no report", ""},
      {"a type it is not sent as", hours, &ann, period, "text/html", 406, "application/pdf", ""},
      {"no period", hours, &ann, "{}", "", 400, "\"from\"", "/from"},
      {"a date that is none", hours, &ann, R"({"from":"2024-03-04","to":"March"})", "", 400,
       "yyyy-MM-dd", ""},
      {"an unknown status", hours, &ann, R"({"from":"2024-03-04","to":"2024-03-10","status":"Paid"})",
       "", 400, "Unknown timesheet status: Paid", ""},
      {"an unknown field", hours, &ann, R"({"from":"2024-03-04","to":"2024-03-10","format":"pdf"})",
       "", 400, "\"format\"", "/format"},
  };
  for (const auto& r : refusals) {
    std::map<std::string, std::string> env;
    if (*r.accept) env["HTTP_ACCEPT"] = r.accept;
    const CgiResult answer = Api("POST", r.path, *r.token, r.body, env);
    EXPECT_EQ(r.status, answer.status) << r.name << ": " << answer.body;
    EXPECT_TRUE(Contains(Json(answer)["detail"], r.detail)) << r.name << ": " << answer.body;
    EXPECT_EQ(r.field, Json(answer).value("field", "")) << r.name;
    EXPECT_EQ("0", site_->Scalar("SELECT COUNT(*) FROM Invoices")) << r.name;
  }

  // A manager's invoice: the next number, the period's rows stamped.
  const CgiResult invoice = Api("POST", "/api/v1/reports/Invoice", max, period);
  ASSERT_EQ(200, invoice.status) << invoice.body;
  const std::string number = Json(invoice)["invoice"];
  EXPECT_EQ("1", site_->Scalar("SELECT COUNT(*) FROM Invoices"));
  EXPECT_EQ("4", site_->Scalar("SELECT COUNT(*) FROM EmployeeTime WHERE Invoice='" + number + "'"));
}

// The approvals inbox a page at a time, as its page shows it: submitted
// weeks not approved, oldest first, each page starting after the one
// before; for managers and administrators only.
TEST_P(ApiCgi, TheApprovalsInboxComesAPageAtATime) {
  const std::string ann = NewToken("ann"), bob = NewToken("bob"), max = NewToken("max");
  const std::string week =
      R"({"rows":[{"client":"C1","project":"P1","task":"T1","hours":[8,1,0,0,0,0,0]}]})";
  const struct {
    const std::string* token;
    const char* employee;
    const char* date;
    const char* type;  // the billing type's query
  } submitted[] = {{&ann, "ann", "2024-02-19", ""},
                   {&ann, "ann", "2024-03-04", ""},
                   {&ann, "ann", "2024-03-05", "?billingType=3"},
                   {&ann, "ann", "2024-02-26", ""},
                   {&bob, "bob", "2024-02-27", ""}};
  for (const auto& s : submitted) {
    const std::string at = std::string("/api/v1/weeks/") + s.employee + "/" + s.date;
    ASSERT_EQ(200, Api("PUT", at + s.type, *s.token, week).status) << at;
    ASSERT_EQ(200, Api("POST", at + "/submit" + s.type, *s.token).status) << at;
  }
  // An approved week waits no more; an unsubmitted one never did.
  ASSERT_EQ(200, Api("POST", "/api/v1/weeks/ann/2024-02-19/approve", max).status);
  ASSERT_EQ(200, Api("PUT", "/api/v1/weeks/bob/2024-03-04", bob, week).status);

  // One line per employee's week, with every billing type waiting in it.
  const struct {
    const char* query;
    std::vector<std::string> weeks;  // "weekStart employee types hours"
  } cases[] = {
      {"limit=2", {"2024-02-26 ann [0] 9", "2024-02-26 bob [0] 9", "2024-03-04 ann [0,3] 18"}},
      {"limit=1&employee=bob", {"2024-02-26 bob [0] 9"}},
      {"", {"2024-02-26 ann [0] 9", "2024-02-26 bob [0] 9", "2024-03-04 ann [0,3] 18"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> seen;
    std::string after;
    int pages = 0;
    for (; pages < 10; ++pages) {
      const CgiResult r = Api("GET", "/api/v1/approvals?" + std::string(c.query) + after, max);
      ASSERT_EQ(200, r.status) << r.body;
      const nlohmann::json page = Json(r);
      for (const auto& w : page["weeks"]) {
        std::ostringstream line;
        line << w["weekStart"].get<std::string>() << " " << w["employee"].get<std::string>() << " "
             << w["billingTypes"].dump() << " " << w["hours"].get<double>();
        seen.push_back(line.str());
      }
      if (page["next"].is_null()) break;
      after = "&after=" + web::UrlEncode(page["next"].get<std::string>());
    }
    EXPECT_EQ(c.weeks, seen) << c.query;
  }

  EXPECT_EQ(403, Api("GET", "/api/v1/approvals", ann).status);
  const CgiResult cursor = Api("GET", "/api/v1/approvals?after=yesterday", max);
  EXPECT_EQ(400, cursor.status);
  EXPECT_EQ("after", Json(cursor)["field"]);
  EXPECT_EQ(400, Api("GET", "/api/v1/approvals?limit=0", max).status);
}

INSTANTIATE_TEST_SUITE_P(Backends, ApiCgi, ::testing::ValuesIn(TestBackends()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
