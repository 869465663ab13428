// The record editors of the data manager as data: one description per
// maintained table (its page, template, access rule, columns with their
// conversions, tags and the quirks of its statements), read by one
// navigation path and one save/delete path. The statements are pure
// functions of a description and its values, so every editor's texts are
// checked as text.
//
// Record order is key order: navigation asks the database for the one
// record it needs (first, last, the next or previous key, the key itself),
// never the whole table.
#pragma once
#include <string>
#include <vector>

#include "platform/sys/datetime.h"
#include "store/dialect.h"

// How a request field becomes SQL text.
enum class Conversion {
  kQuoted,  // a quoted literal; empty gives ''
  kNumber,  // a number, unquoted; empty gives 0; anything else is refused
  kFlag,    // 1 when the text is exactly "1", else 0
  kDate,    // a date in the short date format (or yyyy-MM-dd), as a date literal
  kRaw,     // a whole number, unquoted (generated keys)
};

// Column flags.
enum : unsigned {
  kKey = 1u << 0,             // part of the record key, in key order
  kGenerated = 1u << 1,       // the database assigns it: never written
  kShownOnly = 1u << 2,       // shown by a tag, never written
  kTodayOnInsert = 1u << 3,   // date: an empty field gives today in an INSERT
  kTodayOnUpdate = 1u << 4,   // date: an empty field gives today in an UPDATE
  kOwnRecord = 1u << 5,       // Employees: a non-administrator may change it
  kKeptWhenAbsent = 1u << 6,  // UPDATE leaves it alone when the form lacks the field
  kPassword = 1u << 7,        // stored as the PasswordHashing setting says (core/password.h);
                              // an empty field keeps the stored value, a new record needs one
  kRowState = 1u << 8,        // set by submitting, approving, invoicing: only administrators
                              // write it here (datamgr/row_rules.h)
};

struct EditorColumn {
  const char* column;  // table column
  const char* field;   // request field
  Conversion conversion;
  unsigned flags;
};

// What a tag writes from the current record.
enum class TagKind {
  kText,             // the column's display text (escaped)
  kDate,             // a date as yyyy-MM-dd, the one form a date input takes
  kCheck,            // checked="checked" when the flag column is set
  kCheckNonZero,     // checked="checked" when the column is not 0 (AllowOvertime)
  kYesNo,            // "Yes" or "No" from a flag column: a flag shown as text
  kList,             // option lines, the column's value selected
  kEmployeeControl,  // administrators: a select named EmployeeID; others: read-only input
  kEditId,           // the key columns joined with ";"
  kSecret,           // nothing: a stored password never leaves the server
};

// The item lists a list tag offers.
enum class ItemList {
  kNone,
  kClients,
  kProjects,
  kTasks,
  kDivisions,
  kExpenseTypes,
  kEmployees,       // every employee
  kAdministrators,  // employees of level A
  kManagers,        // employees of level M
  kLevels,          // "", A, M, U
  kBillingTypes,    // 0, 1
};

struct EditorTag {
  const char* tag;
  TagKind kind;
  const char* column;  // nullptr for kEditId
  ItemList list = ItemList::kNone;
};

// Who may use an editor.
enum class Access {
  kAdministrators,  // others are refused
  kOwnRows,         // others see and write only rows whose EmployeeID is their own
};

// Statement quirks.
enum : unsigned {
  kCheckKeyRaw = 1u << 0,       // existence check writes the previous key unquoted
  kUpdateKeyRaw = 1u << 1,      // UPDATE's WHERE writes the previous key unquoted
  kSpacedSet = 1u << 2,         // SET items as "col = value"
  kCheckEmptyEditId = 1u << 3,  // the existence check runs for an empty EditID too
  kMixedCaseValues = 1u << 4,   // INSERT says "Values(" (Invoices)
  kFindByEditId = 1u << 5,      // navigation and delete address the record by EditID
};

struct Editor {
  const char* page;  // the Page request field
  const char* table;
  const char* tmpl;  // template file, relative to the program directory
  const char* noun;  // what one record is called in messages: "client", "time row"
  Access access;
  const char* check_column;  // what the existence check selects
  unsigned quirks;
  std::vector<EditorColumn> columns;  // written in this order; key columns flagged
  std::vector<EditorTag> tags;        // edit-mode tags; insert mode fills lists only

  std::vector<const EditorColumn*> Keys() const;
  const EditorColumn* Column(const std::string& name) const;
  // Employees itself carries the key EmployeeID; the other tables of own
  // rows carry it as an ordinary column.
  bool HasEmployeeColumn() const { return Column("EmployeeID") != nullptr; }
};

// Every editor; the page "expenses" is the Expenses editor with its own
// template (see ExpensesTemplate).
const std::vector<Editor>& Editors();
// nullptr when the page names no editor (exact, case-sensitive).
const Editor* FindEditor(const std::string& page);
// TSFiles/dmexpenses.html for the page "dmexpenses", TSFiles/expenses.html
// for any other page.
std::string ExpensesTemplate(const std::string& page);

// --- Conversions ---

// A value as the form posted it, made ready for a statement.
struct Converted {
  std::string sql;         // the SQL text (literal or number)
  std::string error;       // why the text was refused, for a page (the text escaped);
                           // empty when it converts
  std::string error_text;  // the same as plain text, for the API
  // The value in the form a stored value is compared in: "1"/"0" for a
  // flag, a number in shortest form with a point, a date as yyyy-MM-dd,
  // text as it is. A form posting this text converts to the same value.
  std::string value;
  // Sets both errors: "<field>: '<text>' <what>".
  void Refuse(const std::string& field, const std::string& text, const char* what);
};

// The number in a field: optional sign, digits with one decimal separator
// (a point, or the regional separator), nothing else. Returns the number as
// SQL text with a point, or empty when the text does not read as a number.
std::string SqlNumberText(const std::string& text, char decimal_separator);
// Numbers the editors store are below this in size (hours, amounts and
// rates far beyond any real one, still exact to the cent).
inline constexpr double kLargestNumber = 1e12;
// A whole number (a generated key): optional minus and digits. Empty when not.
std::string SqlWholeText(const std::string& text);
// Reads a date typed in the short date format, or as yyyy-MM-dd (what a
// browser's date input posts). Returns false when it is neither.
bool ReadFormDate(const std::string& text, const std::string& short_date_format,
                  sys::TDateTime& date);

struct ConvertContext {
  SqlDialect dialect;
  std::string short_date_format = "yyyy-MM-dd";
  char decimal_separator = '.';
  sys::TDateTime today = 0;
  bool insert = false;  // which of the today defaults applies
};

// The field's text (already trimmed) as SQL text, or the reason it is refused.
Converted ConvertField(const EditorColumn& column, const std::string& text,
                       const ConvertContext& context);

// --- Keys ---

// A record key: one canonical text per key column (a whole number for a
// generated key, yyyy-MM-dd for a date, the text itself otherwise).
using Key = std::vector<std::string>;

// Reads a key from the request texts of the key columns. False when a part
// does not convert (a generated key that is not a whole number, a date that
// is not a date): such a key names no record.
bool ReadKey(const Editor& editor, const std::vector<std::string>& texts,
             const std::string& short_date_format, Key& key);
// The parts of an EditID: one part per key column, split at ";" with the
// delimited-field reader (double quotes protect a ";").
std::vector<std::string> EditIdParts(const Editor& editor, const std::string& edit_id);

// --- Statements ---

// One column and its converted value.
struct Assignment {
  const EditorColumn* column;
  std::string value;
};

// The column name as the dialect writes it (Oracle quotes Date and Level).
std::string ColumnSql(const SqlDialect& d, const std::string& column);

// "SELECT <check> FROM T WHERE k=<previous>[ AND k2=...]".
std::string ExistsSql(const SqlDialect& d, const Editor& e, const Key& previous);
std::string UpdateSql(const SqlDialect& d, const Editor& e, const std::vector<Assignment>& set,
                      const Key& previous);
std::string InsertSql(const SqlDialect& d, const Editor& e, const std::vector<Assignment>& values);
std::string DeleteSql(const SqlDialect& d, const Editor& e, const Key& key);
// The employee a row belongs to (tables of own rows).
std::string OwnerSql(const SqlDialect& d, const Editor& e, const Key& key);
// The key of the newest row of a generated key, written by `employee`
// (empty: any): the record a new insert shows.
std::string NewestKeySql(const Editor& e, const std::string& employee);

// Which record navigation fetches.
enum class Seek {
  kFirst,   // the smallest key
  kLast,    // the largest key
  kAfter,   // the smallest key above the given one
  kBefore,  // the largest key below the given one
  kAt,      // the given key
};

// The one row to show: "SELECT * FROM T" with the restriction to an
// employee's rows (empty: none) and the key condition, in key order, one row.
std::string RecordSql(const SqlDialect& d, const Editor& e, const std::string& employee, Seek seek,
                      const Key& key);

// "SELECT * FROM table [WHERE where] ORDER BY order_by" with at most
// `limit` rows, in the dialect's words for a limit.
std::string TopRowsSql(const SqlDialect& d, const std::string& table, const std::string& where,
                       const std::string& order_by, int limit);
// A key part (canonical, as in Key) as the literal of its column.
std::string KeyPartLiteral(const SqlDialect& d, const EditorColumn& column,
                           const std::string& value);

// The refusal of a save whose key another record already has:
// "A client with the id ACME already exists.", "A holiday for 2024-12-25 and
// ENG already exists." Plain text (not escaped).
std::string DuplicateKeyMessage(const Editor& e, const Key& key);
