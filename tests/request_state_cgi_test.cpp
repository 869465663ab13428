// Each request starts from the state a new process would have. Under CGI
// that is given; these tests are for the FastCGI mode, where one process
// answers all the requests of an installation: nothing of one request (the
// user, the form, cookies set, division options, a failure) reaches the
// next, and changed settings and templates show at once.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <string>

#include "cgi_harness.h"
#include "platform/sys/files.h"

namespace {

const char kProbeLogin[] =
    "id=%LOGINID%|terms=%EMPLOYEE_TERM%,%TASK_TERM%|field=#Color#|date=%DATE%";


class RequestStateCgi : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    site_ = std::make_unique<Installation>(GetParam());
    site_->AddEmployee("admin", "secret", "A");
    site_->AddEmployee("sam", "pw", "U", "SALES");
    site_->Exec(
        "INSERT INTO Config (DivisionID,ini) VALUES('SALES','[Options]\r\nEmployeeTerm=Seller\r\n"
        "TaskTerm=Job\r\n')");
    Probe(kProbeLogin);
  }
  void Probe(const std::string& text) {
    std::ofstream(site_->dir() + "/TSFiles/login.html", std::ios::trunc) << text;
  }
  std::string Page(const std::string& query, const std::string& cookie = "") {
    return site_->Get(query, cookie).body;
  }
  std::unique_ptr<Installation> site_;
};

TEST_P(RequestStateCgi, NothingOfOneRequestReachesTheNext) {
  const std::string sam = site_->Login("sam", "pw");
  const int process = site_->fastcgi_pid();
  const std::string admin = site_->Login("admin", "secret");

  // Each step follows the one before it in the same process.
  struct {
    const char* query;
    const std::string& cookie;
    const char* expected;
    const char* why;
  } steps[] = {
      {"Color=red", sam, "id=sam|terms=Seller,Job|field=red|", "division user with a form field"},
      {"", sam, "id=sam|terms=Seller,Job|field=|", "the form field is gone"},
      {"", admin, "id=admin|terms=Employee,Task|field=|", "no division: the main file's options"},
      {"", "", "id=www|terms=Employee,Task|", "no cookie: nobody"},
      {"", "LoginIDCookie=forged.00", "id=www|", "a forged cookie after a good one"},
      {"", sam, "id=sam|terms=Seller,Job|", "the division again"},
      {"", "", "id=www|terms=Employee,Task|", "and nobody again"},
  };
  for (const auto& s : steps) EXPECT_TRUE(Contains(Page(s.query, s.cookie), s.expected)) << s.why;

  // A login's cookie belongs to its own response only.
  EXPECT_NE(site_->Post(Form({{"Page", "Login"}, {"LoginID", "admin"}, {"password", "secret"}}))
                .SetCookieValue("LoginIDCookie"),
            "");
  EXPECT_EQ(site_->Get("").SetCookieValue("LoginIDCookie"), "");

  // A request that fails leaves the next one whole.
  const CgiResult failed = site_->Get("Page=TSheet&Action=tsheet&TSDate=not-a-date", admin);
  EXPECT_EQ(failed.status, 500) << failed.body;
  EXPECT_TRUE(Contains(Page("", admin), "id=admin|terms=Employee,Task|"));
  const std::string sheet = site_->Get("Page=TSheet&Action=tsheet", admin).body;
  EXPECT_TRUE(Contains(sheet, "id=\"ts-grid\"")) << sheet;

  if (Installation::FastCgiMode()) {
    EXPECT_NE(process, 0);
    EXPECT_EQ(site_->fastcgi_pid(), process) << "one process answered every request";
  }
}

TEST_P(RequestStateCgi, ChangedSettingsAndTemplatesShowAtOnce) {
  const std::string admin = site_->Login("admin", "secret");
  const int process = site_->fastcgi_pid();
  EXPECT_TRUE(Contains(Page("", admin), "terms=Employee,Task|"));
  site_->SetIni("Options", "EmployeeTerm", "Worker");
  EXPECT_TRUE(Contains(Page("", admin), "terms=Worker,Task|"));
  Probe("second template %LOGINID%");
  EXPECT_EQ(Page("", admin), "second template admin");
  // A settings file that breaks the connection, then the right one again.
  const std::string protocol = site_->Ini("Options", "Protocol");
  site_->SetIni("Options", "Protocol", "oracle");
  EXPECT_EQ(site_->Get("", admin).status, 500);
  site_->SetIni("Options", "Protocol", protocol);
  EXPECT_EQ(Page("", admin), "second template admin");
  if (Installation::FastCgiMode()) {
    EXPECT_EQ(site_->fastcgi_pid(), process);
  }
}

// Selection lists may be kept by a process between requests, but never
// past a change of the data, whoever made it.
TEST_P(RequestStateCgi, SelectionListsFollowTheData) {
  const std::string admin = site_->Login("admin", "secret");
  Probe("clients=%CLIENT_SELECT_LIST%|projects=%PROJECT_SELECT_LIST%|");
  auto lists = [&] { return Page("", admin); };
  EXPECT_FALSE(Contains(lists(), ">C1<"));
  site_->Exec("INSERT INTO Clients (ClientID,Active,AllowOvertime) VALUES ('C1',1,1)");
  site_->Exec(
      "INSERT INTO Projects (ProjectID,Description,ClientID,Active) VALUES ('P1','Web','C1',1)");
  std::string page = lists();
  EXPECT_TRUE(Contains(page, ">C1<") && Contains(page, ">P1<")) << page;
  EXPECT_EQ(lists(), page);
  site_->Exec("UPDATE Projects SET ProjectID='P2' WHERE ProjectID='P1'");
  page = lists();
  EXPECT_TRUE(Contains(page, ">P2<") && !Contains(page, ">P1<")) << page;
  site_->Exec("DELETE FROM Clients");
  EXPECT_FALSE(Contains(lists(), ">C1<"));
}

// The connection a FastCGI process keeps is opened again when the server
// dropped it.
TEST_P(RequestStateCgi, ALostServerConnectionIsOpenedAgain) {
  if (GetParam() == "sqlite") GTEST_SKIP() << "no server connection to lose";
  const std::string admin = site_->Login("admin", "secret");
  EXPECT_TRUE(Contains(Page("", admin), "id=admin|"));
  if (GetParam() == "mysql") {
    for (const auto& row : site_->Rows("SELECT ID FROM information_schema.PROCESSLIST "
                                       "WHERE DB=DATABASE() AND ID<>CONNECTION_ID()")) {
      // A CGI process's connection may be gone by now.
      try {
        site_->Exec("KILL " + row[0]);
      } catch (const std::exception&) {
      }
    }
  } else {
    site_->Rows("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                "WHERE datname=current_database() AND pid<>pg_backend_pid()");
  }
  EXPECT_TRUE(Contains(Page("", admin), "id=admin|"));
  EXPECT_TRUE(Contains(Page("", admin), "id=admin|"));
}

// Statements an administrator types into the SQL tools leave nothing behind
// for the requests that follow: not an open transaction (later saves fail,
// SQLite's file stays locked, a logout is never committed), not a session
// setting that quoting relies on.
TEST_P(RequestStateCgi, SqlToolsLeaveNothingOnTheKeptConnection) {
  const std::string backend = GetParam();
  site_->AddEmployee("ann", "pw", "U");
  site_->AddEmployee("bob", "pw", "U");
  site_->Exec(
      "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,"
      "Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived) VALUES "
      "('bob','2024-03-05','C1','P1','T1',7,'',0,0,0,0,'',0)");
  sys::ReplaceFile(site_->dir() + "/TSReports/Hours.fr3",
                   "<TfrxReport><Variables><item Name=\"SQL\" Value=\"SELECT EmployeeID, Hours "
                   "FROM EmployeeTime ORDER BY EmployeeID\"/></Variables>"
                   "<TfrxReportPage Name=\"Page1\"/></TfrxReport>\n");
  const std::string admin = site_->Login("admin", "secret");
  const std::string ann = site_->Login("ann", "pw");
  const std::string leaving = site_->Login("ann", "pw");
  auto post = [&](const std::vector<std::pair<std::string, std::string>>& fields,
                  const std::string& cookie) {
    CgiCall call;
    call.method = "POST";
    call.body = Form(fields);
    call.cookie = cookie;
    call.now = "2024-03-06 10:00:00";
    return site_->Run(call);
  };
  auto tools = [&](const std::string& sql) {
    const CgiResult r = post({{"Page", "tools"}, {"SQLQuery", sql}}, admin);
    EXPECT_FALSE(Contains(r.body, "dm-error")) << sql << ": " << r.body;
  };
  // The rows of a report run's CSV download (the kept downloads removed
  // before the run), in lower case (PostgreSQL names the columns so).
  const std::string exports = site_->dir() + "/TSData/Exports";
  auto report_csv = [&](const std::string& client) {
    std::system(("rm -f " + exports + "/*.csv").c_str());
    const CgiResult r = post({{"Page", "Reports"}, {"Report", "Hours"}, {"FromDate", "2024-03-04"},
                              {"ToDate", "2024-03-10"}, {"Client", client}},
                             ann);
    std::string csv;
    if (DIR* d = opendir(exports.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".csv")
          csv += sys::ReadFile(exports + "/" + name);
      }
      closedir(d);
    }
    for (char& c : csv) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return csv.empty() ? "no CSV: " + r.body : csv;
  };

  // An open transaction.
  tools(backend == "sqlite" ? "BEGIN IMMEDIATE" : "BEGIN");
  const CgiResult saved = post({{"Page", "TSheet"}, {"Submit", "save"}, {"TSDate", "2024-03-06"},
                                {"Client-0", "C1"}, {"D-1-0", "8"}},
                               ann);
  EXPECT_TRUE(Contains(saved.body, ">Week saved</div>")) << saved.body;
  EXPECT_EQ(site_->Scalar("SELECT Hours FROM EmployeeTime WHERE EmployeeID='ann'"), "8");
  site_->Exec("UPDATE Employees SET Name='Bob' WHERE EmployeeID='bob'");  // not locked
  site_->Get("Page=Menu&Action=logout", leaving);
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM RevokedLogins"), "1") << "the logout is kept";

  // A session setting that makes a backslash escape the closing quote.
  const struct {
    const char* backend;
    const char* setting;
    const char* client;
  } quoting[] = {
      {"mysql", "SET SESSION sql_mode=''", "\\' OR 1=1 #"},
      {"postgresql", "SET standard_conforming_strings=off", "\\' OR 1=1 --"},
      {"sqlite", "PRAGMA case_sensitive_like=1", "\\' OR 1=1 --"},
  };
  for (const auto& q : quoting) {
    if (backend != q.backend) continue;
    tools(q.setting);
    EXPECT_EQ(report_csv(q.client), "employeeid,hours\r\n") << q.setting;
    EXPECT_EQ(report_csv(""), "employeeid,hours\r\nann,8\r\n") << "the report itself runs";
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, RequestStateCgi, ::testing::ValuesIn(TestBackends()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
