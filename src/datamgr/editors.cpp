// This file implements the editor descriptions, the conversions of form
// fields and the editors' statements.
#include "datamgr/editors.h"

#include <cmath>
#include <cstdlib>

#include "platform/sys/errors.h"
#include "platform/sys/regional.h"
#include "platform/web/request.h"
#include "store/literals.h"
#include "util/util.h"
#include "platform/sys/text.h"

namespace {

using C = Conversion;
using T = TagKind;
using L = ItemList;

// The four lists of the pages that charge something to a client, project
// and task, and the employee control.
const EditorTag kChargeLists[] = {
    {"DM_CLIENT_SELECT_LIST", T::kList, "ClientID", L::kClients},
    {"DM_PROJECT_SELECT_LIST", T::kList, "ProjectID", L::kProjects},
    {"DM_TASK_SELECT_LIST", T::kList, "TaskID", L::kTasks},
    {"DM_EMPLOYEE_SELECT_LIST", T::kEmployeeControl, "EmployeeID"},
};

// Takes the tag list by value, puts the four charge-list tags in front of the editor's own tags
// and returns it, so these editors fill the client, project, task and employee controls before
// their other tags.
std::vector<EditorTag> WithChargeLists(std::vector<EditorTag> tags) {
  tags.insert(tags.begin(), std::begin(kChargeLists), std::end(kChargeLists));
  return tags;
}

// Builds the table of editors once, for Editors(). Each entry gives in order the page, table,
// template, noun, access, check column, quirks, columns and tags. The order of the kKey columns is
// the key order: Holidays lists HolidayDate before DivisionID, so its key reads (2024-12-25, ENG).
// EmployeeTime's generated ID is kRaw with kCheckKeyRaw | kUpdateKeyRaw, so its existence check
// and UPDATE write the previous ID as a bare number.
std::vector<Editor> MakeEditors() {
  return {
      {"dmclients",
       "Clients",
       "TSFiles/dmclients.html",
       "client",
       Access::kAdministrators,
       "Active",
       0,
       {{"ClientID", "ClientID", C::kQuoted, kKey},
        {"Name", "Name", C::kQuoted, 0},
        {"Contact", "Contact", C::kQuoted, 0},
        {"Address1", "Address1", C::kQuoted, 0},
        {"Address2", "Address2", C::kQuoted, 0},
        {"City", "City", C::kQuoted, 0},
        {"State", "State", C::kQuoted, 0},
        {"Country", "Country", C::kQuoted, 0},
        {"Postal", "Postal", C::kQuoted, 0},
        {"EMail", "EMail", C::kQuoted, 0},
        {"Web", "Web", C::kQuoted, 0},
        {"Phone", "Phone", C::kQuoted, 0},
        {"Fax", "Fax", C::kQuoted, 0},
        {"Rate", "Rate", C::kNumber, 0},
        {"Active", "Active", C::kFlag, 0},
        {"AllowOvertime", "AllowOvertime", C::kFlag, 0}},
       {{"CLIENT_ID", T::kText, "ClientID"},
        {"EDIT_ID", T::kEditId, nullptr},
        {"NAME", T::kText, "Name"},
        {"CONTACT", T::kText, "Contact"},
        {"ADDRESS1", T::kText, "Address1"},
        {"ADDRESS2", T::kText, "Address2"},
        {"CITY", T::kText, "City"},
        {"STATE", T::kText, "State"},
        {"COUNTRY", T::kText, "Country"},
        {"POSTAL", T::kText, "Postal"},
        {"EMAIL", T::kText, "EMail"},
        {"WEB", T::kText, "Web"},
        {"PHONE", T::kText, "Phone"},
        {"FAX", T::kText, "Fax"},
        {"RATE", T::kText, "Rate"},
        {"ACTIVE", T::kCheck, "Active"},
        {"ALLOW_OVERTIME", T::kCheckNonZero, "AllowOvertime"}}},

      {"dmdivisions",
       "Divisions",
       "TSFiles/dmdivisions.html",
       "division",
       Access::kAdministrators,
       "DivisionID",
       0,
       {{"DivisionID", "DivisionID", C::kQuoted, kKey},
        {"Description", "Description", C::kQuoted, 0},
        {"AdminID", "AdminID", C::kQuoted, 0}},
       {{"DIVISION_ID", T::kText, "DivisionID"},
        {"EDIT_ID", T::kEditId, nullptr},
        {"DESCRIPTION", T::kText, "Description"},
        {"ADMIN_SELECT_LIST", T::kList, "AdminID", L::kAdministrators}}},

      {"dmemployees",
       "Employees",
       "TSFiles/dmemployees.html",
       "employee",
       Access::kOwnRows,
       "Active",
       0,
       {{"EmployeeID", "EmployeeID", C::kQuoted, kKey | kOwnRecord},
        {"Name", "Name", C::kQuoted, kOwnRecord},
        {"DivisionID", "DivisionID", C::kQuoted, 0},
        {"ShiftID", "ShiftID", C::kQuoted, kKeptWhenAbsent},
        {"Rate", "Rate", C::kNumber, 0},
        {"Password", "Password", C::kQuoted, kOwnRecord | kPassword},
        {"Level", "Level", C::kQuoted, 0},
        {"EMail", "EMail", C::kQuoted, kOwnRecord},
        {"Manager", "ManagerID", C::kQuoted, 0},
        {"Type", "Type", C::kNumber, 0},
        {"BankedTime", "BankedTime", C::kNumber, kKeptWhenAbsent},
        {"Active", "Active", C::kFlag, 0}},
       {{"EMPLOYEE_ID", T::kText, "EmployeeID"},
        {"EDIT_ID", T::kEditId, nullptr},
        {"NAME", T::kText, "Name"},
        {"PASSWORD", T::kSecret, "Password"},
        {"DM_LEVEL_SELECT_LIST", T::kList, "Level", L::kLevels},
        {"DM_DIVISION_SELECT_LIST", T::kList, "DivisionID", L::kDivisions},
        {"MANAGER_SELECT_LIST", T::kList, "Manager", L::kManagers},
        {"RATE", T::kText, "Rate"},
        {"EMAIL", T::kText, "EMail"},
        {"DM_BILLING_TYPE_SELECT_LIST", T::kList, "Type", L::kBillingTypes},
        {"ACTIVE", T::kCheck, "Active"},
        // The same values as text, for those who see but do not change them.
        {"LEVEL", T::kText, "Level"},
        {"DIVISION_ID", T::kText, "DivisionID"},
        {"MANAGER_ID", T::kText, "Manager"},
        {"TYPE", T::kText, "Type"},
        {"ACTIVE_TEXT", T::kYesNo, "Active"}}},

      {"dmemptime",
       "EmployeeTime",
       "TSFiles/dmemptime.html",
       "time row",
       Access::kOwnRows,
       "Submitted",
       kCheckKeyRaw | kUpdateKeyRaw,
       {{"ID", "ID", C::kRaw, kKey | kGenerated},
        {"EmployeeID", "EmployeeID", C::kQuoted, 0},
        {"Date", "Date", C::kDate, 0},
        {"ClientID", "ClientID", C::kQuoted, 0},
        {"ProjectID", "ProjectID", C::kQuoted, 0},
        {"TaskID", "TaskID", C::kQuoted, 0},
        {"Hours", "Hours", C::kNumber, 0},
        {"Comments", "Comments", C::kQuoted, 0},
        {"Submitted", "Submitted", C::kFlag, kRowState},
        {"Approved", "Approved", C::kFlag, kRowState},
        {"ProjectApproved", "ProjectApproved", C::kFlag, kRowState},
        {"BillingType", "BillingType", C::kNumber, 0},
        {"Invoice", "Invoice", C::kQuoted, kRowState},
        {"Archived", "Archived", C::kFlag, kRowState}},
       WithChargeLists({{"ID", T::kText, "ID"},
                        {"EDIT_ID", T::kEditId, nullptr},
                        {"BILL_DATE", T::kDate, "Date"},
                        {"HOURS", T::kText, "Hours"},
                        {"COMMENTS", T::kText, "Comments"},
                        {"DM_BILLING_TYPE_SELECT_LIST", T::kList, "BillingType", L::kBillingTypes},
                        {"INVOICE", T::kText, "Invoice"},
                        {"SUBMITTED", T::kCheck, "Submitted"},
                        {"APPROVED", T::kCheck, "Approved"},
                        {"PROJECT_APPROVED", T::kCheck, "ProjectApproved"},
                        {"ARCHIVED", T::kCheck, "Archived"}})},

      {"dmempproj",
       "EmployeeProjects",
       "TSFiles/dmempproj.html",
       "project assignment",
       Access::kAdministrators,
       "Rate",
       kCheckEmptyEditId,
       {{"EmployeeID", "EmployeeID", C::kQuoted, kKey},
        {"ProjectID", "ProjectID", C::kQuoted, kKey},
        {"Rate", "Rate", C::kNumber, kShownOnly}},
       {{"DM_PROJECT_SELECT_LIST", T::kList, "ProjectID", L::kProjects},
        {"DM_EMPLOYEE_SELECT_LIST", T::kList, "EmployeeID", L::kEmployees},
        {"EDIT_ID", T::kEditId, nullptr},
        {"EMPLOYEE_ID", T::kText, "EmployeeID"},
        {"RATE", T::kText, "Rate"}}},

      {"dmemptask",
       "EmployeeTasks",
       "TSFiles/dmemptask.html",
       "task assignment",
       Access::kAdministrators,
       "Rate",
       kCheckEmptyEditId,
       {{"EmployeeID", "EmployeeID", C::kQuoted, kKey},
        {"TaskID", "TaskID", C::kQuoted, kKey},
        {"Rate", "Rate", C::kNumber, kShownOnly}},
       {{"DM_TASK_SELECT_LIST", T::kList, "TaskID", L::kTasks},
        {"DM_EMPLOYEE_SELECT_LIST", T::kList, "EmployeeID", L::kEmployees},
        {"EDIT_ID", T::kEditId, nullptr},
        {"EMPLOYEE_ID", T::kText, "EmployeeID"},
        {"RATE", T::kText, "Rate"}}},

      {"dmestimates",
       "Estimates",
       "TSFiles/dmestimates.html",
       "estimate",
       Access::kOwnRows,
       "Priority",
       0,
       {{"EstimateID", "EstimateID", C::kRaw, kKey | kGenerated},
        {"Description", "Description", C::kQuoted, 0},
        {"EmployeeID", "EmployeeID", C::kQuoted, 0},
        {"ClientID", "ClientID", C::kQuoted, 0},
        {"ProjectID", "ProjectID", C::kQuoted, 0},
        {"TaskID", "TaskID", C::kQuoted, 0},
        {"EstHrs", "EstimatedHours", C::kNumber, 0},
        {"ActHrs", "ActualHours", C::kNumber, 0},
        {"EstCost", "EstimatedCost", C::kNumber, 0},
        {"ActCost", "ActualCost", C::kNumber, 0},
        {"EstStart", "EstimatedStartDate", C::kDate, kTodayOnInsert},
        {"EstFinish", "EstimatedEndDate", C::kDate, kTodayOnInsert},
        {"ActStart", "ActualStartDate", C::kDate, kTodayOnInsert},
        {"ActFinish", "ActualEndDate", C::kDate, kTodayOnInsert},
        {"Priority", "Priority", C::kNumber, 0},
        {"Status", "Status", C::kNumber, 0}},
       WithChargeLists({{"ESTIMATE_ID", T::kText, "EstimateID"},
                        {"EDIT_ID", T::kEditId, nullptr},
                        {"DESCRIPTION", T::kText, "Description"},
                        {"ESTIMATED_HOURS", T::kText, "EstHrs"},
                        {"ACTUAL_HOURS", T::kText, "ActHrs"},
                        {"ESTIMATED_COST", T::kText, "EstCost"},
                        {"ACTUAL_COST", T::kText, "ActCost"},
                        {"ESTIMATED_START_DATE", T::kDate, "EstStart"},
                        {"ESTIMATED_END_DATE", T::kDate, "EstFinish"},
                        {"ACTUAL_START_DATE", T::kDate, "ActStart"},
                        {"ACTUAL_END_DATE", T::kDate, "ActFinish"},
                        {"PRIORITY", T::kText, "Priority"},
                        {"STATUS", T::kText, "Status"}})},

      {"dmexpenses",
       "Expenses",
       "TSFiles/dmexpenses.html",
       "expense",
       Access::kOwnRows,
       "Amount",
       kUpdateKeyRaw | kSpacedSet,
       {{"ExpenseID", "ExpenseID", C::kRaw, kKey | kGenerated},
        {"Description", "Description", C::kQuoted, 0},
        {"ProjectID", "ProjectID", C::kQuoted, 0},
        {"TaskID", "TaskID", C::kQuoted, 0},
        {"ClientID", "ClientID", C::kQuoted, 0},
        {"EmployeeID", "EmployeeID", C::kQuoted, 0},
        {"Invoice", "Invoice", C::kQuoted, kRowState},
        {"Amount", "Amount", C::kNumber, 0},
        {"ExpenseDate", "Date", C::kDate, kTodayOnInsert | kTodayOnUpdate},
        {"ExpenseType", "ExpenseType", C::kQuoted, 0}},
       WithChargeLists({{"DM_EXPENSE_TYPE_SELECT_LIST", T::kList, "ExpenseType", L::kExpenseTypes},
                        {"EXPENSE_ID", T::kText, "ExpenseID"},
                        {"EDIT_ID", T::kEditId, nullptr},
                        {"DESCRIPTION", T::kText, "Description"},
                        {"INVOICE", T::kText, "Invoice"},
                        {"AMOUNT", T::kText, "Amount"},
                        {"EXPENSE_DATE", T::kDate, "ExpenseDate"}})},

      {"dmexpensetypes",
       "ExpenseTypes",
       "TSFiles/dmexpensetypes.html",
       "expense type",
       Access::kAdministrators,
       "ExpenseType",
       kFindByEditId,
       {{"ExpenseType", "ExpenseType", C::kQuoted, kKey},
        {"Description", "Description", C::kQuoted, 0}},
       {{"EXPENSE_TYPE", T::kText, "ExpenseType"},
        {"EDIT_ID", T::kEditId, nullptr},
        {"DESCRIPTION", T::kText, "Description"}}},

      {"dmholidays",
       "Holidays",
       "TSFiles/dmholidays.html",
       "holiday",
       Access::kAdministrators,
       "HolidayDate",
       0,
       {{"HolidayDate", "HolidayDate", C::kDate, kKey},
        {"DivisionID", "DivisionID", C::kQuoted, kKey},
        {"Holiday", "Holiday", C::kQuoted, 0}},
       {{"DM_DIVISION_SELECT_LIST", T::kList, "DivisionID", L::kDivisions},
        {"EDIT_ID", T::kEditId, nullptr},
        {"HOLIDAY_DATE", T::kDate, "HolidayDate"},
        {"HOLIDAY", T::kText, "Holiday"}}},

      {"dminvoices",
       "Invoices",
       "TSFiles/dminvoices.html",
       "invoice",
       Access::kAdministrators,
       "Paid",
       kMixedCaseValues,
       {{"Invoice", "Invoice", C::kQuoted, kKey},
        {"Date", "InvoiceDate", C::kDate, kTodayOnInsert},
        {"ClientID", "ClientID", C::kQuoted, 0},
        {"Paid", "Paid", C::kFlag, 0}},
       {{"DM_CLIENT_SELECT_LIST", T::kList, "ClientID", L::kClients},
        {"INVOICE", T::kText, "Invoice"},
        {"EDIT_ID", T::kEditId, nullptr},
        {"INVOICE_DATE", T::kDate, "Date"},
        {"PAID", T::kCheck, "Paid"}}},

      {"dmprojects",
       "Projects",
       "TSFiles/dmprojects.html",
       "project",
       Access::kAdministrators,
       "Active",
       0,
       {{"ProjectID", "ProjectID", C::kQuoted, kKey},
        {"Description", "Description", C::kQuoted, 0},
        {"Rate", "Rate", C::kNumber, 0},
        {"ClientID", "ClientID", C::kQuoted, 0},
        {"DivisionID", "DivisionID", C::kQuoted, 0},
        {"DepositHours", "DepositHours", C::kNumber, 0},
        {"Active", "Active", C::kFlag, 0}},
       {{"DM_CLIENT_SELECT_LIST", T::kList, "ClientID", L::kClients},
        {"DM_DIVISION_SELECT_LIST", T::kList, "DivisionID", L::kDivisions},
        {"PROJECT_ID", T::kText, "ProjectID"},
        {"EDIT_ID", T::kEditId, nullptr},
        {"DESCRIPTION", T::kText, "Description"},
        {"RATE", T::kText, "Rate"},
        {"ACTIVE", T::kCheck, "Active"},
        {"DEPOSIT_HOURS", T::kText, "DepositHours"}}},

      {"dmtasks",
       "Tasks",
       "TSFiles/dmtasks.html",
       "task",
       Access::kAdministrators,
       "Active",
       0,
       {{"TaskID", "TaskID", C::kQuoted, kKey},
        {"Description", "Description", C::kQuoted, 0},
        {"Rate", "Rate", C::kNumber, 0},
        {"ProjectID", "ProjectID", C::kQuoted, 0},
        {"Active", "Active", C::kFlag, 0}},
       {{"DM_PROJECT_SELECT_LIST", T::kList, "ProjectID", L::kProjects},
        {"TASK_ID", T::kText, "TaskID"},
        {"EDIT_ID", T::kEditId, nullptr},
        {"DESCRIPTION", T::kText, "Description"},
        {"RATE", T::kText, "Rate"},
        {"ACTIVE", T::kCheck, "Active"}}},
  };
}


// The literal of a key part in a statement.
std::string KeyLiteral(const SqlDialect& d, const EditorColumn& column, const std::string& value,
                       bool raw) {
  // A date key part is held as yyyy-MM-dd text and goes through ParseIsoDate to the dialect's day
  // literal; nothing here catches what the parser raises for text that is not such a date.
  if (column.conversion == Conversion::kDate) return d.Day(ParseIsoDate(value));
  // A kRaw part is written bare only when the caller asks for it; otherwise it is quoted like
  // text, so "42" reaches the statement as SqlQuote("42").
  if (column.conversion == Conversion::kRaw && raw) return value;
  return SqlQuote(value);
}

// "k1=v1 AND k2=v2"
std::string KeyEquals(const SqlDialect& d, const Editor& e, const Key& key, bool raw) {
  // Pairs each key column, in Keys() order, with the key part at the same index; a key with fewer
  // parts supplies empty text for the rest. For Holidays and the key {"2024-12-25", "ENG"} this
  // gives HolidayDate=<day literal> AND DivisionID= followed by SqlQuote("ENG").
  std::string sql;
  const auto keys = e.Keys();
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i) sql += " AND ";
    sql += ColumnSql(d, keys[i]->column) + "=" +
           KeyLiteral(d, *keys[i], i < key.size() ? key[i] : std::string(), raw);
  }
  return sql;
}

// Rows whose key is above (or below) the key, for keys of one or two
// columns: k1>v1 OR (k1=v1 AND k2>v2). `last_op` compares the last column
// (">=" takes the key itself too).
std::string KeyBeyond(const SqlDialect& d, const Editor& e, const Key& key, const char* op,
                      const char* last_op = nullptr) {
  // Builds the lexicographic comparison. Tracing two columns with ">": the first pass gives
  // "k1>v1" and remembers "k1=v1"; the second appends " OR (k1=v1 AND k2>v2)". Literals are always
  // written raw, so generated keys compare as numbers, where "10" lies above "9", rather than as
  // text.
  const auto keys = e.Keys();
  std::string sql;
  std::string equal_so_far;
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string column = ColumnSql(d, keys[i]->column);
    const std::string literal = KeyLiteral(d, *keys[i], key[i], true);
    // Only the last key column takes last_op, because the earlier columns already reach equality
    // through the remembered "k=v" terms.
    const std::string part = column + (last_op && i + 1 == keys.size() ? last_op : op) + literal;
    if (i) sql += " OR ";
    sql += equal_so_far.empty() ? part : "(" + equal_so_far + " AND " + part + ")";
    equal_so_far += (equal_so_far.empty() ? "" : " AND ") + column + "=" + literal;
  }
  // The parentheses are needed because AddCondition joins with AND. Without them, "EmployeeID='x'
  // AND k1>v1 OR (...)" would let the OR branch match rows of other employees. A single part needs
  // no parentheses.
  return keys.size() > 1 ? "(" + sql + ")" : sql;
}

// Lists the key columns, comma-separated, in key order. When descending, each column takes DESC,
// as in "HolidayDate DESC,DivisionID DESC", which mirrors the comparison KeyBeyond builds.
std::string KeyOrder(const SqlDialect& d, const Editor& e, bool descending) {
  std::string sql;
  for (const EditorColumn* k : e.Keys()) {
    if (!sql.empty()) sql += ",";
    sql += ColumnSql(d, k->column) + (descending ? " DESC" : "");
  }
  return sql;
}

}  // namespace

// Pointers into `columns` in declaration order; they stay valid as long as the Editor does, and
// for the editors of Editors() that is the whole run. The vector is empty when no column carries
// kKey.
std::vector<const EditorColumn*> Editor::Keys() const {
  std::vector<const EditorColumn*> keys;
  for (const EditorColumn& c : columns)
    if (c.flags & kKey) keys.push_back(&c);
  return keys;
}

// Compares the table column name, not the request field, exactly and case-sensitively; returns the
// first match or nullptr.
const EditorColumn* Editor::Column(const std::string& name) const {
  for (const EditorColumn& c : columns)
    if (name == c.column) return &c;
  return nullptr;
}

// A function-local static: it is built on the first call, and C++ makes that initialisation
// thread-safe. Pointers handed out from these editors never dangle.
const std::vector<Editor>& Editors() {
  static const std::vector<Editor> editors = MakeEditors();
  return editors;
}

const Editor* FindEditor(const std::string& page) {
  // The page "expenses" shares the Expenses editor; every other page name must equal an editor's
  // page exactly.
  const std::string name = page == "expenses" ? "dmexpenses" : page;
  for (const Editor& e : Editors())
    if (name == e.page) return &e;
  return nullptr;
}

std::string ExpensesTemplate(const std::string& page) {
  // Only "dmexpenses" gets the data manager's template; "expenses" and any other text get the
  // other one.
  return page == "dmexpenses" ? "TSFiles/dmexpenses.html" : "TSFiles/expenses.html";
}

// ------------------------------------------------------------ conversions

std::string SqlNumberText(const std::string& text, char decimal_separator) {
  // Normalises the number to SQL text with a point. A leading "+" is dropped and a "-" is kept.
  // With ',' as separator, "-,5" becomes "-.5" and then "-0.5"; "+7." becomes "7"; "1.2.3" and
  // "1,000" with '.' as separator return empty at their second separator or at the comma.
  std::string out;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    if (text[i] == '-') out += '-';
    ++i;
  }
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (sys::IsAsciiDigit(c)) {
      digits = true;
      out += c;
    } else if ((c == '.' || c == decimal_separator) && !point) {
      point = true;
      out += '.';
    } else {
      return "";
    }
  }
  // Refuses a sign or separator with no digits ("-", "."). Passing this check also guarantees
  // `out` is non-empty for the indexing below.
  if (!digits) return "";
  // Prefixes a zero to a bare fraction (".5" becomes "0.5", "-.5" becomes "-0.5"), so the text is
  // a well-formed SQL number.
  if (out[0] == '.' || (out[0] == '-' && out.size() > 1 && out[1] == '.'))
    out.insert(out[0] == '-' ? 1 : 0, "0");
  if (out.back() == '.') out.pop_back();
  return out;
}

std::string SqlWholeText(const std::string& text) {
  // Only a minus is accepted as sign; "+5" and "-" alone are refused. At most 18 digits keeps the
  // value inside a signed 64-bit integer, whose limit is about 9.22e18. Leading zeros are kept as
  // typed.
  size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
  if (i >= text.size() || text.size() - i > 18) return "";
  for (size_t k = i; k < text.size(); ++k)
    if (!sys::IsAsciiDigit(text[k])) return "";
  return text;
}

bool ReadFormDate(const std::string& text, const std::string& short_date_format,
                  sys::TDateTime& date) {
  // The short date format is tried first, so text that reads in both forms takes the regional
  // reading. Only sys::ConvertError is caught; any other exception passes through.
  try {
    date = sys::ParseDateFormat(text, short_date_format);
    return true;
  } catch (const sys::ConvertError&) {
  }
  try {
    date = ParseIsoDate(text);
    return true;
  } catch (const sys::ConvertError&) {
  }
  return false;
}

void Converted::Refuse(const std::string& field, const std::string& text, const char* what) {
  // `error` escapes the text with web::HtmlEscape for a page, while `error_text` keeps it as typed
  // for the API; both read "<field>: '<text>' <what>".
  error = field + ": '" + web::HtmlEscape(text) + "' " + what;
  error_text = field + ": '" + text + "' " + what;
}

// On refusal `sql` is left empty and `error` is set, so callers test `error`. `value` is the
// comparable form described in Converted, which is not always the SQL text: for a number, "007.50"
// is written as 007.50 while value is FloatToStrPoint(7.5).
Converted ConvertField(const EditorColumn& column, const std::string& text,
                       const ConvertContext& context) {
  Converted out;
  switch (column.conversion) {
    case Conversion::kQuoted:
      out.sql = SqlQuote(text);
      out.value = text;
      break;
    case Conversion::kFlag:
      // Anything but exactly "1" ("on", "true", "01") stores 0.
      out.sql = text == "1" ? "1" : "0";
      out.value = out.sql;
      break;
    case Conversion::kNumber:
      // An empty field stores 0 rather than being refused. Its value then comes from
      // FloatToStrPoint(0) below.
      out.sql = text.empty() ? "0" : SqlNumberText(text, context.decimal_separator);
      if (out.sql.empty()) {
        out.Refuse(column.field, text, "is not a number");
      } else if (const double number = std::strtod(out.sql.c_str(), nullptr);
                 !(std::fabs(number) < kLargestNumber)) {
        // Hundreds of digits read as infinity: stored, it would break every
        // page and total that reads it.
        out.Refuse(column.field, text, "is too large");
        // Clears the SQL text so that a refused number carries no statement text, as in the other
        // refused cases.
        out.sql.clear();
      } else {
        out.value = sys::FloatToStrPoint(number);
      }
      break;
    case Conversion::kRaw:
      out.sql = SqlWholeText(text);
      if (out.sql.empty())
        out.Refuse(column.field, text, "is not a whole number");
      out.value = out.sql;
      break;
    case Conversion::kDate: {
      sys::TDateTime date = 0;
      // The context's insert flag picks which of the two today flags counts. Expenses' ExpenseDate
      // has both, so an empty date always becomes today; the other dates do so only in an INSERT.
      // An empty date without the flag falls to ReadFormDate and is refused.
      const bool today =
          text.empty() && (column.flags & (context.insert ? kTodayOnInsert : kTodayOnUpdate));
      if (today) {
        date = context.today;
      } else if (!ReadFormDate(text, context.short_date_format, date)) {
        out.Refuse(column.field, text, "is not a valid date");
        // Leaves `sql` and `value` empty, since the date could not be read.
        break;
      }
      out.sql = context.dialect.Day(date);
      out.value = FormatIsoDate(date);
      break;
    }
  }
  return out;
}

// ------------------------------------------------------------------- keys

bool ReadKey(const Editor& editor, const std::vector<std::string>& texts,
             const std::string& short_date_format, Key& key) {
  // The key is cleared first and filled part by part. On a false return it holds the parts read so
  // far and must not be used. Missing texts count as empty, which fails a generated or date part
  // but is kept as an empty text part.
  key.clear();
  const auto keys = editor.Keys();
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string text = i < texts.size() ? texts[i] : std::string();
    switch (keys[i]->conversion) {
      case Conversion::kRaw: {
        const std::string whole = SqlWholeText(text);
        if (whole.empty()) return false;
        key.push_back(whole);
        break;
      }
      case Conversion::kDate: {
        sys::TDateTime date;
        if (!ReadFormDate(text, short_date_format, date)) return false;
        // Stores dates as yyyy-MM-dd, so the same day typed in either accepted form gives the same
        // key.
        key.push_back(FormatIsoDate(date));
        break;
      }
      default:
        key.push_back(text);
    }
  }
  return true;
}

std::vector<std::string> EditIdParts(const Editor& editor, const std::string& edit_id) {
  const size_t n = editor.Keys().size();
  // A single-key editor takes the whole EditID as its one part, ";" included, without splitting.
  // An editor with no key yields no parts.
  if (n == 1) return {edit_id};
  std::vector<std::string> parts;
  for (size_t i = 0; i < n; ++i) parts.push_back(GetField(edit_id, ';', static_cast<int>(i)));
  return parts;
}

// ------------------------------------------------------------- statements

std::string ColumnSql(const SqlDialect& d, const std::string& column) {
  // Only on Oracle, where Date and Level are reserved words and must be written as quoted
  // identifiers; the name keeps its case inside the quotes.
  if (d.Oracle() && (column == "Date" || column == "Level")) return "\"" + column + "\"";
  return column;
}

std::string ExistsSql(const SqlDialect& d, const Editor& e, const Key& previous) {
  // Selects the editor's check column from the row with the previous key. The key is written bare
  // only for editors with kCheckKeyRaw.
  return std::string("SELECT ") + e.check_column + " FROM " + e.table + " WHERE " +
         KeyEquals(d, e, previous, e.quirks & kCheckKeyRaw);
}

std::string UpdateSql(const SqlDialect& d, const Editor& e, const std::vector<Assignment>& set,
                      const Key& previous) {
  // Only Expenses asks for spaces around "="; both spellings mean the same to SQL.
  const char* equals = (e.quirks & kSpacedSet) ? " = " : "=";
  std::string sql = std::string("UPDATE ") + e.table + " SET ";
  for (size_t i = 0; i < set.size(); ++i) {
    if (i) sql += ", ";
    // Each value is the SQL text from ConvertField and goes in verbatim, so it must already be a
    // literal or number.
    sql += ColumnSql(d, set[i].column->column) + equals + set[i].value;
  }
  // The row is found by its previous key, so a save that changes key columns rewrites the row it
  // was loaded from.
  return sql + " WHERE " + KeyEquals(d, e, previous, e.quirks & kUpdateKeyRaw);
}

// Columns and values follow the order of `values`; each value is inserted verbatim as converted
// SQL text.
std::string InsertSql(const SqlDialect& d, const Editor& e, const std::vector<Assignment>& values) {
  std::string columns, list;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) {
      columns += ",";
      list += ",";
    }
    columns += ColumnSql(d, values[i].column->column);
    list += values[i].value;
  }
  return std::string("INSERT INTO ") + e.table + " (" + columns + ") " +
         ((e.quirks & kMixedCaseValues) ? "Values(" : "VALUES(") + list + ")";
}

std::string DeleteSql(const SqlDialect& d, const Editor& e, const Key& key) {
  // Passes raw false, so a generated key part is quoted here; a date part still becomes a day
  // literal.
  return std::string("DELETE FROM ") + e.table + " where " + KeyEquals(d, e, key, false);
}

std::string OwnerSql(const SqlDialect& d, const Editor& e, const Key& key) {
  // Writes key parts raw, like navigation, and asks for the owning employee of one row.
  return std::string("SELECT EmployeeID FROM ") + e.table + " WHERE " + KeyEquals(d, e, key, true);
}

std::string NewestKeySql(const Editor& e, const std::string& employee) {
  // Uses only the first key column and writes its name without ColumnSql. With an employee given,
  // the maximum is taken over that employee's rows.
  const EditorColumn* key = e.Keys().front();
  std::string sql = std::string("SELECT MAX(") + key->column + ") FROM " + e.table;
  if (!employee.empty()) sql += " WHERE EmployeeID=" + SqlQuote(employee);
  return sql;
}

std::string TopRowsSql(const SqlDialect& d, const std::string& table, const std::string& where,
                       const std::string& order_by, int limit) {
  // `from` begins with a space, so "SELECT" + from reads "SELECT * FROM ...". For Tasks with no
  // condition, ordered by TaskID, limit 1, the last branch gives "SELECT * FROM Tasks ORDER BY
  // TaskID LIMIT 1".
  const std::string from = " * FROM " + table + (where.empty() ? "" : " WHERE " + where) +
                           " ORDER BY " + order_by;
  const std::string n = std::to_string(limit);
  // SQL Server takes TOP n after SELECT, Oracle a trailing FETCH FIRST n ROWS ONLY, and the rest a
  // trailing LIMIT n.
  if (IsMsSqlProtocol(d.protocol)) return "SELECT TOP " + n + from;
  if (d.Oracle()) return "SELECT" + from + " FETCH FIRST " + n + " ROWS ONLY";
  return "SELECT" + from + " LIMIT " + n;
}

std::string KeyPartLiteral(const SqlDialect& d, const EditorColumn& column,
                           const std::string& value) {
  // Writes a generated key part bare, as navigation and OwnerSql do.
  return KeyLiteral(d, column, value, true);
}

namespace {

// "SELECT * FROM T WHERE ... ORDER BY keys", at most `limit` rows.
std::string LimitedSelect(const SqlDialect& d, const Editor& e, const std::string& where,
                          bool descending, int limit) {
  // Orders by the key columns, descending when asked, so a limit of 1 yields the smallest or the
  // largest matching key.
  return TopRowsSql(d, e.table, where, KeyOrder(d, e, descending), limit);
}

void AddCondition(std::string& where, const std::string& condition) {
  where = where.empty() ? condition : where + " AND " + condition;
}

std::string OwnRows(const std::string& employee) {
  // An empty employee adds no restriction, so every row is reachable.
  return employee.empty() ? std::string() : "EmployeeID=" + SqlQuote(employee);
}

}  // namespace

std::string RecordSql(const SqlDialect& d, const Editor& e, const std::string& employee, Seek seek,
                      const Key& key) {
  // The employee restriction comes first, and every key condition is ANDed onto it, so navigation
  // never steps outside that employee's rows.
  std::string where = OwnRows(employee);
  switch (seek) {
    case Seek::kAfter:
      AddCondition(where, KeyBeyond(d, e, key, ">"));
      break;
    case Seek::kBefore:
      AddCondition(where, KeyBeyond(d, e, key, "<"));
      break;
    case Seek::kAt:
      AddCondition(where, KeyEquals(d, e, key, true));
      break;
    // kFirst and kLast add no key condition, and the key is ignored; only the order decides which
    // row comes back.
    default:
      break;
  }
  // kLast and kBefore read in descending order: kBefore with "<" then yields the largest key below
  // the given one. For Tasks, kAfter "T10" gives WHERE TaskID>'T10' ORDER BY TaskID with one row.
  return LimitedSelect(d, e, where, seek == Seek::kLast || seek == Seek::kBefore, 1);
}

std::string DuplicateKeyMessage(const Editor& e, const Key& key) {
  const std::string noun = e.noun;
  // The article depends only on a lowercase vowel as first letter, so "expense" gives "An expense"
  // and "holiday" gives "A holiday".
  const bool vowel = !noun.empty() && std::string("aeiou").find(noun[0]) != std::string::npos;
  std::string which;
  // One part gives " with the id X"; several give " for a, b and c", or " for a and b" for two. An
  // empty key gives no phrase ("A client already exists."). Parts are inserted as they are,
  // unescaped.
  if (key.size() == 1) {
    which = " with the id " + key[0];
  } else {
    for (size_t i = 0; i < key.size(); ++i)
      which += (i == 0 ? " for " : i + 1 == key.size() ? " and " : ", ") + key[i];
  }
  return std::string(vowel ? "An " : "A ") + noun + which + " already exists.";
}
