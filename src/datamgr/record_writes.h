// Saving and deleting one record of a record editor, for every way in: the
// editor's page posts its form, the JSON API gives the same fields from its
// body. Both meet the same checks: own rows for non-administrators, the
// conversions of the editor's columns, the row rules of time rows and
// expenses (datamgr/row_rules.h), the approved-week lock and the audit.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "datamgr/editors.h"
#include "datamgr/row_rules.h"

class RequestContext;
namespace db {
class Connection;
class Query;
}  // namespace db

// A record's fields by request field name (EditorColumn::field), as a save
// reads them.
struct RecordFields {
  std::function<bool(const std::string& field)> has;           // the field was given
  std::function<std::string(const std::string& field)> value;  // trimmed; "" when absent
};

// What a save or delete did.
struct RecordWrite {
  enum Outcome {
    kDone,
    kBadKey,    // the key given is no key of the table (`message`)
    kNotYours,  // a non-administrator's write of another person's row (`message`)
    kInvalid,   // values that do not convert (`problems`); nothing written
    kLocked,    // refused by the row rules (`message`); nothing written
    kFailed,    // the database refused (`message`, with its text); nothing written
  } outcome = kDone;
  struct Problem {
    std::string field;    // the request field at fault
    std::string message;  // plain text: "Amount: 'x' is not a number"
    std::string html;     // the same for a page (the value escaped)
  };
  std::vector<Problem> problems;
  std::string message;  // plain text
  // The record written (a save), or the stored one a refused save of an
  // existing record addressed; `found` false when there is none.
  Key key;
  bool found = false;
};

// The employee a non-administrator's rows of the editor are limited to
// (tables of own rows); empty when the signed-in person sees every row.
std::string OwnRowsOf(const RequestContext& rq, const Editor& e);

// Saves the record `edit_id` names (its EDIT_ID text; empty: a new record,
// unless the editor checks an empty key too); a key that names no stored
// record inserts, as the page does.
RecordWrite SaveEditorRecord(RequestContext& rq, const Editor& e, const std::string& edit_id,
                             const RecordFields& fields);
// Deletes the record of `key`; kNotYours, kLocked and kFailed as a save.
RecordWrite DeleteEditorRecord(RequestContext& rq, const Editor& e, const Key& key);

// The row the query stands on, in the form the row rules compare.
RowValues RowValuesOf(const db::Query& row, const Editor& e, const std::string& protocol);
// The stored row of the key; nothing when there is none.
std::optional<RowValues> StoredRow(db::Connection& connection, const SqlDialect& d, const Editor& e,
                                   const Key& key);
