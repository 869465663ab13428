// This file implements the API's expenses: a person's expenses read page
// by page, and one expense read, created, changed and deleted through the
// data manager's own save and delete (datamgr/record_writes.h), so the
// expenses page's conversions, own rows and row rules hold here too.
#include <cstdlib>

#include "api/api_internal.h"
#include "core/request_context.h"
#include "datamgr/browse_list.h"
#include "datamgr/record_writes.h"
#include "platform/db/connection.h"
#include "shared/config_rules.h"
#include "util/util.h"

namespace {

// An expense's members and the editor's request fields and columns.
struct ExpenseMember {
  const char* member;
  const char* field;
  const char* column;
  bool number;
};
const ExpenseMember kMembers[] = {
    {"employee", "EmployeeID", "EmployeeID", false},
    {"date", "Date", "ExpenseDate", false},
    {"type", "ExpenseType", "ExpenseType", false},
    {"amount", "Amount", "Amount", true},
    {"description", "Description", "Description", false},
    {"client", "ClientID", "ClientID", false},
    {"project", "ProjectID", "ProjectID", false},
    {"task", "TaskID", "TaskID", false},
    {"invoice", "Invoice", "Invoice", false},
};

constexpr int kDefaultPage = 50;
constexpr int kLargestPage = 200;

const char kOwnExpensesOnly[] = "You can only see your own expenses.";

const Editor& ExpensesEditor() { return *FindEditor("expenses"); }

nlohmann::json ExpenseJson(const RowValues& row) {
  nlohmann::json out = {{"id", std::atoll(row.at("ExpenseID").c_str())}};
  for (const ExpenseMember& m : kMembers) {
    const std::string& value = row.at(m.column);
    if (m.number)
      out[m.member] = std::strtod(value.c_str(), nullptr);
    else
      out[m.member] = value;
  }
  return out;
}

// The expense the path's id names, as stored; 404 when there is none, and
// for another person's expense when the caller sees only their own (reading
// it, changing it or deleting it alike, so no answer tells that it exists).
RowValues StoredExpense(ApiCall& call) {
  RequestContext& rq = call.rq;
  const std::string id = SqlWholeText(call.parts[1]);
  std::optional<RowValues> row;
  if (!id.empty()) row = StoredRow(rq.connection(), DialectOf(rq.config()), ExpensesEditor(), {id});
  const std::string own = row ? OwnRowsOf(rq, ExpensesEditor()) : std::string();
  if (!row || (!own.empty() && row->at("EmployeeID") != own))
    throw ApiError(404, "There is no expense " + call.parts[1] + ".");
  return *row;
}

// The body's members as the expenses page's fields; a member left out has
// the value of `base` (the stored expense; for a new one the person's own
// id as employee).
std::map<std::string, std::string> BodyFields(const std::string& body,
                                              std::map<std::string, std::string> base) {
  const nlohmann::json object = ParseJsonObject(body);
  std::vector<std::string> known;
  for (const ExpenseMember& m : kMembers) known.push_back(m.member);
  const JsonFields fields(object, "", known);
  for (const ExpenseMember& m : kMembers) {
    if (!fields.Has(m.member)) continue;
    base[m.field] =
        m.number ? DecimalText(fields.Number(m.member)) : Trim(fields.Text(m.member));
  }
  return base;
}

RecordFields AsRecordFields(const std::map<std::string, std::string>& fields) {
  return {[&fields](const std::string& field) { return fields.count(field) > 0; },
          [&fields](const std::string& field) {
            const auto it = fields.find(field);
            return it == fields.end() ? std::string() : it->second;
          }};
}

// The JSON pointer of the body's member behind a request field.
std::string PointerOfField(const std::string& field) {
  for (const ExpenseMember& m : kMembers)
    if (field == m.field) return std::string("/") + m.member;
  return "";
}

// A write's refusal as the API's answer; `nothing` ends the sentence the
// page ends it with ("Nothing was saved.").
void Refuse(const RecordWrite& write, const std::string& nothing) {
  switch (write.outcome) {
    case RecordWrite::kDone:
      return;
    case RecordWrite::kBadKey:
      throw ApiError(404, write.message);
    case RecordWrite::kNotYours:
      throw ApiError(403, write.message);
    case RecordWrite::kInvalid: {
      std::string detail;
      for (const RecordWrite::Problem& p : write.problems) detail += p.message + ". ";
      throw ApiError(400, detail + nothing, PointerOfField(write.problems.front().field));
    }
    case RecordWrite::kLocked:
      throw ApiError(409, write.message + " " + nothing);
    case RecordWrite::kFailed:
      throw ApiError(500, write.message);
  }
}

// The stored expense of `id` as the answer.
void WriteExpense(ApiCall& call, const std::string& id) {
  const std::optional<RowValues> row =
      StoredRow(call.rq.connection(), DialectOf(call.rq.config()), ExpensesEditor(), {id});
  if (!row) throw ApiError(404, "There is no expense " + id + ".");
  call.body = ExpenseJson(*row);
}

}  // namespace

void GetExpenses(ApiCall& call) {
  RequestContext& rq = call.rq;
  const Editor& e = ExpensesEditor();
  // The expenses page's rows: administrators everyone's (or one person's),
  // anyone else their own.
  std::string employee = OwnRowsOf(rq, e);
  const std::string asked = rq.FormValue("employee", "");
  if (!asked.empty()) {
    if (!employee.empty() && asked != employee) throw ApiError(403, kOwnExpensesOnly, "employee");
    employee = asked;
  }
  Key from;
  const std::string from_text = rq.FormValue("from", "");
  if (!from_text.empty()) {
    from = {SqlWholeText(from_text)};
    if (from[0].empty())
      throw ApiError(400, "from must be an expense id, as \"next\" gives it.", "from");
  }
  int limit = kDefaultPage;
  const std::string limit_text = rq.FormValue("limit", "");
  if (!limit_text.empty()) {
    const std::string whole = SqlWholeText(limit_text);
    limit = whole.empty() || whole.size() > 4 ? 0 : std::atoi(whole.c_str());
    if (limit < 1 || limit > kLargestPage)
      throw ApiError(400,
                     "limit must be a whole number from 1 to " + std::to_string(kLargestPage) + ".",
                     "limit");
  }
  // One row more than the page tells where the next page starts.
  db::Query q(rq.connection());
  q.SQL = BrowseSql(DialectOf(rq.config()), e, employee, "", BrowseOrder{}, from, false, limit + 1);
  q.Open();
  nlohmann::json expenses = nlohmann::json::array(), next = nullptr;
  for (int n = 0; !q.Eof(); q.Next(), ++n) {
    const RowValues row = RowValuesOf(q, e, rq.config().Protocol);
    if (n == limit) {
      next = row.at("ExpenseID");
      break;
    }
    expenses.push_back(ExpenseJson(row));
  }
  call.body = {{"expenses", expenses}, {"next", next}};
}

void GetExpense(ApiCall& call) {
  call.body = ExpenseJson(StoredExpense(call));
}

void PostExpense(ApiCall& call) {
  RequestContext& rq = call.rq;
  const std::map<std::string, std::string> fields =
      BodyFields(rq.request().body(), {{"EmployeeID", rq.login_id()}});
  const RecordWrite saved = SaveEditorRecord(rq, ExpensesEditor(), "", AsRecordFields(fields));
  Refuse(saved, "Nothing was saved.");
  if (!saved.found) throw ApiError(500, "The new expense was saved but could not be read back.");
  WriteExpense(call, saved.key[0]);
  call.status = 201;
}

void PutExpense(ApiCall& call) {
  RequestContext& rq = call.rq;
  const RowValues stored = StoredExpense(call);
  std::map<std::string, std::string> base;
  for (const ExpenseMember& m : kMembers) base[m.field] = stored.at(m.column);
  const std::map<std::string, std::string> fields = BodyFields(rq.request().body(), base);
  const std::string id = stored.at("ExpenseID");
  Refuse(SaveEditorRecord(rq, ExpensesEditor(), id, AsRecordFields(fields)), "Nothing was saved.");
  WriteExpense(call, id);
}

void DeleteExpense(ApiCall& call) {
  const RowValues stored = StoredExpense(call);
  Refuse(DeleteEditorRecord(call.rq, ExpensesEditor(), {stored.at("ExpenseID")}),
         "Nothing was deleted.");
  call.status = 204;
}
