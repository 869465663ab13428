// Connection, Query and Field: the part of the database layer that does not
// depend on the server kind.
#include "platform/db/connection.h"

#include <cerrno>
#include <chrono>
#include <random>
#include <thread>
#include <cmath>
#include <cstdlib>

#include "platform/db/backends.h"
#include "platform/sys/datetime.h"
#include "platform/sys/errors.h"
#include "platform/sys/regional.h"
#include "platform/sys/text.h"

namespace db {

namespace {
// Process-wide and false until SetLongLivedProcess is called; the backends consult it through
// LongLivedProcess as they open.
bool long_lived_process = false;
}  // namespace

void SetLongLivedProcess(bool long_lived) { long_lived_process = long_lived; }
bool LongLivedProcess() { return long_lived_process; }

// ---------------------------------------------------------------- Connection

namespace {

// Statements this process ran that may have written, on any connection: a
// memo version read before one of them is read again.
unsigned long long process_writes = 0;

}  // namespace

// Collects the public fields in the form OpenBackend takes and that Reusable compares against
// connected_.
ConnectParams Connection::Params() const {
  ConnectParams params;
  params.protocol = Protocol;
  params.host = HostName;
  params.port = Port;
  params.database = Database;
  params.user = User;
  params.password = Password;
  return params;
}

// Disconnect comes first, so the old backend, any open transaction and all memos are dropped even
// when the new open fails. On failure backend_ stays null and connect_error_ keeps the reason,
// which backend() adds to its "not connected" message.
void Connection::Connect() {
  Disconnect();
  const ConnectParams params = Params();
  try {
    backend_ = OpenBackend(params);
  } catch (const DbError& e) {
    connect_error_ = e.what();
    throw;
  }
  connected_ = params;
  connect_error_.clear();
  in_transaction_ = false;
  version_read_ = false;
}

// Compares against connected_, the target as it was at Connect, so a field changed since then
// forces a new Connect. The flags are cleared before Reset, because Reset rolls back any open
// transaction and this call starts a new request, whose MemoVersion must be read afresh. Catching
// std::exception rather than only DbError keeps the promise never to throw.
bool Connection::Reusable() {
  if (!backend_) return false;
  const ConnectParams now = Params();
  if (now.protocol != connected_.protocol || now.host != connected_.host ||
      now.port != connected_.port || now.database != connected_.database ||
      now.user != connected_.user || now.password != connected_.password) {
    return false;
  }
  try {
    in_transaction_ = false;
    version_read_ = false;
    backend_->Reset();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Copies the public fields, not connected_, so the second connection goes where the fields point
// now; if Connect throws, the unique_ptr frees the unopened object.
std::unique_ptr<Connection> Connection::OpenAnother() const {
  auto other = std::make_unique<Connection>();
  other->Protocol = Protocol;
  other->HostName = HostName;
  other->Port = Port;
  other->Database = Database;
  other->User = User;
  other->Password = Password;
  other->Connect();
  return other;
}

// A rollback is tried only while a transaction is open. Memos are cleared because their versions
// belong to this backend.
void Connection::Disconnect() {
  if (backend_ && in_transaction_) {
    try {
      backend_->Rollback();
    } catch (const DbError&) {
      // Closing the connection ends the transaction anyway.
    }
  }
  backend_.reset();
  in_transaction_ = false;
  memo_.clear();
  memo_version_.clear();
  memo_bytes_ = 0;
  version_read_ = false;
}

// The cached version holds while no statement that may write has run since it was read, that is
// while version_writes_ equals process_writes. The prefixes keep the two sources apart: counter 7
// gives "c7", data version 7 gives "d7", and these never compare equal. A counter counts only as
// exactly one row holding one non-null cell.
std::optional<std::string> Connection::MemoVersion() {
  if (!backend_) return std::nullopt;
  if (version_read_ && version_writes_ == process_writes) return version_;
  version_.reset();
  version_counted_ = false;
  if (!MemoCounterSql.empty()) {
    try {
      const ResultSet counter = backend_->Query(MemoCounterSql);
      if (counter.rows.size() == 1 && counter.rows[0].size() == 1 &&
          counter.rows[0][0].kind != ValueKind::kNull) {
        version_ = "c" + counter.rows[0][0].text;
        version_counted_ = true;
      }
    } catch (const DbError&) {
      // No counter in this database: the backend's own version, if any.
    }
  }
  if (!version_) {
    if (std::optional<std::string> data = backend_->DataVersion()) version_ = "d" + *data;
  }
  version_read_ = true;
  version_writes_ = process_writes;
  return version_;
}

// Inside a transaction or without a version, make() runs on every call and its text sits in
// unkept_, which the next call overwrites.
const std::string& Connection::Memo(const std::string& key,
                                    const std::function<std::string()>& make) {
  if (!backend_ || in_transaction_) return unkept_ = make();
  const std::optional<std::string> version = MemoVersion();
  if (!version) return unkept_ = make();
  // Any change of version empties the whole memo at once, not single keys.
  if (*version != memo_version_) {
    memo_.clear();
    memo_bytes_ = 0;
    memo_version_ = *version;
  }
  if (auto it = memo_.find(key); it != memo_.end()) return it->second;
  // Taken before make(), so a make() that ran ExecSQL or a transaction moves process_writes and
  // its text is not kept.
  const unsigned long long writes = process_writes;
  std::string text = make();
  // A make() that wrote, or (without the counter, which is read before the
  // rows and so never names rows older than itself) met another writer's
  // commit, made text that may already be out of date.
  const bool current =
      writes == process_writes && (version_counted_ || backend_->DataVersion() == version->substr(1));
  // Key and text bytes both count. Near the 16 MiB cap, a text that would cross it is returned but
  // not kept, and earlier entries stay.
  if (current && memo_bytes_ + key.size() + text.size() <= kMemoBytes) {
    memo_bytes_ += key.size() + text.size();
    return memo_.emplace(key, std::move(text)).first->second;
  }
  return unkept_ = std::move(text);
}

Backend& Connection::backend() {
  // The reason the connection failed is what the user needs to see.
  if (!backend_)
    throw DbError(connect_error_.empty() ? "not connected to a database"
                                         : "not connected to a database: " + connect_error_);
  return *backend_;
}

// Counted as a write before Begin, as Commit is, so a memo version read earlier is read again
// afterwards.
void Connection::StartTransaction() {
  if (in_transaction_) throw DbError("a transaction is already active");
  ++process_writes;
  backend().Begin();
  in_transaction_ = true;
}

void Connection::Commit() {
  if (!in_transaction_) throw DbError("no transaction is active");
  ++process_writes;
  backend().Commit();
  in_transaction_ = false;
}

// The flag is cleared before the backend call, so a Rollback that throws still leaves
// InTransaction false.
void Connection::Rollback() {
  if (!in_transaction_) throw DbError("no transaction is active");
  in_transaction_ = false;
  backend().Rollback();
}

// Waits 5·attempt ms plus a random part below 20·attempt ms: attempt 1 waits 5 to 24 ms, attempt 3
// waits 15 to 74 ms. attempt must be at least 1, as InTransaction passes it.
void PauseBeforeRetry(int attempt) {
  std::random_device random;
  const int ms = 5 * attempt + static_cast<int>(random() % (20u * attempt));
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// --------------------------------------------------------------------- Field

namespace {

// A number written with a point, as servers send them. False for anything
// else (empty text, trailing garbage, "nan"/"inf" spellings).
bool ParsePointNumber(const std::string& raw, double& value) {
  std::string text = sys::Trim(raw);
  if (text.empty()) return false;
  // The character filter rejects spellings strtod would accept, such as "nan", "inf" or "0x10",
  // before strtod runs.
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) {
      return false;
    }
  }
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  // The whole text must be used and in range: "1e999" fails on ERANGE, "7.5x" on the end position.
  return end == text.c_str() + text.size() && errno != ERANGE;
}

bool ParseWholeNumber(const std::string& raw, long long& value) {
  std::string text = sys::Trim(raw);
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  // Here strtoll alone decides: "12.5" stops at the point and fails, and a value beyond long long
  // fails on ERANGE.
  value = std::strtoll(text.c_str(), &end, 10);
  return end == text.c_str() + text.size() && errno != ERANGE;
}

bool ToDateTime(const std::string& text, sys::TDateTime& value) {
  DateTimeParts p;
  if (!ParseIsoDateTime(sys::Trim(text), p)) return false;
  // An impossible date makes EncodeDate or EncodeTime throw ConvertError; that becomes false. The
  // time is added as a fraction of a day.
  try {
    value = sys::EncodeDate(p.year, p.month, p.day);
    if (p.has_time) value += sys::EncodeTime(p.hour, p.minute, p.second);
  } catch (const sys::ConvertError&) {
    return false;
  }
  return true;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

std::string Field::AsRaw() const { return IsNull() ? std::string() : value_->text; }

std::string Field::AsString() const {
  if (IsNull()) return "";
  const std::string& text = value_->text;
  switch (value_->kind) {
    // When the text does not parse, it is shown as sent rather than throwing.
    case ValueKind::kFloat: {
      double v;
      return ParsePointNumber(text, v) ? sys::FloatToStr(v) : text;
    }
    case ValueKind::kDate:
    case ValueKind::kDateTime: {
      // Impossible server dates (MySQL's 0000-00-00) are shown as sent.
      sys::TDateTime v;
      if (!ToDateTime(text, v)) return text;
      // floor splits the day number from the time of day: 45000.75 gives day 45000 and 18:00.
      if (value_->kind == ValueKind::kDate) return sys::DateToStr(std::floor(v));
      return sys::DateToStr(std::floor(v)) + " " + sys::TimeToStr(v - std::floor(v));
    }
    default:
      return text;
  }
}

long long Field::AsInteger() const {
  if (IsNull()) return 0;
  const std::string& text = value_->text;
  long long whole;
  // A whole number is tried first, for any kind. A kFloat "7.5" then rounds to 8 (llround rounds
  // halves away from zero); a text-kind "7.5" throws.
  if (ParseWholeNumber(text, whole)) return whole;
  double v;
  if (value_->kind == ValueKind::kFloat && ParsePointNumber(text, v)) {
    return static_cast<long long>(std::llround(v));
  }
  throw sys::ConvertError(Quoted(text) + " is not a valid integer value");
}

double Field::AsFloat() const {
  if (IsNull()) return 0;
  const std::string& text = value_->text;
  double v;
  // Date kinds give their day number. A date-kind text that is no date still gets the number parse
  // below.
  if (value_->kind == ValueKind::kDate || value_->kind == ValueKind::kDateTime) {
    if (ToDateTime(text, v)) return v;
  }
  if (ParsePointNumber(text, v)) return v;
  throw sys::ConvertError(Quoted(text) + " is not a valid floating point value");
}

bool Field::AsBoolean() const {
  if (IsNull()) return false;
  // Letters are lowered in ASCII only, so "T" and "False" match. Numbers decide by zero: "0.0" is
  // false and "2" is true. "yes" throws, and the message quotes the untrimmed text.
  std::string text = sys::Trim(value_->text);
  std::string lower;
  for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "true" || lower == "t") return true;
  if (lower == "false" || lower == "f") return false;
  double v;
  if (ParsePointNumber(text, v)) return v != 0;
  throw sys::ConvertError(Quoted(value_->text) + " is not a valid boolean value");
}

double Field::AsDateTime() const {
  if (IsNull()) return 0;
  const std::string& text = value_->text;
  sys::TDateTime v;
  // A date text converts whatever its kind. A plain number is accepted as a day number only from
  // integer or float kinds, so a text-kind "45000" throws.
  if (ToDateTime(text, v)) return v;
  if (value_->kind == ValueKind::kInteger || value_->kind == ValueKind::kFloat) {
    if (ParsePointNumber(text, v)) return v;
  }
  throw sys::ConvertError(Quoted(text) + " is not a valid date");
}

// --------------------------------------------------------------------- Query

void Query::Open() {
  // Close first, so a query whose statement throws is left closed and empty. For rows,
  // RowsAffected is the row count.
  Close();
  rows_ = connection_->backend().Query(SQL);
  active_ = true;
  rows_affected_ = static_cast<long long>(rows_.rows.size());
}

void Query::ExecSQL() {
  Close();
  // Counted before the statement runs, so the count moves even when Exec throws.
  ++process_writes;
  rows_affected_ = connection_->backend().Exec(SQL);
}

long long Exec(Connection& connection, const std::string& sql) {
  Query q(connection);
  q.SQL = sql;
  q.ExecSQL();
  return q.RowsAffected();
}

void Query::Close() {
  rows_ = ResultSet();
  row_ = 0;
  bof_ = true;
  active_ = false;
  rows_affected_ = 0;
}

void Query::First() {
  row_ = 0;
  bof_ = true;
}

void Query::Next() {
  // Stops at RecordCount, where Eof becomes true. Any Next leaves Bof false.
  if (row_ < RecordCount()) ++row_;
  bof_ = false;
}

void Query::Prior() {
  // At the first row the position stays and only Bof turns true.
  if (row_ > 0) {
    --row_;
    bof_ = false;
  } else {
    bof_ = true;
  }
}

void Query::Last() {
  // On an empty result the row is 0, which equals RecordCount, so Eof and Bof are both true.
  row_ = RecordCount() > 0 ? RecordCount() - 1 : 0;
  bof_ = RecordCount() == 0;
}

bool Query::Locate(const std::string& field_name, const std::string& value) {
  int column = ColumnIndex(field_name);
  if (column < 0) throw DbError("field " + field_name + " not found");
  // Compares display text, so the value must be written the way AsString writes it, with the
  // regional separator. A miss leaves the row and Bof as they were.
  for (int r = 0; r < RecordCount(); ++r) {
    Field field(&rows_.columns[column], &rows_.rows[r][column]);
    if (field.AsString() == value) {
      row_ = r;
      bof_ = false;
      return true;
    }
  }
  return false;
}

// Names are compared only when their lengths match, with ASCII-only case folding. With duplicate
// column names, the first one wins.
int Query::ColumnIndex(const std::string& name) const {
  for (size_t i = 0; i < rows_.columns.size(); ++i) {
    const std::string& column = rows_.columns[i];
    if (column.size() != name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k) {
      char a = column[k], b = name[k];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
      same = a == b;
    }
    if (same) return static_cast<int>(i);
  }
  return -1;
}

bool Query::HasField(const std::string& name) const { return ColumnIndex(name) >= 0; }

Field Query::FieldByName(const std::string& name) const {
  int column = ColumnIndex(name);
  if (column < 0) throw DbError("field " + name + " not found");
  return Fields(column);
}

Field Query::Fields(int index) const {
  if (index < 0 || index >= FieldCount()) {
    throw DbError("field index " + std::to_string(index) + " out of range");
  }
  // Past the last row the value pointer is null, so the Field reads as NULL and its conversions
  // give 0, "" or false.
  const Value* value = Eof() ? nullptr : &rows_.rows[row_][index];
  return Field(&rows_.columns[index], value);
}

}  // namespace db
