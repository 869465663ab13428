// Internal to platform/db: the backend factories, the protocol table and the
// small conversions the backends share. Not for the application.
#pragma once
#include <initializer_list>
#include <memory>
#include <string>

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
