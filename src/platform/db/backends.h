// Internal to platform/db: the backend factories, the protocol table and the
// small conversions the backends share. Not for the application.
#pragma once
#include <functional>
#include <initializer_list>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/db/connection.h"

namespace db {

enum class Family { kSqlite, kMysql, kPostgres, kMssql, kOracle, kUnknown };

// The backend family a protocol name selects (names as the settings give
// them, case-sensitive): "sqlite", "sqlite-3"; "mysql*", "mariadb*";
// "postgresql*"; "mssql"; "oracle*".
Family ClassifyProtocol(const std::string& protocol);

// Each opens a connection or throws DbError. The server backends load their
// client library on first use; when it is missing they throw
// NoClientError(protocol).
std::unique_ptr<Backend> OpenSqlite(const ConnectParams& params);
std::unique_ptr<Backend> OpenMysql(const ConnectParams& params);
std::unique_ptr<Backend> OpenPostgres(const ConnectParams& params);
// "mssql" through ODBC and its FreeTDS driver; the environment variable
// HORALOG_ODBC_CONNECT, when set, is the whole connection string instead.
std::unique_ptr<Backend> OpenMssql(const ConnectParams& params);

// "no client for protocol <protocol> on this system".
DbError NoClientError(const std::string& protocol);

// dlopen()s the first library of the list that loads (RTLD_NOW|RTLD_LOCAL)
// and keeps it for the life of the process; nullptr when none does.
void* LoadClientLibrary(std::initializer_list<const char*> names);
// The address of a function of a library LoadClientLibrary gave; nullptr
// when it has none of that name.
void* ClientFunction(void* library, const char* name);
// function = the library's function of that name, typed as the variable;
// false when the library has none.
template <typename F>
bool ResolveClientFunction(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(ClientFunction(library, name));
  return function != nullptr;
}

// The kind of an SQLite column from its declared type (the text of the
// CREATE TABLE, any case): DATE, DATETIME/TIMESTAMP, INT*, REAL/FLOAT/DOUBLE/
// NUMERIC/DECIMAL, BOOL*, BLOB; other text kText; empty kNull (unknown).
ValueKind SqliteDeclaredKind(const std::string& declared_type);
// The kind of one SQLite cell: the declared kind when the stored value fits
// it, otherwise the storage class (so a number column holding a text the user
// typed reads as text). storage_class is SQLITE_INTEGER ... SQLITE_NULL.
ValueKind SqliteCellKind(ValueKind declared, int storage_class);

// The kind of a MariaDB/MySQL result column from enum_field_types; is_binary
// tells BLOB from TEXT columns (charset 63).
ValueKind MysqlFieldKind(int field_type, bool is_binary);

// The kind of a PostgreSQL result column from its type OID.
ValueKind PostgresTypeKind(unsigned int oid);

// True for a server on this machine: no host (the default socket), a socket
// path, localhost or a loopback address.
bool IsLocalServer(const std::string& host);
// The libpq connection string of a "postgresql" connection. A server on this
// machine is reached without TLS and without GSSAPI encryption (their set-up
// costs every CGI request a handshake, and protects nothing on loopback),
// unless the environment (PGSSLMODE, PGGSSENCMODE, given here) asks for
// them; a remote server gets libpq's defaults.
std::string PostgresConnectInfo(const ConnectParams& params, const char* environment_sslmode,
                                const char* environment_gssencmode);

// True for a text a server backend may prepare once and keep for its runs
// again: one query or row change (it starts with SELECT, INSERT, UPDATE,
// DELETE, WITH or VALUES, any case, after blanks) with no `;` (several
// statements, or one in a literal: run as it is) and no `$` (a parameter
// marker would make it a statement that wants parameters). Transaction
// control and session settings are never kept.
bool PreparableStatement(const std::string& sql);

// True for a text that cannot change the session settings a server
// connection was given (quoting, date style, autocommit, the search path):
// one statement (no `;`) that reads or changes rows or controls a
// transaction, and that does not call set_config. Anything else, a SET
// above all, means the settings must be applied again before the
// connection serves another request.
bool LeavesSessionAsIs(const std::string& sql);

// True when nothing waits to be read on a kept connection's socket: a
// server that closed the connection (a restart, an idle timeout) or sent
// a message on its own makes it readable. A round trip still finds out more;
// this finds out the common cases without one.
bool ConnectionQuiet(int socket);

// The statement texts a server connection keeps prepared, each under a name
// of its own (s1, s2, ...: never used twice on a connection), at most kKept
// of them, the least recently used given up first. A text is prepared the
// second time it runs, so one that never repeats costs no extra round trip.
class KeptStatements {
 public:
  static constexpr size_t kKept = 64;
  // Texts remembered as run once (by hash); forgotten all at once when there
  // are more.
  static constexpr size_t kSeen = 1024;

  // The name the text is kept under, now the most recently used; nullptr
  // when it is not kept.
  const std::string* Find(const std::string& sql) {
    auto it = kept_.find(sql);
    if (it == kept_.end()) return nullptr;
    recent_.splice(recent_.begin(), recent_, it->second.place);
    return &it->second.name;
  }
  // True when the text is worth preparing now: a PreparableStatement that
  // ran before on this connection. Remembers it otherwise.
  bool Repeated(const std::string& sql) {
    if (!PreparableStatement(sql)) return false;
    const size_t hash = std::hash<std::string>{}(sql);
    if (seen_.count(hash)) return true;
    if (seen_.size() >= kSeen) seen_.clear();
    seen_.insert(hash);
    return false;
  }
  // Keeps the text under a new name, to be prepared by the caller. With kKept
  // kept already, the least recently used is forgotten first and its name
  // put into *dropped (else *dropped is emptied). The name stays valid until
  // the text is forgotten.
  const std::string& Keep(const std::string& sql, std::string* dropped) {
    dropped->clear();
    if (kept_.size() >= kKept) {
      *dropped = kept_.at(recent_.back()).name;
      Forget(recent_.back());
    }
    recent_.push_front(sql);
    Kept kept{"s" + std::to_string(++named_), recent_.begin()};
    return kept_.emplace(sql, std::move(kept)).first->second.name;
  }
  void Forget(const std::string& sql) {
    auto it = kept_.find(sql);
    if (it == kept_.end()) return;
    recent_.erase(it->second.place);
    kept_.erase(it);
  }

 private:
  struct Kept {
    std::string name;
    std::list<std::string>::iterator place;  // in recent_
  };
  std::unordered_map<std::string, Kept> kept_;
  std::list<std::string> recent_;  // texts of kept_, most recently used first
  std::unordered_set<size_t> seen_;
  unsigned long long named_ = 0;
};

// The ODBC connection string of an "mssql" connection (FreeTDS, UTF-8, TDS
// 7.4; port 1433 when none is set).
std::string MssqlConnectString(const ConnectParams& params);
// A value for "KEY=value;" in an ODBC connection string: as it is when plain,
// else braced with each '}' doubled (a ';' or '=' would end or split it).
std::string OdbcConnectValue(const std::string& value);
// The DRIVER of a connection string, braces removed; "" when none is named.
std::string OdbcDriverName(const std::string& connect_string);
// The kind of an ODBC result column from its SQL type (SQLDescribeCol).
ValueKind OdbcTypeKind(int sql_type);
// Puts a date or timestamp text as drivers send it into our forms:
// "yyyy-MM-dd" for kDate, "yyyy-MM-dd hh:nn:ss" for kDateTime (fractions
// cut). False, text untouched, when it is no date.
bool NormaliseOdbcDateTime(ValueKind kind, std::string& text);

// Reads "yyyy-M-d", optionally followed by " " or "T" and "h:n[:s[.fff]]".
// Returns false for anything else, including impossible dates.
struct DateTimeParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool has_time = false;
};
bool ParseIsoDateTime(const std::string& text, DateTimeParts& parts);

}  // namespace db
