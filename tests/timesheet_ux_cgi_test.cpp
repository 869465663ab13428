// The timesheet page as people use it, through the real HoralogWeb.exe:
// notes after each action, a refused save that keeps what was typed, the
// stale-week refusal, messages inside the page, the week's history.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cgi_harness.h"
#include "store/literals.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

const char kToday[] = "2024-03-06 10:00:00";  // a Wednesday; its week starts 2024-03-04

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The value attribute of the input of that name ("<absent>" when absent).
std::string Value(const std::string& body, const std::string& name) {
  const std::string key = "name=\"" + name + "\" value=\"";
  size_t at = body.find(key);
  if (at == std::string::npos) return "<absent>";
  at += key.size();
  return body.substr(at, body.find('"', at) - at);
}

class TimesheetUxCgi : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    site_ = std::make_unique<Installation>(GetParam());
    site_->AddEmployee("ann", "pw", "U");
    site_->AddEmployee("max", "pw", "M");
    site_->Exec("INSERT INTO Clients (ClientID,Active,AllowOvertime) VALUES ('C1',1,1)");
    site_->Exec(
        "INSERT INTO Projects (ProjectID,Description,ClientID,Active) "
        "VALUES ('P1','Website','C1',1)");
    site_->Exec("INSERT INTO Tasks (TaskID,Description,Active) VALUES ('T1','Design',1)");
    ann_ = site_->Login("ann", "pw");
    max_ = site_->Login("max", "pw");
  }

  CgiResult Post(const std::string& cookie, Fields fields) {
    CgiCall call;
    call.method = "POST";
    call.body = Form(fields);
    call.cookie = cookie;
    call.now = kToday;
    return site_->Run(call);
  }
  CgiResult Page(const std::string& cookie, Fields fields = {}) {
    fields.insert(fields.begin(), {{"Page", "Menu"}, {"Action", "tsheet"}});
    return Post(cookie, fields);
  }
  CgiResult Act(const std::string& cookie, const std::string& action, Fields fields) {
    fields.insert(fields.begin(), {{"Page", "TSheet"}, {"Submit", action}});
    return Post(cookie, fields);
  }
  // ann's rows as "date client hours comments" lines.
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    for (const auto& r :
         site_->Rows("SELECT Date,ClientID,Hours,Comments FROM EmployeeTime WHERE EmployeeID='ann' "
                     "ORDER BY Date,Hours"))
      out.push_back(r[0] + " " + r[1] + " " + r[2] + " " + r[3]);
    return out;
  }

  std::unique_ptr<Installation> site_;
  std::string ann_, max_;
};

TEST_P(TimesheetUxCgi, SaveOnAnOlderCopyIsRefusedAndKeepsWhatWasTyped) {
  // Two tabs open the same week.
  const std::string version = Value(Page(ann_, {{"TSDate", "2024-03-06"}}).body, "WeekVersion");
  ASSERT_NE(version, "<absent>");
  ASSERT_NE(version, "");

  CgiResult first =
      Act(ann_, "save",
          {{"TSDate", "2024-03-04"}, {"WeekVersion", version}, {"Client-0", "C1"}, {"D-1-0", "8"}});
  EXPECT_TRUE(Contains(first.body, ">Week saved</div>")) << first.body;
  const std::string saved_version = Value(first.body, "WeekVersion");
  EXPECT_NE(saved_version, version) << "a save changes the version";

  // The second tab still carries the version it was opened with.
  CgiResult stale = Act(ann_, "save",
                        {{"TSDate", "2024-03-04"},
                         {"WeekVersion", version},
                         {"Client-0", "C1"},
                         {"D-2-0", "5,5x"},
                         {"Comments-0", "mine \"quoted\""}});
  EXPECT_TRUE(Contains(stale.body, "Not saved: this week was changed")) << stale.body;
  EXPECT_TRUE(Contains(stale.body, "flash flash-bad"));
  EXPECT_TRUE(Contains(stale.body,
                       "HoralogWeb.exe?Page=TSheet&amp;Submit=load&amp;TSDate=2024-03-04&amp;"
                       "BillingType=0&amp;EmployeeID=ann"))
      << "offers to reload the week";
  // Nothing stored changed; the grid shows what was typed, not the stored week.
  EXPECT_EQ(Rows(), std::vector<std::string>{"2024-03-04 C1 8 "});
  EXPECT_EQ(Value(stale.body, "D-1-0"), "");
  EXPECT_EQ(Value(stale.body, "D-2-0"), "5,5x");
  EXPECT_EQ(Value(stale.body, "Comments-0"), "mine &quot;quoted&quot;");
  EXPECT_TRUE(Contains(stale.body, "<OPTION SELECTED>C1</OPTION>"));
  // The refused page carries the stored version: saving again is a choice made knowingly.
  EXPECT_EQ(Value(stale.body, "WeekVersion"), saved_version);
  CgiResult again = Act(ann_, "save",
                        {{"TSDate", "2024-03-04"},
                         {"WeekVersion", saved_version},
                         {"Client-0", "C1"},
                         {"D-2-0", "5"}});
  EXPECT_TRUE(Contains(again.body, ">Week saved</div>"));
  EXPECT_EQ(Rows(), std::vector<std::string>{"2024-03-05 C1 5 "});

  // A form without a version (another client) is not compared.
  Act(ann_, "save", {{"TSDate", "2024-03-04"}, {"Client-0", "C1"}, {"D-3-0", "2"}});
  EXPECT_EQ(Rows(), std::vector<std::string>{"2024-03-06 C1 2 "});
  // Submitting from another window changes the week under the open page.
  const std::string before = Value(Page(ann_, {{"TSDate", "2024-03-06"}}).body, "WeekVersion");
  Act(ann_, "submit", {{"TSDate", "2024-03-04"}});
  CgiResult late = Act(ann_, "save",
                       {{"TSDate", "2024-03-04"}, {"WeekVersion", before}, {"D-3-0", "9"}});
  EXPECT_TRUE(Contains(late.body, "Not saved: this week was changed")) << late.body;
  EXPECT_EQ(Value(late.body, "D-3-0"), "9");
  EXPECT_EQ(Rows(), std::vector<std::string>{"2024-03-06 C1 2 "});
  // An approved week refuses every save, and still keeps what was typed.
  Act(max_, "approve", {{"TSDate", "2024-03-04"}, {"EmployeeID", "ann"}});
  const std::string approved = Value(Page(ann_, {{"TSDate", "2024-03-06"}}).body, "WeekVersion");
  CgiResult locked = Act(ann_, "save",
                         {{"TSDate", "2024-03-04"}, {"WeekVersion", approved}, {"D-3-0", "7"}});
  EXPECT_TRUE(Contains(locked.body, "Not saved: nothing was changed")) << locked.body;
  EXPECT_EQ(Value(locked.body, "D-3-0"), "7");
  EXPECT_EQ(Rows(), std::vector<std::string>{"2024-03-06 C1 2 "});
}

TEST_P(TimesheetUxCgi, RolledBackSaveSaysSoAndKeepsTheGrid) {
  Act(ann_, "save", {{"TSDate", "2024-03-04"}, {"Client-0", "C1"}, {"D-1-0", "8"}});
  // A lone minus sign is no number: the save stops before changing anything.
  CgiResult r = Act(ann_, "save",
                    {{"TSDate", "2024-03-04"}, {"Client-0", "C1"}, {"D-1-0", "7"}, {"D-2-0", "-"}});
  EXPECT_TRUE(Contains(r.body, "Not saved: nothing was changed")) << r.body;
  EXPECT_EQ(Value(r.body, "D-1-0"), "7");
  EXPECT_EQ(Value(r.body, "D-2-0"), "-");
  EXPECT_EQ(Rows(), std::vector<std::string>{"2024-03-04 C1 8 "});
}

TEST_P(TimesheetUxCgi, NotesAndMessagesStandInsideThePage) {
  // A warning written ahead of the page lands in its notice area, after the
  // doctype (standards mode); the note of the save follows.
  CgiResult r = Act(ann_, "save", {{"TSDate", "2024-03-04"}, {"D-1-0", "20"}});
  EXPECT_EQ(r.body.rfind("<!DOCTYPE html>", 0), 0u) << r.body.substr(0, 200);
  EXPECT_TRUE(Contains(r.body,
                       "<div class=\"notices\" id=\"ts-notices\" role=\"alert\">Are you sure you "
                       "want to bill over 18 hours a day?\r\n"))
      << r.body;
  EXPECT_TRUE(Contains(r.body, ">Week saved</div>"));
  // Without a message the area is empty.
  EXPECT_TRUE(Contains(Page(ann_).body, "role=\"alert\"><!--NOTICES--></div>"));

  static const struct {
    const char* action;
    const char* note;
  } cases[] = {
      {"submit", ">Submitted for approval</div>"},
      {"approve", ">Approved ann's week of 4 Mar</div>"},
      {"reject", ">Rejected ann's week of 4 Mar</div>"},
  };
  for (const auto& c : cases) {
    CgiResult done = Act(max_, c.action, {{"TSDate", "2024-03-06"}, {"EmployeeID", "ann"}});
    EXPECT_TRUE(Contains(done.body, c.note)) << c.action << ": " << done.body;
  }
  // The week's history under the grid, oldest first: who, what, when.
  const std::string page = Page(ann_, {{"TSDate", "2024-03-06"}}).body;
  const size_t submitted = page.find("<td>submitted timesheet</td>");
  const size_t approved = page.find("<td>approved timesheet</td>");
  const size_t rejected = page.find("<td>rejected timesheet</td>");
  ASSERT_NE(submitted, std::string::npos) << page;
  EXPECT_LT(submitted, approved);
  EXPECT_LT(approved, rejected);
  EXPECT_TRUE(Contains(page, "<tr><td>2024-03-06 10:00:00</td><td>"));
  // Another week has no history.
  EXPECT_FALSE(Contains(Page(ann_, {{"TSDate", "2024-03-13"}}).body, "id=\"ts-audit\""));
}

INSTANTIATE_TEST_SUITE_P(Backends, TimesheetUxCgi, ::testing::ValuesIn(TestBackends()));

}  // namespace
