// Attacks on sign-in and writes through the real program: each case is a
// request someone must not get away with, and the database must be as it
// was afterwards.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cgi_harness.h"
#include "platform/sys/files.h"
#include "store/literals.h"

namespace {


// Send pins every request's clock to this time. The expired cookie in AttacksChangeNothing is made
// at 21:59:59 the day before, which is 12 hours and 1 second earlier, so it has just run out under
// the default lifetime.
const char kToday[] = "2024-03-06 10:00:00";  // a Wednesday; its week starts 2024-03-04
// This and the two strings below are fragments that Contains looks for in a response body, not
// whole pages.
const char kSignIn[] = "Please sign in.";
// Expected when a request that would change data arrives by GET instead of POST.
const char kNotPost[] = "changes are accepted only when sent by this site's own forms";
// Expected when HTTP_ORIGIN or HTTP_SEC_FETCH_SITE shows that the request did not come from the
// site itself.
const char kForeign[] = "the request came from another site";
// A stored argon2id hash string (what it was made from does not matter here).
const char kStoredHash[] =
    "$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$"
    "0m5Zp0ZfHn8HzvzQzZVjOqx7YvWd8Yx8f1XH3Yb0pNQ";


// The fixture takes the backend name from TestBackends() as its parameter. SetUp builds a fresh
// Installation for each test, so a test never sees another test's rows, settings or sessions.
class TrustCgi : public ::testing::TestWithParam<std::string> {
 protected:
  // The fixture rows each cover one lock or state. There is an open submitted week, an approved
  // week, an invoiced row, an unsubmitted row, another employee's approved row and an invoiced
  // expense.
  void SetUp() override {
    site_ = std::make_unique<Installation>(GetParam());
    // The tests treat ann, with level "U", as a plain user. Her cookie is used for the "a user
    // ..." cases.
    site_->AddEmployee("ann", "pw", "U");
    // max has level "M". His cookie approves and rejects ann's weeks in these tests.
    site_->AddEmployee("max", "pw", "M");
    // Banked time is measured against this. Approving the week that holds the 42-hour row banks 42
    // - 40 = 2.
    site_->SetIni("Options", "HoursPerWeek", "40");
    // The "kept" row lies in kToday's week (2024-03-04 to 2024-03-10). It is submitted but not
    // approved, so kApprove and OwnFormsAreServed act on it.
    site_->Exec(
        "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,"
        "Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived) VALUES "
        "('ann','2024-03-04','C1','P1','T1',42,'kept',1,0,0,0,'',0)");
    // The "approved" row lies in the week of 2024-02-26. A TSDate of 2024-02-28 selects this week,
    // so the "approved week" cases hit this row.
    site_->Exec(
        "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,"
        "Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived) VALUES "
        "('ann','2024-02-26','C1','P1','T1',40,'approved',1,1,0,0,'',0)");
    // The "invoiced" row is not approved; only Invoice '1001' locks it. This separates the invoice
    // check from the approval check.
    site_->Exec(
        "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,"
        "Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived) VALUES "
        "('ann','2024-02-19','C1','P1','T1',6,'invoiced',1,0,0,0,'1001',0)");
    // The "open" row is unsubmitted and dated 2024-04-16, so it falls in the week of 2024-04-15.
    // The week of 2024-04-03 (2024-04-01 to 2024-04-07) therefore holds none of ann's rows, and
    // "approving an empty week" relies on that.
    site_->Exec(
        "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,"
        "Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived) VALUES "
        "('ann','2024-04-16','C1','P1','T1',2,'open',0,0,0,0,'',0)");
    // max's own approved row shows whether the approval lock also binds a manager editing his own
    // time.
    site_->Exec(
        "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,"
        "Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived) VALUES "
        "('max','2024-02-26','C1','P1','T1',40,'his approved',1,1,0,0,'',0)");
    // The only expense, invoiced under the same 1001. Because it is the only one, the unfiltered
    // ExpenseID query below finds exactly it.
    site_->Exec(
        "INSERT INTO Expenses (EmployeeID,Description,Amount,ExpenseDate,Invoice) VALUES "
        "('ann','billed taxi',30,'2024-02-20','1001')");
  }

  // The id of a time row by its comment.
  std::string RowId(const std::string& comments) {
    // The comment text goes into the SQL as it is. It must contain no quote and must match exactly
    // one row, as the fixture's comments do, so that Scalar returns a single ID.
    return site_->Scalar("SELECT ID FROM EmployeeTime WHERE Comments='" + comments + "'");
  }

  // A data manager form of a time row with the fixture's values, changed by
  // `with` (a field given twice counts with its last value).
  Fields TimeRowForm(const std::string& comments, const std::string& date, const std::string& hours,
                     const std::string& employee, const Fields& with) {
    // The row id is sent both as EditID and as ID, the way the data manager's edit form sends it.
    // Submitted, Approved, Archived, ProjectApproved and Invoice are left out. A form with an
    // empty `with` therefore arrives as if every checkbox were unticked.
    Fields f = {{"Page", "dmemptime"},  {"EditID", RowId(comments)}, {"ID", RowId(comments)},
                {"EmployeeID", employee}, {"Date", date},            {"ClientID", "C1"},
                {"ProjectID", "P1"},    {"TaskID", "T1"},            {"Hours", hours},
                {"Comments", comments}, {"BillingType", "0"}};
    // Each override first removes every earlier pair with that name and then appends. The last
    // value wins, and a later override removes any earlier one of the same name.
    for (const auto& [name, value] : with) {
      f.erase(std::remove_if(f.begin(), f.end(), [&](const auto& p) { return p.first == name; }),
              f.end());
      // An empty value drops the field entirely, the way an unticked checkbox is missing. Invoice
      // is the one field kept even when empty. So {{"Invoice", ""}} sends "Invoice=" to clear the
      // invoice, while {{"Approved", ""}} sends no Approved at all.
      if (!value.empty() || name == "Invoice") f.push_back({name, value});
    }
    return f;
  }

  // Everything an attack could change: the time rows, the audit trail and
  // banked time.
  std::string State() {
    // The snapshot is compared as one string before and after each request, so any difference
    // shows up as a failed EXPECT_EQ with both texts.
    std::string s;
    // Rows are ordered and printed without their IDs, so the comparison depends on content alone.
    // The four flags are joined without spaces: the "kept" row prints "1000" for Submitted=1 and
    // Approved, ProjectApproved and Archived all 0.
    for (const auto& r : site_->Rows("SELECT EmployeeID,Date,Hours,Comments,Submitted,Approved,"
                                     "ProjectApproved,Archived,Invoice FROM EmployeeTime "
                                     "ORDER BY EmployeeID,Date,Hours"))
      s += r[0] + " " + r[1] + " " + r[2] + " " + r[3] + " " + r[4] + r[5] + r[6] + r[7] + " " +
           r[8] + "\n";
    // The expense line includes the invoice, so deleting, re-pricing or un-invoicing the billed
    // expense changes the snapshot.
    for (const auto& r : site_->Rows("SELECT EmployeeID,Description,Amount,ExpenseDate,Invoice "
                                     "FROM Expenses ORDER BY 1,2"))
      s += "expense " + r[0] + " " + r[1] + " " + r[2] + " " + r[3] + " " + r[4] + "\n";
    // Only the number of audit rows is recorded, which is enough to see whether a request wrote a
    // new one.
    s += "audit " + site_->Scalar("SELECT COUNT(*) FROM Audit") + "\n";
    // Banked time is included because an approval or rejection that slipped through would move it
    // even if the time rows looked unchanged.
    for (const auto& r : site_->Rows("SELECT EmployeeID,BankedTime FROM Employees ORDER BY 1"))
      s += "banked " + r[0] + " " + r[1] + "\n";
    return s;
  }

  // POST sends the encoded fields as the body and any other method sends them as the query string.
  // The GET cases therefore carry exactly the same fields as their POST versions.
  CgiResult Send(const std::string& method, const Fields& fields, const std::string& cookie,
                 const std::map<std::string, std::string>& env = {}) {
    CgiCall call;
    call.method = method;
    if (method == "POST")
      call.body = Form(fields);
    else
      call.query = Form(fields);
    call.cookie = cookie;
    // Every request made through Send runs at kToday, so cookie lifetimes and the week chosen from
    // a TSDate do not depend on the real clock.
    call.now = kToday;
    call.env = env;
    return site_->Run(call);
  }

  // Logs in with the program's clock pinned to `now`; the cookie header.
  std::string LoginAt(const std::string& id, const std::string& password, const std::string& now,
                      const std::string& address = "127.0.0.1") {
    // No cookie is sent, so each call is a fresh sign-in.
    CgiCall call;
    call.method = "POST";
    call.body = Form({{"Page", "Login"}, {"LoginID", id}, {"password", password}});
    call.now = now;
    // REMOTE_ADDR is the address that failed logins are counted under. The failure tests pass a
    // different address per scenario to keep their counts apart.
    call.env = {{"REMOTE_ADDR", address}};
    const CgiResult r = site_->Run(call);
    // Kept so that callers can check the refusal message, since the returned value is only the
    // cookie.
    last_body_ = r.body;
    const std::string value = r.SetCookieValue("LoginIDCookie");
    // An empty result means the login was refused. Otherwise the result is ready to pass as a
    // Cookie header.
    return value.empty() ? "" : "LoginIDCookie=" + value;
  }

  // Whether the cookie signs in at `now`: the timesheet page is served.
  bool SignsIn(const std::string& cookie, const std::string& now = kToday) {
    // No method is set, so this uses whatever the call defaults to, and the only input is the
    // query string.
    CgiCall call;
    call.query = "Page=Menu&Action=tsheet";
    call.cookie = cookie;
    call.now = now;
    // The grid marker appears only on the served timesheet, not on the sign-in page, so a refused
    // cookie yields false.
    return Contains(site_->Run(call).body, "id=\"ts-grid\"");
  }

  // Recreated in SetUp for each test and each backend.
  std::unique_ptr<Installation> site_;
  // Holds the body of the most recent LoginAt call, whether or not it succeeded.
  std::string last_body_;
};

// This is ann's save for kToday's week. If it got through it would add an hour for client C9,
// which State would show.
const Fields kSave = {{"Page", "TSheet"},   {"Submit", "save"},  {"TSDate", "2024-03-06"},
                      {"EmployeeID", "ann"}, {"Client-0", "C9"}, {"D-1-0", "1"}};
// This is an approval of ann's current week. Sent by max with matching same-site headers, it
// approves the "kept" row, as OwnFormsAreServed shows.
const Fields kApprove = {{"Page", "TSheet"},
                         {"Submit", "approve"},
                         {"TSDate", "2024-03-06"},
                         {"EmployeeID", "ann"}};

// Every case is sent against the same database in turn. Each must show its message and leave State
// exactly as it was before the loop, so one leak would make every later comparison fail too.
TEST_P(TrustCgi, AttacksChangeNothing) {
  // All the cookies are made before the snapshot is taken, so what signing in and out writes is
  // not counted as a change.
  const std::string ann = site_->Login("ann", "pw");
  const std::string max = site_->Login("max", "pw");
  site_->AddEmployee("gone", "pw", "M");
  // This cookie was valid when issued. Deactivating the employee afterwards must be enough to
  // refuse it.
  const std::string gone = site_->Login("gone", "pw");
  site_->Exec("UPDATE Employees SET Active=0 WHERE EmployeeID='gone'");
  site_->AddEmployee("old", "pw", "M");
  const std::string expired = LoginAt("old", "pw", "2024-03-05 21:59:59");  // 12 hours before
  site_->AddEmployee("lou", "pw", "M");
  const std::string logged_out = site_->Login("lou", "pw");
  // The logout is done with this cookie, which is then replayed.
  site_->Get("Page=Menu&Action=logout", logged_out);
  site_->AddEmployee("pat", "pw", "M");
  const std::string changed = site_->Login("pat", "pw");
  // The password is changed straight in the table after sign-in. A cookie issued under the old
  // value must stop working.
  site_->Exec("UPDATE Employees SET Password='new' WHERE EmployeeID='pat'");

  // Static, so that its address stays valid while the aggregate below is built from it.
  static const std::map<std::string, std::string> kNoEnv;
  // Only one expense exists, so this unfiltered query returns its ID.
  const std::string billed_expense = site_->Scalar("SELECT ExpenseID FROM Expenses");
  // This and the next two strings are prefixes, so the tests do not depend on how the messages
  // end.
  const char kApprovedRow[] = "This time row is approved: only an administrator can change";
  const char kInvoicedRow[] = "This time row is invoiced (invoice 1001): only an administrator";
  const char kInvoicedExpense[] = "This expense is invoiced (invoice 1001): only an administrator";
  // In the data manager cases that expect "Saved.", the request is accepted yet State must not
  // change. Their hours and dates equal the fixture's, so the only differences are the state
  // fields, and those must be ignored.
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
  // Taken after all cookies and row ids are fetched, so the snapshot already contains everything
  // the setup wrote.
  const std::string before = State();
  for (const auto& c : cases) {
    // Cases without an env entry pass an empty map, so no Origin or fetch header is present.
    const CgiResult r = Send(c.method, c.fields, c.cookie, c.env);
    EXPECT_TRUE(Contains(r.body, c.shows)) << c.name << ":\n" << r.body;
    // This covers the cross-site login as well. It carries a correct password but no cookie, and
    // it must not be answered with a login cookie.
    if (c.cookie.empty()) {
      EXPECT_EQ(r.SetCookieValue("LoginIDCookie"), "") << c.name;
    }
    // This is checked even for "Saved." answers. An accepted form must still leave the row's
    // state, hours and audit count untouched.
    EXPECT_EQ(State(), before) << c.name;
  }
}

// Known routes, an unknown page and an unknown action all fall back to the sign-in page when there
// is no cookie.
TEST_P(TrustCgi, EveryRouteButLoginAndLogoutNeedsSignIn) {
  for (const char* query : {"Page=Menu&Action=tsheet", "Page=TSheet&Submit=load&TSDate=2024-03-06",
                            "Page=Nowhere", "Page=Menu&Action=nothing"}) {
    const CgiResult r = site_->Get(query);
    EXPECT_TRUE(Contains(r.body, kSignIn)) << query << ":\n" << r.body;
    // The body must hold the login form itself, not just the notice.
    EXPECT_TRUE(Contains(r.body, "name=\"LoginID\"")) << query;  // the login form itself
  }
  // The login page and logout are open; the login page has no notice.
  EXPECT_FALSE(Contains(Send("GET", {}, "").body, kSignIn));
  // Logout answers without any cookie, and the page name given is ignored.
  EXPECT_TRUE(Contains(Send("GET", {{"Page", "x"}, {"Action", "logout"}}, "").body, "Logged out"));
  // Once signed in, the same requests are served.
  const std::string ann = site_->Login("ann", "pw");
  // The same route that refused without a cookie now serves the grid.
  EXPECT_TRUE(Contains(Send("GET", {{"Page", "Menu"}, {"Action", "tsheet"}}, ann).body,
                       "id=\"ts-grid\""));
}

// Same-site requests with the headers a browser sends are served.
TEST_P(TrustCgi, OwnFormsAreServed) {
  // The headers match the way a browser sends them for a page on its own site. Host and Origin
  // agree on both scheme host and port, and the fetch header says same-origin.
  const std::string max = site_->Login("max", "pw");
  const std::map<std::string, std::string> browser = {{"HTTP_HOST", "timesheets.example:8080"},
                                                      {"HTTP_ORIGIN", "http://timesheets.example:8080"},
                                                      {"HTTP_SEC_FETCH_SITE", "same-origin"}};
  const CgiResult r = Send("POST", kApprove, max, browser);
  EXPECT_TRUE(Contains(r.body, ">Approved</span>")) << r.body;
  // "kept" is ann's only row in kToday's week, so its Approved flag shows whether the approval was
  // applied.
  EXPECT_EQ(
      site_->Scalar("SELECT Approved FROM EmployeeTime WHERE EmployeeID='ann' AND Comments='kept'"),
      "1");
}

// Files in the installation's Temp/ (sessions, uploads).
std::vector<std::string> TempFiles(const std::string& dir) {
  // Names starting with a dot are skipped, which covers "." and "..". A missing Temp directory, or
  // a Temp that is not a directory, gives an empty list.
  std::vector<std::string> names;
  if (DIR* d = opendir((dir + "/Temp").c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// Each request is checked for its status, its message, an unchanged State and an empty Temp
// directory. A refused upload must leave neither rows nor files behind.
TEST_P(TrustCgi, RequestsWithinLimitsAndLeavingNoFiles) {
  const std::string ann = site_->Login("ann", "pw");
  // The limit is set after sign-in, so the login request is not held to it.
  site_->SetIni("Options", "MaxRequestBytes", "4096");
  const std::string before = State();
  Fields big = kSave;
  // 5000 bytes of comment alone exceed the 4096-byte limit, whatever the other fields add.
  big.push_back({"Comments-0", std::string(5000, 'x')});
  {
    // Over the limit: 413 before the body is read; nothing saved.
    CgiCall call;
    call.method = "POST";
    call.body = Form(big);
    call.cookie = ann;
    const CgiResult r = site_->Run(call);
    // The 413 comes from the size alone. The cookie is valid, so sign-in does not decide the
    // outcome.
    EXPECT_EQ(r.status, 413) << r.body;
    EXPECT_EQ(State(), before);
  }
  const std::string boundary = "XyZ";
  // Five parts: four form fields and one small file. There is no closing boundary, so each case
  // adds its own ending.
  const std::string part =
      "--XyZ\r\nContent-Disposition: form-data; name=\"Page\"\r\n\r\nTSheet\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"Submit\"\r\n\r\nsave\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"TSDate\"\r\n\r\n2024-03-06\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"D-1-0\"\r\n\r\n1\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\n"
      "file content\r\n";
  // Each generated part is under 100 bytes, so even 101 of them stay far below 65536. In the last
  // case it is the part count, not the size, that triggers the 413.
  site_->SetIni("Options", "MaxRequestBytes", "65536");  // room for many small parts
  // Builds `count` one-byte file parts named f0, f1 and so on, each with its own filename.
  auto files = [](int count) {
    std::string parts;
    for (int i = 0; i < count; ++i)
      parts += "--XyZ\r\nContent-Disposition: form-data; name=\"f" + std::to_string(i) +
               "\"; filename=\"" + std::to_string(i) + ".txt\"\r\n\r\nx\r\n";
    return parts;
  };
  const struct {
    const char* name;
    std::string body;
    std::string cookie;
    int status;
    const char* shows;
  } uploads[] = {
      {"a broken upload", part + "--XyZ\r\nContent-Disposition: form-data; name=\"g\"; "
                                  "filename=\"b.txt\"\r\n\r\ncut short",
       ann, 500, "Malformed multipart request"},
      {"an upload to a route that takes no file", part + "--XyZ--\r\n", ann, 200,
       "this page takes no file upload"},
      {"an anonymous upload", part + files(90) + "--XyZ--\r\n", "", 200, kSignIn},
      {"more than 100 parts", files(101) + "--XyZ--\r\n", "", 413, "more than 100 parts"},
  };
  for (const auto& u : uploads) {
    CgiCall call;
    call.method = "POST";
    call.content_type = "multipart/form-data; boundary=" + boundary;
    call.body = u.body;
    call.cookie = u.cookie;
    const CgiResult r = site_->Run(call);
    EXPECT_EQ(r.status, u.status) << u.name << ": " << r.body;
    EXPECT_TRUE(Contains(r.body, u.shows)) << u.name << ": " << r.body;
    EXPECT_EQ(State(), before) << u.name;
    // Every case, including the 500 for a malformed body, must leave Temp empty.
    EXPECT_EQ(TempFiles(site_->dir()), std::vector<std::string>{}) << u.name;
  }
  {
    // Nothing is written while a body is parsed: with no place to write at
    // all, an anonymous upload still just gets the sign-in page.
    const std::string temp = site_->dir() + "/Temp";
    // Temp is replaced with a plain file, so nothing can be created inside it. Setup stops here if
    // the shell command fails.
    ASSERT_EQ(std::system(("rm -rf " + temp + " && touch " + temp).c_str()), 0);
    CgiCall call;
    call.method = "POST";
    call.content_type = "multipart/form-data; boundary=" + boundary;
    // This body has 5 + 50 = 55 parts, including files, under the 100-part limit.
    call.body = part + files(50) + "--XyZ--\r\n";
    const CgiResult r = site_->Run(call);
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(Contains(r.body, kSignIn)) << r.body;
    // Temp is made a directory again so that the checks below and later tests have it.
    ASSERT_EQ(std::system(("rm -f " + temp + " && mkdir " + temp).c_str()), 0);
  }
  // Requests without a session cookie write no session file, logout included.
  site_->Get("");
  // The argument given is the login cookie, and the requests still must not create a file in Temp.
  site_->Get("Page=Menu&Action=tsheet", ann);
  site_->Get("Page=Menu&Action=logout", ann);
  EXPECT_EQ(TempFiles(site_->dir()), std::vector<std::string>{});
}

TEST_P(TrustCgi, LoggedValuesAreCut) {
  const std::string ann = site_->Login("ann", "pw");
  // A date that is not one ends on the error page and in the log.
  const CgiResult r = site_->Get("Page=Menu&Action=tsheet&TSDate=" + std::string(100000, '9'), ann);
  // A date of 100000 nines cannot be used, and the page fails with 500.
  EXPECT_EQ(r.status, 500);
  std::ifstream log(site_->dir() + "/TSData/HoralogWeb.log");
  std::string line;
  // Only the first line of the log is read. It must hold the exception for this request.
  std::getline(log, line);
  EXPECT_TRUE(Contains(line, "Unhandled Exception: ")) << line.substr(0, 200);
  // The line stays under 2200 bytes although the value alone is 100000 bytes. The text after the
  // cut reports how many bytes were left out.
  EXPECT_LT(line.size(), 2200u);
  EXPECT_TRUE(Contains(line, " more bytes)")) << line.substr(0, 200);
}

// Banked time is the sum over approved weeks of (week total - HoursPerWeek).
TEST_P(TrustCgi, BankedTimeFollowsTheWeek) {
  const std::string max = site_->Login("max", "pw");
  // A 37-hour submitted row in the week of 2024-03-11, which TSDate 2024-03-13 selects.
  site_->Exec(
      "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,"
      "Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived) VALUES "
      "('ann','2024-03-12','C1','P1','T1',37,'',1,0,0,0,'',0)");
  // banked and audit_rows are running totals after each step, not per-step changes.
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
  // Each step is posted by max with ann as the employee. Rejecting a week that is not approved
  // still adds an audit row but leaves banked time alone, as the fifth step shows.
  for (const auto& s : steps) {
    Send("POST", {{"Page", "TSheet"}, {"Submit", s.action}, {"TSDate", s.week},
                  {"EmployeeID", "ann"}},
         max);
    EXPECT_EQ(site_->Scalar("SELECT BankedTime FROM Employees WHERE EmployeeID='ann'"), s.banked)
        << s.action << " " << s.week;
    EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM Audit"), s.audit_rows) << s.action << " " << s.week;
  }
  // The final total of five audit rows all carry max's id, so every approve and reject is recorded
  // under the one who acted.
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM Audit WHERE LoginID='max'"), "5");
}

TEST_P(TrustCgi, LoginCookieLastsTwelveHoursFromTheLastRequest) {
  // The stop is there because every later check builds on this cookie.
  const std::string first = LoginAt("ann", "pw", "2024-03-06 08:00:00");
  ASSERT_FALSE(first.empty()) << last_body_;
  // Working at 19:00 renews the cookie until 07:00 the next day.
  CgiCall call;
  call.query = "Page=Menu&Action=tsheet";
  call.cookie = first;
  call.now = "2024-03-06 19:00:00";
  const CgiResult r = site_->Run(call);
  ASSERT_TRUE(Contains(r.body, "id=\"ts-grid\""));
  // The renewed cookie comes from this 19:00 response.
  const std::string renewed = "LoginIDCookie=" + r.SetCookieValue("LoginIDCookie");
  // 19:00 plus 12 hours is 07:00 the next day, so one second earlier is still accepted.
  EXPECT_TRUE(SignsIn(renewed, "2024-03-07 06:59:59"));
  // At exactly 07:00 it is refused, so the limit itself is already out of range.
  EXPECT_FALSE(SignsIn(renewed, "2024-03-07 07:00:00"));
  // 08:00 plus 12 hours is 20:00, so the first cookie runs out on its own schedule. Renewing it
  // did not extend the cookie that was replaced.
  EXPECT_FALSE(SignsIn(first, "2024-03-06 20:00:00"));
  // The lifetime is a setting.
  site_->SetIni("Options", "LoginLifetimeHours", "1");
  const std::string hour = LoginAt("ann", "pw", "2024-03-06 08:00:00");
  EXPECT_TRUE(SignsIn(hour, "2024-03-06 08:59:00"));
  // 08:00 plus 1 hour is 09:00, and the cookie is refused at that time exactly, matching the
  // twelve-hour case.
  EXPECT_FALSE(SignsIn(hour, "2024-03-06 09:00:00"));
}

TEST_P(TrustCgi, RepeatedFailedLoginsWait) {
  // Counts every failure row, whatever the address or id.
  auto failures = [&] { return site_->Scalar("SELECT COUNT(*) FROM LoginFailures"); };
  // Each of the five wrong passwords gets the ordinary answer, and each adds a row.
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
  // bob signs in from the waiting address, so five failures hold back only that pair of id and
  // address.
  EXPECT_NE(LoginAt("bob", "pw", kToday, "10.0.0.1"), "");
  // Once the wait is over the right password works, and clears the count.
  EXPECT_NE(LoginAt("ann", "pw", "2024-03-06 10:15:00", "10.0.0.1"), "");
  EXPECT_EQ(failures(), "0");

  // 100 failures from one address, whatever the ids, close it for everyone.
  for (int i = 0; i < 99; ++i)
    site_->Exec("INSERT INTO LoginFailures (LoginID,Address,FailedAt) VALUES ('x" +
                std::to_string(i) + "','10.0.0.3',1709719000)");
  // The 100th failure is still checked and answered in the ordinary way.
  EXPECT_EQ(LoginAt("nobody", "x", kToday, "10.0.0.3"), "");
  EXPECT_TRUE(Contains(last_body_, "Password incorrect.")) << last_body_;
  // With 100 failures from this address, bob's right password is refused too, and the message
  // gives the same 10:15:00.
  EXPECT_EQ(LoginAt("bob", "pw", kToday, "10.0.0.3"), "");
  EXPECT_TRUE(Contains(last_body_, "Too many failed logins. Try again after 10:15:00."))
      << last_body_;
  // A different address is unaffected.
  EXPECT_NE(LoginAt("bob", "pw", kToday, "10.0.0.4"), "");
}

// A failed login does not tell whether the id exists: the same answer, and
// the same count towards the wait, for an unknown id and a wrong password.
TEST_P(TrustCgi, FailedLoginsDoNotTellWhichIdsExist) {
  // An inactive employee with the right password must be answered like an unknown id.
  site_->AddEmployee("gone", "pw", "U");
  site_->Exec("UPDATE Employees SET Active=0 WHERE EmployeeID='gone'");
  const struct {
    const char* id;
    const char* password;
    const char* hashing;
  } cases[] = {
      {"ann", "wrong", "0"},    {"nobody", "wrong", "0"}, {"gone", "pw", "0"},
      {"ann", "wrong", "1"},    {"nobody", "wrong", "1"},
  };
  int address = 0;
  for (const auto& c : cases) {
    site_->SetIni("Options", "PasswordHashing", c.hashing);
    const std::string from = "10.0.1." + std::to_string(++address);
    std::string answer;
    // Six attempts: the first five are checked and counted, and the sixth is refused for waiting.
    // That is why five rows and a wait message are expected.
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(LoginAt(c.id, c.password, kToday, from), "") << c.id;
      if (i == 0) answer = last_body_;
    }
    EXPECT_TRUE(Contains(answer, "Password incorrect.")) << c.id << ": " << answer;
    // No wording here may differ between unknown, inactive and existing ids.
    EXPECT_FALSE(Contains(answer, "Invalid")) << c.id << ": " << answer;
    EXPECT_TRUE(Contains(last_body_, "Too many failed logins.")) << c.id << ": " << last_body_;
    EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM LoginFailures WHERE Address='" + from + "'"),
              "5")
        << c.id;
  }
}

// Behind a trusted proxy failures are counted for the address it names.
TEST_P(TrustCgi, FailuresCountForTheAddressATrustedProxyNames) {
  // The header names two addresses, and REMOTE_ADDR is the proxy's own address. Scalar reads one
  // Address, so the table must hold only the row this call adds.
  auto fail_via_proxy = [&] {
    CgiCall call;
    call.method = "POST";
    call.body = Form({{"Page", "Login"}, {"LoginID", "ann"}, {"password", "wrong"}});
    call.now = kToday;
    call.env = {{"REMOTE_ADDR", "10.9.9.9"}, {"HTTP_X_FORWARDED_FOR", "6.6.6.6, 1.2.3.4"}};
    site_->Run(call);
    return site_->Scalar("SELECT Address FROM LoginFailures");
  };
  EXPECT_EQ(fail_via_proxy(), "10.9.9.9") << "no trusted proxies: the header is ignored";
  // The table is emptied so that the next call's row is the only one.
  site_->Exec("DELETE FROM LoginFailures");
  site_->SetIni("Options", "TrustedProxies", "10.9.9.8, 10.9.9.9");
  EXPECT_EQ(fail_via_proxy(), "1.2.3.4");
}

// Guesses sent together are counted before any password is checked: no more
// than five of them are checked, however many arrive at once.
TEST_P(TrustCgi, AParallelBurstOfGuessesChecksAtMostFive) {
  // Hashing is turned on so that each checked guess costs an argon2id verification.
  site_->SetIni("Options", "PasswordHashing", "1");
  // This login upgrades ann's plain "pw" to a hash, as PasswordHashesWhenTheSettingAsks shows.
  ASSERT_NE(LoginAt("ann", "pw", kToday), "") << last_body_;  // stored as a hash now
  // rfind with position 0 returns 0 only when the stored value begins with the prefix.
  ASSERT_EQ(site_->Scalar("SELECT Password FROM Employees WHERE EmployeeID='ann'").rfind(
                "$argon2id$", 0),
            0u);
  CgiCall guess;
  guess.method = "POST";
  guess.body = Form({{"Page", "Login"}, {"LoginID", "ann"}, {"password", "guess"}});
  guess.now = kToday;
  guess.env = {{"REMOTE_ADDR", "10.0.2.1"}};
  std::vector<std::future<CgiResult>> burst;
  // Sixteen requests run at once from one address, each sharing the same read-only `guess` through
  // the reference capture.
  for (int i = 0; i < 16; ++i)
    burst.push_back(std::async(std::launch::async, [&] { return site_->Run(guess); }));
  int checked = 0, refused = 0;
  for (auto& answer : burst) {
    const std::string body = answer.get().body;
    checked += Contains(body, "Password incorrect.");
    refused += Contains(body, "Too many failed logins.");
  }
  EXPECT_LE(checked, 5);
  EXPECT_GE(checked, 1);
  // Each answer is either a checked guess or a refusal; nothing else is allowed.
  EXPECT_EQ(checked + refused, 16);
  // One row per checked guess, so a refusal adds no row.
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM LoginFailures WHERE Address='10.0.2.1'"),
            std::to_string(checked))
      << "refused attempts leave no row";
}

TEST_P(TrustCgi, PasswordHashesWhenTheSettingAsks) {
  auto stored = [&] { return site_->Scalar("SELECT Password FROM Employees WHERE EmployeeID='ann'"); };
  // Off by default: the stored value stays as it is.
  ASSERT_NE(LoginAt("ann", "pw", kToday), "");
  // With PasswordHashing unset, logging in leaves the plain value stored.
  EXPECT_EQ(stored(), "pw");
  // On: the first login upgrades the plain value; the hash signs in after.
  site_->SetIni("Options", "PasswordHashing", "1");
  const std::string cookie = LoginAt("ann", "pw", kToday);
  ASSERT_NE(cookie, "") << last_body_;
  // The first login with the setting at 1 replaces the plain value with a hash.
  EXPECT_EQ(stored().rfind("$argon2id$", 0), 0u) << stored();
  EXPECT_TRUE(SignsIn(cookie));
  EXPECT_NE(LoginAt("ann", "pw", kToday), "");
  // The stored hash string, sent as the password, is refused.
  EXPECT_EQ(LoginAt("ann", stored(), kToday), "") << "the hash itself is no password";
  // Hashes only: a plain stored value no longer signs in; hashes still do,
  // also when the setting is off again.
  site_->SetIni("Options", "PasswordHashing", "2");
  // max still has the plain "pw", which setting 2 no longer accepts. The answer is the ordinary
  // wrong-password message.
  EXPECT_EQ(LoginAt("max", "pw", kToday), "");
  EXPECT_TRUE(Contains(last_body_, "Password incorrect."));
  site_->SetIni("Options", "PasswordHashing", "0");
  // Setting 0 still accepts a stored hash.
  EXPECT_NE(LoginAt("ann", "pw", kToday), "");
}

TEST_P(TrustCgi, EmployeeEditorStoresHashesWhenTheSettingAsks) {
  // boss has level "A". The tests treat that level as the administrator.
  site_->AddEmployee("boss", "pw", "A");
  site_->SetIni("Options", "PasswordHashing", "1");
  // Hashing is on for this login, so boss's own password is stored as a hash as well.
  const std::string boss = LoginAt("boss", "pw", kToday);
  auto stored = [&] { return site_->Scalar("SELECT Password FROM Employees WHERE EmployeeID='ann'"); };
  auto save = [&](const std::string& password) {
    return Send("POST", {{"Page", "dmemployees"}, {"EditID", "ann"}, {"EmployeeID", "ann"},
                         {"Name", "ann"}, {"Level", "U"}, {"Active", "1"}, {"Password", password}},
                boss);
  };
  // The administrator sets a new password through the form. With hashing on, it is stored as a
  // hash.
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
  // Saving with an empty Password field must keep the hash byte for byte, as the next check shows.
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
  // ann's password is set to a plain value and max's to a stored hash, so both forms of password
  // are checked for leaks.
  site_->Exec("UPDATE Employees SET Password='Plain-Secret-1' WHERE EmployeeID='ann'");
  site_->Exec("UPDATE Employees SET Password='" + std::string(kStoredHash) +
              "' WHERE EmployeeID='max'");
  const std::string boss = site_->Login("boss", "pw");
  // Hashing is off by default, so this login keeps ann's plain value stored.
  const std::string ann = LoginAt("ann", "Plain-Secret-1", kToday);
  ASSERT_NE(ann, "") << last_body_;
  // The snapshot covers every employee's id, name and password, so a save that changes any
  // password shows up.
  auto stored = [&] {
    std::string s;
    for (const auto& r : site_->Rows("SELECT EmployeeID,Name,Password FROM Employees ORDER BY 1"))
      s += r[0] + " " + r[1] + " " + r[2] + "\n";
    return s;
  };
  // The last page sends an invalid Rate, so the form comes back with an error. The password typed
  // into it must not be echoed.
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
    // Every page must still show a Password field, with an empty value.
    EXPECT_TRUE(Contains(r.body, "name=\"Password\" value=\"\"")) << p.name << ":\n" << r.body;
    for (const char* secret : {"Plain-Secret-1", "$argon2id$", "Typed-Secret-2"})
      EXPECT_FALSE(Contains(r.body, secret)) << p.name << " shows " << secret;
  }

  // Saves: an empty field keeps the stored password; a new employee without
  // one is refused with nothing saved.
  const std::string before = stored();
  // Each case gives the full expected snapshot. The refused new employee must leave it unchanged.
  // "neo" sorts after "max", so the accepted one appends its line at the end. With hashing off,
  // its password is stored as typed.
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
  // ann's own save with an empty field left her password working.
  EXPECT_NE(LoginAt("ann", "Plain-Secret-1", kToday), "") << last_body_;
}

TEST_P(TrustCgi, MissingSignInTableSaysWhatToRun) {
  const std::string ann = site_->Login("ann", "pw");
  // The table is dropped after sign-in, so the next request with the cookie reaches the check that
  // needs it.
  site_->Exec("DROP TABLE RevokedLogins");
  const CgiResult r = site_->Get("Page=Menu&Action=tsheet", ann);
  EXPECT_EQ(r.status, 500);
  EXPECT_TRUE(Contains(r.body, "The database has no table RevokedLogins")) << r.body;
  EXPECT_TRUE(Contains(r.body, "horalog-setup --ini TSData/QXHoralog.ini upgrade")) << r.body;
}

// The whole Set-Cookie line of the login cookie, "" when none.
std::string LoginCookieLine(const CgiResult& r) {
  // Returns everything from the header name to the next carriage return. If there is none, find
  // gives npos, and substr then takes the rest of the headers.
  const size_t at = r.headers.find("Set-Cookie: LoginIDCookie=");
  return at == std::string::npos ? "" : r.headers.substr(at, r.headers.find('\r', at) - at);
}

TEST_P(TrustCgi, PagesRefuseFramesAndCookiesStayOnHttps) {
  const std::string ann = site_->Login("ann", "pw");
  // The drop makes the timesheet fail with 500 while the reports page is still served, so the
  // headers are checked on all three kinds of page.
  site_->Exec("DROP TABLE EmployeeTime");  // the timesheet page then fails
  const struct {
    const char* name;
    std::string query;
    std::string cookie;
    int status;
  } pages[] = {
      {"the login page", "", "", 200},
      {"a signed-in page", "Page=Menu&Action=reports", ann, 200},
      {"the error page", "Page=Menu&Action=tsheet", ann, 500},
  };
  for (const auto& p : pages) {
    const CgiResult r = site_->Get(p.query, p.cookie);
    EXPECT_EQ(r.status, p.status) << p.name;
    EXPECT_EQ(r.Header("X-Frame-Options"), "DENY") << p.name;
    EXPECT_EQ(r.Header("Content-Security-Policy"), "frame-ancestors 'none'") << p.name;
  }
  // HTTPS set to "on" in any case marks a secure connection. "off" and an unset HTTPS do not.
  const struct {
    const char* name;
    std::map<std::string, std::string> env;
    bool secure;
  } ways[] = {
      {"plain HTTP", {}, false},
      {"HTTPS", {{"HTTPS", "on"}}, true},
      {"HTTPS in capitals", {{"HTTPS", "ON"}}, true},
      {"HTTPS off", {{"HTTPS", "off"}}, false},
  };
  for (const auto& w : ways) {
    const CgiResult login =
        Send("POST", {{"Page", "Login"}, {"LoginID", "ann"}, {"password", "pw"}}, "", w.env);
    // Each loop signs in again for a fresh cookie. The logout response must also set the cookie,
    // to clear it, with the same flags as the login.
    const CgiResult logout =
        Send("GET", {{"Page", "x"}, {"Action", "logout"}}, site_->Login("ann", "pw"), w.env);
    for (const CgiResult* r : {&login, &logout}) {
      const std::string line = LoginCookieLine(*r);
      ASSERT_NE(line, "") << w.name << ": " << r->headers;
      EXPECT_EQ(Contains(line, "; Secure"), w.secure) << w.name << ": " << line;
      EXPECT_TRUE(Contains(line, "HttpOnly")) << w.name << ": " << line;
    }
  }
}

// Anyone but an administrator learns what failed in a sentence; the
// statement, the database's words and file paths go to the log.
TEST_P(TrustCgi, ErrorPagesKeepDetailsForTheLog) {
  site_->AddEmployee("boss", "pw", "A");
  const std::string ann = site_->Login("ann", "pw");
  const std::string boss = site_->Login("boss", "pw");
  const std::string log = site_->dir() + "/TSData/HoralogWeb.log";
  const struct {
    const char* name;
    // The breakage is never undone. The second case runs with EmployeeTime already dropped.
    std::function<void()> break_it;
    const char* sentence;
    const char* detail;  // in the administrator's page and the log
  } cases[] = {
      {"a statement fails", [&] { site_->Exec("DROP TABLE EmployeeTime"); },
       "The database could not carry out this request.", "EmployeeTime"},
      {"a template is missing",
       [&] { std::remove((site_->dir() + "/TSFiles/timesheet.html").c_str()); },
       "A file this page needs could not be read or written.", "/TSFiles/timesheet.html"},
  };
  // Lowercases byte by byte. Casting to unsigned char keeps bytes above 127 valid for
  // std::tolower.
  auto lower = [](std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
  };
  for (const auto& c : cases) {
    c.break_it();
    // The log is removed before each request, so the detail found in it comes from this case.
    std::remove(log.c_str());
    const std::string detail = lower(c.detail);  // PostgreSQL names tables in lower case
    const CgiResult user = site_->Get("Page=Menu&Action=tsheet", ann);
    EXPECT_EQ(user.status, 500) << c.name;
    EXPECT_TRUE(Contains(user.body, std::string("Unhandled Exception: ") + c.sentence))
        << c.name << ": " << user.body;
    EXPECT_FALSE(Contains(lower(user.body), detail)) << c.name << ": " << user.body;
    // The installation's directory path must not appear on a non-administrator's page.
    EXPECT_FALSE(Contains(user.body, site_->dir())) << c.name;
    EXPECT_TRUE(Contains(lower(sys::ReadFile(log)), detail)) << c.name;
    const CgiResult admin = site_->Get("Page=Menu&Action=tsheet", boss);
    EXPECT_TRUE(Contains(lower(admin.body), detail)) << c.name << ": " << admin.body;
  }
  // A database that cannot be reached: neither its address nor its
  // words on the page.
  site_->SetIni("Options", "IPAddr", "127.0.0.1");
  site_->SetIni("Options", "Protocol", "sqlite");
  site_->SetIni("Options", "DataBaseName", "TSData/secret-name.db");
  // The login page fails too, because it needs the database.
  const CgiResult gone = site_->Get("");
  EXPECT_EQ(gone.status, 500) << gone.body;
  EXPECT_TRUE(Contains(gone.body, "The database could not be reached.")) << gone.body;
  EXPECT_FALSE(Contains(gone.body, "secret-name")) << gone.body;
  // The name appears in the log, which was last emptied before the second case and then appended
  // to.
  EXPECT_TRUE(Contains(sys::ReadFile(log), "secret-name"));
}

// With a database that takes no changes, signing in and out say so.
TEST_P(TrustCgi, ReadOnlyDatabaseSignInAndOut) {
  if (GetParam() != "postgresql")
    GTEST_SKIP() << "a read-only database is made here with PostgreSQL's database setting";
  const std::string ann = site_->Login("ann", "pw");
  // The setting applies to sessions opened afterwards, hence the terminations below.
  site_->Exec("ALTER DATABASE " + site_->Scalar("SELECT current_database()") +
              " SET default_transaction_read_only = on");
  // Connections opened before keep writing; the program's kept one too.
  site_->Rows("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
              "WHERE datname=current_database() AND pid<>pg_backend_pid()");
  const CgiResult in = Send("POST", {{"Page", "Login"}, {"LoginID", "ann"}, {"password", "pw"}}, "");
  EXPECT_EQ(in.status, 200) << in.body;
  EXPECT_TRUE(Contains(in.body, "You cannot sign in now: the database does not accept changes"))
      << in.body;
  // A refused sign-in sets no cookie.
  EXPECT_EQ(in.SetCookieValue("LoginIDCookie"), "");
  const CgiResult out = Send("GET", {{"Page", "x"}, {"Action", "logout"}}, ann);
  EXPECT_EQ(out.status, 200) << out.body;
  EXPECT_TRUE(Contains(out.body, "the logout could not be recorded")) << out.body;
  EXPECT_NE(LoginCookieLine(out), "") << "the browser's cookie is removed all the same";
  EXPECT_TRUE(Contains(sys::ReadFile(site_->dir() + "/TSData/HoralogWeb.log"), "read-only"));
}

// An empty database file is no usable database: the login page fails on
// the engine's error page like every other page.
TEST_P(TrustCgi, EmptyDatabaseFileEndsOnTheErrorPage) {
  if (GetParam() != "sqlite") GTEST_SKIP() << "a database file";
  // A separate Installation whose database file is written empty below. The fixture's site_ is not
  // used.
  Installation empty("sqlite", false);
  // Creates a zero-byte test.db by opening and closing the stream.
  std::ofstream(empty.dir() + "/TSData/test.db").close();
  for (const char* query : {"", "Page=Menu&Action=tsheet"}) {
    const CgiResult r = empty.Get(query);
    EXPECT_EQ(r.status, 500) << query << ": " << r.body;
    EXPECT_TRUE(Contains(r.body, "Unhandled Exception: ")) << query << ": " << r.body;
    // Neither request may show the login form in place of the error page.
    EXPECT_FALSE(Contains(r.body, "name=\"LoginID\"")) << query;
  }
}

// Each instantiation is named after its backend string, as used by the GetParam() checks in the
// skipped tests.
INSTANTIATE_TEST_SUITE_P(Backends, TrustCgi, ::testing::ValuesIn(TestBackends()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
