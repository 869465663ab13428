// The protocol table, client library loading and the conversions that are
// shared by the backends.
#include <dlfcn.h>
#include <poll.h>

#include <cctype>
#include <string>
#include <string_view>

#include "platform/db/backends.h"
#include "platform/sys/text.h"

namespace db {

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

std::string Upper(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// Reads 1 to max_digits digits at text[pos]; false when there are none.
bool ReadNumber(const std::string& text, size_t& pos, size_t max_digits, int& value) {
  size_t start = pos;
  value = 0;
  while (pos < text.size() && pos - start < max_digits && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  return pos > start;
}

// pos moves only on a match, so a failed Expect leaves the position where it was.
bool Expect(const std::string& text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// month must be 1 to 12 or kDays is read out of range; ParseIsoDateTime checks the month before it
// gets here. A year divisible by 100 but not by 400 gets 28 days in February.
int DaysIn(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

// "sqlite" must match exactly or be followed by '-', so "sqlite3" is unknown; the mysql, mariadb,
// postgresql and oracle names match by prefix, and "mssql" only exactly.
Family ClassifyProtocol(const std::string& protocol) {
  if (protocol == "sqlite" || StartsWith(protocol, "sqlite-")) return Family::kSqlite;
  if (StartsWith(protocol, "mysql") || StartsWith(protocol, "mariadb")) return Family::kMysql;
  if (StartsWith(protocol, "postgresql")) return Family::kPostgres;
  if (protocol == "mssql") return Family::kMssql;
  if (StartsWith(protocol, "oracle")) return Family::kOracle;
  return Family::kUnknown;
}

// An unknown protocol yields the empty string.
std::string SchemaDialect(const std::string& protocol) {
  switch (ClassifyProtocol(protocol)) {
    case Family::kSqlite:
      return "sqlite";
    case Family::kMysql:
      return "mysql";
    case Family::kPostgres:
      return "postgresql";
    case Family::kMssql:
      return "mssql";
    case Family::kOracle:
      return "oracle";
    case Family::kUnknown:
      break;
  }
  return "";
}

DbError NoClientError(const std::string& protocol) {
  return DbError("no client for protocol " + protocol + " on this system");
}

// Oracle is recognised but always ends in NoClientError; only an unrecognised name gets the
// "unknown database protocol" message.
std::unique_ptr<Backend> OpenBackend(const ConnectParams& params) {
  switch (ClassifyProtocol(params.protocol)) {
    case Family::kSqlite:
      return OpenSqlite(params);
    case Family::kMysql:
      return OpenMysql(params);
    case Family::kPostgres:
      return OpenPostgres(params);
    case Family::kMssql:
      return OpenMssql(params);
    case Family::kOracle:
      // Debian has no Oracle client.
      throw NoClientError(params.protocol);
    case Family::kUnknown:
      break;
  }
  throw DbError("unknown database protocol " + params.protocol);
}

// The names are tried in order and the first one that loads wins; nullptr when none does.
// RTLD_LOCAL keeps the library's symbols from being used to resolve libraries loaded later.
void* LoadClientLibrary(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    // Never closed: the library's functions stay in use for the process.
    // Bound lazily: a short request calls a few dozen of the thousands of
    // functions a client library and its dependencies bring.
    if (void* handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL)) return handle;
  }
  return nullptr;
}

// Returns the symbol's address as dlsym finds it, or nullptr when the library has no such name.
void* ClientFunction(void* library, const char* name) { return dlsym(library, name); }

namespace {

// The statement's first word (letters only), after blanks; empty when a
// longer name starts there (SELECTED, SELECT_ALL).
std::string_view FirstWord(const std::string& sql) {
  // Skips every byte up to and including ' ' (blanks and control characters). Returns an empty
  // view when a digit or '_' follows the letters; a text starting with '(' also gives an empty
  // word, since no letters are read.
  size_t start = 0;
  while (start < sql.size() && static_cast<unsigned char>(sql[start]) <= ' ') ++start;
  size_t end = start;
  while (end < sql.size() && std::isalpha(static_cast<unsigned char>(sql[end]))) ++end;
  if (end < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_')) {
    return {};
  }
  return std::string_view(sql.data() + start, end - start);
}

bool OneOf(std::string_view word, std::initializer_list<const char*> words) {
  for (const char* w : words) {
    if (sys::EqualsNoCase(word, w)) return true;
  }
  return false;
}

}  // namespace

// A ';' or '$' anywhere, even inside a literal, rules preparing out: "SELECT 'a;b'" runs
// unprepared every time. Otherwise the first word must be one of the six listed.
bool PreparableStatement(const std::string& sql) {
  if (sql.find_first_of(";$") != std::string::npos) return false;
  return OneOf(FirstWord(sql), {"SELECT", "INSERT", "UPDATE", "DELETE", "WITH", "VALUES"});
}

// PostgresBackend::Note clears its settings flag whenever this is false. Several statements, any
// mention of set_config (in any case) and any first word not listed, such as SET or RESET, count
// as possibly changing the session.
bool LeavesSessionAsIs(const std::string& sql) {
  if (sql.find(';') != std::string::npos) return false;
  if (sys::LowerCase(sql).find("set_config") != std::string::npos) return false;
  return OneOf(FirstWord(sql), {"SELECT", "INSERT", "UPDATE", "DELETE", "REPLACE", "WITH", "VALUES",
                                "BEGIN", "START", "COMMIT", "ROLLBACK"});
}

// poll with a zero timeout never waits. A result of 0 means nothing is readable and no hangup is
// pending. Unread input, a closed peer, a poll error or a negative socket all give false, which
// sends the caller the full reset.
bool ConnectionQuiet(int socket) {
  if (socket < 0) return false;
  pollfd p{socket, POLLIN | POLLRDHUP, 0};
  return poll(&p, 1, 0) == 0;
}

// The order of the tests decides overlaps. "DATETIME" is caught before the "DATE" prefix test, and
// "INT" is tested before "FLOA", so "FLOATING POINT" reads as an integer. An empty declared type,
// as for an expression column, gives kNull; any other unmatched type gives text.
ValueKind SqliteDeclaredKind(const std::string& declared_type) {
  std::string t = Upper(declared_type);
  if (t.empty()) return ValueKind::kNull;
  if (Contains(t, "DATETIME") || Contains(t, "TIMESTAMP")) return ValueKind::kDateTime;
  if (StartsWith(t, "DATE")) return ValueKind::kDate;
  if (Contains(t, "INT") || Contains(t, "BOOL")) return ValueKind::kInteger;
  if (Contains(t, "REAL") || Contains(t, "FLOA") || Contains(t, "DOUB") || Contains(t, "NUMERIC") ||
      Contains(t, "DECIMAL")) {
    return ValueKind::kFloat;
  }
  if (Contains(t, "BLOB")) return ValueKind::kBlob;
  return ValueKind::kText;
}

// The stored class decides unless the column's declaration refines it. A date column holding text
// reads as a date, but one holding an integer reads as an integer. An integer stored in a
// float-declared column reads as a float. SQLITE_NULL and any unknown class give kNull.
ValueKind SqliteCellKind(ValueKind declared, int storage_class) {
  // SQLITE_INTEGER 1, SQLITE_FLOAT 2, SQLITE_TEXT 3, SQLITE_BLOB 4, SQLITE_NULL 5.
  ValueKind stored;
  switch (storage_class) {
    case 1:
      stored = ValueKind::kInteger;
      break;
    case 2:
      stored = ValueKind::kFloat;
      break;
    case 3:
      stored = ValueKind::kText;
      break;
    case 4:
      stored = ValueKind::kBlob;
      break;
    default:
      return ValueKind::kNull;
  }
  switch (declared) {
    case ValueKind::kDate:
    case ValueKind::kDateTime:
      return stored == ValueKind::kText ? declared : stored;
    case ValueKind::kFloat:
      return stored == ValueKind::kInteger || stored == ValueKind::kFloat ? ValueKind::kFloat
                                                                          : stored;
    default:
      return stored;
  }
}

// Any field type not listed reads as text.
ValueKind MysqlFieldKind(int field_type, bool is_binary) {
  // Values of enum_field_types (mysql_com.h / mariadb_com.h).
  switch (field_type) {
    case 0:    // DECIMAL
    case 246:  // NEWDECIMAL
    case 4:    // FLOAT
    case 5:    // DOUBLE
      return ValueKind::kFloat;
    case 1:   // TINY
    case 2:   // SHORT
    case 3:   // LONG
    case 8:   // LONGLONG
    case 9:   // INT24
    case 13:  // YEAR
    case 16:  // BIT (converted to decimal digits by the backend)
      return ValueKind::kInteger;
    case 10:  // DATE
    case 14:  // NEWDATE
      return ValueKind::kDate;
    case 7:   // TIMESTAMP
    case 12:  // DATETIME
    case 17:  // TIMESTAMP2
    case 18:  // DATETIME2
      return ValueKind::kDateTime;
    case 6:  // NULL
      return ValueKind::kNull;
    case 249:  // TINY_BLOB
    case 250:  // MEDIUM_BLOB
    case 251:  // LONG_BLOB
    case 252:  // BLOB
    case 253:  // VAR_STRING
    case 254:  // STRING
    case 15:   // VARCHAR
      return is_binary ? ValueKind::kBlob : ValueKind::kText;
    default:
      return ValueKind::kText;
  }
}

// Any type not listed here reads as text, in its server text form.
ValueKind PostgresTypeKind(unsigned int oid) {
  switch (oid) {
    case 16:  // bool (sent as t/f; the backend writes 1/0)
    case 20:  // int8
    case 21:  // int2
    case 23:  // int4
    case 26:  // oid
      return ValueKind::kInteger;
    case 700:   // float4
    case 701:   // float8
    case 1700:  // numeric
      return ValueKind::kFloat;
    case 1082:  // date
      return ValueKind::kDate;
    case 1114:  // timestamp
    case 1184:  // timestamptz
      return ValueKind::kDateTime;
    case 17:  // bytea
      return ValueKind::kBlob;
    default:
      return ValueKind::kText;
  }
}

// The year must be exactly four digits. Three digits fail the pos check, and a fifth digit fails
// the following '-' test. Month, day, hour and minute may have one or two digits. A fraction of up
// to nine digits is checked and discarded. parts is written only when the whole text parses; any
// trailing text, such as a zone offset, rejects it.
bool ParseIsoDateTime(const std::string& text, DateTimeParts& parts) {
  DateTimeParts p;
  size_t pos = 0;
  if (!ReadNumber(text, pos, 4, p.year) || pos != 4) return false;
  if (!Expect(text, pos, '-') || !ReadNumber(text, pos, 2, p.month)) return false;
  if (!Expect(text, pos, '-') || !ReadNumber(text, pos, 2, p.day)) return false;
  if (p.year < 1 || p.month < 1 || p.month > 12 || p.day < 1 || p.day > DaysIn(p.year, p.month)) {
    return false;
  }
  if (pos < text.size()) {
    if (text[pos] != ' ' && text[pos] != 'T') return false;
    ++pos;
    p.has_time = true;
    if (!ReadNumber(text, pos, 2, p.hour) || !Expect(text, pos, ':') ||
        !ReadNumber(text, pos, 2, p.minute)) {
      return false;
    }
    if (pos < text.size() && text[pos] == ':') {
      ++pos;
      if (!ReadNumber(text, pos, 2, p.second)) return false;
      if (pos < text.size() && text[pos] == '.') {
        int fraction;
        ++pos;
        if (!ReadNumber(text, pos, 9, fraction)) return false;
      }
    }
    if (pos != text.size() || p.hour > 23 || p.minute > 59 || p.second > 59) return false;
  }
  parts = p;
  return true;
}

namespace {

// A conninfo value: single-quoted, with backslashes and quotes escaped.
std::string ConnValue(const std::string& value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace

// An empty host or one starting with '/' means a local socket. Only these literal loopback names
// count as local; any other name or address is treated as remote.
bool IsLocalServer(const std::string& host) {
  return host.empty() || host[0] == '/' || host == "localhost" || host == "127.0.0.1" ||
         host == "::1";
}

// Each parameter is added only when set, so empty ones are left to libpq's defaults. With an empty
// host, a port of 0, a database named x and both variables unset, the result is
// "client_encoding='UTF8' connect_timeout='10' dbname='x' sslmode='disable' gssencmode='disable'".
// A non-empty PGSSLMODE or PGGSSENCMODE leaves that mode out, so libpq's own reading of the
// environment decides.
std::string PostgresConnectInfo(const ConnectParams& params, const char* environment_sslmode,
                                const char* environment_gssencmode) {
  std::string conninfo = "client_encoding='UTF8' connect_timeout='10'";
  if (!params.host.empty()) conninfo += " host=" + ConnValue(params.host);
  if (params.port > 0) conninfo += " port=" + ConnValue(std::to_string(params.port));
  if (!params.database.empty()) conninfo += " dbname=" + ConnValue(params.database);
  if (!params.user.empty()) conninfo += " user=" + ConnValue(params.user);
  if (!params.password.empty()) conninfo += " password=" + ConnValue(params.password);
  if (IsLocalServer(params.host)) {
    if (!environment_sslmode || !*environment_sslmode) conninfo += " sslmode='disable'";
    if (!environment_gssencmode || !*environment_gssencmode) conninfo += " gssencmode='disable'";
  }
  return conninfo;
}

}  // namespace db
