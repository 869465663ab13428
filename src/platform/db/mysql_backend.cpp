// The MariaDB/MySQL backend. The client library is not linked: it is loaded
// with dlopen the first time a connection needs it, so requests on other
// protocols do not pay for its start-up. mysql.h is used for the types only.
#include <mysql.h>

#include "platform/db/backends.h"

namespace db {

namespace {

// The client functions this backend calls, resolved once per process.
struct MysqlApi {
  decltype(&mysql_init) init;
  decltype(&mysql_options) options;
  decltype(&mysql_real_connect) real_connect;
  decltype(&mysql_close) close;
  decltype(&mysql_error) error;
  decltype(&mysql_errno) error_number;
  decltype(&mysql_real_query) real_query;
  decltype(&mysql_store_result) store_result;
  decltype(&mysql_field_count) field_count;
  decltype(&mysql_num_fields) num_fields;
  decltype(&mysql_fetch_fields) fetch_fields;
  decltype(&mysql_fetch_row) fetch_row;
  decltype(&mysql_fetch_lengths) fetch_lengths;
  decltype(&mysql_free_result) free_result;
  decltype(&mysql_affected_rows) affected_rows;
  // MariaDB's client only (nullptr with another): the server status flags
  // of the last answer.
  decltype(&mariadb_get_infov) get_info = nullptr;
  decltype(&mysql_get_socket) get_socket = nullptr;
};

// nullptr when no usable client library is installed.
const MysqlApi* LoadApi() {
  static bool tried = false;
  static MysqlApi api;
  static bool ok = false;
  if (tried) return ok ? &api : nullptr;
  tried = true;
  void* lib = LoadClientLibrary({"libmariadb.so.3", "libmysqlclient.so.21"});
  if (!lib) return nullptr;
  ok = ResolveClientFunction(lib, "mysql_init", api.init) &&
       ResolveClientFunction(lib, "mysql_options", api.options) &&
       ResolveClientFunction(lib, "mysql_real_connect", api.real_connect) &&
       ResolveClientFunction(lib, "mysql_close", api.close) &&
       ResolveClientFunction(lib, "mysql_error", api.error) &&
       ResolveClientFunction(lib, "mysql_errno", api.error_number) &&
       ResolveClientFunction(lib, "mysql_real_query", api.real_query) &&
       ResolveClientFunction(lib, "mysql_store_result", api.store_result) &&
       ResolveClientFunction(lib, "mysql_field_count", api.field_count) &&
       ResolveClientFunction(lib, "mysql_num_fields", api.num_fields) &&
       ResolveClientFunction(lib, "mysql_fetch_fields", api.fetch_fields) &&
       ResolveClientFunction(lib, "mysql_fetch_row", api.fetch_row) &&
       ResolveClientFunction(lib, "mysql_fetch_lengths", api.fetch_lengths) &&
       ResolveClientFunction(lib, "mysql_free_result", api.free_result) &&
       ResolveClientFunction(lib, "mysql_affected_rows", api.affected_rows);
  ResolveClientFunction(lib, "mariadb_get_infov", api.get_info);
  ResolveClientFunction(lib, "mysql_get_socket", api.get_socket);
  return ok ? &api : nullptr;
}

// A BIT(n) value arrives as n/8 raw bytes, most significant first.
std::string BitsToDecimal(const char* bytes, unsigned long size) {
  unsigned long long value = 0;
  for (unsigned long i = 0; i < size; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  }
  return std::to_string(value);
}

constexpr unsigned int kBinaryCharset = 63;

// SQL text is built by doubling single quotes only, so a backslash must be an
// ordinary character: otherwise a value ending in a backslash would escape
// its closing quote and the rest of the statement would be read as part of
// the value (or as SQL). Set on every new connection and again whenever a
// kept one is reset; built on the server's global mode, so a session that
// cleared the mode gets it back whole.
const char kSessionSettings[] =
    "SET autocommit = 1, SESSION sql_mode = "
    "CONCAT_WS(',', NULLIF(@@GLOBAL.sql_mode, ''), 'NO_BACKSLASH_ESCAPES')";

class MysqlBackend : public Backend {
 public:
  MysqlBackend(const MysqlApi& api, MYSQL* mysql) : api_(api), mysql_(mysql) {}
  ~MysqlBackend() override { api_.close(mysql_); }

  ResultSet Query(const std::string& sql) override {
    Note(sql);
    Send(sql);
    ResultSet result;
    MYSQL_RES* res = api_.store_result(mysql_);
    if (!res) {
      if (api_.field_count(mysql_) != 0) Fail();
      return result;  // a statement without a result set
    }
    const unsigned int columns = api_.num_fields(res);
    MYSQL_FIELD* fields = api_.fetch_fields(res);
    std::vector<bool> bits(columns);
    for (unsigned int c = 0; c < columns; ++c) {
      result.columns.emplace_back(fields[c].name, fields[c].name_length);
      result.column_kinds.push_back(
          MysqlFieldKind(fields[c].type, fields[c].charsetnr == kBinaryCharset));
      bits[c] = fields[c].type == MYSQL_TYPE_BIT;
    }
    while (MYSQL_ROW row = api_.fetch_row(res)) {
      unsigned long* lengths = api_.fetch_lengths(res);
      std::vector<Value> values(columns);
      for (unsigned int c = 0; c < columns; ++c) {
        if (!row[c]) continue;  // NULL
        values[c].kind = result.column_kinds[c];
        values[c].text =
            bits[c] ? BitsToDecimal(row[c], lengths[c]) : std::string(row[c], lengths[c]);
      }
      result.rows.push_back(std::move(values));
    }
    api_.free_result(res);
    return result;
  }

  long long Exec(const std::string& sql) override {
    Note(sql);
    Send(sql);
    if (MYSQL_RES* res = api_.store_result(mysql_)) {
      long long count = static_cast<long long>(api_.affected_rows(mysql_));
      api_.free_result(res);
      return count;
    }
    if (api_.field_count(mysql_) != 0) Fail();
    return static_cast<long long>(api_.affected_rows(mysql_));
  }

  void Begin() override { Exec("START TRANSACTION"); }
  void Commit() override { Exec("COMMIT"); }
  void Rollback() override { Exec("ROLLBACK"); }
  // The client knows from the server's last answer whether a transaction
  // is open, autocommit is on and backslashes are ordinary characters. When
  // they are, no statement since the settings could have changed them, and
  // the server has not closed the connection, the reset costs no round
  // trip; otherwise an open transaction is rolled back and the settings
  // are applied again (which also proves the server is still there).
  void Reset() override {
    if (SettingsHold()) return;
    if (InTransaction()) Exec("ROLLBACK");
    ApplySettings();
  }

  void ApplySettings() {
    Exec(kSessionSettings);
    settings_hold_ = true;
  }

 private:
  void Note(const std::string& sql) {
    if (settings_hold_ && !LeavesSessionAsIs(sql)) settings_hold_ = false;
  }

  bool SettingsHold() {
    if (!settings_hold_ || !api_.get_info || !api_.get_socket) return false;
    unsigned int status = 0;
    if (api_.get_info(mysql_, MARIADB_CONNECTION_SERVER_STATUS, &status) != 0) return false;
    const unsigned int wanted = SERVER_STATUS_AUTOCOMMIT | SERVER_STATUS_NO_BACKSLASH_ESCAPES;
    return (status & (wanted | SERVER_STATUS_IN_TRANS)) == wanted &&
           ConnectionQuiet(static_cast<int>(api_.get_socket(mysql_)));
  }

  // Whether the server said a transaction is open; true when the client
  // cannot tell.
  bool InTransaction() {
    unsigned int status = 0;
    if (!api_.get_info || api_.get_info(mysql_, MARIADB_CONNECTION_SERVER_STATUS, &status) != 0)
      return true;
    return (status & SERVER_STATUS_IN_TRANS) != 0;
  }

  [[noreturn]] void Fail() {
    // ER_LOCK_DEADLOCK and ER_LOCK_WAIT_TIMEOUT: the transaction may be run again.
    const unsigned int number = api_.error_number(mysql_);
    if (number == 1213 || number == 1205) throw TransactionConflict(api_.error(mysql_));
    throw DbError(api_.error(mysql_));
  }

  void Send(const std::string& sql) {
    if (api_.real_query(mysql_, sql.data(), sql.size()) != 0) Fail();
  }

  const MysqlApi& api_;
  MYSQL* mysql_;
  // The session settings were applied and no statement since could have
  // changed them.
  bool settings_hold_ = false;
};

}  // namespace

std::unique_ptr<Backend> OpenMysql(const ConnectParams& params) {
  const MysqlApi* api = LoadApi();
  if (!api) throw NoClientError(params.protocol);
  MYSQL* mysql = api->init(nullptr);
  if (!mysql) throw DbError("out of memory for a MySQL connection");
  unsigned int timeout = 10;
  api->options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  api->options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  auto text_or_null = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
  // A host that is a path names the server's socket file (a server on this
  // machine whose socket is not where the client library looks by default).
  const bool socket_path = !params.host.empty() && params.host[0] == '/';
  // CLIENT_FOUND_ROWS: an UPDATE reports the rows it matched, as SQLite does,
  // not only those whose values changed.
  if (!api->real_connect(mysql, socket_path ? "localhost" : text_or_null(params.host),
                         params.user.c_str(), params.password.c_str(),
                         text_or_null(params.database),
                         static_cast<unsigned int>(params.port > 0 ? params.port : 0),
                         socket_path ? params.host.c_str() : nullptr, CLIENT_FOUND_ROWS)) {
    std::string message = api->error(mysql);
    api->close(mysql);
    throw DbError(message);
  }
  auto backend = std::make_unique<MysqlBackend>(*api, mysql);
  backend->ApplySettings();
  return backend;
}

}  // namespace db
