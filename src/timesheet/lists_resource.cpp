// This file implements the lists response of lists_resource.h: its pure
// parts, and the handler that answers it.
#include "timesheet/lists_resource.h"

#include <cstdio>
#include <set>
#include <string>

#include "core/request_context.h"
#include "core/select_lists.h"
#include "platform/web/page_text.h"
#include "platform/web/request.h"
#include "shared/config_rules.h"
#include "shared/option_lists.h"
#include "timesheet/timesheet_handlers.h"
#include "timesheet/timesheet_internal.h"
#include "util/util.h"

namespace {

// Bumped whenever the script's form changes, so that a browser holding the
// old form asks again.
const char kListsFormat[] = "tslists 2";

void AppendJsonList(std::string& out, const char* name, const std::string& items) {
  out += '"';
  out += name;
  out += "\":[";
  const std::vector<std::string> lines = ItemLines(items);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += ',';
    web::AppendJsonString(out, lines[i]);
  }
  out += ']';
}

std::string Hex(uint64_t value) {
  char out[20];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(value));
  return out;
}

std::string Trimmed(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return text.substr(b, e - b);
}

}  // namespace

std::string TimesheetListsScript(const TimesheetLists& lists) {
  std::string out = "window.tsLists={";
  out.reserve(lists.clients.size() + lists.projects.size() + lists.tasks.size() +
              lists.project_client.size() + lists.task_project.size() + lists.employees.size() +
              lists.notices.size() + 256);
  AppendJsonList(out, "clients", lists.clients);
  out += ',';
  AppendJsonList(out, "projects", lists.projects);
  out += ',';
  AppendJsonList(out, "tasks", lists.tasks);
  out += ",\"projectClient\":" + (lists.project_client.empty() ? "{}" : lists.project_client);
  out += ",\"taskProject\":" + (lists.task_project.empty() ? "{}" : lists.task_project);
  if (!lists.employees.empty()) out += ",\"employees\":" + lists.employees;
  if (!lists.names.empty()) out += ",\"names\":" + lists.names;
  if (!lists.notices.empty()) {
    out += ",\"notices\":";
    web::AppendJsonString(out, lists.notices);
  }
  return out + "};\n";
}

uint64_t Fnv1a(const std::string& text, uint64_t hash) {
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

std::string CountedListsEtag(const std::string& counter, const std::string& key) {
  return "\"c" + counter + "-" + Hex(Fnv1a(key, Fnv1a(kListsFormat))) + "\"";
}

std::string ContentEtag(const std::string& text) {
  return "\"h" + Hex(Fnv1a(text, Fnv1a(kListsFormat))) + "\"";
}

bool EtagMatches(const std::string& if_none_match, const std::string& etag) {
  size_t start = 0;
  while (start <= if_none_match.size()) {
    size_t end = if_none_match.find(',', start);
    if (end == std::string::npos) end = if_none_match.size();
    std::string tag = Trimmed(if_none_match.substr(start, end - start));
    if (tag == "*") return true;
    if (tag.compare(0, 2, "W/") == 0) tag = tag.substr(2);
    if (!tag.empty() && tag == etag) return true;
    start = end + 1;
  }
  return false;
}

std::string TimesheetListsUrl(const std::string& employee, const std::string& billing_type) {
  return "HoralogWeb.exe?Page=TSheet&Action=tslists&EmployeeID=" + web::UrlEncode(employee) +
         "&BillingType=" + web::UrlEncode(billing_type);
}

// --- Over the request context ---

namespace {

// The ids of an item list (each followed by CR LF).
std::set<std::string> IdsOf(const std::string& items) {
  std::set<std::string> ids;
  size_t from = 0;
  for (size_t end = items.find("\r\n"); end != std::string::npos;
       from = end + 2, end = items.find("\r\n", from))
    if (end > from) ids.insert(items.substr(from, end - from));
  return ids;
}

// The JSON object of a two-column statement: first column -> second; with
// `only`, the rows whose first column is one of those ids.
std::string JsonMapOf(db::Connection& connection, const std::string& sql,
                      const std::set<std::string>* only = nullptr) {
  db::Query q(connection);
  q.SQL = sql;
  q.Open();
  std::string json = "{";
  for (; !q.Eof(); q.Next()) {
    if (only && !only->count(q.Fields(0).AsString())) continue;
    if (json.size() > 1) json += ',';
    web::AppendJsonString(json, q.Fields(0).AsString());
    json += ':';
    web::AppendJsonString(json, q.Fields(1).AsString());
  }
  return json + "}";
}

const char kProjectClientSql[] = "SELECT ProjectID,ClientID FROM Projects";
const char kTaskProjectSql[] = "SELECT TaskID,ProjectID FROM Tasks";
const char kEmployeesSql[] = "SELECT EmployeeID,Name FROM Employees";
const char kClientNamesSql[] = "SELECT ClientID,Name FROM Clients";
const char kProjectNamesSql[] = "SELECT ProjectID,Description FROM Projects";
const char kTaskNamesSql[] = "SELECT TaskID,Description FROM Tasks";

}  // namespace

void SendTimesheetLists(RequestContext& rq) {
  web::Response& response = rq.response();
  // A script with a person's lists is for our own pages only: another site
  // including it would run it with the person's cookie where the browser
  // still sends one.
  const std::string fetch_site = rq.request().ServerVariable("HTTP_SEC_FETCH_SITE");
  if (fetch_site == "cross-site" || fetch_site == "same-site") {
    response.SetStatus(403, "Forbidden");
    rq.Write("// not for other sites\n");
    return;
  }
  const std::string employee = TimesheetEmployee(rq);
  UseOptionsOfEmployee(rq, employee);
  const bool overtime_only = rq.FormValue("BillingType", "0") == "3";
  const bool manager = IsManagerLevel(rq.level());
  // Everything the lists are made from but the data: the statements (which
  // name the employee, the division and the options) and the choices.
  const std::string key = std::string(kListsFormat) + "\n" + ClientListSql() + "\n" +
                          ProjectListSqlOf(rq, employee) + "\n" + TaskListSqlOf(rq, employee) +
                          "\n" + (overtime_only ? "overtime" : "") + "\n" +
                          (manager ? "employees" : "");
  // The tag is the asker's own even where the lists are the same for many
  // (kept once for all of them): a person's tag never answers another's.
  const std::string asker = key + "\n" + rq.login_id() + "\n" + employee;
  db::Connection& connection = rq.connection();
  const std::string if_none_match = rq.request().ServerVariable("HTTP_IF_NONE_MATCH");
  response.SetContentType("text/javascript; charset=utf-8");
  response.SetHeader("Cache-Control", "private, no-cache");
  std::string etag;
  const std::optional<std::string> version = connection.MemoVersion();
  if (version && (*version)[0] == 'c') {
    etag = CountedListsEtag(version->substr(1), asker);
    if (EtagMatches(if_none_match, etag)) {
      response.SetStatus(304, "Not Modified");
      response.SetHeader("ETag", etag);
      return;
    }
  }
  std::string& body = response.buffer();
  const std::string& script = connection.Memo("tslists\n" + key, [&] {
    // The messages reading the lists gives go into the script.
    const size_t mark = body.size();
    TimesheetLists lists;
    lists.clients = ClientList(rq);
    lists.projects = ProjectList(rq, overtime_only, employee);
    lists.tasks = TaskList(rq, employee);
    lists.project_client = JsonMapOf(connection, kProjectClientSql);
    lists.task_project = JsonMapOf(connection, kTaskProjectSql);
    if (manager) lists.employees = JsonMapOf(connection, kEmployeesSql);
    // Names only of what the person may pick.
    const std::set<std::string> clients = IdsOf(lists.clients),
                                projects = IdsOf(lists.projects), tasks = IdsOf(lists.tasks);
    lists.names = "{\"client\":" + JsonMapOf(connection, kClientNamesSql, &clients) +
                  ",\"project\":" + JsonMapOf(connection, kProjectNamesSql, &projects) +
                  ",\"task\":" + JsonMapOf(connection, kTaskNamesSql, &tasks) + "}";
    lists.notices = body.substr(mark);
    body.resize(mark);
    return TimesheetListsScript(lists);
  });
  if (etag.empty()) {
    etag = ContentEtag(asker + "\n" + script);
    if (EtagMatches(if_none_match, etag)) {
      response.SetStatus(304, "Not Modified");
      response.SetHeader("ETag", etag);
      return;
    }
  }
  response.SetHeader("ETag", etag);
  body += script;
}
