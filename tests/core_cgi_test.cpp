// Start-up, login, cookie, logout and routing through the real program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "cgi_harness.h"

namespace {

const char kLinks[] =
    "<P><A HREF=\"javascript:history.back(-1)\">Back</A> <A "
    "HREF=\"HoralogWeb.exe?Page=Menu&Action=tsheet\">Main</A>\r\n";

// A login page that shows the common tags, so requests can be inspected.
const char kProbeLogin[] =
    "id=%LOGINID%|#loginid#|title=%TITLE%|emp=%EMPLOYEEID%|date=%DATE%|page=%PAGE_NAME%|"
    "status=%STATUS_MESSAGE%|terms=%EMPLOYEE_TERM%,%CLIENT_TERM%,%PROJECT_TERM%,%TASK_TERM%|"
    "script=%SCRIPT_NAME%|field=#Color#|50% of 100%";

class CoreCgi : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    inst_ = std::make_unique<Installation>(GetParam());
    inst_->AddEmployee("admin", "secret", "A");
    inst_->AddEmployee("sam", "pw", "U", "SALES");
    inst_->AddEmployee("nopass", "", "U");
    inst_->AddEmployee("blank", "pw ", "U");
    inst_->AddEmployee("O'Neil", "x", "M");
    inst_->Exec("INSERT INTO Employees (EmployeeID,Password,Level,Active) VALUES('gone','pw','U',0)");
  }
  void ProbeLoginPage() {
    std::ofstream(inst_->dir() + "/TSFiles/login.html", std::ios::trunc) << kProbeLogin;
  }
  std::unique_ptr<Installation> inst_;
};

TEST_P(CoreCgi, LoginRefusals) {
  struct {
    const char* id;
    const char* password;
    const char* message;
  } cases[] = {
      // An unknown id gets the answer a wrong password gets.
      {"nobody", "pw", "Password incorrect.<BR><BR>"},
      {"gone", "pw", "Password incorrect.<BR><BR>"},        // inactive
      {"admin", "wrong", "Password incorrect.<BR><BR>"},
      {"admin", "SECRET", "Password incorrect.<BR><BR>"},   // case-sensitive
      {"nopass", "", "Password incorrect.<BR><BR>"},        // empty field reads as "0"
      {"blank", "pw ", "Password incorrect.<BR><BR>"},      // only the typed one is trimmed
      {"blank", "pw", "Password incorrect.<BR><BR>"},
  };
  for (const auto& c : cases) {
    CgiResult r = inst_->Post(
        Form({{"Page", "Login"}, {"LoginID", c.id}, {"password", c.password}, {"Action", "tsheet"}}));
    EXPECT_EQ(r.MessageText(), std::string(c.message) + "\r\n" + kLinks) << c.id << "/" << c.password;
    // A readable page: standards mode, styled, the text inside.
    EXPECT_EQ(r.body.rfind("<!DOCTYPE html>", 0), 0u) << r.body;
    EXPECT_NE(r.body.find("TSFiles/horalog.css"), std::string::npos);
    EXPECT_EQ(r.SetCookieValue("LoginIDCookie"), "") << c.id;
  }
}

TEST_P(CoreCgi, LoginCookieIsSignedAndReadBack) {
  ProbeLoginPage();
  // A successful login without a matching route: empty body, cookie set.
  CgiResult login = inst_->Post(Form({{"Page", "Login"}, {"LoginID", " admin "}, {"password", " secret "}}));
  EXPECT_EQ(login.body, "");
  size_t at = login.headers.find("Set-Cookie: LoginIDCookie=");
  ASSERT_NE(at, std::string::npos) << login.headers;
  std::string set_cookie = login.headers.substr(at, login.headers.find('\n', at) - at);
  EXPECT_NE(set_cookie.find("HttpOnly"), std::string::npos) << set_cookie;
  EXPECT_NE(set_cookie.find("SameSite=Lax"), std::string::npos) << set_cookie;
  std::string value = login.SetCookieValue("LoginIDCookie");
  ASSERT_NE(value, "");
  EXPECT_NE(value, "admin") << "the cookie must not be the bare login id";

  std::string cookie = "LoginIDCookie=" + value;
  EXPECT_NE(inst_->Get("", cookie).body.find("id=admin|admin|"), std::string::npos);

  struct {
    std::string cookie;
    const char* why;
  } forged[] = {
      {"LoginIDCookie=admin", "plain id"},
      {"LoginIDCookie=sam" + value.substr(value.find('.')), "id changed, signature kept"},
      {"LoginIDCookie=" + value.substr(0, value.size() - 2), "truncated"},
      {"", "no cookie"},
      {"LoginIDCookie=", "empty cookie"},
  };
  for (const auto& f : forged) {
    CgiResult r = inst_->Get("", f.cookie);
    EXPECT_NE(r.body.find("id=www|www|"), std::string::npos) << f.why << ": " << r.body;
  }
  // An apostrophe in the login id survives the cookie and the SQL.
  std::string oneil = inst_->Login("O'Neil", "x");
  EXPECT_NE(inst_->Get("", oneil).body.find("id=O&#39;Neil|"), std::string::npos)
      << inst_->Get("", oneil).body;
}

TEST_P(CoreCgi, CommonTagsOnTheLoginPage) {
  ProbeLoginPage();
  CgiCall call;
  call.query = "Dte=2024-02-29&Color=%3Cb%3E";
  call.now = "2024-03-06 10:00:00";
  CgiResult r = inst_->Run(call);
  EXPECT_EQ(r.body,
            "id=www|www|title=|emp=www|date=2024-02-29|page=|"
            "status=Horalog Enterprise Build: 3.022|terms=Employee,Client,Project,Task|"
            "script=/HoralogWeb.exe|field=&lt;b&gt;|50% of 100%");
  call.query = "";
  EXPECT_NE(inst_->Run(call).body.find("date=2024-03-06|"), std::string::npos);
}

TEST_P(CoreCgi, LogoutTextEndsTheLogin) {
  ProbeLoginPage();
  std::string cookie = inst_->Login("admin", "secret");
  CgiResult r = inst_->Get("Action=LOGOUT&Page=x", cookie);
  EXPECT_EQ(r.MessageText(),
            "Logged out\r\n<BR>\r\n<P>Thank you for using Horalog.</P>\r\n<BR>\r\n<BR>\r\n"
            "<P><A HREF=\"HoralogWeb.exe?Page=\">Login</A>\r\n");
  EXPECT_NE(r.headers.find("Set-Cookie: LoginIDCookie=; path=/; expires=Thu, 01 Jan 1970"),
            std::string::npos)
      << "logout clears the login cookie: " << r.headers;
  // A copy of the old cookie no longer signs in.
  EXPECT_NE(inst_->Get("", cookie).body.find("id=www|"), std::string::npos);
}

TEST_P(CoreCgi, RoutesThatMatchNothingAnswerEmpty) {
  std::string cookie = inst_->Login("admin", "secret");
  for (const char* query : {"Page=tsheet", "Page=Nowhere", "Page=TSheet&Submit=unknown",
                            "Page=Menu&Action=nothing"}) {
    CgiResult r = inst_->Get(query, cookie);
    EXPECT_EQ(r.status, 200) << query;
    EXPECT_EQ(r.body, "") << query;
  }
  // An empty Page shows the login page even with a valid cookie.
  EXPECT_NE(inst_->Get("Action=tsheet", cookie).body.find("<form"), std::string::npos);
}

TEST_P(CoreCgi, FirstMatchingRouteWins) {
  std::string cookie = inst_->Login("admin", "secret");
  // Action "tsheet" comes before Page "TSheet": the page is shown, nothing saved.
  CgiResult r = inst_->Post(Form({{"Page", "TSheet"},
                                  {"Submit", "save"},
                                  {"Action", "TSHEET"},
                                  {"TSDate", "2024-03-06"},
                                  {"Client-0", "C1"},
                                  {"D-1-0", "8"}}),
                            cookie);
  EXPECT_NE(r.body.find("name=\"D-1-0\""), std::string::npos) << r.body;
  EXPECT_EQ(inst_->Scalar("SELECT COUNT(*) FROM EmployeeTime"), "0");
  // Without the action, the same form saves.
  r = inst_->Post(Form({{"Page", "TSheet"}, {"Submit", "save"}, {"EmployeeID", "admin"},
                        {"TSDate", "2024-03-06"}, {"Client-0", "C1"}, {"D-1-0", "8"}}),
                  cookie);
  EXPECT_EQ(inst_->Scalar("SELECT COUNT(*) FROM EmployeeTime"), "1") << r.body;
}

TEST_P(CoreCgi, DivisionOptionsLoadedPerRequest) {
  ProbeLoginPage();
  inst_->Exec(
      "INSERT INTO Config (DivisionID,ini) VALUES('SALES','[Options]\r\nEmployeeTerm=Seller\r\n')");
  std::string cookie = inst_->Login("sam", "pw");
  EXPECT_NE(inst_->Get("", cookie).body.find("terms=Seller,Client,"), std::string::npos);
  std::ifstream division_file(inst_->dir() + "/TSData/SALESQXHoralog.ini");
  std::string text((std::istreambuf_iterator<char>(division_file)), {});
  EXPECT_NE(text.find("EmployeeTerm=Seller"), std::string::npos) << text;
  // Each request starts without a division: a change of the row shows at once.
  inst_->Exec("UPDATE Config SET ini='[Options]\r\nEmployeeTerm=Agent\r\n' WHERE DivisionID='SALES'");
  EXPECT_NE(inst_->Get("", cookie).body.find("terms=Agent,"), std::string::npos);
  // A user without a division keeps the main file's options.
  std::string admin = inst_->Login("admin", "secret");
  EXPECT_NE(inst_->Get("", admin).body.find("terms=Employee,"), std::string::npos);
}

TEST_P(CoreCgi, DivisionFileRewrittenOnlyWhenItsRowChanges) {
  ProbeLoginPage();
  inst_->Exec(
      "INSERT INTO Config (DivisionID,ini) VALUES('SALES','[Options]\r\nEmployeeTerm=Seller\r\n')");
  const std::string cookie = inst_->Login("sam", "pw");
  const std::string path = inst_->dir() + "/TSData/SALESQXHoralog.ini";
  // The file is replaced by renaming a new one over it, so a write shows as
  // another inode (the old one is still taken while the new one is made).
  auto inode = [&] {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const ino_t written = inode();
  ASSERT_NE(written, 0u) << "the login request writes the division file";
  for (int i = 0; i < 2; ++i)
    EXPECT_NE(inst_->Get("", cookie).body.find("terms=Seller,"), std::string::npos);
  EXPECT_EQ(inode(), written) << "an unchanged division file was written again";

  inst_->Exec("UPDATE Config SET ini='[Options]\r\nEmployeeTerm=Agent\r\n' WHERE DivisionID='SALES'");
  EXPECT_NE(inst_->Get("", cookie).body.find("terms=Agent,"), std::string::npos);
  EXPECT_NE(inode(), written);
}

TEST_P(CoreCgi, StartUpFailuresGiveTheErrorPage) {
  struct {
    const char* key;
    const char* value;
    const char* why;
  } cases[] = {
      {"Port", "abc", "port not an integer"},
      {"DataBaseName", "TSData/missing.db", "database missing"},
      {"Protocol", "oracle", "no client"},
  };
  for (const auto& c : cases) {
    Installation broken(GetParam(), false);
    broken.SetIni("Options", c.key, c.value);
    if (std::string(c.key) == "DataBaseName") broken.SetIni("Options", "Protocol", "sqlite");
    CgiResult r = broken.Get("Page=Login");
    EXPECT_EQ(r.status, 500) << c.why;
    EXPECT_EQ(r.MessageText().rfind("Unhandled Exception: ", 0), 0u) << c.why << ": " << r.body;
    // The error page offers a way back.
    EXPECT_NE(r.MessageText().find("history.back"), std::string::npos) << c.why;
    EXPECT_EQ(r.body.find("Could not connect"), std::string::npos)
        << c.why << ": the error page replaces everything written before";
  }
  // The missing database file was not created by the request.
  Installation broken(GetParam(), false);
  broken.SetIni("Options", "Protocol", "sqlite");
  broken.SetIni("Options", "DataBaseName", "TSData/missing.db");
  broken.Get("");
  EXPECT_FALSE(std::ifstream(broken.dir() + "/TSData/missing.db").good());
}

TEST_P(CoreCgi, NoSettingsFileUsesDefaults) {
  Installation bare(GetParam(), false);
  std::remove((bare.dir() + "/TSData/QXHoralog.ini").c_str());
  // Defaults name a MariaDB server on 127.0.0.1 with database qxhl, which
  // is not there: the error page, not a half page or a crash.
  CgiResult r = bare.Get("");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.MessageText().rfind("Unhandled Exception: ", 0), 0u) << r.body;
}

INSTANTIATE_TEST_SUITE_P(Backends, CoreCgi, ::testing::ValuesIn(TestBackends()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
