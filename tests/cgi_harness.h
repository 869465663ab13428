// Drives the real HoralogWeb.exe over CGI in a temporary installation:
// the executable, the site files and a settings file in a fresh directory,
// against a real database (a SQLite file, or a fresh database on the test
// MariaDB server named by HORALOG_TEST_MYSQL=host:port:user:password or the
// PostgreSQL server named by HORALOG_TEST_PG in the same form).
// With HORALOG_TEST_CGI_MODE=fastcgi the same calls go to the program
// running as a FastCGI application (one process per installation, started
// on its first request with a listening socket on fd 0, as a web server
// starts it), through Debian's cgi-fcgi client.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/connection.h"

struct CgiResult {
  int status = 200;
  std::string headers;  // as printed by the program, CR LF separated
  std::string body;
  // The value of the Set-Cookie header for that cookie ("" when not set).
  std::string SetCookieValue(const std::string& name) const;
  std::string Header(const std::string& name) const;
  // The text of a response that is only a message, as the program wrote it,
  // without the message page around it (TSFiles/message.html); the whole
  // body when it is not such a page.
  std::string MessageText() const;
};

struct CgiCall {
  std::string method = "GET";
  std::string query;         // QUERY_STRING, already url-encoded
  std::string body;          // request body
  std::string content_type = "application/x-www-form-urlencoded";
  std::string cookie;        // HTTP_COOKIE
  std::string now;           // e.g. "2024-03-06 10:00:00": pins the program's clock
  std::map<std::string, std::string> env;  // extra environment; replaces a standard variable
};

class Installation {
 public:
  // backend: "sqlite", "mysql" or "postgresql". With schema, the tables are created; with
  // demo, the demo company is loaded too.
  explicit Installation(const std::string& backend, bool schema = true, bool demo = false);
  ~Installation();

  const std::string& dir() const { return dir_; }
  const std::string& backend() const { return backend_; }

  // Runs horalog-setup on this installation's settings with the given
  // commands (words separated by blanks, no quoting); its output. Fails the
  // test when it ends with an error.
  std::string Setup(const std::string& commands);

  // Sets a key of TSData/QXHoralog.ini (section "Options", "Defaults" or "Regional").
  void SetIni(const std::string& section, const std::string& key, const std::string& value);
  std::string Ini(const std::string& section, const std::string& key);

  CgiResult Run(const CgiCall& call);
  // True when the calls go to a FastCGI process (HORALOG_TEST_CGI_MODE).
  static bool FastCgiMode();
  // The FastCGI process's id (0 before the first request or in CGI mode).
  int fastcgi_pid() const { return fastcgi_pid_; }
  // A form sent as a browser sends it (POST: in the body; GET: in the
  // query) with the cookie, at the pinned time `now` (empty: the clock).
  CgiResult SendForm(const std::string& method,
                     const std::vector<std::pair<std::string, std::string>>& fields,
                     const std::string& cookie, const std::string& now);
  CgiResult Get(const std::string& query, const std::string& cookie = "");
  CgiResult Post(const std::string& body, const std::string& cookie = "");

  // Logs in through the login page and returns the cookie header text to
  // send with later requests ("LoginIDCookie=..."). Fails the test when the
  // login does not set the cookie.
  std::string Login(const std::string& id, const std::string& password);

  // Direct access to the installation's database (for fixtures and checks).
  db::Connection& Db();
  void Exec(const std::string& sql);
  // Rows as display texts (db::Field::AsString), NULL as "".
  std::vector<std::vector<std::string>> Rows(const std::string& sql);
  std::string Scalar(const std::string& sql);

  // Adds an employee (active, given level, division may be empty).
  void AddEmployee(const std::string& id, const std::string& password, const std::string& level,
                   const std::string& division = "");

 private:
  // Starts the FastCGI process when it is not running.
  void StartFastCgi();
  void StopFastCgi();
  std::string backend_, dir_, server_db_;
  int fastcgi_pid_ = 0;
  std::unique_ptr<db::Connection> db_;
};

// "sqlite", plus "mysql" when HORALOG_TEST_MYSQL is set and "postgresql"
// when HORALOG_TEST_PG is set.
std::vector<std::string> TestBackends();

// Encodes form fields as application/x-www-form-urlencoded.
std::string Form(const std::vector<std::pair<std::string, std::string>>& fields);

// The fields a browser posts for the form controls in `html` when nothing is
// touched: inputs with their values (check boxes and radio buttons only when
// checked, buttons never), each select with its selected option (the last one
// marked, else the first), in document order. Tag and attribute names in any
// letter case; entities in values decoded.
std::vector<std::pair<std::string, std::string>> ShownFields(const std::string& html);

// A form's fields in order, as Form and ShownFields take and give them.
using Fields = std::vector<std::pair<std::string, std::string>>;

bool Contains(const std::string& text, const std::string& part);

// The value attribute of the page's input whose `attr` (name, id) is
// `name`; "<absent>" when the page has none.
std::string InputValue(const std::string& html, const std::string& name, const char* attr = "name");
