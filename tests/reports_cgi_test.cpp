// The reports page and report runs through the real program.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cgi_harness.h"
#include "platform/sys/files.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

const char kToday[] = "2024-03-06 10:00:00";  // a Wednesday; its week starts 2024-03-04

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class ReportsCgi : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    site_ = std::make_unique<Installation>(GetParam());
    site_->AddEmployee("ann", "pw", "U", "ENG");
    site_->AddEmployee("bob", "pw", "U", "ENG");
    site_->AddEmployee("max", "pw", "M", "ENG");
    ann_ = site_->Login("ann", "pw");
    max_ = site_->Login("max", "pw");
  }

  CgiResult Get(const Fields& fields, const std::string& cookie) {
    CgiCall call;
    call.query = Form(fields);
    call.cookie = cookie;
    call.now = kToday;
    return site_->Run(call);
  }
  CgiResult Post(const Fields& fields, const std::string& cookie) {
    CgiCall call;
    call.method = "POST";
    call.body = Form(fields);
    call.cookie = cookie;
    call.now = kToday;
    return site_->Run(call);
  }
  void Template(const std::string& name, const std::string& text) {
    sys::ReplaceFile(site_->dir() + "/TSReports/" + name, text);
  }

  std::unique_ptr<Installation> site_;
  std::string ann_, max_;
};

TEST_P(ReportsCgi, PageListsReportsAndPeriod) {
  std::system(("rm -f " + site_->dir() + "/TSReports/*").c_str());
  const Fields page = {{"Page", "Menu"}, {"Action", "reports"}};
  CgiResult r = Get(page, max_);
  EXPECT_TRUE(Contains(r.body, "There are no reports to print.")) << r.body;
  EXPECT_TRUE(Contains(r.body, "name=\"FromDate\" id=\"rp-from\" value=\"2024-03-04\""));

  Template("Summary.fr3", "<TfrxReport/>");
  Template("Hours.fr3",
           "<TfrxReport><Variables><item Name=\"Description\" Value=\"Hours &#38; more\"/>"
           "</Variables></TfrxReport>");
  Template("rDetail.fr3", "<TfrxReport/>");
  Template("Recap.fr3", "<TfrxReport/>");
  Template("my.fr3.fr3", "<TfrxReport/>");
  r = Get(page, max_);
  EXPECT_TRUE(Contains(r.body,
                       "<INPUT TYPE=\"RADIO\" NAME=\"Report\" VALUE=\"Hours\" CHECKED>Hours"
                       "<span class=\"rp-desc\">Hours &amp; more</span><BR>"))
      << r.body;
  EXPECT_TRUE(Contains(r.body, "VALUE=\"Recap\">Recap<BR>"));
  EXPECT_TRUE(Contains(r.body, "VALUE=\"Summary\">Summary<BR>"));
  EXPECT_TRUE(Contains(r.body, "VALUE=\"my\">my<BR>"));
  EXPECT_FALSE(Contains(r.body, "rDetail"));
  EXPECT_FALSE(Contains(r.body, "There are no reports"));
  EXPECT_TRUE(Contains(r.body, "value=\"2024-03-10\""));
  // Managers choose an employee (empty first option); users do not.
  EXPECT_TRUE(Contains(r.body, "<SELECT name=EmployeeID>\t\t\t<OPTION></OPTION>"));
  r = Get(page, ann_);
  EXPECT_FALSE(Contains(r.body, "name=EmployeeID")) << r.body;
  EXPECT_TRUE(Contains(r.body, "name=\"LoginID\" value=\"ann\""));

}

INSTANTIATE_TEST_SUITE_P(Backends, ReportsCgi, ::testing::ValuesIn(TestBackends()));

}  // namespace
