// The CGI test harness: a temporary installation of the real program.
#include "cgi_harness.h"

#include <atomic>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "platform/sys/ini_file.h"
#include "platform/web/request.h"
#include "store/literals.h"

namespace {

// Connection details of a backend's test server, each field kept as the raw text from the
// environment variable; all are empty when the variable is unset.
struct ServerTarget {
  std::string host, port, user, password;
};

// The test server of a backend: HORALOG_TEST_MYSQL or HORALOG_TEST_PG
// (host:port:user:password); empty when not set.
ServerTarget ServerFromEnv(const std::string& backend) {
  const char* v = std::getenv(backend == "postgresql" ? "HORALOG_TEST_PG" : "HORALOG_TEST_MYSQL");
  ServerTarget t;
  if (!v) return t;
  // The first three fields stop at a colon and the password takes the rest of the line, so
  // "db:5432:hl:a:b" gives host "db", port "5432", user "hl" and password "a:b". A value with
  // fewer fields leaves the later ones empty.
  std::stringstream ss(v);
  std::getline(ss, t.host, ':');
  std::getline(ss, t.port, ':');
  std::getline(ss, t.user, ':');
  std::getline(ss, t.password);
  return t;
}

// A connection to the backend's test server outside the installation's
// database, for creating and dropping it.
std::unique_ptr<db::Connection> ServerAdmin(const std::string& backend) {
  ServerTarget t = ServerFromEnv(backend);
  auto admin = std::make_unique<db::Connection>();
  admin->Protocol = backend;
  admin->HostName = t.host;
  // atoi yields 0 for an empty or non-numeric port.
  admin->Port = std::atoi(t.port.c_str());
  admin->User = t.user;
  admin->Password = t.password;
  // A PostgreSQL session is always opened on some database and cannot drop the one it is connected
  // to, so the admin session uses postgres rather than the test database.
  if (backend == "postgresql") admin->Database = "postgres";
  admin->Connect();
  return admin;
}

// Runs a command through the shell with stderr merged into the returned output. A non-zero exit
// records a gtest failure but still returns the output, so the test goes on; if popen itself
// fails, "popen failed" comes back with no failure recorded.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return "popen failed";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  if (rc != 0) ADD_FAILURE() << command << " failed:\n" << out;
  return out;
}

// Eight random lowercase letters, so the resulting "hl_" name needs no quoting in CREATE or DROP
// DATABASE.
std::string RandomSuffix() {
  std::random_device rd;
  std::string s;
  for (int i = 0; i < 8; ++i) s += "abcdefghijklmnopqrstuvwxyz"[rd() % 26];
  return s;
}

}  // namespace

// SQLite is always tested; MySQL and PostgreSQL are added only when their variable is set, even to
// an empty value.
std::vector<std::string> TestBackends() {
  std::vector<std::string> b{"sqlite"};
  if (std::getenv("HORALOG_TEST_MYSQL")) b.push_back("mysql");
  if (std::getenv("HORALOG_TEST_PG")) b.push_back("postgresql");
  return b;
}

// Joins the url-encoded name=value pairs with '&' in the given order; an empty list gives an empty
// string.
std::string Form(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [k, v] : fields) {
    if (!out.empty()) out += '&';
    out += web::UrlEncode(k) + "=" + web::UrlEncode(v);
  }
  return out;
}

// Returns the text between the message div's opening tag and the last "</div>\n</main>". If either
// marker is missing, or the closing one comes first, the whole body is returned, so assertions
// still have something to search.
std::string CgiResult::MessageText() const {
  static const std::string kOpen = "<div class=\"message-text\" role=\"alert\">";
  static const std::string kClose = "</div>\n</main>";
  const size_t at = body.find(kOpen);
  const size_t end = body.rfind(kClose);
  if (at == std::string::npos || end == std::string::npos || end < at) return body;
  return body.substr(at + kOpen.size(), end - at - kOpen.size());
}

// Returns the first header whose name matches case-insensitively, with any trailing '\r' and
// leading spaces removed. For example, "content-length: 42" answers Header("Content-Length") with
// "42". The colon in the key keeps "Status" from matching "Status-Text", and an absent header
// gives "".
std::string CgiResult::Header(const std::string& name) const {
  std::istringstream in(headers);
  std::string line, key = name + ":";
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (strncasecmp(line.c_str(), key.c_str(), key.size()) == 0) {
      std::string v = line.substr(key.size());
      while (!v.empty() && v[0] == ' ') v.erase(0, 1);
      return v;
    }
  }
  return "";
}

// Unlike Header, the match is case-sensitive and expects exactly one space after "Set-Cookie:".
// The value ends at the first ';', so "Set-Cookie: LoginIDCookie=abc; path=/" yields "abc".
std::string CgiResult::SetCookieValue(const std::string& name) const {
  std::istringstream in(headers);
  std::string line, key = "Set-Cookie: " + name + "=";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) == 0) {
      std::string v = line.substr(key.size());
      return v.substr(0, v.find(';'));
    }
  }
  return "";
}

// Each installation lives in its own mkdtemp directory holding a copy of the program, its site
// files and report templates. Its ini points the program at either a SQLite file inside that
// directory or a freshly created server database with a random name. UpdateFile must run before
// Setup, because the setup tool reads the same ini to load the schema and, optionally, demo data.
Installation::Installation(const std::string& backend, bool schema, bool demo) : backend_(backend) {
  char tmpl[] = "/tmp/hl-test-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
  // The TSReports copy is conditional because the site directory may lack it; "/." copies its
  // contents, hidden files included, into the directory already made.
  Shell("mkdir -p " + dir_ + "/TSData " + dir_ + "/Temp " + dir_ + "/TSReports && cp " +
        HORALOG_EXE + " " + dir_ + "/HoralogWeb.exe && cp -R " + HORALOG_SITE_DIR +
        "/TSFiles " + dir_ + "/ && if [ -d " + HORALOG_SITE_DIR + "/TSReports ]; then cp -R " +
        HORALOG_SITE_DIR + "/TSReports/. " + dir_ + "/TSReports/; fi");
  sys::IniFile ini(dir_ + "/TSData/QXHoralog.ini");
  if (backend == "sqlite") {
    ini.WriteString("Options", "Protocol", "sqlite");
    // The path is relative because the program runs with the installation directory as its working
    // directory.
    ini.WriteString("Options", "DataBaseName", "TSData/test.db");
  } else {
    ServerTarget t = ServerFromEnv(backend);
    // The random name lets several test processes share one server without colliding.
    server_db_ = "hl_" + RandomSuffix();
    ServerAdmin(backend)->backend().Exec(
        "CREATE DATABASE " + server_db_ +
        (backend == "postgresql" ? " ENCODING 'UTF8'" : " CHARACTER SET utf8mb4"));
    ini.WriteString("Options", "Protocol", backend);
    ini.WriteString("Options", "IPAddr", t.host);
    ini.WriteString("Options", "Port", t.port);
    ini.WriteString("Options", "DataBaseName", server_db_);
    ini.WriteString("Options", "DBUserName", t.user);
    ini.WriteString("Options", "DBPassword", t.password);
  }
  ini.UpdateFile();
  if (schema) Setup(demo ? "schema demo" : "schema");
}

bool Installation::FastCgiMode() {
  const char* mode = std::getenv("HORALOG_TEST_CGI_MODE");
  return mode && std::string(mode) == "fastcgi";
}

void Installation::StartFastCgi() {
  // Starting is idempotent, so Run can call it before every request and only the first call forks.
  if (fastcgi_pid_ > 0) return;
  const std::string socket_path = dir_ + "/.fastcgi.sock";
  // bind fails on an existing path, so a socket file left by an earlier server is removed first.
  std::remove(socket_path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 16) != 0)
    throw std::runtime_error("cannot listen on " + socket_path);
  const std::string log = dir_ + "/.fastcgi.log";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir_.c_str()) != 0) _exit(126);
    // The listening socket becomes the child's stdin, where a FastCGI application accepts
    // connections. The parent then closes its own copy, leaving the child as the only holder.
    dup2(fd, 0);
    close(fd);
    // The server's stdout and stderr go to .fastcgi.log, which can be read after a failure when
    // the directory is kept.
    int err = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(err, 1);
    dup2(err, 2);
    std::string exe = dir_ + "/HoralogWeb.exe";
    char* argv[] = {exe.data(), nullptr};
    char path[] = "PATH=/usr/bin:/bin";
    // The server gets only PATH; per-request variables reach it through the client instead.
    char* envp[] = {path, nullptr};
    execve(exe.c_str(), argv, envp);
    _exit(127);
  }
  close(fd);
  fastcgi_pid_ = pid;
}

void Installation::StopFastCgi() {
  if (fastcgi_pid_ <= 0) return;
  // Waiting after SIGTERM reaps the child, so the process has ended before the destructor drops
  // the database.
  kill(fastcgi_pid_, SIGTERM);
  waitpid(fastcgi_pid_, nullptr, 0);
  fastcgi_pid_ = 0;
}

Installation::~Installation() {
  StopFastCgi();
  // The harness's own connection is closed first so it cannot hold the database open during the
  // drop.
  db_.reset();
  if (!server_db_.empty()) {
    // A program still connected (a FastCGI process, a server process that
    // has not yet noticed its client left) must not keep the database
    // alive; a backend the server is still starting or ending can refuse
    // the forced drop for a moment, so it is tried a few times.
    for (int attempt = 1;; ++attempt) {
      try {
        ServerAdmin(backend_)->backend().Exec(
            "DROP DATABASE " + server_db_ + (backend_ == "postgresql" ? " WITH (FORCE)" : ""));
        break;
      } catch (const std::exception& e) {
        if (attempt < 5) {
          // Waits 200, 400, 600 and 800 ms between the five attempts. Only the fifth failure is
          // reported, and the destructor never throws.
          std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
          continue;
        }
        ADD_FAILURE() << "dropping " << server_db_ << ": " << e.what();
        break;
      }
    }
  }
  // Setting HORALOG_KEEP_TEST_DIRS keeps the directory, with its database, logs and request
  // bodies, for inspection.
  if (!std::getenv("HORALOG_KEEP_TEST_DIRS")) Shell("rm -rf " + dir_);
}

std::string Installation::Setup(const std::string& commands) {
  // The commands are appended unquoted, so the shell splits "schema demo" into two arguments for
  // the setup tool.
  return Shell(std::string(HORALOG_SETUP) + " --ini " + dir_ + "/TSData/QXHoralog.ini " + commands);
}

void Installation::SetIni(const std::string& section, const std::string& key,
                          const std::string& value) {
  // Reads, changes and writes back the ini in one step; a running FastCGI server is not restarted.
  sys::IniFile ini(dir_ + "/TSData/QXHoralog.ini");
  ini.WriteString(section, key, value);
  ini.UpdateFile();
}

std::string Installation::Ini(const std::string& section, const std::string& key) {
  // A missing section or key gives an empty string.
  return sys::IniFile(dir_ + "/TSData/QXHoralog.ini").ReadString(section, key, "");
}

// Runs one request the way a web server would. It builds the CGI environment, feeds the body on
// stdin from a file, captures stdout through a pipe, and splits the output into headers and body.
// In FastCGI mode the same environment and body travel through the cgi-fcgi client to the
// long-running server.
CgiResult Installation::Run(const CgiCall& call) {
  std::vector<std::string> env = {
      "GATEWAY_INTERFACE=CGI/1.1",
      "SERVER_PROTOCOL=HTTP/1.1",
      "SERVER_NAME=127.0.0.1",
      "SERVER_PORT=80",
      "REMOTE_ADDR=127.0.0.1",
      "SCRIPT_NAME=/HoralogWeb.exe",
      "PATH=/usr/bin:/bin",
      "REQUEST_METHOD=" + call.method,
      "QUERY_STRING=" + call.query,
      "CONTENT_LENGTH=" + std::to_string(call.body.size()),
  };
  // CONTENT_LENGTH is always sent, "0" without a body, but CONTENT_TYPE only with one.
  if (!call.body.empty()) env.push_back("CONTENT_TYPE=" + call.content_type);
  if (!call.cookie.empty()) env.push_back("HTTP_COOKIE=" + call.cookie);
  if (!call.now.empty()) env.push_back("HORALOG_FAKE_TIME=" + call.now);
  // An extra variable replaces a standard one of the same name.
  for (const auto& [k, v] : call.env) {
    for (auto it = env.begin(); it != env.end(); ++it) {
      // Matching the name plus '=' keeps an extra "PATH" from removing "PATHX". Removing only the
      // first match is enough, since the standard list names each variable once.
      if (it->compare(0, k.size() + 1, k + "=") == 0) {
        env.erase(it);
        break;
      }
    }
    env.push_back(k + "=" + v);
  }

  // One body file per call, so calls may run side by side.
  static std::atomic<int> calls{0};
  // The atomic counter gives each call, from any thread, its own file name; the files are removed
  // along with the directory.
  std::string body_file = dir_ + "/.request-body-" + std::to_string(++calls);
  {
    std::ofstream f(body_file, std::ios::binary);
    f << call.body;
  }
  const bool fastcgi = FastCgiMode();
  if (fastcgi) StartFastCgi();
  int out_pipe[2];
  // O_CLOEXEC keeps the pipe ends out of the executed program except the write end dup'd onto its
  // stdout.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir_.c_str()) != 0) _exit(126);
    // Stdin is a file rather than a pipe, so the program can read all CONTENT_LENGTH bytes without
    // the parent writing at the same time.
    int in = open(body_file.c_str(), O_RDONLY);
    dup2(in, 0);
    dup2(out_pipe[1], 1);
    close(out_pipe[0]);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = dir_ + "/HoralogWeb.exe";
    char* argv[] = {exe.data(), nullptr};
    if (fastcgi) {
      // The client passes its environment as the request's parameters and
      // its stdin as the body, and prints the response.
      std::string client = "/usr/bin/cgi-fcgi", bind = "-bind", connect = "-connect",
                  socket_path = dir_ + "/.fastcgi.sock";
      char* client_argv[] = {client.data(), bind.data(), connect.data(), socket_path.data(),
                             nullptr};
      // With -bind -connect, cgi-fcgi acts as a client of the socket that StartFastCgi listens on.
      execve(client.c_str(), client_argv, envp.data());
    } else {
      execve(exe.c_str(), argv, envp.data());
    }
    _exit(127);
  }
  // Without closing its own write end, the parent would never see end of file and would block in
  // read.
  close(out_pipe[1]);
  std::string out;
  char buf[65536];
  ssize_t n;
  while ((n = read(out_pipe[0], buf, sizeof buf)) > 0) out.append(buf, n);
  close(out_pipe[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // Only death by a signal is reported here; a non-zero exit code is not checked.
  EXPECT_TRUE(WIFEXITED(wstatus)) << "the program crashed: " << call.query;
  if (fastcgi) {
    // The process must serve on after every request, failed ones included.
    int server_status = 0;
    // WNOHANG only polls. A server that has exited is reaped and forgotten, so the next Run starts
    // a new one.
    if (waitpid(fastcgi_pid_, &server_status, WNOHANG) == fastcgi_pid_) {
      ADD_FAILURE() << "the FastCGI process ended after: " << call.query << " " << call.body;
      fastcgi_pid_ = 0;
    }
  }

  CgiResult r;
  // The header block ends at the first blank line; "\r\n\r\n" is looked for first, with a bare
  // "\n\n" as the fallback.
  size_t split = out.find("\r\n\r\n");
  size_t skip = 4;
  if (split == std::string::npos) {
    split = out.find("\n\n");
    skip = 2;
  }
  if (split == std::string::npos) {
    ADD_FAILURE() << "no header block in output: " << out;
    r.body = out;
    return r;
  }
  // split + skip/2 keeps the last header's line ending. For "A: 1\r\n\r\nbody", split is 4, so
  // headers become "A: 1\r\n" and the body starts at 8.
  r.headers = out.substr(0, split + skip / 2);
  r.body = out.substr(split + skip);
  std::string status = r.Header("Status");
  // "302 Found" parses to 302; without a Status header, status keeps its default.
  if (!status.empty()) r.status = std::atoi(status.c_str());
  std::string length = r.Header("Content-Length");
  if (!length.empty()) {
    // When present, Content-Length must equal the body's byte count as received.
    EXPECT_EQ(std::to_string(r.body.size()), length) << "Content-Length does not match the body";
  }
  return r;
}

CgiResult Installation::Get(const std::string& query, const std::string& cookie) {
  CgiCall c;
  c.query = query;
  c.cookie = cookie;
  return Run(c);
}

CgiResult Installation::Post(const std::string& body, const std::string& cookie) {
  CgiCall c;
  c.method = "POST";
  c.body = body;
  c.cookie = cookie;
  return Run(c);
}

std::string Installation::Login(const std::string& id, const std::string& password) {
  // Returns a ready Cookie value, "LoginIDCookie=" plus the session. If no cookie came back, an
  // expectation fails and the value part is empty.
  CgiResult r = Post(Form({{"Page", "Login"}, {"LoginID", id}, {"password", password}}));
  std::string value = r.SetCookieValue("LoginIDCookie");
  EXPECT_FALSE(value.empty()) << "login of " << id << " set no cookie: " << r.body;
  return "LoginIDCookie=" + value;
}

// The connection is opened lazily from the ini and kept until the destructor, so SetIni changes
// made after the first call do not reach it.
db::Connection& Installation::Db() {
  if (!db_) {
    sys::IniFile ini(dir_ + "/TSData/QXHoralog.ini");
    db_ = std::make_unique<db::Connection>();
    db_->Protocol = ini.ReadString("Options", "Protocol", "");
    db_->HostName = ini.ReadString("Options", "IPAddr", "");
    db_->Port = static_cast<int>(ini.ReadInteger("Options", "Port", 0));
    db_->Database = ini.ReadString("Options", "DataBaseName", "");
    // SQLite's DataBaseName is relative to the installation directory, not to the test process's
    // working directory.
    if (backend_ == "sqlite") db_->Database = dir_ + "/" + db_->Database;
    db_->User = ini.ReadString("Options", "DBUserName", "");
    db_->Password = ini.ReadString("Options", "DBPassword", "");
    db_->Connect();
  }
  return *db_;
}

void Installation::Exec(const std::string& sql) {
  db::Query q(Db());
  q.SQL = sql;
  q.ExecSQL();
}

std::vector<std::vector<std::string>> Installation::Rows(const std::string& sql) {
  db::Query q(Db());
  q.SQL = sql;
  q.Open();
  std::vector<std::vector<std::string>> rows;
  // Every cell is read as a string, so tests compare text whatever the column type.
  for (q.First(); !q.Eof(); q.Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < q.FieldCount(); ++i) row.push_back(q.Fields(i).AsString());
    rows.push_back(row);
  }
  return rows;
}

std::string Installation::Scalar(const std::string& sql) {
  auto rows = Rows(sql);
  // An empty result gives "", the same as a first cell holding an empty string.
  return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
}

void Installation::AddEmployee(const std::string& id, const std::string& password,
                               const std::string& level, const std::string& division) {
  // The name is set to the ID, and the row is active with zero banked time.
  Exec("INSERT INTO Employees (EmployeeID,Name,DivisionID,Password,Level,Active,BankedTime) "
       "VALUES(" +
       SqlQuote(id) + "," + SqlQuote(id) + "," + SqlQuote(division) + "," + SqlQuote(password) +
       "," + SqlQuote(level) + ",1,0)");
}

namespace {

// "&amp;" is replaced last, so "&amp;lt;" decodes once to "&lt;" and not on to "<". Searching
// again from at + 1 skips over the inserted text.
std::string HtmlDecode(std::string text) {
  static const struct {
    const char* entity;
    const char* text;
  } kEntities[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& e : kEntities) {
    const size_t length = std::strlen(e.entity);
    for (size_t at = text.find(e.entity); at != std::string::npos; at = text.find(e.entity, at + 1))
      text.replace(at, length, e.text);
  }
  return text;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One start tag: its name and attributes (names in lower case).
struct StartTag {
  std::string name;
  std::map<std::string, std::string> attributes;
  size_t end = std::string::npos;  // just past the '>'
};

// at must point at '<', and the name runs to whitespace or '>', so a closing tag reads as "/div".
// Values may be double-quoted, single-quoted or bare, and an attribute without '=' gets "". So
// `<input type=checkbox name="a" checked>` yields type "checkbox", name "a" and checked "". A
// repeated attribute keeps its last value.
StartTag ReadStartTag(const std::string& html, size_t at) {
  StartTag tag;
  size_t i = at + 1;
  auto space = [&](size_t k) { return k < html.size() && std::isspace(static_cast<unsigned char>(html[k])); };
  while (i < html.size() && !space(i) && html[i] != '>') tag.name += html[i++];
  tag.name = Lower(tag.name);
  while (i < html.size() && html[i] != '>') {
    while (space(i)) ++i;
    std::string name;
    while (i < html.size() && !space(i) && html[i] != '=' && html[i] != '>') name += html[i++];
    std::string value;
    if (i < html.size() && html[i] == '=') {
      ++i;
      if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
        const char quote = html[i++];
        const size_t close = html.find(quote, i);
        value = html.substr(i, close - i);
        i = close + 1;
      } else {
        while (i < html.size() && !space(i) && html[i] != '>') value += html[i++];
      }
    }
    if (!name.empty()) tag.attributes[Lower(name)] = HtmlDecode(value);
  }
  tag.end = i + 1;
  return tag;
}

}  // namespace

// Lists what a browser would submit from the page, in document order: named inputs except buttons,
// checkboxes and radios only when checked ("on" without a value), and for each select its selected
// option or else its first. The lower-cased copy only serves case-insensitive searches; its
// offsets match the original because tolower changes bytes one for one.
std::vector<std::pair<std::string, std::string>> ShownFields(const std::string& html) {
  std::vector<std::pair<std::string, std::string>> fields;
  const std::string lower = Lower(html);
  for (size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    const StartTag tag = ReadStartTag(html, at);
    const auto name = tag.attributes.find("name");
    if (name == tag.attributes.end()) continue;
    if (tag.name == "input") {
      const auto type_it = tag.attributes.find("type");
      // An input without a type counts as text.
      const std::string type = type_it == tag.attributes.end() ? "text" : Lower(type_it->second);
      if (type == "submit" || type == "button" || type == "image" || type == "reset") continue;
      const auto value = tag.attributes.find("value");
      if (type == "checkbox" || type == "radio") {
        if (tag.attributes.count("checked"))
          fields.push_back({name->second, value == tag.attributes.end() ? "on" : value->second});
        continue;
      }
      fields.push_back({name->second, value == tag.attributes.end() ? "" : value->second});
    } else if (tag.name == "select") {
      // With no closing tag, close is npos and options are gathered to the end of the page.
      const size_t close = lower.find("</select", tag.end);
      std::string first, chosen;
      bool any = false, marked = false;
      for (size_t o = lower.find("<option", tag.end); o < close; o = lower.find("<option", o + 1)) {
        const StartTag option = ReadStartTag(html, o);
        // Option text ends at the nearest '<', whether its closing tag or another tag.
        const size_t text_end = std::min(lower.find("</option", option.end), lower.find('<', option.end));
        const auto value = option.attributes.find("value");
        const std::string text = value != option.attributes.end()
                                     ? value->second
                                     : HtmlDecode(html.substr(option.end, text_end - option.end));
        if (!any) first = text;
        any = true;
        // When several options are marked selected, the last one wins.
        if (option.attributes.count("selected")) {
          chosen = text;
          marked = true;
        }
      }
      // A select without options submits nothing.
      if (any) fields.push_back({name->second, marked ? chosen : first});
    }
  }
  return fields;
}

CgiResult Installation::SendForm(const std::string& method, const Fields& fields,
                                 const std::string& cookie, const std::string& now) {
  CgiCall call;
  call.method = method;
  (method == "GET" ? call.query : call.body) = Form(fields);
  call.cookie = cookie;
  call.now = now;
  return Run(call);
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Matches only the exact text attr="name" value="..." with double quotes and the attributes in
// that order. It returns "<absent>" when there is no match, so tests can tell a missing field from
// an empty value.
std::string InputValue(const std::string& html, const std::string& name, const char* attr) {
  const std::string key = std::string(attr) + "=\"" + name + "\" value=\"";
  size_t at = html.find(key);
  if (at == std::string::npos) return "<absent>";
  at += key.size();
  return html.substr(at, html.find('"', at) - at);
}
