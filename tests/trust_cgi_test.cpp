// Attacks on sign-in and writes through the real program: each case is a
// request someone must not get away with, and the database must be as it
// was afterwards.
#include <gtest/gtest.h>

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
  }

  // Everything an attack could change: the time rows, the audit trail and
  // banked time.
  std::string State() {
    std::string s;
    for (const auto& r : site_->Rows("SELECT EmployeeID,Date,Hours,Comments,Submitted,Approved "
                                     "FROM EmployeeTime ORDER BY EmployeeID,Date,Hours"))
      s += r[0] + " " + r[1] + " " + r[2] + " " + r[3] + " " + r[4] + r[5] + "\n";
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

  std::unique_ptr<Installation> site_;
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

  static const std::map<std::string, std::string> kNoEnv;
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
      {"save by GET", "GET", kSave, ann, kNoEnv, kNotPost},
      {"approve by GET", "GET", kApprove, max, kNoEnv, kNotPost},
      {"cross-site Origin", "POST", kApprove, max, {{"HTTP_ORIGIN", "http://evil.test"}}, kForeign},
      {"Origin null", "POST", kSave, ann, {{"HTTP_ORIGIN", "null"}}, kForeign},
      {"cross-site fetch", "POST", kSave, ann, {{"HTTP_SEC_FETCH_SITE", "cross-site"}}, kForeign},
      {"cross-site login", "POST", {{"Page", "Login"}, {"LoginID", "ann"}, {"password", "pw"},
        {"Action", "tsheet"}}, "", {{"HTTP_ORIGIN", "http://evil.test"}}, kForeign},
  };
  const std::string before = State();
  for (const auto& c : cases) {
    const CgiResult r = Send(c.method, c.fields, c.cookie, c.env);
    EXPECT_TRUE(Contains(r.body, c.shows)) << c.name << ":\n" << r.body;
    EXPECT_FALSE(Contains(r.body, "id=\"ts-grid\"")) << c.name;
    EXPECT_EQ(r.SetCookieValue("LoginIDCookie"), "") << c.name;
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
  EXPECT_EQ(site_->Scalar("SELECT Approved FROM EmployeeTime WHERE EmployeeID='ann'"), "1");
}

INSTANTIATE_TEST_SUITE_P(Backends, TrustCgi, ::testing::ValuesIn(TestBackends()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
