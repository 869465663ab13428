// The SQLite backend, linked in: the embedded default of an installation.
#include <sqlite3.h>
#include <sys/stat.h>

#include <list>
#include <unordered_map>

#include "platform/db/backends.h"
#include "platform/sys/files.h"

namespace db {

namespace {

// Concurrent CGI processes write the same file: a writer waits this long for
// another's lock before the statement fails with "database is locked".
constexpr int kBusyTimeoutMs = 10000;
// Prepared statements a connection keeps, the least recently used dropped
// first: enough for every statement text a page runs again and again (the
// selection lists, the week's reads) on a connection kept between requests.
constexpr size_t kKeptStatements = 64;

// True when nothing but blanks and comments follows `tail` up to `end`.
bool OnlyBlanksLeft(const char* tail, const char* end) {
  while (tail < end) {
    if (static_cast<unsigned char>(*tail) <= ' ') {
      ++tail;
    } else if (tail[0] == '-' && tail + 1 < end && tail[1] == '-') {
      while (tail < end && *tail != '\n') ++tail;
    } else {
      return false;
    }
  }
  return true;
}

class SqliteBackend : public Backend {
 public:
  explicit SqliteBackend(sqlite3* db) : db_(db) {}
  ~SqliteBackend() override {
    // A writer leaves the log empty behind it: every process that opens the
    // database reads the whole log to build its index, so a log that only
    // grows makes every later request slower. Readers in the middle of a
    // transaction keep the log; the next writer closing truncates it then.
    // A closing writer does not wait for them: while other requests are at
    // work it copies what it can into the file without blocking (SQLite
    // proceeds as a passive checkpoint) and leaves the rest to the next
    // writer; a save waiting here for others held every busy moment up.
    if (sqlite3_total_changes(db_) > 0) {
      sqlite3_busy_timeout(db_, 0);
      sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }
    DropKept();
    sqlite3_finalize(version_);
    sqlite3_close_v2(db_);
  }

  // PRAGMA data_version moves when another connection commits, the change
  // count when this one writes, the schema cookie when any DDL runs.
  std::optional<std::string> DataVersion() override {
    if (!version_ && sqlite3_prepare_v3(db_,
                                        "SELECT (SELECT data_version FROM pragma_data_version),"
                                        "(SELECT schema_version FROM pragma_schema_version)",
                                        -1, SQLITE_PREPARE_PERSISTENT, &version_,
                                        nullptr) != SQLITE_OK) {
      return std::nullopt;
    }
    std::optional<std::string> version;
    if (sqlite3_step(version_) == SQLITE_ROW) {
      version = std::to_string(sqlite3_column_int64(version_, 0)) + "." +
                std::to_string(sqlite3_column_int64(version_, 1)) + "." +
                std::to_string(sqlite3_total_changes64(db_));
    }
    sqlite3_reset(version_);
    return version;
  }

  ResultSet Query(const std::string& sql) override {
    ResultSet result;
    Run(sql, &result);
    return result;
  }

  long long Exec(const std::string& sql) override { return Run(sql, nullptr); }

  // IMMEDIATE takes the write lock at once: a deferred transaction that later
  // needs to write can fail at once with SQLITE_BUSY instead of waiting.
  void Begin() override { Run("BEGIN IMMEDIATE", nullptr); }
  void Commit() override { Run("COMMIT", nullptr); }
  void Rollback() override { Run("ROLLBACK", nullptr); }
  // A transaction left open would keep the file locked for every other
  // process; no session setting changes how literals are read.
  void Reset() override {
    if (!sqlite3_get_autocommit(db_)) Run("ROLLBACK", nullptr);
  }

 private:
  [[noreturn]] void Fail() { throw DbError(sqlite3_errmsg(db_)); }
  [[noreturn]] void FailStep(sqlite3_stmt* stmt) {
    const std::string message = sqlite3_errmsg(db_);
    sqlite3_reset(stmt);
    throw DbError(message);
  }

  // A text holding one statement is prepared once and kept, under its text,
  // for the life of the connection (requests on a kept connection run the
  // same texts again); other texts are prepared statement by statement.
  // SQLite prepares a kept statement again by itself when the schema has
  // changed since.
  long long Run(const std::string& sql, ResultSet* result) {
    if (sqlite3_stmt* stmt = KeptStatement(sql)) {
      const long long before = sqlite3_total_changes64(db_);
      try {
        Step(stmt, result);
      } catch (...) {
        // Whatever went wrong, the next use prepares the text afresh.
        Forget(sql);
        throw;
      }
      sqlite3_reset(stmt);
      return OwnChanges(before);
    }
    return RunEach(sql, result);
  }

  // The rows the statement just run changed itself (not those its triggers
  // changed: the change counter's row is no row of the statement's), given
  // the connection's total before it; 0 when it changed none.
  long long OwnChanges(long long total_before) const {
    return sqlite3_total_changes64(db_) == total_before ? 0 : sqlite3_changes64(db_);
  }

  // The kept statement for a text that is one statement, prepared now when
  // it is not kept yet, and marked most recently used; nullptr for a text of
  // several statements (or none). Throws DbError when the text does not
  // prepare.
  sqlite3_stmt* KeptStatement(const std::string& sql) {
    if (auto it = kept_.find(sql); it != kept_.end()) {
      recent_.splice(recent_.begin(), recent_, it->second.place);
      return it->second.stmt;
    }
    const char* end = sql.c_str() + sql.size();
    const char* tail = nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &stmt, &tail) != SQLITE_OK) {
      Fail();
    }
    if (stmt == nullptr || !OnlyBlanksLeft(tail, end)) {
      sqlite3_finalize(stmt);
      return nullptr;
    }
    if (kept_.size() >= kKeptStatements) Forget(recent_.back());
    recent_.push_front(sql);
    kept_.emplace(sql, Kept{stmt, recent_.begin()});
    return stmt;
  }

  void Forget(const std::string& sql) {
    auto it = kept_.find(sql);
    if (it == kept_.end()) return;
    sqlite3_finalize(it->second.stmt);
    recent_.erase(it->second.place);
    kept_.erase(it);
  }

  void DropKept() {
    for (auto& [sql, kept] : kept_) sqlite3_finalize(kept.stmt);
    kept_.clear();
    recent_.clear();
  }

  // Runs every statement of the text in order; rows of the last statement
  // that has result columns go to *result.
  long long RunEach(const std::string& sql, ResultSet* result) {
    long long changed = 0;
    const char* tail = sql.c_str();
    const char* end = sql.c_str() + sql.size();
    while (tail < end) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &stmt, &tail) != SQLITE_OK) {
        Fail();
      }
      if (stmt == nullptr) continue;  // blanks or a comment only
      const long long before = sqlite3_total_changes64(db_);
      try {
        Step(stmt, result);
      } catch (...) {
        sqlite3_finalize(stmt);
        throw;
      }
      changed += OwnChanges(before);
      sqlite3_finalize(stmt);
    }
    return changed;
  }

  // Leaves the statement reset when it fails (a kept statement left
  // mid-way would hold a read transaction open).
  void Step(sqlite3_stmt* stmt, ResultSet* result) {
    // The columns are read after the first step: a kept statement that SQLite
    // prepared again (the schema changed) may have other columns by then.
    int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) FailStep(stmt);
    const int columns = sqlite3_column_count(stmt);
    ResultSet rows;
    std::vector<ValueKind> declared;
    for (int c = 0; c < columns; ++c) {
      const char* name = sqlite3_column_name(stmt, c);
      const char* type = sqlite3_column_decltype(stmt, c);
      rows.columns.push_back(name ? name : "");
      declared.push_back(SqliteDeclaredKind(type ? type : ""));
    }
    rows.column_kinds = declared;
    for (;; rc = sqlite3_step(stmt)) {
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) FailStep(stmt);
      std::vector<Value> row(columns);
      for (int c = 0; c < columns; ++c) {
        Value& v = row[c];
        int storage = sqlite3_column_type(stmt, c);
        v.kind = SqliteCellKind(declared[c], storage);
        if (storage == SQLITE_NULL) continue;
        const void* bytes =
            storage == SQLITE_BLOB ? sqlite3_column_blob(stmt, c) : sqlite3_column_text(stmt, c);
        int size = sqlite3_column_bytes(stmt, c);
        if (bytes) v.text.assign(static_cast<const char*>(bytes), size);
      }
      rows.rows.push_back(std::move(row));
    }
    if (result && columns > 0) *result = std::move(rows);
  }

  struct Kept {
    sqlite3_stmt* stmt;
    std::list<std::string>::iterator place;  // in recent_
  };

  sqlite3* db_;
  sqlite3_stmt* version_ = nullptr;
  std::unordered_map<std::string, Kept> kept_;
  std::list<std::string> recent_;  // texts of kept_, most recently used first
};

}  // namespace

std::unique_ptr<Backend> OpenSqlite(const ConnectParams& params) {
  if (params.database.empty()) throw DbError("no database file given");
  // A relative path is taken from the program directory, whatever the
  // working directory of the process.
  std::string path = params.database;
  if (!sys::IsAbsolutePath(path)) path = sys::ProgramDir() + path;
  // Only the setup tool creates a database file; a mistyped path must not
  // leave an empty database behind.
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    throw DbError("database file not found: " + path);
  }
  // Our processes have one thread: SQLite's own locks and memory statistics
  // are pure cost. Settable only before SQLite first initialises.
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_SINGLETHREAD);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw DbError(message + ": " + path);
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Every request is a new process, so every close is the last one: keep the
  // write-ahead log in place instead of deleting and recreating it each time.
  int persist_wal = 1;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist_wal);
  // Writers truncate the log when they close (see ~SqliteBackend); a reader
  // closing need not checkpoint.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  // A long-lived process reads through a memory map of the file instead of
  // copying its pages into the cache: the pages mapped once serve every
  // later request. A CGI process reads the few pages its request needs;
  // mapping them costs it more than it saves (the week page and a scan of
  // every time row both took less CPU without the map).
  if (LongLivedProcess()) sqlite3_exec(db, "PRAGMA mmap_size=1073741824", nullptr, nullptr, nullptr);
  auto backend = std::make_unique<SqliteBackend>(db);
  // Reading the schema proves the file is a database (not a text file that
  // happens to have the name).
  backend->Query("SELECT count(*) FROM sqlite_master");
  return backend;
}

}  // namespace db
