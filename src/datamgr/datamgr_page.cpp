// This file implements the data manager's handlers: the record editors (one
// path for all thirteen, driven by their descriptions), navigation, saving
// and deleting, the tags of the record pages, the expenses page and the SQL
// tools.
#include <algorithm>
#include <optional>

#include "core/password.h"
#include "core/request_context.h"
#include "core/select_lists.h"
#include "datamgr/browse_list.h"
#include "datamgr/datamgr_handlers.h"
#include "datamgr/editors.h"
#include "datamgr/record_writes.h"
#include "datamgr/row_rules.h"
#include "datamgr/sql_tools.h"
#include "platform/sys/errors.h"
#include "platform/sys/regional.h"
#include "platform/sys/text.h"
#include "platform/web/request.h"
#include "shared/audit_sql.h"
#include "shared/config_rules.h"
#include "shared/option_lists.h"
#include "store/literals.h"
#include "store/locks.h"
#include "util/util.h"

namespace {

using web::HtmlEscape;

const char kRefusal[] = "Only administrators can manage data<BR><BR>";
const char kNotSaved[] =
    "The database refused the record (a value may be too long or out of range). The "
    "administrator finds the details in the program's log.";
const char kNotDeleted[] =
    "The database refused to delete the record. The administrator finds the details in the "
    "program's log.";

// One part of an EDIT_ID: quoted when it holds the separator or a quote, so
// that the delimited-field reader gives it back whole.
std::string EditIdPart(const std::string& part) {
  if (part.find_first_of(";\"") == std::string::npos) return part;
  std::string quoted = "\"";
  for (char c : part) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// The key of the row as the EDIT_ID tag writes it: parts joined by ";".
std::string RowKeyText(const db::Query& row, const Editor& e) {
  std::string id;
  const auto keys = e.Keys();
  for (size_t i = 0; i < keys.size(); ++i)
    id += (i ? ";" : "") + EditIdPart(row.FieldByName(keys[i]->column).AsString());
  return id;
}

// Rows on one page of the browse list.
constexpr int kBrowsePage = 50;

// A list offers the record's own value even when the list no longer has it
// (an inactive project, a billing type the timesheet wrote), so that saving
// the form unchanged keeps it.
std::string WithValue(std::string items, const std::string& value) {
  if (value.empty()) return items;
  const std::vector<std::string> lines = ItemLines(items);
  if (std::find(lines.begin(), lines.end(), value) == lines.end()) items += value + sys::kCrLf;
  return items;
}

}  // namespace

RowValues RowValuesOf(const db::Query& row, const Editor& e, const std::string& protocol) {
  RowValues values;
  for (const EditorColumn& c : e.columns) {
    const db::Field f = row.FieldByName(c.column);
    std::string& v = values[c.column];
    switch (c.conversion) {
      case Conversion::kFlag:
        v = ReadFlag(f, protocol) ? "1" : "0";
        break;
      case Conversion::kNumber:
        v = sys::FloatToStrPoint(f.IsNull() ? 0 : f.AsFloat());
        break;
      case Conversion::kDate:
        v = f.IsNull() ? std::string() : FormatIsoDate(f.AsDateTime());
        break;
      case Conversion::kRaw:
        v = f.AsRaw();
        break;
      case Conversion::kQuoted:
        v = f.AsString();
        break;
    }
  }
  return values;
}

std::optional<RowValues> StoredRow(db::Connection& connection, const SqlDialect& d,
                                   const Editor& e, const Key& key) {
  db::Query q(connection);
  q.SQL = RecordSql(d, e, "", Seek::kAt, key);
  q.Open();
  if (q.IsEmpty()) return std::nullopt;
  return RowValuesOf(q, e, d.protocol);
}

namespace {

// A time row is written under the locks of the people whose time it
// changes, as every other change of a person's time is: the employee it
// belongs to and, when it moves, the one it moves to.
void LockTimeRowOwners(db::Connection& connection, const SqlDialect& d, const Editor& e,
                       const Key* key, const std::string& posted_employee) {
  if (std::string(e.table) != "EmployeeTime") return;
  std::vector<std::string> people;
  if (!posted_employee.empty()) people.push_back(posted_employee);
  if (key) {
    const std::optional<RowValues> row = StoredRow(connection, d, e, *key);
    if (row) people.push_back(row->at("EmployeeID"));
  }
  LockEmployees(connection, d, people);
}

const char kChangedTimeRow[] = "changed time row";
const char kApprovedWeek[] =
    "This week is approved and cannot be changed. A manager must reject it first.";

// Whether the employee's week starting on week_start holds approved rows.
bool WeekHoldsApprovedRows(db::Connection& connection, const SqlDialect& d,
                           const std::string& employee, sys::TDateTime week_start) {
  db::Query q(connection);
  q.SQL = "SELECT COUNT(*) FROM EmployeeTime WHERE EmployeeID=" + SqlQuote(employee) +
          " AND Approved=" + d.true_value +
          d.DateRange(week_start, week_start + 6);
  q.Open();
  return !q.IsEmpty() && q.Fields(0).AsInteger() > 0;
}

// What a data manager page shows for one request beyond the stored record:
// the editor, the record it stands on, and what the action before the page
// did.
struct DataMgrPage {
  explicit DataMgrPage(db::Connection& connection) : record(connection) {}
  const Editor* editor = nullptr;  // none: the menu or the SQL tools
  db::Query record;                // the record the page shows
  bool insert_mode = false;
  bool posted = false;      // a refused save: the form shows what was posted
  std::string message;      // "Saved.", "Deleted."
  std::string sql_results;  // the SQL tools' result, HTML
};

// The first day of the employee's week holding `date` (yyyy-MM-dd; empty:
// today), as the employee's division starts weeks: the week the employee's
// timesheet shows.
sys::TDateTime EmployeeWeekOf(EmployeeWeekStarts& weeks, const std::string& employee,
                              const std::string& date) {
  const sys::TDateTime day = date.empty() ? sys::DateOf(sys::Today()) : ParseIsoDate(date);
  return weeks.Of(employee, day);
}

// An audit row "changed time row" in the trail of the employee's week
// starting on week_start, naming the signed-in person, with the change in
// Details.
void AuditTimeRow(RequestContext& rq, const std::string& employee, sys::TDateTime week_start,
                  const std::string& details) {
  db::Exec(rq.connection(), AuditInsertSql(DialectOf(rq.config()), employee, rq.login_id(),
                                           week_start, sys::Now(), kChangedTimeRow, details));
}

void DataMgrPageTag(RequestContext& rq, DataMgrPage& dm, const std::string& tag, bool& handled);

// Runs the data manager's template with the page's tags.
void ShowDataMgrPage(RequestContext& rq, DataMgrPage& dm, const std::string& file_name) {
  rq.Execute({file_name, [&rq, &dm](const std::string& tag, bool& handled) {
                DataMgrPageTag(rq, dm, tag, handled);
              }});
}

std::vector<std::string> RequestKeyTexts(const RequestContext& rq, const DataMgrPage& dm) {
  const Editor& e = *dm.editor;
  if (e.quirks & kFindByEditId) return EditIdParts(e, rq.FormValue("EditID", ""));
  std::vector<std::string> texts;
  for (const EditorColumn* k : e.Keys()) texts.push_back(rq.FormValue(k->field, ""));
  return texts;
}

void ShowRecord(RequestContext& rq, DataMgrPage& dm, Seek seek, const Key& key) {
  dm.record.Close();
  dm.record.SQL = RecordSql(DialectOf(rq.config()), *dm.editor, OwnRowsOf(rq, *dm.editor), seek, key);
  dm.record.Open();
}

// The list's place of a row: its date in the order's date column (when the
// order has one; "" for none) and its key.
ListPosition RowPosition(const db::Query& row, const Editor& e, const BrowseOrder& order) {
  ListPosition position;
  if (order.date) {
    const db::Field f = row.FieldByName(order.date->column);
    position.push_back(f.IsNull() ? std::string() : FormatIsoDate(f.AsDateTime()));
  }
  for (const EditorColumn* k : e.Keys()) {
    const db::Field f = row.FieldByName(k->column);
    position.push_back(k->conversion == Conversion::kDate ? FormatIsoDate(f.AsDateTime())
                                                          : f.AsString());
  }
  return position;
}

// What the request asks of the list: search text, order and first row.
struct ListRequest {
  std::string find;
  BrowseOrder order;
  ListPosition from;  // empty: from the start
  std::string from_text;
};

ListRequest ReadListRequest(RequestContext& rq, const Editor& e) {
  ListRequest list;
  list.find = rq.FormValue("Find", "");
  list.order = ReadBrowseOrder(e, rq.FormValue("Sort", ""));
  list.from_text = rq.FormValue("BrowseFrom", "");
  if (!list.from_text.empty() &&
      !ReadListPosition(e, list.order, list.from_text, sys::GetRegional().short_date_format,
                        list.from)) {
    list.from.clear();
    list.from_text.clear();
  }
  return list;
}

// Rows without a date in the order's date column exist (then the list's
// ranges need their NULL tests). One index look-up.
bool HasDatelessRows(RequestContext& rq, const DataMgrPage& dm, const BrowseOrder& order) {
  if (!order.date) return false;
  db::Query q(rq.connection());
  q.SQL = DatelessRowSql(DialectOf(rq.config()), *dm.editor, OwnRowsOf(rq, *dm.editor), order);
  q.Open();
  return !q.IsEmpty();
}

// "dbfind": the record the search text names by its key, else the first
// row of the list as asked (searched, sorted, from a position). False when
// the list has no rows.
bool FindListed(RequestContext& rq, DataMgrPage& dm) {
  const Editor& e = *dm.editor;
  const ListRequest list = ReadListRequest(rq, e);
  if (!list.find.empty() && list.from.empty()) {
    Key key;
    if (ReadKey(e, EditIdParts(e, list.find), sys::GetRegional().short_date_format, key)) {
      ShowRecord(rq, dm, Seek::kAt, key);
      if (!dm.record.IsEmpty()) return true;
    }
  }
  dm.record.Close();
  dm.record.SQL = BrowseSql(DialectOf(rq.config()), e, OwnRowsOf(rq, *dm.editor), list.find, list.order,
                            list.from, false, 1, HasDatelessRows(rq, dm, list.order));
  dm.record.Open();
  if (!dm.record.IsEmpty()) return true;
  if (!list.find.empty())
    rq.WriteLine("<p>No record matches &lsquo;" + HtmlEscape(list.find) + "&rsquo;.</p>");
  return false;
}

// Moves the page's record from the record the request names, as the action
// says.
void Navigate(RequestContext& rq, DataMgrPage& dm, const std::string& action) {
  // The record the browser was showing; a key that names none (empty, or
  // not a key of this table) counts as standing before the first record.
  Key key;
  const bool known =
      ReadKey(*dm.editor, RequestKeyTexts(rq, dm), sys::GetRegional().short_date_format, key);
  if (action == "dbfind" && FindListed(rq, dm)) return;
  Seek seek = known ? Seek::kAt : Seek::kFirst;
  if (action == "dbfirst") seek = Seek::kFirst;
  if (action == "dblast") seek = Seek::kLast;
  if (action == "dbnext" && known) seek = Seek::kAfter;
  if (action == "dbprevious" && known) seek = Seek::kBefore;
  ShowRecord(rq, dm, seek, key);
  if (!dm.record.IsEmpty()) return;
  // A link or a refresh of a record someone deleted meanwhile says so.
  if (known && seek == Seek::kAt && action == "dbrefresh")
    rq.WriteLine("<p>The " + std::string(dm.editor->noun) + " " +
                 HtmlEscape(ListPositionText(key)) +
                 " no longer exists: it was deleted, or its key was changed. The first record "
                 "is shown.</p>");
  // At either end the record stays; a record gone shows the first.
  if (seek == Seek::kAfter || seek == Seek::kBefore) {
    ShowRecord(rq, dm, Seek::kAt, key);
    if (!dm.record.IsEmpty()) return;
  }
  if (seek != Seek::kFirst)
    ShowRecord(rq, dm, seek == Seek::kAfter ? Seek::kLast : Seek::kFirst, key);
}

// Tables of own rows: a non-administrator writes only rows that are his (a
// key that names no row is no one's).
bool MayWriteRow(RequestContext& rq, const Editor& e, const Key& key) {
  const std::string own = OwnRowsOf(rq, e);
  if (own.empty()) return true;
  db::Query q(rq.connection());
  q.SQL = OwnerSql(DialectOf(rq.config()), e, key);
  q.Open();
  return q.IsEmpty() || q.Fields(0).AsString() == own;
}

const char kNotYoursText[] = "You can change only your own records: nothing was changed.";

}  // namespace

std::string OwnRowsOf(const RequestContext& rq, const Editor& e) {
  return e.access == Access::kOwnRows && !rq.IsAdministrator() ? rq.login_id() : std::string();
}

RecordWrite SaveEditorRecord(RequestContext& rq, const Editor& e, const std::string& edit_id,
                             const RecordFields& fields) {
  RecordWrite result;
  const std::string date_format = sys::GetRegional().short_date_format;
  const std::string own = OwnRowsOf(rq, e);
  const bool employees = e.table == std::string("Employees");

  Key previous;
  bool has_previous = false;
  if (!edit_id.empty()) {
    if (!ReadKey(e, EditIdParts(e, edit_id), date_format, previous)) {
      result.outcome = RecordWrite::kBadKey;
      result.message = "The record's key '" + edit_id + "' is not valid: nothing was saved.";
      return result;
    }
    has_previous = true;
  } else if (e.quirks & kCheckEmptyEditId) {
    previous.assign(e.Keys().size(), "");
    has_previous = true;
  }

  if (!own.empty()) {
    // The row's employee must be the user; in Employees the user's own
    // record, which a non-administrator cannot add.
    const bool posted_mine = fields.value("EmployeeID") == own;
    const bool edits_own = employees ? has_previous && previous[0] == own
                                     : !has_previous || MayWriteRow(rq, e, previous);
    if (!posted_mine || !edits_own) {
      result.outcome = RecordWrite::kNotYours;
      result.message = kNotYoursText;
      return result;
    }
  }

  ConvertContext context{DialectOf(rq.config()), date_format, sys::GetRegional().decimal_separator,
                         sys::Today(), false};
  std::string locked;  // a non-administrator's save of a locked row
  Key& shown = result.key;
  bool& found = result.found;
  try {
    db::InTransaction(rq.connection(), [&] {
      bool exists = false;
      if (has_previous) {
        db::Query q(rq.connection());
        q.SQL = ExistsSql(context.dialect, e, previous);
        q.Open();
        exists = !q.IsEmpty();
      }
      context.insert = !exists;
      LockTimeRowOwners(rq.connection(), context.dialect, e, exists ? &previous : nullptr,
                        fields.value("EmployeeID"));
      // Time rows and expenses: who may change what (datamgr/row_rules.h).
      const bool state_rules = HasStateColumns(e);
      std::optional<RowValues> stored;
      if (state_rules && exists) stored = StoredRow(rq.connection(), context.dialect, e, previous);
      RowValues posted;
      std::vector<Assignment> values;
      for (const EditorColumn& c : e.columns) {
        if (c.flags & (kGenerated | kShownOnly)) continue;
        if (exists && (c.flags & kKeptWhenAbsent) && !fields.has(c.field)) continue;
        // In their own employee record, users change only what is theirs
        // to change (name, password, e-mail); Level, Rate, BankedTime,
        // DivisionID, Active and the rest keep their stored values.
        if (!own.empty() && employees && !(c.flags & kOwnRecord)) continue;
        std::string text = fields.value(c.field);
        // The form never shows the stored password: an empty field keeps
        // it, anything typed is a new password, stored hashed when the
        // setting asks.
        if (c.flags & kPassword) {
          if (text.empty() && exists) continue;
          if (text.empty()) {
            const std::string message = std::string(c.field) + ": a new record needs a password";
            result.problems.push_back({c.field, message, message});
            continue;
          }
          text = StoredPassword(text, PasswordPolicyFromSetting(rq.config().PasswordHashing));
        }
        const Converted v = ConvertField(c, text, context);
        if (!v.error.empty()) result.problems.push_back({c.field, v.error_text, v.error});
        values.push_back({&c, v.sql});
        posted[c.column] = v.value;
      }
      if (!result.problems.empty()) return;  // nothing written
      // A key another record already has is refused in the page's words
      // before the database refuses it in its own.
      if (!(e.Keys().front()->flags & kGenerated)) {
        std::vector<std::string> texts;
        for (const EditorColumn* k : e.Keys()) texts.push_back(fields.value(k->field));
        Key wanted;
        if (ReadKey(e, texts, date_format, wanted) && (!exists || wanted != previous)) {
          db::Query q(rq.connection());
          q.SQL = ExistsSql(context.dialect, e, wanted);
          q.Open();
          if (!q.IsEmpty()) {
            const std::string message = DuplicateKeyMessage(e, wanted);
            result.problems.push_back({e.Keys().front()->field, message, HtmlEscape(message)});
            return;
          }
        }
      }
      const RowValues* before = stored ? &*stored : nullptr;
      EmployeeWeekStarts week_starts(rq);
      bool audited = false;
      if (state_rules) {
        const RowChange change = CheckRowChange(e, rq.IsAdministrator(), before, posted);
        if (!change.refusal.empty()) {
          locked = change.refusal;
          return;
        }
        // An approved week is read-only here as on the timesheet: no row
        // added to it, moved into it or out of it but by an administrator.
        if (!rq.IsAdministrator() && std::string(e.table) == "EmployeeTime") {
          std::vector<std::pair<std::string, std::string>> weeks;
          const auto employee = posted.find("EmployeeID");
          weeks.push_back({employee != posted.end() && !employee->second.empty() ? employee->second
                                                                                 : rq.login_id(),
                           posted.count("Date") ? posted.at("Date") : std::string()});
          if (before) weeks.push_back({before->at("EmployeeID"), before->at("Date")});
          for (const auto& [who, date] : weeks) {
            if (date.empty()) continue;
            if (WeekHoldsApprovedRows(rq.connection(), context.dialect, who,
                                      EmployeeWeekOf(week_starts, who, date))) {
              locked = kApprovedWeek;
              return;
            }
          }
        }
        for (Assignment& a : values) {
          const auto kept = change.kept.find(a.column->column);
          if (kept == change.kept.end()) continue;
          a.value = ConvertField(*a.column, kept->second, context).sql;
          posted[a.column->column] = kept->second;
        }
        audited = rq.IsAdministrator() && AuditedChange(e, before, &posted);
        // An administrator's row added to an approved week, or moved into
        // one, changes that week as much as an edit of its approved rows.
        if (rq.IsAdministrator() && !audited && std::string(e.table) == "EmployeeTime" &&
            posted.count("EmployeeID") && posted.count("Date") && !posted.at("Date").empty() &&
            (!before || before->at("EmployeeID") != posted.at("EmployeeID") ||
             before->at("Date") != posted.at("Date")) &&
            !ChangeDetails(e, before, &posted).empty())
          audited = WeekHoldsApprovedRows(
              rq.connection(), context.dialect, posted.at("EmployeeID"),
              EmployeeWeekOf(week_starts, posted.at("EmployeeID"), posted.at("Date")));
      }
      db::Query write(rq.connection());
      write.SQL = exists ? UpdateSql(context.dialect, e, values, previous)
                         : InsertSql(context.dialect, e, values);
      write.ExecSQL();

      // The record written: the key as saved; for a generated key the row
      // just written.
      const EditorColumn* first_key = e.Keys().front();
      if (first_key->flags & kGenerated) {
        if (exists) {
          shown = previous;
        } else {
          db::Query q(rq.connection());
          q.SQL = NewestKeySql(e, fields.value("EmployeeID"));
          q.Open();
          shown = {q.IsEmpty() ? std::string() : q.Fields(0).AsRaw()};
        }
        found = !shown[0].empty();
      } else {
        std::vector<std::string> texts;
        for (const EditorColumn* k : e.Keys()) texts.push_back(fields.value(k->field));
        found = ReadKey(e, texts, date_format, shown);
      }
      if (audited) {
        const RowValues& row = before ? *before : posted;
        const std::string details = (before ? "row " : "new row ") +
                                    (found ? shown[0] : std::string()) + ": " +
                                    ChangeDetails(e, before, &posted);
        const sys::TDateTime week =
            EmployeeWeekOf(week_starts, row.at("EmployeeID"), row.at("Date"));
        AuditTimeRow(rq, row.at("EmployeeID"), week, details);
        // A row moved to another person or week is in both weeks' trails.
        if (before && posted.count("EmployeeID") && posted.count("Date")) {
          const sys::TDateTime to =
              EmployeeWeekOf(week_starts, posted.at("EmployeeID"), posted.at("Date"));
          if (posted.at("EmployeeID") != before->at("EmployeeID") || to != week)
            AuditTimeRow(rq, posted.at("EmployeeID"), to, details);
        }
      }
    });
  } catch (const db::DbError& error) {
    // The server's own words name statements and columns: they go to the
    // log, the person gets a sentence.
    rq.engine().Log(std::string("The data manager could not save a record of ") + e.table +
                    ": " + error.what());
    result.outcome = RecordWrite::kFailed;
    result.message = kNotSaved;
    shown.clear();
    found = false;
    return result;
  }
  if (!result.problems.empty()) {
    result.outcome = RecordWrite::kInvalid;
  } else if (!locked.empty()) {
    result.outcome = RecordWrite::kLocked;
    result.message = locked;
    // The row as stored, for a save that addressed one.
    shown = previous;
    found = has_previous;
  }
  return result;
}

RecordWrite DeleteEditorRecord(RequestContext& rq, const Editor& e, const Key& key) {
  RecordWrite result;
  // Users keep their own employee record; they cannot delete it.
  if (!OwnRowsOf(rq, e).empty() &&
      (e.table == std::string("Employees") || !MayWriteRow(rq, e, key))) {
    result.outcome = RecordWrite::kNotYours;
    result.message = kNotYoursText;
    return result;
  }
  try {
    db::InTransaction(rq.connection(), [&] {
      const SqlDialect d = DialectOf(rq.config());
      LockTimeRowOwners(rq.connection(), d, e, &key, "");
      // Time rows and expenses: a locked row is deleted by administrators
      // only, and their delete of a time row that counts is audited.
      std::optional<RowValues> stored;
      if (HasStateColumns(e)) stored = StoredRow(rq.connection(), d, e, key);
      if (stored && !rq.IsAdministrator()) {
        result.message = LockReason(e, *stored);
        if (!result.message.empty()) {
          result.outcome = RecordWrite::kLocked;
          return;
        }
      }
      db::Query q(rq.connection());
      q.SQL = DeleteSql(d, e, key);
      q.ExecSQL();
      if (stored && AuditedChange(e, &*stored, nullptr)) {
        EmployeeWeekStarts week_starts(rq);
        AuditTimeRow(rq, stored->at("EmployeeID"),
                     EmployeeWeekOf(week_starts, stored->at("EmployeeID"), stored->at("Date")),
                     "deleted row " + key[0] + ": " + ChangeDetails(e, &*stored, nullptr));
      }
    });
  } catch (const db::DbError& error) {
    rq.engine().Log(std::string("The data manager could not delete a record of ") + e.table +
                    ": " + error.what());
    result.outcome = RecordWrite::kFailed;
    result.message = kNotDeleted;
  }
  return result;
}

namespace {

// The record page's fields: the posted form.
RecordFields PostedForm(RequestContext& rq) {
  return {[&rq](const std::string& field) { return rq.request().HasField(field); },
          [&rq](const std::string& field) { return rq.FormValue(field, ""); }};
}

// Saves the posted record. False after ShowError; `shown` is the key to
// show, `found` whether it is one.
bool SavePosted(RequestContext& rq, DataMgrPage& dm, Key& shown, bool& found) {
  const RecordWrite saved =
      SaveEditorRecord(rq, *dm.editor, rq.FormValue("EditID", ""), PostedForm(rq));
  std::string errors;
  switch (saved.outcome) {
    case RecordWrite::kDone:
      dm.message = "Saved.";
      shown = saved.key;
      found = saved.found;
      return true;
    case RecordWrite::kBadKey:
    case RecordWrite::kNotYours:
      rq.ShowError(HtmlEscape(saved.message) + "<BR><BR>");
      return false;
    case RecordWrite::kLocked:
      if (saved.found) {
        // The message, then the row as stored (shown read-only).
        rq.ShowError(HtmlEscape(saved.message) + " Nothing was saved.<BR><BR>");
        shown = saved.key;
        found = true;
        return true;
      }
      errors = HtmlEscape(saved.message) + "<BR>";  // a new row: the form as posted
      break;
    case RecordWrite::kInvalid:
      for (const RecordWrite::Problem& p : saved.problems) errors += p.html + "<BR>";
      break;
    case RecordWrite::kFailed:
      errors = HtmlEscape(saved.message) + "<BR>";
      break;
  }
  // The message, then the form as it was posted, to be put right.
  rq.ShowError(errors + "Nothing was saved.<BR><BR>");
  dm.posted = true;
  return true;
}

// Deletes the record the request names. False after ShowError.
bool DeleteShown(RequestContext& rq, DataMgrPage& dm) {
  const Editor& e = *dm.editor;
  Key key;
  if (!ReadKey(e, RequestKeyTexts(rq, dm), sys::GetRegional().short_date_format, key)) {
    rq.ShowError("No record to delete: nothing was deleted.<BR><BR>");
    return false;
  }
  const RecordWrite deleted = DeleteEditorRecord(rq, e, key);
  switch (deleted.outcome) {
    case RecordWrite::kDone:
      dm.message = "Deleted.";
      return true;
    case RecordWrite::kLocked:
      rq.ShowError(HtmlEscape(deleted.message) + " Nothing was deleted.<BR><BR>");
      return false;
    default:
      rq.ShowError(HtmlEscape(deleted.message) + "<BR><BR>");
      return false;
  }
}

std::string DataMgrItems(RequestContext& rq, ItemList list) {
  switch (list) {
    case ItemList::kClients:
      return ClientList(rq);
    case ItemList::kProjects:
      return ProjectList(rq, false, rq.login_id());
    case ItemList::kTasks:
      return TaskList(rq, rq.login_id());
    case ItemList::kDivisions:
      return DivisionList(rq);
    case ItemList::kExpenseTypes:
      return ExpenseTypeList(rq);
    case ItemList::kEmployees:
      return EmployeeList(rq, "");
    case ItemList::kAdministrators:
      return EmployeeList(rq, "A");
    case ItemList::kManagers:
      return EmployeeList(rq, "M");
    case ItemList::kLevels:
      return "\r\nA\r\nM\r\nU\r\n";
    case ItemList::kBillingTypes:
      return "0\r\n1\r\n";
    case ItemList::kNone:
      break;
  }
  return "";
}

void WriteRecordTag(RequestContext& rq, DataMgrPage& dm, const EditorTag& tag, bool has_row,
                    const std::string& value);

// A form refused on save: the tag's posted value.
void WritePostedTag(RequestContext& rq, DataMgrPage& dm, const EditorTag& tag) {
  const EditorColumn* column = tag.column ? dm.editor->Column(tag.column) : nullptr;
  const std::string value = column ? rq.FormValue(column->field, "") : rq.FormValue("EditID", "");
  switch (tag.kind) {
    case TagKind::kCheck:
    case TagKind::kCheckNonZero:
      if (value == "1") rq.Write("checked=\"checked\"");
      break;
    case TagKind::kText:
    case TagKind::kEditId:
      rq.Write(HtmlEscape(value));
      break;
    case TagKind::kSecret:
      break;
    case TagKind::kYesNo:
      rq.Write(value == "1" ? "Yes" : "No");
      break;
    case TagKind::kDate: {
      // As typed when it is no date, so the message's cause stays visible.
      sys::TDateTime date;
      rq.Write(HtmlEscape(ReadFormDate(value, sys::GetRegional().short_date_format, date)
                              ? FormatIsoDate(date)
                              : value));
      break;
    }
    default:
      WriteRecordTag(rq, dm, tag, true, value);
  }
}

// has_row: the current record exists and is shown; value: its column's text.
void WriteRecordTag(RequestContext& rq, DataMgrPage& dm, const EditorTag& tag, bool has_row,
                    const std::string& value) {
  const db::Query& row = dm.record;
  const EditorTag* found = &tag;
  switch (found->kind) {
    case TagKind::kText:
      rq.Write(HtmlEscape(value));
      break;
    case TagKind::kCheck:
      if (has_row && ReadFlag(row.FieldByName(found->column), rq.config().Protocol))
        rq.Write("checked=\"checked\"");
      break;
    case TagKind::kCheckNonZero: {
      if (!has_row) break;
      const db::Field f = row.FieldByName(found->column);
      if (IsMsSqlProtocol(rq.config().Protocol) ? f.AsBoolean() : f.AsInteger() != 0)
        rq.Write("checked=\"checked\"");
      break;
    }
    case TagKind::kEditId: {
      if (!has_row) break;
      rq.Write(HtmlEscape(RowKeyText(row, *dm.editor)));
      break;
    }
    case TagKind::kSecret:
      break;
    case TagKind::kYesNo:
      if (has_row)
        rq.Write(ReadFlag(row.FieldByName(found->column), rq.config().Protocol) ? "Yes" : "No");
      break;
    case TagKind::kDate: {
      if (!has_row) break;
      const db::Field f = row.FieldByName(found->column);
      if (!f.IsNull()) rq.Write(FormatIsoDate(f.AsDateTime()));
      break;
    }
    case TagKind::kList:
      rq.Write(BuildOptions(WithValue(DataMgrItems(rq, found->list), value), value));
      break;
    case TagKind::kEmployeeControl:
      if (rq.IsAdministrator()) {
        rq.Write("<select name=\"EmployeeID\">" +
                 BuildOptions(WithValue(EmployeeList(rq, ""), value), value) + "</select>");
      } else {
        // Users cannot pick another employee: their own id on a new record.
        rq.Write("<input readonly=\"readonly\" name=\"EmployeeID\" value=\"" +
                 HtmlEscape(has_row ? value : rq.login_id()) + "\">");
      }
      break;
  }
}

// The browse list: a page of records in the order asked (the key, or an
// indexed date), with a search box.
void WriteBrowseList(RequestContext& rq, DataMgrPage& dm) {
  using web::UrlEncode;
  const Editor& e = *dm.editor;
  const SqlDialect d = DialectOf(rq.config());
  const std::string page = rq.FormValue("Page", "");
  const ListRequest list = ReadListRequest(rq, e);
  const std::string own = OwnRowsOf(rq, *dm.editor);
  const bool dateless = HasDatelessRows(rq, dm, list.order);

  // One row more than a page tells whether a next page exists; the rows
  // just before the first give the previous page's start.
  db::Query rows(rq.connection());
  rows.SQL = BrowseSql(d, e, own, list.find, list.order, list.from, false, kBrowsePage + 1,
                       dateless);
  rows.Open();
  std::string previous_start;
  bool has_previous = false;
  if (!list.from.empty()) {
    db::Query before(rq.connection());
    before.SQL =
        BrowseSql(d, e, own, list.find, list.order, list.from, true, kBrowsePage, dateless);
    before.Open();
    if (!before.IsEmpty()) {
      has_previous = true;
      before.Last();
      previous_start = ListPositionText(RowPosition(before, e, list.order));
    }
  }
  const db::Query& shown = dm.record;
  const std::string current = !dm.posted && !dm.insert_mode && shown.Active() && !shown.IsEmpty()
                                  ? RowKeyText(shown, e)
                                  : std::string();

  const std::string base = "HoralogWeb.exe?Page=" + UrlEncode(page);
  const std::string sort = BrowseOrderText(e, list.order);
  auto list_state = [&](const std::string& sort_text) {
    return (list.find.empty() ? "" : "&Find=" + UrlEncode(list.find)) +
           (sort_text.empty() ? "" : "&Sort=" + UrlEncode(sort_text));
  };
  // A page of the list opens its first row in the form.
  auto page_link = [&](const std::string& start) {
    return HtmlEscape(base + "&Action=dbfind" + list_state(sort) +
                      (start.empty() ? "" : "&BrowseFrom=" + UrlEncode(start)));
  };

  const std::vector<BrowseColumn> columns = BrowseColumns(e);
  std::string html =
      "<section class=\"card dm-browse\" id=\"dm-browse\">\r\n"
      "<div class=\"dm-browse-head\"><h2>Records</h2>"
      "<form method=\"get\" action=\"HoralogWeb.exe\" role=\"search\">"
      "<input type=\"hidden\" name=\"Page\" value=\"" +
      HtmlEscape(page) +
      "\"><input type=\"hidden\" name=\"Action\" value=\"dbfind\">" +
      (sort.empty() ? std::string()
                    : "<input type=\"hidden\" name=\"Sort\" value=\"" + HtmlEscape(sort) + "\">") +
      "<input type=\"search\" name=\"Find\" id=\"dm-find\" value=\"" + HtmlEscape(list.find) +
      "\" placeholder=\"A key, or text in the record\" aria-label=\"Find a record\"> "
      "<button type=\"submit\" class=\"btn\">Search</button></form></div>\r\n"
      "<div class=\"dm-browse-scroll\"><table><thead><tr>";
  // The key and the indexed date sort the list: a click sorts by the
  // column, a second click the other way.
  const std::string key_column = e.Keys().front()->column;
  const std::string sorted_by = list.order.date ? list.order.date->column : key_column;
  for (const BrowseColumn& c : columns) {
    const bool sortable =
        c.column && (c.column == key_column || (SortDate(e) && c.column == std::string(SortDate(e)->column)));
    if (!sortable) {
      html += std::string("<th>") + HtmlEscape(c.label) + "</th>";
      continue;
    }
    const bool sorted = c.column == sorted_by;
    const BrowseOrder next =
        ReadBrowseOrder(e, (sorted && !list.order.descending ? "-" : "") + std::string(c.column));
    html += std::string("<th") +
            (sorted ? list.order.descending ? " aria-sort=\"descending\""
                                            : " aria-sort=\"ascending\""
                    : "") +
            "><a class=\"dm-sort\" href=\"" +
            HtmlEscape(base + "&Action=dbfind" + list_state(BrowseOrderText(e, next))) + "\">" +
            HtmlEscape(c.label) +
            (sorted ? list.order.descending ? " &#9660;" : " &#9650;" : "") + "</a></th>";
  }
  html += "</tr></thead>\r\n<tbody>\r\n";
  int n = 0;
  std::string next_start;
  for (; !rows.Eof(); rows.Next(), ++n) {
    const std::string key = RowKeyText(rows, e);
    if (n == kBrowsePage) {
      next_start = ListPositionText(RowPosition(rows, e, list.order));
      break;
    }
    std::string open = base + "&Action=dbrefresh";
    if (e.quirks & kFindByEditId) {
      open += "&EditID=" + UrlEncode(key);
    } else {
      for (const EditorColumn* k : e.Keys())
        open +=
            std::string("&") + k->field + "=" + UrlEncode(rows.FieldByName(k->column).AsString());
    }
    open = HtmlEscape(open + list_state(sort) +
                      (list.from_text.empty() ? "" : "&BrowseFrom=" + UrlEncode(list.from_text)));
    html +=
        "<tr data-href=\"" + open + "\"" + (key == current ? " class=\"dm-current\"" : "") + ">";
    for (size_t i = 0; i < columns.size(); ++i) {
      std::string value;
      if (columns[i].kind == BrowseKind::kState) {
        const RowValues row = RowValuesOf(rows, e, rq.config().Protocol);
        value = row.at("Approved") == "1"    ? "Approved"
                : row.at("Submitted") == "1" ? "Submitted"
                                             : "Open";
      } else {
        value = HtmlEscape(rows.FieldByName(columns[i].column).AsString());
      }
      // The first cell opens the record; the others carry their heading,
      // which a phone shows beside the value (each record a card).
      html += i == 0 ? "<td><a href=\"" + open + "\">" + value + "</a></td>"
                     : "<td data-label=\"" + HtmlEscape(columns[i].label) + "\">" + value + "</td>";
    }
    html += "</tr>\r\n";
  }
  html += "</tbody></table></div>\r\n";
  if (n == 0) html += "<p class=\"muted\">No records.</p>\r\n";
  html += "<div class=\"dm-browse-pages\">";
  if (has_previous) {
    html += "<a class=\"btn\" href=\"" + page_link("") + "\">First page</a>";
    html += "<a class=\"btn\" href=\"" + page_link(previous_start) + "\">&larr; Previous " +
            std::to_string(kBrowsePage) + "</a>";
  }
  if (!next_start.empty())
    html += "<a class=\"btn\" href=\"" + page_link(next_start) + "\">Next " +
            std::to_string(kBrowsePage) + " &rarr;</a>";
  html += "</div>\r\n</section>\r\n";
  rq.Write(html);
}

// The tags of the data manager's pages.
void DataMgrPageTag(RequestContext& rq, DataMgrPage& dm, const std::string& tag, bool& handled) {
  // Tags are recognised only as written (capitals); an unknown tag is
  // replaced by nothing, never left to the engine's fall-backs.
  handled = true;
  if (rq.CommonTag(tag)) return;
  if (rq.FormValue("Page", "") == "tools") {
    if (tag == "SQL_RESULTS") rq.Write(dm.sql_results);
    if (tag == "SQL_TEXT") rq.Write(HtmlEscape(rq.FormValue("SQLQuery", "")));
    return;
  }
  if (tag == "DM_MESSAGE") return rq.Write(HtmlEscape(dm.message));
  if (!dm.editor) return;
  if (tag == "DM_BROWSE_LIST") return WriteBrowseList(rq, dm);
  if (tag == "DM_LOCK" || tag == "DM_READONLY") {
    // A row a non-administrator may not change: the reason, and the form's
    // fields and writing buttons disabled.
    const db::Query& row = dm.record;
    std::string reason;
    if (!rq.IsAdministrator() && HasStateColumns(*dm.editor) && !dm.posted && !dm.insert_mode &&
        row.Active() && !row.IsEmpty())
      reason = LockReason(*dm.editor, RowValuesOf(row, *dm.editor, rq.config().Protocol));
    if (reason.empty()) return;
    return rq.Write(tag == "DM_READONLY"
                        ? "disabled"
                        : "<p class=\"dm-locked\" id=\"dm-locked\" role=\"note\">" +
                              HtmlEscape(reason) + "</p>");
  }
  // The state columns, set by submitting, approving and invoicing: only
  // administrators change them here.
  if (tag == "DM_ADMIN_ONLY") {
    if (!rq.IsAdministrator()) rq.Write("disabled");
    return;
  }
  // What others see but do not change (their own record's key), and what
  // they do not see (the way to the administrators' menu).
  if (tag == "DM_USER_READONLY" || tag == "DM_USER_HIDDEN") {
    if (!rq.IsAdministrator()) rq.Write(tag == "DM_USER_READONLY" ? "readonly" : "hidden");
    return;
  }
  if (tag == "DM_MODE") {
    const bool blank = dm.posted ? rq.FormValue("EditID", "").empty() : dm.insert_mode;
    return rq.Write(blank ? "insert" : "edit");
  }

  const EditorTag* found = nullptr;
  for (const EditorTag& t : dm.editor->tags)
    if (tag == t.tag) found = &t;
  if (!found) return;

  // A form refused on save shows what was posted; otherwise the record.
  if (dm.posted) return WritePostedTag(rq, dm, *found);
  const db::Query& row = dm.record;
  const bool has_row = !dm.insert_mode && row.Active() && !row.IsEmpty();
  const std::string value =
      has_row && found->column ? row.FieldByName(found->column).AsString() : std::string();
  WriteRecordTag(rq, dm, *found, has_row, value);
}

// The editor's page after the action (lower case): save (none), delete,
// insert or a move.
void RunEditor(RequestContext& rq, const Editor& editor, const std::string& action,
               const std::string& page) {
  if (editor.access == Access::kAdministrators && !rq.IsAdministrator())
    return rq.ShowError(kRefusal);
  DataMgrPage dm(rq.connection());
  dm.editor = &editor;
  dm.insert_mode = action == "dbinsert";
  if (action.empty()) {
    Key saved;
    bool found = false;
    if (!SavePosted(rq, dm, saved, found)) return;
    if (!dm.posted) {
      ShowRecord(rq, dm, found ? Seek::kAt : Seek::kFirst, saved);
      if (dm.record.IsEmpty()) ShowRecord(rq, dm, Seek::kFirst, {});
    }
  } else {
    if (action == "dbdelete" && !DeleteShown(rq, dm)) return;
    Navigate(rq, dm, action);
  }
  ShowDataMgrPage(
      rq, dm,
      editor.table == std::string("Expenses") ? ExpensesTemplate(page) : std::string(editor.tmpl));
}

// The editor the request's Page names, with its Action in lower case; the
// routes choose it only when there is one.
void RunRequestedEditor(RequestContext& rq) {
  const std::string page = rq.FormValue("Page", "");
  const Editor* editor = FindEditor(page);
  if (!editor) return;
  RunEditor(rq, *editor, LowerCase(rq.FormValue("Action", "")), page);
}

}  // namespace

bool IsEditorPage(const std::string& page) { return FindEditor(page) != nullptr; }

void ShowDataManager(RequestContext& rq) {
  // Every table of the menu and the SQL box are the administrators' own:
  // others reach their records from the menu (My record, Expenses).
  if (!rq.AdministratorOnly(kRefusal)) return;
  DataMgrPage dm(rq.connection());
  ShowDataMgrPage(rq, dm, "TSFiles/datamanager.html");
}

void SaveRecord(RequestContext& rq) { RunRequestedEditor(rq); }
void DeleteRecord(RequestContext& rq) { RunRequestedEditor(rq); }
void NavigateRecords(RequestContext& rq) { RunRequestedEditor(rq); }

void ShowExpenses(RequestContext& rq) {
  RunEditor(rq, *FindEditor("expenses"), "expenses", rq.FormValue("Page", ""));
}

void RunSqlTools(RequestContext& rq) {
  if (!rq.AdministratorOnly(kRefusal)) return;
  DataMgrPage dm(rq.connection());
  const std::string sql = rq.FormValue("SQLQuery", "");
  dm.sql_results.clear();
  if (!sql.empty()) {
    // The server's refusal is shown on the page; what ran before it stays.
    // The statements run on a connection of their own, closed with this
    // request: a transaction they open or a session setting they change
    // (the quoting mode, say) never reaches the program's own statements.
    try {
      const std::unique_ptr<db::Connection> own = rq.connection().OpenAnother();
      db::Query q(*own);
      q.SQL = sql;
      if (IsQueryText(sql)) {
        q.Open();
        std::vector<std::vector<std::string>> rows;
        for (; !q.Eof(); q.Next()) {
          rows.emplace_back();
          for (int i = 0; i < q.FieldCount(); ++i) rows.back().push_back(q.Fields(i).AsString());
        }
        dm.sql_results = TabSeparatedLines(rows);
      } else {
        q.ExecSQL();
        dm.sql_results = "Rows affected: " + std::to_string(q.RowsAffected());
      }
    } catch (const std::exception& error) {
      dm.sql_results = "<span class=\"dm-error\">" + HtmlEscape(error.what()) + "</span>";
    }
  }
  ShowDataMgrPage(rq, dm, "TSFiles/datamanager.html");
}
