// Attacks on sign-in and writes through the real program: each case is a
// request someone must not get away with, and the database must be as it
// was afterwards.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cgi_harness.h"
#include "store/literals.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

const char kToday[] = "2024-03-06 10:00:00";  // a Wednesday; its week starts 2024-03-04
const char kSignIn[] = "Please sign in.";
const char kNotPost[] = "changes are accepted only when sent by this site's own forms";
const char kForeign[] = "the request came from another site";
// A stored argon2id hash string (what it was made from does not matter here).
const char kStoredHash[] =
    "$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$"
    "0m5Zp0ZfHn8HzvzQzZVjOqx7YvWd8Yx8f1XH3Yb0pNQ";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class TrustCgi : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    site_ = std::make_unique<Installation>(GetParam());
    site_->AddEmployee("ann", "pw", "U");
    site_->AddEmployee("max", "pw", "M");
    site_->SetIni("Options", "HoursPerWeek", "40");
    site_->Exec(
        "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,"
        "Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived) VALUES "
        "('ann','2024-03-04','C1','P1','T1',42,'kept',1,0,0,0,'',0)");
    site_->Exec(
        "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,"
        "Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived) VALUES "
        "('ann','2024-02-26','C1','P1','T1',40,'approved',1,1,0,0,'',0)");
    site_->Exec(
        "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,"
        "Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived) VALUES "
        "('ann','2024-02-19','C1','P1','T1',6,'invoiced',1,0,0,0,'1001',0)");
    site_->Exec(
        "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,"
        "Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived) VALUES "
        "('ann','2024-04-16','C1','P1','T1',2,'open',0,0,0,0,'',0)");
    site_->Exec(
        "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,"
        "Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived) VALUES "
        "('max','2024-02-26','C1','P1','T1',40,'his approved',1,1,0,0,'',0)");
    site_->Exec(
        "INSERT INTO Expenses (EmployeeID,Description,Amount,ExpenseDate,Invoice) VALUES "
        "('ann','billed taxi',30,'2024-02-20','1001')");
  }

  // The id of a time row by its comment.
  std::string RowId(const std::string& comments) {
    return site_->Scalar("SELECT ID FROM EmployeeTime WHERE Comments='" + comments + "'");
  }

  // A data manager form of a time row with the fixture's values, changed by
  // `with` (a field given twice counts with its last value).
  Fields TimeRowForm(const std::string& comments, const std::string& date, const std::string& hours,
                     const std::string& employee, const Fields& with) {
    Fields f = {{"Page", "dmemptime"},  {"EditID", RowId(comments)}, {"ID", RowId(comments)},
                {"EmployeeID", employee}, {"Date", date},            {"ClientID", "C1"},
                {"ProjectID", "P1"},    {"TaskID", "T1"},            {"Hours", hours},
                {"Comments", comments}, {"BillingType", "0"}};
    for (const auto& [name, value] : with) {
      f.erase(std::remove_if(f.begin(), f.end(), [&](const auto& p) { return p.first == name; }),
              f.end());
      if (!value.empty() || name == "Invoice") f.push_back({name, value});
    }
    return f;
  }

  // Everything an attack could change: the time rows, the audit trail and
  // banked time.
  std::string State() {
    std::string s;
    for (const auto& r : site_->Rows("SELECT EmployeeID,Date,Hours,Comments,Submitted,Approved,"
                                     "ProjectApproved,Archived,Invoice FROM EmployeeTime "
                                     "ORDER BY EmployeeID,Date,Hours"))
      s += r[0] + " " + r[1] + " " + r[2] + " " + r[3] + " " + r[4] + r[5] + r[6] + r[7] + " " +
           r[8] + "\n";
    for (const auto& r : site_->Rows("SELECT EmployeeID,Description,Amount,ExpenseDate,Invoice "
                                     "FROM Expenses ORDER BY 1,2"))
      s += "expense " + r[0] + " " + r[1] + " " + r[2] + " " + r[3] + " " + r[4] + "\n";
    s += "audit " + site_->Scalar("SELECT COUNT(*) FROM Audit") + "\n";
    for (const auto& r : site_->Rows("SELECT EmployeeID,BankedTime FROM Employees ORDER BY 1"))
      s += "banked " + r[0] + " " + r[1] + "\n";
    return s;
  }

  CgiResult Send(const std::string& method, const Fields& fields, const std::string& cookie,
                 const std::map<std::string, std::string>& env = {}) {
    CgiCall call;
    call.method = method;
    if (method == "POST")
      call.body = Form(fields);
    else
      call.query = Form(fields);
    call.cookie = cookie;
    call.now = kToday;
    call.env = env;
    return site_->Run(call);
  }

  // Logs in with the program's clock pinned to `now`; the cookie header.
  std::string LoginAt(const std::string& id, const std::string& password, const std::string& now,
                      const std::string& address = "127.0.0.1") {
    CgiCall call;
    call.method = "POST";
    call.body = Form({{"Page", "Login"}, {"LoginID", id}, {"password", password}});
    call.now = now;
    call.env = {{"REMOTE_ADDR", address}};
    const CgiResult r = site_->Run(call);
    last_body_ = r.body;
    const std::string value = r.SetCookieValue("LoginIDCookie");
    return value.empty() ? "" : "LoginIDCookie=" + value;
  }

  // Whether the cookie signs in at `now`: the timesheet page is served.
  bool SignsIn(const std::string& cookie, const std::string& now = kToday) {
    CgiCall call;
    call.query = "Page=Menu&Action=tsheet";
    call.cookie = cookie;
    call.now = now;
    return Contains(site_->Run(call).body, "id=\"ts-grid\"");
  }

  std::unique_ptr<Installation> site_;
  std::string last_body_;
};

const Fields kSave = {{"Page", "TSheet"},   {"Submit", "save"},  {"TSDate", "2024-03-06"},
                      {"EmployeeID", "ann"}, {"Client-0", "C9"}, {"D-1-0", "1"}};
const Fields kApprove = {{"Page", "TSheet"},
                         {"Submit", "approve"},
                         {"TSDate", "2024-03-06"},
                         {"EmployeeID", "ann"}};

TEST_P(TrustCgi, AttacksChangeNothing) {
  const std::string ann = site_->Login("ann", "pw");
  const std::string max = site_->Login("max", "pw");
  site_->AddEmployee("gone", "pw", "M");
  const std::string gone = site_->Login("gone", "pw");
  site_->Exec("UPDATE Employees SET Active=0 WHERE EmployeeID='gone'");
  site_->AddEmployee("old", "pw", "M");
  const std::string expired = LoginAt("old", "pw", "2024-03-05 21:59:59");  // 12 hours before
  site_->AddEmployee("lou", "pw", "M");
  const std::string logged_out = site_->Login("lou", "pw");
  site_->Get("Page=Menu&Action=logout", logged_out);
  site_->AddEmployee("pat", "pw", "M");
  const std::string changed = site_->Login("pat", "pw");
  site_->Exec("UPDATE Employees SET Password='new' WHERE EmployeeID='pat'");

  static const std::map<std::string, std::string> kNoEnv;
  const std::string billed_expense = site_->Scalar("SELECT ExpenseID FROM Expenses");
  const char kApprovedRow[] = "This time row is approved: only an administrator can change";
  const char kInvoicedRow[] = "This time row is invoiced (invoice 1001): only an administrator";
  const char kInvoicedExpense[] = "This expense is invoiced (invoice 1001): only an administrator";
  const struct {
    const char* name;
    const char* method;
    Fields fields;
    std::string cookie;
    std::map<std::string, std::string> env;
    const char* shows;
  } cases[] = {
      {"anonymous save", "POST", kSave, "", kNoEnv, kSignIn},
      {"anonymous approve", "POST", kApprove, "", kNoEnv, kSignIn},
      {"forged cookie", "POST", kApprove, "LoginIDCookie=max", kNoEnv, kSignIn},
      {"deactivated employee's cookie", "POST", kApprove, gone, kNoEnv, kSignIn},
      {"expired cookie", "POST", kApprove, expired, kNoEnv, kSignIn},
      {"cookie replayed after logout", "POST", kApprove, logged_out, kNoEnv, kSignIn},
      {"cookie from before a password change", "POST", kApprove, changed, kNoEnv, kSignIn},
      {"save by GET", "GET", kSave, ann, kNoEnv, kNotPost},
      {"approve by GET", "GET", kApprove, max, kNoEnv, kNotPost},
      {"cross-site Origin", "POST", kApprove, max, {{"HTTP_ORIGIN", "http://evil.test"}}, kForeign},
      {"Origin null", "POST", kSave, ann, {{"HTTP_ORIGIN", "null"}}, kForeign},
      {"cross-site fetch", "POST", kSave, ann, {{"HTTP_SEC_FETCH_SITE", "cross-site"}}, kForeign},
      {"a user editing an approved week", "POST",
       {{"Page", "TSheet"}, {"Submit", "save"}, {"TSDate", "2024-02-28"}, {"Client-0", "C9"},
        {"D-1-0", "1"}}, ann, kNoEnv, "This week is approved and cannot be changed"},
      {"approving an approved week", "POST",
       {{"Page", "TSheet"}, {"Submit", "approve"}, {"TSDate", "2024-02-28"}, {"EmployeeID", "ann"}},
       max, kNoEnv, "This week is already approved."},
      {"approving an empty week", "POST",
       {{"Page", "TSheet"}, {"Submit", "approve"}, {"TSDate", "2024-04-03"}, {"EmployeeID", "ann"}},
       max, kNoEnv, "Nothing to approve"},
      {"cross-site login", "POST", {{"Page", "Login"}, {"LoginID", "ann"}, {"password", "pw"},
        {"Action", "tsheet"}}, "", {{"HTTP_ORIGIN", "http://evil.test"}}, kForeign},
      // The data manager: the state of a row is not the employee's to set,
      // and what is approved or invoiced is not theirs to change.
      {"a user ticking Approved through the data manager", "POST",
       TimeRowForm("kept", "2024-03-04", "42", "ann", {{"Submitted", "1"}, {"Approved", "1"}}),
       ann, kNoEnv, "Saved."},
      {"a user ticking Submitted, Archived and an invoice", "POST",
       TimeRowForm("open", "2024-04-16", "2", "ann",
                   {{"Submitted", "1"}, {"Archived", "1"}, {"ProjectApproved", "1"},
                    {"Invoice", "77"}}),
       ann, kNoEnv, "Saved."},
      {"a user clearing Submitted", "POST", TimeRowForm("kept", "2024-03-04", "42", "ann", {}),
       ann, kNoEnv, "Saved."},
      {"a user raising hours in an approved row", "POST",
       TimeRowForm("approved", "2024-02-26", "60", "ann", {{"Submitted", "1"}, {"Approved", "1"}}),
       ann, kNoEnv, kApprovedRow},
      {"a user clearing Approved", "POST",
       TimeRowForm("approved", "2024-02-26", "40", "ann", {{"Submitted", "1"}}), ann, kNoEnv,
       kApprovedRow},
      {"a manager changing his approved row", "POST",
       TimeRowForm("his approved", "2024-02-26", "45", "max",
                   {{"Submitted", "1"}, {"Approved", "1"}}),
       max, kNoEnv, kApprovedRow},
      {"a user clearing an invoice", "POST",
       TimeRowForm("invoiced", "2024-02-19", "6", "ann", {{"Submitted", "1"}, {"Invoice", ""}}),
       ann, kNoEnv, kInvoicedRow},
      {"a user deleting an approved row", "POST",
       {{"Page", "dmemptime"}, {"Action", "dbdelete"}, {"ID", RowId("approved")}}, ann, kNoEnv,
       kApprovedRow},
      {"a user deleting an invoiced row", "POST",
       {{"Page", "dmemptime"}, {"Action", "dbdelete"}, {"ID", RowId("invoiced")}}, ann, kNoEnv,
       kInvoicedRow},
      {"a user deleting an invoiced expense", "POST",
       {{"Page", "expenses"}, {"Action", "dbdelete"}, {"ExpenseID", billed_expense}}, ann, kNoEnv,
       kInvoicedExpense},
      {"a user un-invoicing an expense", "POST",
       {{"Page", "expenses"}, {"EditID", billed_expense}, {"ExpenseID", billed_expense},
        {"EmployeeID", "ann"}, {"Description", "billed taxi"}, {"Amount", "30"},
        {"Date", "2024-02-20"}, {"Invoice", ""}}, ann, kNoEnv, kInvoicedExpense},
      {"a user raising an invoiced expense", "POST",
       {{"Page", "dmexpenses"}, {"EditID", billed_expense}, {"ExpenseID", billed_expense},
        {"EmployeeID", "ann"}, {"Description", "billed taxi"}, {"Amount", "300"},
        {"Date", "2024-02-20"}, {"Invoice", "1001"}}, ann, kNoEnv, kInvoicedExpense},
  };
  const std::string before = State();
  for (const auto& c : cases) {
    const CgiResult r = Send(c.method, c.fields, c.cookie, c.env);
    EXPECT_TRUE(Contains(r.body, c.shows)) << c.name << ":\n" << r.body;
    if (c.cookie.empty()) EXPECT_EQ(r.SetCookieValue("LoginIDCookie"), "") << c.name;
    EXPECT_EQ(State(), before) << c.name;
  }
}

TEST_P(TrustCgi, EveryRouteButLoginAndLogoutNeedsSignIn) {
  for (const char* query : {"Page=Menu&Action=tsheet", "Page=TSheet&Submit=load&TSDate=2024-03-06",
                            "Page=Nowhere", "Page=Menu&Action=nothing"}) {
    const CgiResult r = site_->Get(query);
    EXPECT_TRUE(Contains(r.body, kSignIn)) << query << ":\n" << r.body;
    EXPECT_TRUE(Contains(r.body, "name=\"LoginID\"")) << query;  // the login form itself
  }
  // The login page and logout are open; the login page has no notice.
  EXPECT_FALSE(Contains(Send("GET", {}, "").body, kSignIn));
  EXPECT_TRUE(Contains(Send("GET", {{"Page", "x"}, {"Action", "logout"}}, "").body, "Logged out"));
  // Once signed in, the same requests are served.
  const std::string ann = site_->Login("ann", "pw");
  EXPECT_TRUE(Contains(Send("GET", {{"Page", "Menu"}, {"Action", "tsheet"}}, ann).body,
                       "id=\"ts-grid\""));
}

// Same-site requests with the headers a browser sends are served.
TEST_P(TrustCgi, OwnFormsAreServed) {
  const std::string max = site_->Login("max", "pw");
  const std::map<std::string, std::string> browser = {{"HTTP_HOST", "timesheets.example:8080"},
                                                      {"HTTP_ORIGIN", "http://timesheets.example:8080"},
                                                      {"HTTP_SEC_FETCH_SITE", "same-origin"}};
  const CgiResult r = Send("POST", kApprove, max, browser);
  EXPECT_TRUE(Contains(r.body, ">Approved</span>")) << r.body;
  EXPECT_EQ(
      site_->Scalar("SELECT Approved FROM EmployeeTime WHERE EmployeeID='ann' AND Comments='kept'"),
      "1");
}

// Files in the installation's Temp/ (sessions, uploads).
std::vector<std::string> TempFiles(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir((dir + "/Temp").c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

TEST_P(TrustCgi, RequestsWithinLimitsAndLeavingNoFiles) {
  const std::string ann = site_->Login("ann", "pw");
  site_->SetIni("Options", "MaxRequestBytes", "4096");
  const std::string before = State();
  Fields big = kSave;
  big.push_back({"Comments-0", std::string(5000, 'x')});
  {
    // Over the limit: 413 before the body is read; nothing saved.
    CgiCall call;
    call.method = "POST";
    call.body = Form(big);
    call.cookie = ann;
    const CgiResult r = site_->Run(call);
    EXPECT_EQ(r.status, 413) << r.body;
    EXPECT_EQ(State(), before);
  }
  const std::string boundary = "XyZ";
  const std::string part =
      "--XyZ\r\nContent-Disposition: form-data; name=\"Page\"\r\n\r\nTSheet\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"Submit\"\r\n\r\nsave\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"TSDate\"\r\n\r\n2024-03-06\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"D-1-0\"\r\n\r\n1\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\n"
      "file content\r\n";
  const struct {
    const char* name;
    std::string body;
    int status;
    const char* shows;
  } uploads[] = {
      {"a broken upload", part + "--XyZ\r\nContent-Disposition: form-data; name=\"g\"; "
                                  "filename=\"b.txt\"\r\n\r\ncut short",
       500, "Malformed multipart request"},
      {"an upload to a route that takes no file", part + "--XyZ--\r\n", 200,
       "this page takes no file upload"},
  };
  for (const auto& u : uploads) {
    CgiCall call;
    call.method = "POST";
    call.content_type = "multipart/form-data; boundary=" + boundary;
    call.body = u.body;
    call.cookie = ann;
    const CgiResult r = site_->Run(call);
    EXPECT_EQ(r.status, u.status) << u.name << ": " << r.body;
    EXPECT_TRUE(Contains(r.body, u.shows)) << u.name << ": " << r.body;
    EXPECT_EQ(State(), before) << u.name;
    EXPECT_EQ(TempFiles(site_->dir()), std::vector<std::string>{}) << u.name;
  }
  // Requests without a session cookie write no session file, logout included.
  site_->Get("");
  site_->Get("Page=Menu&Action=tsheet", ann);
  site_->Get("Page=Menu&Action=logout", ann);
  EXPECT_EQ(TempFiles(site_->dir()), std::vector<std::string>{});
}

TEST_P(TrustCgi, LoggedValuesAreCut) {
  const std::string ann = site_->Login("ann", "pw");
  // A date that is not one ends on the error page and in the log.
  const CgiResult r = site_->Get("Page=Menu&Action=tsheet&TSDate=" + std::string(100000, '9'), ann);
  EXPECT_EQ(r.status, 500);
  std::ifstream log(site_->dir() + "/TSData/HoralogWeb.log");
  std::string line;
  std::getline(log, line);
  EXPECT_TRUE(Contains(line, "Unhandled Exception: ")) << line.substr(0, 200);
  EXPECT_LT(line.size(), 2200u);
  EXPECT_TRUE(Contains(line, " more bytes)")) << line.substr(0, 200);
}

// Banked time is the sum over approved weeks of (week total - HoursPerWeek).
TEST_P(TrustCgi, BankedTimeFollowsTheWeek) {
  const std::string max = site_->Login("max", "pw");
  site_->Exec(
      "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,"
      "Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived) VALUES "
      "('ann','2024-03-12','C1','P1','T1',37,'',1,0,0,0,'',0)");
  const struct {
    const char* action;
    const char* week;
    const char* banked;
    const char* audit_rows;
  } steps[] = {
      {"approve", "2024-03-06", "2", "1"},   // 42 - 40
      {"approve", "2024-03-06", "2", "1"},   // already approved: nothing
      {"approve", "2024-03-13", "-1", "2"},  // 37 - 40
      {"reject", "2024-03-06", "-3", "3"},   // takes back its 2
      {"reject", "2024-03-06", "-3", "4"},   // not approved: nothing to take back
      {"approve", "2024-04-03", "-3", "4"},  // no rows: nothing, no audit row
      {"reject", "2024-03-13", "0", "5"},
  };
  for (const auto& s : steps) {
    Send("POST", {{"Page", "TSheet"}, {"Submit", s.action}, {"TSDate", s.week},
                  {"EmployeeID", "ann"}},
         max);
    EXPECT_EQ(site_->Scalar("SELECT BankedTime FROM Employees WHERE EmployeeID='ann'"), s.banked)
        << s.action << " " << s.week;
    EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM Audit"), s.audit_rows) << s.action << " " << s.week;
  }
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM Audit WHERE LoginID='max'"), "5");
}

TEST_P(TrustCgi, LoginCookieLastsTwelveHoursFromTheLastRequest) {
  const std::string first = LoginAt("ann", "pw", "2024-03-06 08:00:00");
  ASSERT_FALSE(first.empty()) << last_body_;
  // Working at 19:00 renews the cookie until 07:00 the next day.
  CgiCall call;
  call.query = "Page=Menu&Action=tsheet";
  call.cookie = first;
  call.now = "2024-03-06 19:00:00";
  const CgiResult r = site_->Run(call);
  ASSERT_TRUE(Contains(r.body, "id=\"ts-grid\""));
  const std::string renewed = "LoginIDCookie=" + r.SetCookieValue("LoginIDCookie");
  EXPECT_TRUE(SignsIn(renewed, "2024-03-07 06:59:59"));
  EXPECT_FALSE(SignsIn(renewed, "2024-03-07 07:00:00"));
  EXPECT_FALSE(SignsIn(first, "2024-03-06 20:00:00"));
  // The lifetime is a setting.
  site_->SetIni("Options", "LoginLifetimeHours", "1");
  const std::string hour = LoginAt("ann", "pw", "2024-03-06 08:00:00");
  EXPECT_TRUE(SignsIn(hour, "2024-03-06 08:59:00"));
  EXPECT_FALSE(SignsIn(hour, "2024-03-06 09:00:00"));
}

TEST_P(TrustCgi, RepeatedFailedLoginsWait) {
  auto failures = [&] { return site_->Scalar("SELECT COUNT(*) FROM LoginFailures"); };
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(LoginAt("ann", "wrong", kToday, "10.0.0.1"), "");
    EXPECT_TRUE(Contains(last_body_, "Password incorrect.")) << i;
  }
  EXPECT_EQ(failures(), "5");
  // The right password waits too, and the message says until when.
  EXPECT_EQ(LoginAt("ann", "pw", "2024-03-06 10:14:59", "10.0.0.1"), "");
  EXPECT_TRUE(Contains(last_body_, "Too many failed logins. Try again after 10:15:00."))
      << last_body_;
  EXPECT_EQ(failures(), "5") << "a refused attempt is not counted";
  // Not from another address, not for another id.
  EXPECT_NE(LoginAt("ann", "pw", kToday, "10.0.0.2"), "");
  site_->AddEmployee("bob", "pw", "U");
  EXPECT_NE(LoginAt("bob", "pw", kToday, "10.0.0.1"), "");
  // Once the wait is over the right password works, and clears the count.
  EXPECT_NE(LoginAt("ann", "pw", "2024-03-06 10:15:00", "10.0.0.1"), "");
  EXPECT_EQ(failures(), "0");

  // 100 failures from one address, whatever the ids, close it for everyone.
  for (int i = 0; i < 99; ++i)
    site_->Exec("INSERT INTO LoginFailures (LoginID,Address,FailedAt) VALUES ('x" +
                std::to_string(i) + "','10.0.0.3',1709719000)");
  EXPECT_EQ(LoginAt("nobody", "x", kToday, "10.0.0.3"), "");
  EXPECT_TRUE(Contains(last_body_, "Invalid LoginID.")) << last_body_;
  EXPECT_EQ(LoginAt("bob", "pw", kToday, "10.0.0.3"), "");
  EXPECT_TRUE(Contains(last_body_, "Too many failed logins. Try again after 10:15:00."))
      << last_body_;
  EXPECT_NE(LoginAt("bob", "pw", kToday, "10.0.0.4"), "");
}

TEST_P(TrustCgi, PasswordHashesWhenTheSettingAsks) {
  auto stored = [&] { return site_->Scalar("SELECT Password FROM Employees WHERE EmployeeID='ann'"); };
  // Off by default: the stored value stays as it is.
  ASSERT_NE(LoginAt("ann", "pw", kToday), "");
  EXPECT_EQ(stored(), "pw");
  // On: the first login upgrades the plain value; the hash signs in after.
  site_->SetIni("Options", "PasswordHashing", "1");
  const std::string cookie = LoginAt("ann", "pw", kToday);
  ASSERT_NE(cookie, "") << last_body_;
  EXPECT_EQ(stored().rfind("$argon2id$", 0), 0u) << stored();
  EXPECT_TRUE(SignsIn(cookie));
  EXPECT_NE(LoginAt("ann", "pw", kToday), "");
  EXPECT_EQ(LoginAt("ann", stored(), kToday), "") << "the hash itself is no password";
  // Hashes only: a plain stored value no longer signs in; hashes still do,
  // also when the setting is off again.
  site_->SetIni("Options", "PasswordHashing", "2");
  EXPECT_EQ(LoginAt("max", "pw", kToday), "");
  EXPECT_TRUE(Contains(last_body_, "Password incorrect."));
  site_->SetIni("Options", "PasswordHashing", "0");
  EXPECT_NE(LoginAt("ann", "pw", kToday), "");
}

TEST_P(TrustCgi, EmployeeEditorStoresHashesWhenTheSettingAsks) {
  site_->AddEmployee("boss", "pw", "A");
  site_->SetIni("Options", "PasswordHashing", "1");
  const std::string boss = LoginAt("boss", "pw", kToday);
  auto stored = [&] { return site_->Scalar("SELECT Password FROM Employees WHERE EmployeeID='ann'"); };
  auto save = [&](const std::string& password) {
    return Send("POST", {{"Page", "dmemployees"}, {"EditID", "ann"}, {"EmployeeID", "ann"},
                         {"Name", "ann"}, {"Level", "U"}, {"Active", "1"}, {"Password", password}},
                boss);
  };
  const CgiResult r = save("fresh");
  EXPECT_TRUE(Contains(r.body, "Saved.")) << r.body;
  const std::string hash = stored();
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
  EXPECT_NE(LoginAt("ann", "fresh", kToday), "") << last_body_;
  // The form never shows the hash; saved with the field left empty, the
  // stored hash stays as it is.
  const CgiResult form = Send("GET", {{"Page", "dmemployees"}, {"Action", "dbrefresh"},
                                      {"EmployeeID", "ann"}}, boss);
  EXPECT_FALSE(Contains(form.body, "$argon2id$")) << form.body;
  save("");
  EXPECT_EQ(stored(), hash);
  EXPECT_NE(LoginAt("ann", "fresh", kToday), "") << last_body_;
}

// No page writes a stored password, plain or hashed: not the employee form
// (the administrator's, the user's own record, a form refused on save), not
// the browse list under it. An empty password field keeps the stored value;
// a new employee needs one.
TEST_P(TrustCgi, PasswordsNeverLeaveTheServer) {
  site_->AddEmployee("boss", "pw", "A");
  site_->Exec("UPDATE Employees SET Password='Plain-Secret-1' WHERE EmployeeID='ann'");
  site_->Exec("UPDATE Employees SET Password='" + std::string(kStoredHash) +
              "' WHERE EmployeeID='max'");
  const std::string boss = site_->Login("boss", "pw");
  const std::string ann = LoginAt("ann", "Plain-Secret-1", kToday);
  ASSERT_NE(ann, "") << last_body_;
  auto stored = [&] {
    std::string s;
    for (const auto& r : site_->Rows("SELECT EmployeeID,Name,Password FROM Employees ORDER BY 1"))
      s += r[0] + " " + r[1] + " " + r[2] + "\n";
    return s;
  };
  const struct {
    const char* name;
    const char* method;
    Fields fields;
    std::string cookie;
  } pages[] = {
      {"administrator's form", "GET",
       {{"Page", "dmemployees"}, {"Action", "dbrefresh"}, {"EmployeeID", "ann"}}, boss},
      {"administrator's form of a hash", "GET",
       {{"Page", "dmemployees"}, {"Action", "dbrefresh"}, {"EmployeeID", "max"}}, boss},
      {"list of everyone", "GET", {{"Page", "dmemployees"}, {"Action", "dbfirst"}}, boss},
      {"list searched", "GET",
       {{"Page", "dmemployees"}, {"Action", "dbfirst"}, {"Find", "Secret"}}, boss},
      {"own record", "GET",
       {{"Page", "dmemployees"}, {"Action", "dbrefresh"}, {"EmployeeID", "ann"}}, ann},
      {"form refused on save", "POST",
       {{"Page", "dmemployees"}, {"EditID", "ann"}, {"EmployeeID", "ann"}, {"Rate", "x"},
        {"Password", "Typed-Secret-2"}}, boss},
  };
  for (const auto& p : pages) {
    const CgiResult r = Send(p.method, p.fields, p.cookie);
    EXPECT_TRUE(Contains(r.body, "name=\"Password\" value=\"\"")) << p.name << ":\n" << r.body;
    for (const char* secret : {"Plain-Secret-1", "$argon2id$", "Typed-Secret-2"})
      EXPECT_FALSE(Contains(r.body, secret)) << p.name << " shows " << secret;
  }

  // Saves: an empty field keeps the stored password; a new employee without
  // one is refused with nothing saved.
  const std::string before = stored();
  const struct {
    const char* name;
    Fields fields;
    std::string cookie;
    const char* says;
    std::string after;
  } saves[] = {
      {"administrator saves with the field empty",
       {{"Page", "dmemployees"}, {"EditID", "max"}, {"EmployeeID", "max"}, {"Name", "max"},
        {"Level", "M"}, {"Active", "1"}, {"Password", ""}}, boss, "Saved.", before},
      {"user saves own record with the field empty",
       {{"Page", "dmemployees"}, {"EditID", "ann"}, {"EmployeeID", "ann"}, {"Name", "ann"},
        {"Password", ""}}, ann, "Saved.", before},
      {"new employee without a password",
       {{"Page", "dmemployees"}, {"EditID", ""}, {"EmployeeID", "neo"}, {"Name", "Neo"},
        {"Level", "U"}, {"Active", "1"}, {"Password", ""}}, boss,
       "Password: a new record needs a password", before},
      {"new employee with one",
       {{"Page", "dmemployees"}, {"EditID", ""}, {"EmployeeID", "neo"}, {"Name", "Neo"},
        {"Level", "U"}, {"Active", "1"}, {"Password", "Neo-pw"}}, boss, "Saved.",
       before + "neo Neo Neo-pw\n"},
  };
  for (const auto& c : saves) {
    const CgiResult r = Send("POST", c.fields, c.cookie);
    EXPECT_TRUE(Contains(r.body, c.says)) << c.name << ":\n" << r.body;
    EXPECT_EQ(stored(), c.after) << c.name;
  }
  EXPECT_NE(LoginAt("ann", "Plain-Secret-1", kToday), "") << last_body_;
}

TEST_P(TrustCgi, MissingSignInTableSaysWhatToRun) {
  const std::string ann = site_->Login("ann", "pw");
  site_->Exec("DROP TABLE RevokedLogins");
  const CgiResult r = site_->Get("Page=Menu&Action=tsheet", ann);
  EXPECT_EQ(r.status, 500);
  EXPECT_TRUE(Contains(r.body, "The database has no table RevokedLogins")) << r.body;
  EXPECT_TRUE(Contains(r.body, "horalog-setup --ini TSData/QXHoralog.ini upgrade")) << r.body;
}

INSTANTIATE_TEST_SUITE_P(Backends, TrustCgi, ::testing::ValuesIn(TestBackends()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
