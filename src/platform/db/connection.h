// The one database connection of a request and the query objects on it.
// Rows are read whole into memory when a query is opened. Each server kind
// is a Backend; SQLite is linked in, server client libraries (MariaDB/MySQL,
// PostgreSQL, ODBC) are loaded with dlopen only when the protocol names them.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace db {

// A failure reported by the database or its client library; what() carries
// the server's own text.
struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The server gave up the transaction to resolve a conflict with another one
// (a deadlock, a serialization failure): the same work run again in a new
// transaction may well succeed. Raised by the MariaDB/MySQL and PostgreSQL
// backends.
struct TransactionConflict : DbError {
  using DbError::DbError;
};

enum class ValueKind { kNull, kInteger, kFloat, kText, kDate, kDateTime, kBlob };

// One cell as the backend returned it: the text form as the server sent it
// (dates as yyyy-MM-dd[ hh:nn:ss], numbers with a point), and its kind.
struct Value {
  ValueKind kind = ValueKind::kNull;
  std::string text;
};

struct ResultSet {
  std::vector<std::string> columns;
  std::vector<ValueKind> column_kinds;  // declared kind, kNull when unknown
  std::vector<std::vector<Value>> rows;
};

struct ConnectParams {
  std::string protocol, host, database, user, password;
  int port = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual ResultSet Query(const std::string& sql) = 0;
  // Returns the number of rows affected.
  virtual long long Exec(const std::string& sql) = 0;
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  // Puts a connection kept from an earlier request back into the state a
  // fresh one has as far as our SQL text depends on it: no transaction open
  // (one left open is rolled back) and the session settings that make quoting
  // safe in force again. Proves the server answers. Throws DbError.
  virtual void Reset() { Query("SELECT 1"); }
  // A text that changes whenever the data or the schema may have changed,
  // by this connection or any other; nullopt when the server cannot tell
  // cheaply (then nothing derived from the data is kept).
  virtual std::optional<std::string> DataVersion() { return std::nullopt; }
};

// Whether the process opening connections serves many requests (FastCGI)
// rather than one (CGI); false until said. Backends tune for it: SQLite maps
// the database file into memory only in a long-lived process, where the
// mapped pages serve every later request; a process that answers one
// request would pay the mapping's page faults and its unmapping for nothing.
void SetLongLivedProcess(bool long_lived);
bool LongLivedProcess();

// Maps a protocol name to a backend and opens it. Throws DbError: unknown
// protocol, no client library ("no client for protocol oracle on this
// system"), or the server's refusal.
std::unique_ptr<Backend> OpenBackend(const ConnectParams& params);

// The schema dialect a protocol selects: "sqlite", "mysql", "postgresql",
// "mssql" or "oracle"; empty for an unknown protocol.
std::string SchemaDialect(const std::string& protocol);

class Connection {
 public:
  std::string Protocol, HostName, Database, User, Password;
  int Port = 0;

  // Opens the connection. SQLite: Database is the file path (a relative one
  // is taken from the program directory); a missing file is an error, never
  // created. Throws DbError.
  void Connect();
  void Disconnect();
  bool Connected() const { return backend_ != nullptr; }
  // For a connection kept from one request to the next: true when it is open
  // to the target the public fields name now (protocol, host, port,
  // database, user, password as at Connect) and the server still answers a
  // trivial statement. It is reset first (Backend::Reset): a transaction
  // left open, by us or by statements an administrator typed, is rolled back
  // and the session settings quoting relies on are applied again. Never
  // throws; false means Connect again.
  bool Reusable();
  // A second connection to the target the public fields name, opened. For
  // statements that must not touch this connection's session (the SQL tools);
  // closed when destroyed. Throws DbError.
  std::unique_ptr<Connection> OpenAnother() const;

  // Transactions; nested calls are not supported. REQUIRES: Connected().
  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const { return in_transaction_; }

  // REQUIRES: Connected(); throws DbError when not.
  Backend& backend();

  // A statement giving one value that the database changes whenever
  // anything a memo is made from changes (a change counter its triggers
  // move). Empty, or failing (a database made before the counter), leaves
  // memos to the backend's DataVersion.
  std::string MemoCounterSql;

  // Text derived from the data (a selection list, say) under a key that
  // names everything else it depends on, such as its SQL. A connection kept
  // from one request to the next keeps the text while MemoVersion stays the
  // same, so make() runs again only after a change. Nothing is kept inside a
  // transaction or past kMemoBytes in all. The reference stays valid until
  // the next Memo call or Disconnect.
  const std::string& Memo(const std::string& key, const std::function<std::string()>& make);
  static constexpr size_t kMemoBytes = 16 << 20;
  // What memos are kept under: the counter's value when MemoCounterSql
  // answers, else the backend's DataVersion; nullopt when neither tells
  // (then nothing is kept). Read once per request (Connect or Reusable
  // starts one) and again only after this process wrote to the database,
  // through any connection.
  std::optional<std::string> MemoVersion();

 private:
  ConnectParams Params() const;
  std::unique_ptr<Backend> backend_;
  ConnectParams connected_;  // the target of backend_
  bool in_transaction_ = false;
  std::string connect_error_;  // why the last Connect failed
  std::map<std::string, std::string> memo_;
  std::string memo_version_;
  size_t memo_bytes_ = 0;
  std::string unkept_;  // make()'s text when it is not kept
  // MemoVersion as read for this request, and the process's write count
  // when it was read.
  bool version_read_ = false;
  std::optional<std::string> version_;
  unsigned long long version_writes_ = 0;
  bool version_counted_ = false;  // version_ is the counter's
};

// How many times InTransaction runs work() when the server keeps reporting
// a TransactionConflict.
inline constexpr int kTransactionAttempts = 4;
// A short random pause before attempt `attempt` + 1, growing with it, so two
// conflicting requests do not meet again at once.
void PauseBeforeRetry(int attempt);

// Runs work() in a transaction: commits when it returns; when it throws,
// rolls back and rethrows the original error (a failing rollback does not
// mask it). A TransactionConflict (from work() or the commit) rolls back and
// runs work() again, up to kTransactionAttempts times in all; so work() must
// do nothing outside the database that cannot be done twice. Inside a
// transaction already open, work() joins that one and the outer caller
// decides.
template <typename Work>
void InTransaction(Connection& connection, Work&& work) {
  if (connection.InTransaction()) {
    work();
    return;
  }
  for (int attempt = 1;; ++attempt) {
    connection.StartTransaction();
    try {
      work();
      connection.Commit();
      return;
    } catch (const TransactionConflict&) {
      try {
        if (connection.InTransaction()) connection.Rollback();
      } catch (...) {
      }
      if (attempt >= kTransactionAttempts) throw;
    } catch (...) {
      try {
        if (connection.InTransaction()) connection.Rollback();
      } catch (...) {
      }
      throw;
    }
    PauseBeforeRetry(attempt);
  }
}

// A field of the current row of a Query. Conversions throw
// sys::ConvertError when the value does not convert.
class Field {
 public:
  Field(const std::string* name, const Value* value) : name_(name), value_(value) {}
  const std::string& FieldName() const { return *name_; }
  bool IsNull() const { return value_ == nullptr || value_->kind == ValueKind::kNull; }
  // The kind the backend gave the value; kNull for NULL.
  ValueKind Kind() const { return value_ ? value_->kind : ValueKind::kNull; }
  // Display text: empty for NULL; numbers in the shortest general form with
  // the regional decimal separator (7.5, 8); dates in the short date format;
  // date-times as short date + blank + long time; text as stored.
  std::string AsString() const;
  // The raw text as the server sent it (numbers with a point, ISO dates).
  std::string AsRaw() const;
  long long AsInteger() const;
  double AsFloat() const;
  // Integers: non-zero is true; texts "true"/"false" too.
  bool AsBoolean() const;
  // Day number (sys::TDateTime); NULL gives 0.
  double AsDateTime() const;

 private:
  const std::string* name_;
  const Value* value_;
};

class Query {
 public:
  explicit Query(Connection& connection) : connection_(&connection) {}

  std::string SQL;

  // Runs SQL and keeps its rows; positions on the first row. Throws DbError.
  void Open();
  // Runs SQL as a statement without rows. Throws DbError.
  void ExecSQL();
  void Close();
  bool Active() const { return active_; }

  bool IsEmpty() const { return rows_.rows.empty(); }
  int RecordCount() const { return static_cast<int>(rows_.rows.size()); }
  bool Eof() const { return row_ >= RecordCount(); }
  bool Bof() const { return bof_; }
  int RecNo() const { return row_ + 1; }
  void First();
  void Next();
  void Prior();
  void Last();
  // Moves to the first row whose field equals the value (as AsString text,
  // case-sensitive); returns false and stays when none does.
  bool Locate(const std::string& field_name, const std::string& value);

  int FieldCount() const { return static_cast<int>(rows_.columns.size()); }
  // Field names match without regard to letter case. Throws DbError for an
  // unknown name. REQUIRES: a current row for values (else IsNull()).
  Field FieldByName(const std::string& name) const;
  Field Fields(int index) const;
  bool HasField(const std::string& name) const;
  long long RowsAffected() const { return rows_affected_; }

 private:
  int ColumnIndex(const std::string& name) const;
  Connection* connection_;
  ResultSet rows_;
  int row_ = 0;
  bool bof_ = true;
  bool active_ = false;
  long long rows_affected_ = 0;
};

// Runs one statement without rows on the connection (Query::ExecSQL);
// returns the rows it changed. Throws DbError.
long long Exec(Connection& connection, const std::string& sql);

}  // namespace db
