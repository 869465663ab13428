// The ODBC backend, used for "mssql" through the FreeTDS driver. The driver
// manager (unixODBC) is loaded with dlopen on first use, like the other
// client libraries; sql.h/sqlext.h are used for the types only. Without the
// headers the protocol reports that it has no client.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/db/backends.h"

#ifdef HAVE_ODBC_HEADERS
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#endif

namespace db {

// ------------------------------------------------- conversions (no driver)

std::string OdbcConnectValue(const std::string& value) {
  bool plain = !value.empty() && value.front() != ' ' && value.back() != ' ';
  for (char c : value) {
    if (c == ';' || c == '{' || c == '}' || c == '=') plain = false;
  }
  if (plain) return value;
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

std::string MssqlConnectString(const ConnectParams& params) {
  const int port = params.port > 0 ? params.port : 1433;
  return "DRIVER={FreeTDS};SERVER=" + OdbcConnectValue(params.host) +
         ";PORT=" + std::to_string(port) + ";DATABASE=" + OdbcConnectValue(params.database) +
         ";UID=" + OdbcConnectValue(params.user) + ";PWD=" + OdbcConnectValue(params.password) +
         ";TDS_Version=7.4;ClientCharset=UTF-8";
}

std::string OdbcDriverName(const std::string& connect_string) {
  size_t pos = 0;
  while (pos < connect_string.size()) {
    size_t eq = connect_string.find('=', pos);
    if (eq == std::string::npos) break;
    std::string key = connect_string.substr(pos, eq - pos);
    while (!key.empty() && key.front() == ' ') key.erase(0, 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    for (char& c : key) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // The value: braced (a "}}" stands for one '}') or up to the next ';'.
    std::string value;
    size_t next = eq + 1;
    while (next < connect_string.size() && connect_string[next] == ' ') ++next;
    if (next < connect_string.size() && connect_string[next] == '{') {
      ++next;
      while (next < connect_string.size()) {
        if (connect_string[next] == '}') {
          if (next + 1 < connect_string.size() && connect_string[next + 1] == '}') {
            value += '}';
            next += 2;
            continue;
          }
          ++next;
          break;
        }
        value += connect_string[next++];
      }
      next = connect_string.find(';', next);
    } else {
      next = connect_string.find(';', next);
      value = connect_string.substr(eq + 1,
                                    next == std::string::npos ? std::string::npos : next - eq - 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      while (!value.empty() && value.back() == ' ') value.pop_back();
    }
    if (key == "DRIVER") return value;
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  return "";
}

ValueKind OdbcTypeKind(int sql_type) {
  // Values of the SQL type codes of sql.h/sqlext.h.
  switch (sql_type) {
    case 91:  // SQL_TYPE_DATE
    case 9:   // SQL_DATE (ODBC 2)
      return ValueKind::kDate;
    case 93:  // SQL_TYPE_TIMESTAMP
    case 11:  // SQL_TIMESTAMP (ODBC 2)
      return ValueKind::kDateTime;
    case 3:  // SQL_DECIMAL
    case 2:  // SQL_NUMERIC
    case 6:  // SQL_FLOAT
    case 7:  // SQL_REAL
    case 8:  // SQL_DOUBLE
      return ValueKind::kFloat;
    case 4:   // SQL_INTEGER
    case 5:   // SQL_SMALLINT
    case -5:  // SQL_BIGINT
    case -6:  // SQL_TINYINT
    case -7:  // SQL_BIT (SQL Server's flags, read as 1/0)
      return ValueKind::kInteger;
    case -2:  // SQL_BINARY
    case -3:  // SQL_VARBINARY
    case -4:  // SQL_LONGVARBINARY
      return ValueKind::kBlob;
    default:
      return ValueKind::kText;
  }
}

bool NormaliseOdbcDateTime(ValueKind kind, std::string& text) {
  DateTimeParts p;
  if (!ParseIsoDateTime(text, p)) return false;
  char out[32];
  if (kind == ValueKind::kDate) {
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", p.year, p.month, p.day);
  } else {
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second);
  }
  text = out;
  return true;
}

#ifndef HAVE_ODBC_HEADERS

std::unique_ptr<Backend> OpenMssql(const ConnectParams& params) {
  throw NoClientError(params.protocol);
}

#else

namespace {

// The driver manager functions this backend calls, resolved once per process.
struct OdbcApi {
  decltype(&SQLAllocHandle) alloc_handle;
  decltype(&SQLFreeHandle) free_handle;
  decltype(&SQLSetEnvAttr) set_env_attr;
  decltype(&SQLSetConnectAttr) set_connect_attr;
  decltype(&SQLDriverConnect) driver_connect;
  decltype(&SQLDisconnect) disconnect;
  decltype(&SQLExecDirect) exec_direct;
  decltype(&SQLNumResultCols) num_result_cols;
  decltype(&SQLDescribeCol) describe_col;
  decltype(&SQLFetch) fetch;
  decltype(&SQLGetData) get_data;
  decltype(&SQLRowCount) row_count;
  decltype(&SQLMoreResults) more_results;
  decltype(&SQLEndTran) end_tran;
  decltype(&SQLGetDiagRec) get_diag_rec;
};

// nullptr when no driver manager is installed.
const OdbcApi* LoadApi() {
  static bool tried = false;
  static OdbcApi api;
  static bool ok = false;
  if (tried) return ok ? &api : nullptr;
  tried = true;
  void* lib = LoadClientLibrary({"libodbc.so.2", "libodbc.so.1", "libodbc.so"});
  if (!lib) return nullptr;
  ok = ResolveClientFunction(lib, "SQLAllocHandle", api.alloc_handle) &&
       ResolveClientFunction(lib, "SQLFreeHandle", api.free_handle) &&
       ResolveClientFunction(lib, "SQLSetEnvAttr", api.set_env_attr) &&
       ResolveClientFunction(lib, "SQLSetConnectAttr", api.set_connect_attr) &&
       ResolveClientFunction(lib, "SQLDriverConnect", api.driver_connect) &&
       ResolveClientFunction(lib, "SQLDisconnect", api.disconnect) &&
       ResolveClientFunction(lib, "SQLExecDirect", api.exec_direct) &&
       ResolveClientFunction(lib, "SQLNumResultCols", api.num_result_cols) &&
       ResolveClientFunction(lib, "SQLDescribeCol", api.describe_col) &&
       ResolveClientFunction(lib, "SQLFetch", api.fetch) &&
       ResolveClientFunction(lib, "SQLGetData", api.get_data) &&
       ResolveClientFunction(lib, "SQLRowCount", api.row_count) &&
       ResolveClientFunction(lib, "SQLMoreResults", api.more_results) &&
       ResolveClientFunction(lib, "SQLEndTran", api.end_tran) &&
       ResolveClientFunction(lib, "SQLGetDiagRec", api.get_diag_rec);
  return ok ? &api : nullptr;
}

bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The diagnostic records of a handle: their texts joined, and the SQLSTATE of
// the first.
struct Diagnostics {
  std::string state, text;
};

Diagnostics Diagnose(const OdbcApi& api, SQLSMALLINT type, SQLHANDLE handle) {
  Diagnostics diag;
  for (SQLSMALLINT record = 1; record <= 8; ++record) {
    SQLCHAR state[6] = {0};
    SQLCHAR message[1024] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLRETURN rc =
        api.get_diag_rec(type, handle, record, state, &native, message, sizeof message, &length);
    if (!Succeeded(rc)) break;
    if (diag.state.empty()) diag.state = reinterpret_cast<char*>(state);
    std::string line = reinterpret_cast<char*>(message);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    if (line.empty() || diag.text.find(line) != std::string::npos) continue;
    if (!diag.text.empty()) diag.text += "; ";
    diag.text += line;
  }
  return diag;
}

// The shortest text that reads back as the same double.
std::string DoubleText(double value) {
  char out[40];
  for (int precision = 15; precision <= 17; ++precision) {
    std::snprintf(out, sizeof out, "%.*g", precision, value);
    if (std::strtod(out, nullptr) == value) break;
  }
  return out;
}

class OdbcBackend : public Backend {
 public:
  OdbcBackend(const OdbcApi& api, SQLHENV env, SQLHDBC dbc) : api_(api), env_(env), dbc_(dbc) {}
  ~OdbcBackend() override {
    if (in_transaction_) api_.end_tran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    api_.disconnect(dbc_);
    api_.free_handle(SQL_HANDLE_DBC, dbc_);
    api_.free_handle(SQL_HANDLE_ENV, env_);
  }

  ResultSet Query(const std::string& sql) override {
    ResultSet result;
    Run(sql, &result);
    return result;
  }

  long long Exec(const std::string& sql) override { return Run(sql, nullptr); }

  void Begin() override {
    SetAutocommit(false);
    in_transaction_ = true;
  }
  void Commit() override { EndTransaction(SQL_COMMIT); }
  void Rollback() override { EndTransaction(SQL_ROLLBACK); }
  void Reset() override {
    if (in_transaction_) EndTransaction(SQL_ROLLBACK);
    Exec("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION");
  }

 private:
  // A statement handle freed when the scope ends, also on a throw.
  class Statement {
   public:
    Statement(const OdbcApi& api, SQLHDBC dbc) : api_(api) {
      if (!Succeeded(api_.alloc_handle(SQL_HANDLE_STMT, dbc, &handle_))) {
        std::string text = Diagnose(api_, SQL_HANDLE_DBC, dbc).text;
        throw DbError(text.empty() ? "cannot create an ODBC statement" : text);
      }
    }
    ~Statement() { api_.free_handle(SQL_HANDLE_STMT, handle_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    SQLHSTMT get() const { return handle_; }

   private:
    const OdbcApi& api_;
    SQLHSTMT handle_ = SQL_NULL_HSTMT;
  };

  [[noreturn]] void Fail(SQLSMALLINT type, SQLHANDLE handle, const char* fallback) {
    std::string text = Diagnose(api_, type, handle).text;
    throw DbError(text.empty() ? fallback : text);
  }

  void SetAutocommit(bool on) {
    SQLRETURN rc = api_.set_connect_attr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                         reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(
                                             on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)),
                                         SQL_IS_UINTEGER);
    if (!Succeeded(rc)) Fail(SQL_HANDLE_DBC, dbc_, "cannot change the ODBC autocommit mode");
  }

  // Ends the transaction and goes back to autocommit, also when ending fails
  // (the server has then dropped the transaction, or the connection is gone).
  void EndTransaction(SQLSMALLINT completion) {
    in_transaction_ = false;
    SQLRETURN rc = api_.end_tran(SQL_HANDLE_DBC, dbc_, completion);
    Diagnostics diag;
    if (!Succeeded(rc)) diag = Diagnose(api_, SQL_HANDLE_DBC, dbc_);
    SetAutocommit(true);
    if (!Succeeded(rc)) {
      throw DbError(diag.text.empty() ? "the ODBC transaction could not end" : diag.text);
    }
  }

  // Runs the text, which may hold several statements; rows of the last result
  // with columns go to *result. Returns the rows changed by all of them.
  long long Run(const std::string& sql, ResultSet* result) {
    Statement stmt(api_, dbc_);
    SQLRETURN rc =
        api_.exec_direct(stmt.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                         static_cast<SQLINTEGER>(sql.size()));
    long long changed = 0;
    // SQL_NO_DATA: a searched UPDATE or DELETE that met no row.
    while (rc != SQL_NO_DATA) {
      if (!Succeeded(rc)) Fail(SQL_HANDLE_STMT, stmt.get(), "the statement failed");
      SQLSMALLINT columns = 0;
      if (!Succeeded(api_.num_result_cols(stmt.get(), &columns))) {
        Fail(SQL_HANDLE_STMT, stmt.get(), "cannot read the result columns");
      }
      if (columns > 0) {
        ResultSet rows = ReadRows(stmt.get(), columns);
        if (result) *result = std::move(rows);
      } else {
        SQLLEN count = 0;
        if (Succeeded(api_.row_count(stmt.get(), &count)) && count > 0) changed += count;
      }
      rc = api_.more_results(stmt.get());
    }
    return changed;
  }

  ResultSet ReadRows(SQLHSTMT stmt, SQLSMALLINT columns) {
    ResultSet rows;
    std::vector<bool> doubles(columns);
    for (SQLUSMALLINT c = 1; c <= columns; ++c) {
      SQLCHAR name[256] = {0};
      SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      if (!Succeeded(api_.describe_col(stmt, c, name, sizeof name, &name_length, &type, &size,
                                       &digits, &nullable))) {
        Fail(SQL_HANDLE_STMT, stmt, "cannot describe a result column");
      }
      rows.columns.push_back(reinterpret_cast<char*>(name));
      rows.column_kinds.push_back(OdbcTypeKind(type));
      // Approximate numbers are fetched as doubles: drivers write them as
      // text in forms of their own (exponents, padding).
      doubles[c - 1] = type == SQL_FLOAT || type == SQL_REAL || type == SQL_DOUBLE;
    }
    for (;;) {
      SQLRETURN rc = api_.fetch(stmt);
      if (rc == SQL_NO_DATA) break;
      if (!Succeeded(rc)) Fail(SQL_HANDLE_STMT, stmt, "cannot fetch a row");
      std::vector<Value> row(columns);
      for (SQLUSMALLINT c = 1; c <= columns; ++c) {
        Value& value = row[c - 1];
        const ValueKind kind = rows.column_kinds[c - 1];
        bool present = doubles[c - 1] ? GetDouble(stmt, c, value.text)
                                      : GetText(stmt, c, kind == ValueKind::kBlob, value.text);
        if (!present) continue;
        value.kind = kind;
        if ((kind == ValueKind::kDate || kind == ValueKind::kDateTime) &&
            !NormaliseOdbcDateTime(kind, value.text)) {
          value.kind = ValueKind::kText;  // shown as the driver sent it
        }
      }
      rows.rows.push_back(std::move(row));
    }
    return rows;
  }

  // False for NULL.
  bool GetDouble(SQLHSTMT stmt, SQLUSMALLINT column, std::string& text) {
    double number = 0;
    SQLLEN indicator = 0;
    SQLRETURN rc = api_.get_data(stmt, column, SQL_C_DOUBLE, &number, sizeof number, &indicator);
    if (!Succeeded(rc)) Fail(SQL_HANDLE_STMT, stmt, "cannot read a value");
    if (indicator == SQL_NULL_DATA) return false;
    text = DoubleText(number);
    return true;
  }

  // Reads the value in pieces, so a long text needs no size known ahead.
  // False for NULL.
  bool GetText(SQLHSTMT stmt, SQLUSMALLINT column, bool binary, std::string& text) {
    char buffer[8192];
    const SQLSMALLINT target = binary ? SQL_C_BINARY : SQL_C_CHAR;
    // A character piece ends with a terminating zero that is not data.
    const SQLLEN room = binary ? sizeof buffer : sizeof buffer - 1;
    text.clear();
    for (;;) {
      SQLLEN indicator = 0;
      SQLRETURN rc = api_.get_data(stmt, column, target, buffer, sizeof buffer, &indicator);
      if (rc == SQL_NO_DATA) return true;  // every piece has been read
      if (!Succeeded(rc)) Fail(SQL_HANDLE_STMT, stmt, "cannot read a value");
      if (indicator == SQL_NULL_DATA) return false;
      // SQL_SUCCESS_WITH_INFO here is the truncation of a piece: more follows.
      const bool more =
          rc == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator > room);
      SQLLEN got = indicator == SQL_NO_TOTAL || indicator > room ? room : indicator;
      if (got > 0) text.append(buffer, static_cast<size_t>(got));
      if (!more) return true;
    }
  }

  const OdbcApi& api_;
  SQLHENV env_;
  SQLHDBC dbc_;
  bool in_transaction_ = false;
};

}  // namespace

std::unique_ptr<Backend> OpenMssql(const ConnectParams& params) {
  const OdbcApi* api = LoadApi();
  if (!api) throw NoClientError(params.protocol);
  const char* override_string = std::getenv("HORALOG_ODBC_CONNECT");
  const std::string connect_string =
      override_string && *override_string ? override_string : MssqlConnectString(params);

  SQLHENV env = SQL_NULL_HENV;
  if (!Succeeded(api->alloc_handle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
    throw DbError("cannot create an ODBC environment");
  }
  api->set_env_attr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!Succeeded(api->alloc_handle(SQL_HANDLE_DBC, env, &dbc))) {
    std::string text = Diagnose(*api, SQL_HANDLE_ENV, env).text;
    api->free_handle(SQL_HANDLE_ENV, env);
    throw DbError(text.empty() ? "cannot create an ODBC connection" : text);
  }
  api->set_connect_attr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN{10}),
                        SQL_IS_UINTEGER);
  SQLCHAR out[1024];
  SQLSMALLINT out_length = 0;
  SQLRETURN rc = api->driver_connect(
      dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connect_string.c_str())), SQL_NTS,
      out, sizeof out, &out_length, SQL_DRIVER_NOPROMPT);
  if (!Succeeded(rc)) {
    Diagnostics diag = Diagnose(*api, SQL_HANDLE_DBC, dbc);
    api->free_handle(SQL_HANDLE_DBC, dbc);
    api->free_handle(SQL_HANDLE_ENV, env);
    // unixODBC takes a DRIVER name that odbcinst does not know for a library
    // file, and then fails to open it (01000 "Can't open lib"), as it does
    // for a registered driver whose library is gone; IM002/IM003 are the
    // standard states for the same.
    const std::string driver = OdbcDriverName(connect_string);
    const bool no_driver = diag.state == "IM002" || diag.state == "IM003" ||
                           diag.text.find("Can't open lib") != std::string::npos;
    if (no_driver && !driver.empty()) {
      throw DbError(NoClientError(params.protocol).what() + std::string(" (ODBC driver ") + driver +
                    " not installed)");
    }
    throw DbError(diag.text.empty() ? "cannot connect through ODBC" : diag.text);
  }
  return std::make_unique<OdbcBackend>(*api, env, dbc);
}

#endif

}  // namespace db
