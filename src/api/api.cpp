// This file implements the API's request cycle: the route table, the
// answer as JSON or a problem, and the endpoints about the person (/me,
// /lists).
#include "api/api.h"

#include <cstring>

#include "api/api_internal.h"
#include "core/request_context.h"
#include "platform/db/connection.h"
#include "platform/sys/errors.h"
#include "platform/sys/files.h"
#include "shared/config_rules.h"
#include "shared/list_sql.h"
#include "store/literals.h"

namespace {

// A route: the method and the path's parts, "*" standing for any one part.
struct ApiRoute {
  const char* method;
  std::vector<const char*> pattern;
  // The endpoint fills the ApiCall it is given (status, JSON or raw body, ETag); ServeApi then
  // writes that call out with Answer.
  void (*work)(ApiCall&);
};

// Routes are tried in order, and the first whose pattern and method both match runs. Submit,
// approve and reject all reach PostWeekAction and differ only in the fourth part left in
// call.parts. A path that fits some pattern under another method gets 405: POST /weeks/a/b fits
// only the GET and PUT rows.
const ApiRoute kApiRoutes[] = {
    {"GET", {"me"}, GetMe},
    {"GET", {"lists"}, GetLists},
    {"GET", {"weeks", "*", "*"}, GetWeek},
    {"PUT", {"weeks", "*", "*"}, PutWeek},
    {"POST", {"weeks", "*", "*", "submit"}, PostWeekAction},
    {"POST", {"weeks", "*", "*", "approve"}, PostWeekAction},
    {"POST", {"weeks", "*", "*", "reject"}, PostWeekAction},
    {"GET", {"approvals"}, GetApprovals},
    {"GET", {"expenses"}, GetExpenses},
    {"POST", {"expenses"}, PostExpense},
    {"GET", {"expenses", "*"}, GetExpense},
    {"PUT", {"expenses", "*"}, PutExpense},
    {"DELETE", {"expenses", "*"}, DeleteExpense},
    {"GET", {"reports"}, GetReports},
    {"POST", {"reports", "*"}, PostReport},
};

// The lengths must agree, so "expenses" never matches {"expenses", "*"}. A "*" takes any part, and
// parts are never empty because ApiPathParts drops empty ones.
bool PatternHolds(const std::vector<const char*>& pattern, const std::vector<std::string>& parts) {
  if (pattern.size() != parts.size()) return false;
  for (size_t i = 0; i < parts.size(); ++i)
    if (std::strcmp(pattern[i], "*") != 0 && parts[i] != pattern[i]) return false;
  return true;
}

// ClearBody drops whatever was written before. A raw type wins over the JSON body, and a 204
// without one sends only the status and headers.
void Answer(RequestContext& rq, const ApiCall& call) {
  web::Response& response = rq.response();
  response.ClearBody();
  response.SetStatus(call.status, StatusTitle(call.status));
  if (!call.etag.empty()) response.AddHeader("ETag", "\"" + call.etag + "\"");
  if (!call.raw_type.empty()) {
    response.SetContentType(call.raw_type);
    response.Write(call.raw_body);
  } else if (call.status != 204) {
    response.SetContentType("application/json");
    response.Write(call.body.dump());
  }
}

// Clears the body as Answer does; a 401 also carries WWW-Authenticate: Bearer so the client learns
// which scheme to send.
void AnswerProblem(RequestContext& rq, const ApiError& error) {
  web::Response& response = rq.response();
  response.ClearBody();
  response.SetStatus(error.status, StatusTitle(error.status));
  response.SetContentType("application/problem+json");
  if (error.status == 401) response.AddHeader("WWW-Authenticate", "Bearer");
  response.Write(ProblemBody(error.status, error.what(), error.field).dump());
}

// The OpenAPI document kept beside the pages (TSFiles/openapi.json).
void GetOpenApi(RequestContext& rq) {
  // Reached before AuthenticateToken, so the description can be read without a token; the file is
  // read again on each request.
  ApiCall call{rq, {}};
  call.raw_type = "application/json";
  call.raw_body = sys::ReadFile(rq.config().ProgramDir + "TSFiles/openapi.json");
  Answer(rq, call);
}

}  // namespace

void ServeApi(RequestContext& rq) {
  const std::vector<std::string> parts =
      ApiPathParts(rq.request().ServerVariable("PATH_INFO"));
  // HEAD is matched as GET, so every GET route also answers HEAD.
  const std::string method = rq.request().method() == "HEAD" ? "GET" : rq.request().method();
  try {
    if (parts.size() == 1 && parts[0] == "openapi.json" && method == "GET") {
      GetOpenApi(rq);
      return;
    }
    // Who asks comes first: nothing about the routes is told to a stranger.
    AuthenticateToken(rq);
    // This runs after AuthenticateToken, which sets the division. Options are reloaded only when
    // the token owner's division differs from the one the configuration holds, so the endpoints
    // read that division's settings.
    TConfig& config = rq.config();
    if (rq.division() != config.DivisionID) {
      config.DivisionID = rq.division();
      config.LoadOptions();
    }
    // Set once any pattern fits, to tell a wrong method (405) from an unknown path (404).
    bool path_known = false;
    for (const ApiRoute& route : kApiRoutes) {
      if (!PatternHolds(route.pattern, parts)) continue;
      path_known = true;
      if (method != route.method) continue;
      ApiCall call{rq, parts};
      route.work(call);
      Answer(rq, call);
      return;
    }
    if (path_known) throw ApiError(405, "This address does not take " + method + ".");
    throw ApiError(404, "There is no such address in the API.");
  } catch (const ApiError& error) {
    AnswerProblem(rq, error);
  } catch (const std::exception& error) {
    // Any failure that is not an ApiError is logged with the method and path. The person sees only
    // the engine's error sentence, or a general one, as a 500 problem.
    rq.engine().Log(std::string("API ") + method + " " +
                    rq.request().ServerVariable("PATH_INFO") + ": " + error.what());
    // The sentence the error page would show this person.
    const std::string shown = rq.engine().error_text ? rq.engine().error_text(error) : "";
    AnswerProblem(rq, ApiError(500, shown.empty() ? "The request could not be completed." : shown));
  }
}

// The level is sent as a one-letter string such as "A".
void GetMe(ApiCall& call) {
  RequestContext& rq = call.rq;
  call.body = {{"id", rq.login_id()},
               {"level", std::string(1, rq.level())},
               {"division", rq.division()}};
}

// One query object runs four statements in turn, each closed before the next SQL is set. Projects
// and tasks are limited to the person's own when the settings say so, except for level A.
void GetLists(ApiCall& call) {
  RequestContext& rq = call.rq;
  const TConfig& config = rq.config();
  const SqlDialect d = DialectOf(config);
  db::Query q(rq.connection());
  nlohmann::json clients = nlohmann::json::array(), projects = nlohmann::json::array(),
                 tasks = nlohmann::json::array();
  q.SQL = "SELECT ClientID,Name FROM Clients";
  q.Open();
  for (; !q.Eof(); q.Next())
    clients.push_back({{"id", q.Fields(0).AsString()}, {"name", q.Fields(1).AsString()}});
  q.Close();
  // The statements behind the week page's lists: what the person may book.
  const bool administrator = rq.level() == 'A';
  q.SQL = ProjectListSql(d, config.LimitProjectsByEmployee && !administrator, rq.login_id(),
                         config.DivisionID, config.IDInPullDowns);
  q.Open();
  for (; !q.Eof(); q.Next())
    projects.push_back({{"id", q.Fields(0).AsString()},
                        {"description", q.FieldByName("Description").AsString()},
                        {"client", q.FieldByName("ClientID").AsString()}});
  q.Close();
  // A task belongs to a project (empty: to any).
  std::map<std::string, std::string> project_of_task;
  // Every task is read first, unfiltered, so that each listed task can be given its project.
  q.SQL = "SELECT TaskID,ProjectID FROM Tasks";
  q.Open();
  for (; !q.Eof(); q.Next()) project_of_task[q.Fields(0).AsString()] = q.Fields(1).AsString();
  q.Close();
  q.SQL = TaskListSql(d, config.LimitTasksByEmployee && !administrator, rq.login_id());
  q.Open();
  for (; !q.Eof(); q.Next()) {
    const std::string id = q.Fields(0).AsString();
    // operator[] gives "" for a task id the map lacks, and inserts it.
    tasks.push_back({{"id", id},
                     {"description", q.FieldByName("Description").AsString()},
                     {"project", project_of_task[id]}});
  }
  call.body = {{"clients", clients}, {"projects", projects}, {"tasks", tasks}};
}
