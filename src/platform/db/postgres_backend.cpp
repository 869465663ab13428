// The PostgreSQL backend: libpq loaded with dlopen on first use (linking it
// would cost every CGI start a few milliseconds). libpq-fe.h is used for the
// types only; without the headers the protocol reports that it has no client.
#include "platform/db/backends.h"

#ifdef HAVE_LIBPQ_HEADERS
#include <dlfcn.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <vector>
#endif

namespace db {

#ifndef HAVE_LIBPQ_HEADERS

std::unique_ptr<Backend> OpenPostgres(const ConnectParams& params) {
  throw NoClientError(params.protocol);
}

#else

namespace {

struct PqApi {
  decltype(&PQconnectdb) connectdb;
  decltype(&PQstatus) status;
  decltype(&PQerrorMessage) error_message;
  decltype(&PQfinish) finish;
  decltype(&PQexec) exec;
  decltype(&PQprepare) prepare;
  decltype(&PQexecPrepared) exec_prepared;
  decltype(&PQresultStatus) result_status;
  decltype(&PQresultErrorMessage) result_error_message;
  decltype(&PQresultErrorField) result_error_field;
  decltype(&PQclear) clear;
  decltype(&PQntuples) ntuples;
  decltype(&PQnfields) nfields;
  decltype(&PQfname) fname;
  decltype(&PQftype) ftype;
  decltype(&PQgetvalue) getvalue;
  decltype(&PQgetlength) getlength;
  decltype(&PQgetisnull) getisnull;
  decltype(&PQcmdTuples) cmd_tuples;
  decltype(&PQtransactionStatus) transaction_status;
  decltype(&PQparameterStatus) parameter_status;
  decltype(&PQsocket) socket;
};

const PqApi* LoadApi() {
  static bool tried = false;
  static PqApi api;
  static bool ok = false;
  if (tried) return ok ? &api : nullptr;
  tried = true;
  void* lib = LoadClientLibrary({"libpq.so.5"});
  if (!lib) return nullptr;
  ok = ResolveClientFunction(lib, "PQconnectdb", api.connectdb) &&
       ResolveClientFunction(lib, "PQstatus", api.status) &&
       ResolveClientFunction(lib, "PQerrorMessage", api.error_message) &&
       ResolveClientFunction(lib, "PQfinish", api.finish) &&
       ResolveClientFunction(lib, "PQexec", api.exec) &&
       ResolveClientFunction(lib, "PQprepare", api.prepare) &&
       ResolveClientFunction(lib, "PQexecPrepared", api.exec_prepared) &&
       ResolveClientFunction(lib, "PQresultStatus", api.result_status) &&
       ResolveClientFunction(lib, "PQresultErrorMessage", api.result_error_message) &&
       ResolveClientFunction(lib, "PQresultErrorField", api.result_error_field) &&
       ResolveClientFunction(lib, "PQclear", api.clear) &&
       ResolveClientFunction(lib, "PQntuples", api.ntuples) &&
       ResolveClientFunction(lib, "PQnfields", api.nfields) &&
       ResolveClientFunction(lib, "PQfname", api.fname) &&
       ResolveClientFunction(lib, "PQftype", api.ftype) &&
       ResolveClientFunction(lib, "PQgetvalue", api.getvalue) &&
       ResolveClientFunction(lib, "PQgetlength", api.getlength) &&
       ResolveClientFunction(lib, "PQgetisnull", api.getisnull) &&
       ResolveClientFunction(lib, "PQcmdTuples", api.cmd_tuples) &&
       ResolveClientFunction(lib, "PQtransactionStatus", api.transaction_status) &&
       ResolveClientFunction(lib, "PQparameterStatus", api.parameter_status) &&
       ResolveClientFunction(lib, "PQsocket", api.socket);
  return ok ? &api : nullptr;
}

// libpq ends its messages with a line break.
std::string Message(const char* text) {
  std::string message = text ? text : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
    message.pop_back();
  }
  return message;
}

constexpr unsigned int kBoolOid = 16;

// Backslashes are ordinary characters in literals (quotes are only doubled),
// and dates come back as yyyy-mm-dd. Set on every new connection and again,
// after every other setting went back to its default, whenever a kept one is
// reset.
const char kSessionSettings[] = "SET standard_conforming_strings = on; SET DateStyle = 'ISO, YMD'";

// The server no longer runs a kept statement as it was prepared: a schema
// change altered its result columns ("cached plan must not change result
// type"), or the statement is gone.
bool StaleStatementState(const char* state) {
  return state && (std::string(state) == "0A000" || std::string(state) == "26000");
}

class PostgresBackend : public Backend {
 public:
  PostgresBackend(const PqApi& api, PGconn* conn) : api_(api), conn_(conn) {}
  ~PostgresBackend() override { api_.finish(conn_); }

  ResultSet Query(const std::string& sql) override {
    Note(sql);
    PGresult* res = Run(sql);
    ResultSet result;
    if (api_.result_status(res) == PGRES_TUPLES_OK) {
      const int columns = api_.nfields(res);
      std::vector<bool> booleans(columns);
      for (int c = 0; c < columns; ++c) {
        result.columns.push_back(api_.fname(res, c));
        unsigned int oid = api_.ftype(res, c);
        result.column_kinds.push_back(PostgresTypeKind(oid));
        booleans[c] = oid == kBoolOid;
      }
      const int rows = api_.ntuples(res);
      for (int r = 0; r < rows; ++r) {
        std::vector<Value> values(columns);
        for (int c = 0; c < columns; ++c) {
          if (api_.getisnull(res, r, c)) continue;
          values[c].kind = result.column_kinds[c];
          values[c].text.assign(api_.getvalue(res, r, c), api_.getlength(res, r, c));
          // Flags read as integers everywhere: t/f become 1/0.
          if (booleans[c]) values[c].text = values[c].text == "t" ? "1" : "0";
        }
        result.rows.push_back(std::move(values));
      }
    }
    api_.clear(res);
    return result;
  }

  long long Exec(const std::string& sql) override {
    Note(sql);
    PGresult* res = Run(sql);
    long long count = std::atoll(api_.cmd_tuples(res));
    api_.clear(res);
    return count;
  }

  void Begin() override { Exec("BEGIN"); }
  void Commit() override { Exec("COMMIT"); }
  void Rollback() override { Exec("ROLLBACK"); }
  // The server reports the quoting rule and the date style with every
  // change, and the client knows whether a transaction is open: when both
  // settings are as applied, no transaction is open, no statement since
  // could have changed another setting and the server has not closed the
  // connection, the reset costs no round trip. Otherwise an open
  // transaction is rolled back and every setting goes back to its default
  // before ours are applied again.
  void Reset() override {
    if (SettingsHold()) return;
    if (api_.transaction_status(conn_) != PQTRANS_IDLE) Exec("ROLLBACK");
    ApplySettings("RESET ALL; ");
  }

  void ApplySettings(const std::string& before = "") {
    Exec(before + kSessionSettings);
    settings_hold_ = true;
  }

 private:
  void Note(const std::string& sql) {
    if (settings_hold_ && !LeavesSessionAsIs(sql)) settings_hold_ = false;
  }

  bool SettingsHold() {
    if (!settings_hold_ || api_.transaction_status(conn_) != PQTRANS_IDLE) return false;
    const char* quoting = api_.parameter_status(conn_, "standard_conforming_strings");
    const char* dates = api_.parameter_status(conn_, "DateStyle");
    return quoting && std::string(quoting) == "on" && dates && std::string(dates) == "ISO, YMD" &&
           ConnectionQuiet(api_.socket(conn_));
  }

  // The result of a statement that succeeded. Throws DbError otherwise.
  // A text that can be prepared is prepared the second time it runs and
  // from then on only executed, so the server parses and plans it once;
  // a text that never repeats costs no extra round trip. Results are those
  // of PQexec (text format), and so are errors.
  PGresult* Run(const std::string& sql) {
    const std::string* name = kept_.Find(sql);
    if (!name && api_.transaction_status(conn_) != PQTRANS_INERROR && kept_.Repeated(sql)) {
      name = &Prepare(sql);
    }
    if (!name) return Checked(api_.exec(conn_, sql.c_str()));
    PGresult* res = api_.exec_prepared(conn_, name->c_str(), 0, nullptr, nullptr, nullptr, 0);
    if (res && api_.result_status(res) == PGRES_FATAL_ERROR &&
        StaleStatementState(api_.result_error_field(res, PG_DIAG_SQLSTATE))) {
      // A statement that does not exist (26000) needs no deallocating.
      if (std::string(api_.result_error_field(res, PG_DIAG_SQLSTATE)) != "26000") {
        forgotten_.push_back(*name);
      }
      kept_.Forget(sql);
      // Outside a transaction nothing was lost: the text runs afresh. Inside
      // one the error has aborted it, and the caller hears of it as of any
      // other failure.
      if (api_.transaction_status(conn_) == PQTRANS_IDLE) {
        api_.clear(res);
        return Checked(api_.exec(conn_, sql.c_str()));
      }
    }
    return Checked(res);
  }

  // res when the statement succeeded; otherwise clears it and throws.
  PGresult* Checked(PGresult* res) {
    if (!res) throw DbError(Message(api_.error_message(conn_)));
    ExecStatusType status = api_.result_status(res);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && status != PGRES_EMPTY_QUERY) {
      std::string message = Message(api_.result_error_message(res));
      // serialization_failure and deadlock_detected: the transaction may be run again.
      const char* state = api_.result_error_field(res, PG_DIAG_SQLSTATE);
      const bool conflict =
          state && (std::string(state) == "40001" || std::string(state) == "40P01");
      api_.clear(res);
      if (conflict) throw TransactionConflict(message);
      throw DbError(message);
    }
    return res;
  }

  // Prepares the text under the name it is kept under from now on. Throws
  // as PQexec of the text would when it does not prepare.
  const std::string& Prepare(const std::string& sql) {
    std::string dropped;
    const std::string& name = kept_.Keep(sql, &dropped);
    if (!dropped.empty()) forgotten_.push_back(dropped);
    DropForgotten();
    try {
      api_.clear(Checked(api_.prepare(conn_, name.c_str(), sql.c_str(), 0, nullptr)));
    } catch (...) {
      kept_.Forget(sql);
      throw;
    }
    return name;
  }

  // Deallocates forgotten statements, only outside a transaction: a failure
  // there would abort the caller's transaction. One that fails (someone
  // else deallocated it) is of no consequence.
  void DropForgotten() {
    if (forgotten_.empty() || api_.transaction_status(conn_) != PQTRANS_IDLE) return;
    std::string sql;
    for (const std::string& name : forgotten_) sql += "DEALLOCATE " + name + ";";
    forgotten_.clear();
    api_.clear(api_.exec(conn_, sql.c_str()));
  }

  const PqApi& api_;
  PGconn* conn_;
  KeptStatements kept_;
  std::vector<std::string> forgotten_;  // names still to deallocate
  // The session settings were applied and no statement since could have
  // changed them.
  bool settings_hold_ = false;
};

}  // namespace

std::unique_ptr<Backend> OpenPostgres(const ConnectParams& params) {
  const PqApi* api = LoadApi();
  if (!api) throw NoClientError(params.protocol);
  const std::string conninfo =
      PostgresConnectInfo(params, std::getenv("PGSSLMODE"), std::getenv("PGGSSENCMODE"));
  PGconn* conn = api->connectdb(conninfo.c_str());
  if (!conn) throw DbError("out of memory for a PostgreSQL connection");
  if (api->status(conn) != CONNECTION_OK) {
    std::string message = Message(api->error_message(conn));
    api->finish(conn);
    throw DbError(message);
  }
  auto backend = std::make_unique<PostgresBackend>(*api, conn);
  backend->ApplySettings();
  return backend;
}

#endif

}  // namespace db
