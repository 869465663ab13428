// The timesheet page as people use it, through the real HoralogWeb.exe:
// notes after each action, a refused save that keeps what was typed, the
// stale-week refusal, messages inside the page, the week's history.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "cgi_harness.h"
#include "store/literals.h"

namespace {


const char kToday[] = "2024-03-06 10:00:00";  // a Wednesday; its week starts 2024-03-04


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
    return site_->SendForm("POST", fields, cookie, kToday);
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
  const std::string version = InputValue(Page(ann_, {{"TSDate", "2024-03-06"}}).body, "WeekVersion");
  ASSERT_NE(version, "<absent>");
  ASSERT_NE(version, "");

  CgiResult first =
      Act(ann_, "save",
          {{"TSDate", "2024-03-04"}, {"WeekVersion", version}, {"Client-0", "C1"}, {"D-1-0", "8"}});
  EXPECT_TRUE(Contains(first.body, ">Week saved</div>")) << first.body;
  const std::string saved_version = InputValue(first.body, "WeekVersion");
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
  EXPECT_EQ(InputValue(stale.body, "D-1-0"), "");
  EXPECT_EQ(InputValue(stale.body, "D-2-0"), "5,5x");
  EXPECT_EQ(InputValue(stale.body, "Comments-0"), "mine &quot;quoted&quot;");
  EXPECT_TRUE(Contains(stale.body, "<OPTION SELECTED>C1</OPTION>"));
  // The refused page carries the stored version: saving again is a choice made knowingly.
  EXPECT_EQ(InputValue(stale.body, "WeekVersion"), saved_version);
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
  const std::string before = InputValue(Page(ann_, {{"TSDate", "2024-03-06"}}).body, "WeekVersion");
  Act(ann_, "submit", {{"TSDate", "2024-03-04"}});
  CgiResult late = Act(ann_, "save",
                       {{"TSDate", "2024-03-04"}, {"WeekVersion", before}, {"D-3-0", "9"}});
  EXPECT_TRUE(Contains(late.body, "Not saved: this week was changed")) << late.body;
  EXPECT_EQ(InputValue(late.body, "D-3-0"), "9");
  EXPECT_EQ(Rows(), std::vector<std::string>{"2024-03-06 C1 2 "});
  // An approved week refuses every save, and still keeps what was typed.
  Act(max_, "approve", {{"TSDate", "2024-03-04"}, {"EmployeeID", "ann"}});
  const std::string approved = InputValue(Page(ann_, {{"TSDate", "2024-03-06"}}).body, "WeekVersion");
  CgiResult locked = Act(ann_, "save",
                         {{"TSDate", "2024-03-04"}, {"WeekVersion", approved}, {"D-3-0", "7"}});
  EXPECT_TRUE(Contains(locked.body, "Not saved: nothing was changed")) << locked.body;
  EXPECT_EQ(InputValue(locked.body, "D-3-0"), "7");
  EXPECT_EQ(Rows(), std::vector<std::string>{"2024-03-06 C1 2 "});
}

TEST_P(TimesheetUxCgi, RolledBackSaveSaysSoAndKeepsTheGrid) {
  Act(ann_, "save", {{"TSDate", "2024-03-04"}, {"Client-0", "C1"}, {"D-1-0", "8"}});
  // A lone minus sign is no number: the save stops before changing anything.
  CgiResult r = Act(ann_, "save",
                    {{"TSDate", "2024-03-04"}, {"Client-0", "C1"}, {"D-1-0", "7"}, {"D-2-0", "-"}});
  EXPECT_TRUE(Contains(r.body, "Not saved: nothing was changed")) << r.body;
  EXPECT_EQ(InputValue(r.body, "D-1-0"), "7");
  EXPECT_EQ(InputValue(r.body, "D-2-0"), "-");
  EXPECT_EQ(Rows(), std::vector<std::string>{"2024-03-04 C1 8 "});
}

TEST_P(TimesheetUxCgi, SaveAndSubmitStoresTheGridThenSubmitsIt) {
  auto submitted = [&] {
    return site_->Rows("SELECT COUNT(*) FROM EmployeeTime WHERE EmployeeID='ann' AND Submitted<>0")[0][0];
  };
  Act(ann_, "save", {{"TSDate", "2024-03-04"}, {"Client-0", "C1"}, {"D-1-0", "8"}});
  // A refused save submits nothing: the stored week stays as it was.
  CgiResult refused = Act(ann_, "savesubmit",
                          {{"TSDate", "2024-03-04"}, {"Client-0", "C1"}, {"D-1-0", "7"}, {"D-2-0", "-"}});
  EXPECT_TRUE(Contains(refused.body, "Not saved: nothing was changed")) << refused.body;
  EXPECT_EQ(InputValue(refused.body, "D-1-0"), "7");
  EXPECT_EQ(Rows(), std::vector<std::string>{"2024-03-04 C1 8 "});
  EXPECT_EQ(submitted(), "0");
  // The unsaved edits are stored, then the week is submitted with them.
  CgiResult done = Act(ann_, "savesubmit",
                       {{"TSDate", "2024-03-04"}, {"Client-0", "C1"}, {"D-1-0", "7"}, {"D-2-0", "1.5"}});
  EXPECT_TRUE(Contains(done.body, ">Week saved and submitted for approval</div>")) << done.body;
  EXPECT_EQ(Rows(), (std::vector<std::string>{"2024-03-04 C1 7 ", "2024-03-05 C1 1.5 "}));
  EXPECT_EQ(submitted(), "2");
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

// --- The approvals inbox ---

// The inbox rows of a page as "employee week type hours submitted" lines.
std::vector<std::string> InboxRows(const std::string& body) {
  // Cells by plain search: a regex over whole rows runs out of stack.
  auto between = [&](const std::string& open, size_t& at, const std::string& close) {
    const size_t from = body.find(open, at) + open.size();
    at = body.find(close, from);
    return body.substr(from, at - from);
  };
  std::vector<std::string> out;
  for (size_t at = 0; (at = body.find("<tr data-employee=\"", at)) != std::string::npos;) {
    const std::string employee = between("data-employee=\"", at, "\"");
    const std::string week = between("data-week=\"", at, "\"");
    between("<td>", at, "</td>");  // name
    between("<td>", at, "</td>");  // week link
    const std::string types = between("<td>", at, "</td>");
    const std::string hours = between("<td class=\"num\">", at, "</td>");
    const std::string submitted = between("<td>", at, "</td>");
    out.push_back(employee + " " + week + " " + types + " " + hours +
                  (submitted.empty() ? "" : " " + submitted));
  }
  return out;
}

// The href of the link with that id, unescaped ("" when absent).
std::string LinkQuery(const std::string& body, const std::string& id) {
  const std::string key = "href=\"HoralogWeb.exe?";
  const size_t at = body.find("\" id=\"" + id + "\"");
  if (at == std::string::npos) return "";
  const size_t start = body.rfind(key, at) + key.size();
  std::string q = body.substr(start, at - start);
  for (size_t p; (p = q.find("&amp;")) != std::string::npos;) q.replace(p, 5, "&");
  return q;
}

TEST_P(TimesheetUxCgi, InboxListsPendingWeeksOldestFirstAPageAtATime) {
  site_->AddEmployee("bob", "pw", "U", "SALES");
  site_->Exec("UPDATE Employees SET Name='Ann Archer', DivisionID='ENG' WHERE EmployeeID='ann'");
  auto add = [&](const char* who, const char* date, double hours, int type, int submitted,
                 int approved) {
    site_->Exec(
        "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,"
        "Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived) VALUES (" +
        SqlQuote(who) + "," + SqlQuote(date) + ",'C1','P1','T1'," + SqlNumber(hours) + ",''," +
        std::to_string(submitted) + "," + std::to_string(approved) + ",0," +
        std::to_string(type) + ",'',0)");
  };
  add("ann", "2024-03-04", 8, 0, 1, 0);
  add("ann", "2024-03-05", 4.5, 0, 1, 0);
  add("ann", "2024-03-10", 1, 0, 1, 0);  // Sunday: same week
  add("ann", "2024-02-26", 5, 0, 1, 0);
  add("ann", "2024-03-06", 3, 2, 1, 0);
  add("bob", "2024-03-07", 6, 0, 1, 0);
  add("bob", "2024-02-19", 7, 0, 1, 1);   // approved
  add("ann", "2024-03-12", 2, 0, 0, 0);   // not submitted
  add("bob", "2024-02-27", 2, 0, 1, 0);   // a week with an approved row is approved
  add("bob", "2024-02-28", 2, 0, 1, 1);
  site_->Exec(
      "INSERT INTO Audit (EmployeeID,LoginID,TimesheetDate,ModifyDate,State) VALUES "
      "('ann','ann','2024-03-04','2024-03-08 17:30:00','submitted timesheet')");
  site_->Exec(
      "INSERT INTO Audit (EmployeeID,LoginID,TimesheetDate,ModifyDate,State) VALUES "
      "('ann','ann','2024-03-04','2024-03-09 09:00:00','submitted timesheet')");

  auto inbox = [&](const std::string& query) {
    CgiCall call;
    call.query = query;
    call.cookie = max_;
    call.now = kToday;
    return site_->Run(call);
  };
  // A week with time of several billing types is one line.
  const std::vector<std::string> all = {
      "ann 2024-02-26 Standard 5",
      "ann 2024-03-04 Standard, Other 16.5 2024-03-09 09:00:00",
      "bob 2024-03-04 Standard 6",
  };
  EXPECT_EQ(InboxRows(inbox("Page=Menu&Action=approvals").body), all);

  // Pages by key: two rows, then the rest, with no further page.
  CgiResult first = inbox("Page=Menu&Action=approvals&Rows=2");
  EXPECT_EQ(InboxRows(first.body), std::vector<std::string>(all.begin(), all.begin() + 2));
  const std::string next = LinkQuery(first.body, "inbox-next");
  ASSERT_NE(next, "") << first.body;
  CgiResult second = inbox(next);
  EXPECT_EQ(InboxRows(second.body), std::vector<std::string>(all.begin() + 2, all.end()));
  EXPECT_EQ(LinkQuery(second.body, "inbox-next"), "");
  EXPECT_NE(LinkQuery(second.body, "inbox-first"), "");
  // Names with ids, and a link to each week.
  EXPECT_TRUE(Contains(first.body, "Ann Archer <span class=\"muted\">(ann)</span>"));
  EXPECT_TRUE(Contains(first.body, "Page=TSheet&amp;Submit=load&amp;TSDate=2024-02-26&amp;"
                                   "BillingType=0&amp;EmployeeID=ann"));

  // Filters by division and by employee.
  EXPECT_EQ(InboxRows(inbox("Page=Menu&Action=approvals&FilterDivision=SALES").body),
            std::vector<std::string>{all[2]});
  EXPECT_EQ(InboxRows(inbox("Page=Menu&Action=approvals&FilterEmployee=ann&Rows=1").body),
            std::vector<std::string>{all[0]});

  // Approve from a row: the week leaves the inbox, with a note.
  CgiResult approved = Post(max_, {{"Page", "Approvals"}, {"Submit", "approve"},
                                   {"EmployeeID", "bob"}, {"TSDate", "2024-03-04"},
                                   {"BillingType", "0"}});
  EXPECT_TRUE(Contains(approved.body, "Approved bob's week of 4 Mar")) << approved.body;
  EXPECT_EQ(InboxRows(approved.body), std::vector<std::string>(all.begin(), all.begin() + 2));
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM EmployeeTime WHERE EmployeeID='bob' AND "
                          "Approved=1 AND Date='2024-03-07'"),
            "1");
  // Reject one type (a link of one billing type): back to unsubmitted, out
  // of the line.
  Post(max_, {{"Page", "Approvals"}, {"Submit", "reject"}, {"EmployeeID", "ann"},
              {"TSDate", "2024-03-04"}, {"BillingType", "2"}});
  EXPECT_EQ(InboxRows(inbox("Page=Menu&Action=approvals").body),
            (std::vector<std::string>{all[0], "ann 2024-03-04 Standard 13.5 2024-03-09 09:00:00"}));

  // Employees have no inbox, and approving changes data only by POST.
  CgiCall user;
  user.query = "Page=Menu&Action=approvals";
  user.cookie = ann_;
  CgiResult refused = site_->Run(user);
  EXPECT_TRUE(Contains(refused.MessageText(), "Only managers and administrators")) << refused.body;
  EXPECT_TRUE(InboxRows(refused.body).empty());
  inbox("Page=Approvals&Submit=approve&EmployeeID=ann&TSDate=2024-02-26&BillingType=0");
  EXPECT_EQ(InboxRows(inbox("Page=Menu&Action=approvals").body).size(), 2u);
}

// A person whose division starts its weeks on another day is listed,
// totalled and approved by the weeks of their own timesheet, whoever looks.
TEST_P(TimesheetUxCgi, InboxAndHomeTakeEachPersonsOwnWeeks) {
  site_->AddEmployee("bob", "pw", "U", "SALES");
  site_->Exec("INSERT INTO Config (DivisionID,ini) VALUES('SALES','[Options]\r\nDayOfWeek=0\r\n')");
  for (const auto& [date, hours] : std::vector<std::pair<const char*, const char*>>{
           {"2024-03-03", "8"}, {"2024-03-04", "8"}, {"2024-03-09", "2"}, {"2024-03-10", "5"}})
    site_->Exec(
        "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,"
        "Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived) VALUES ('bob'," +
        SqlQuote(date) + ",'C1','P1','T1'," + hours + ",'',1,0,0,0,'',0)");
  auto get = [&](const std::string& query) {
    CgiCall call;
    call.query = query;
    call.cookie = max_;
    call.now = kToday;
    return site_->Run(call);
  };
  // Sunday to Saturday: the manager's Monday weeks do not split them.
  EXPECT_EQ(InboxRows(get("Page=Menu&Action=approvals").body),
            (std::vector<std::string>{"bob 2024-03-03 Standard 18", "bob 2024-03-10 Standard 5"}));
  const std::string home = get("Page=Menu&Action=home").body;
  EXPECT_TRUE(Contains(home, ">bob, week of 3 Mar</a> <span class=\"muted\">18 h")) << home;
  EXPECT_TRUE(Contains(home, ">bob, week of 10 Mar</a> <span class=\"muted\">5 h")) << home;

  // The line's approval approves exactly the week it listed.
  Post(max_, {{"Page", "Approvals"}, {"Submit", "approve"}, {"EmployeeID", "bob"},
              {"TSDate", "2024-03-03"}, {"BillingType", "0"}});
  std::vector<std::string> approved;
  for (const auto& row : site_->Rows("SELECT Date FROM EmployeeTime WHERE EmployeeID='bob' AND "
                                     "Approved=1 ORDER BY Date"))
    approved.push_back(row[0]);
  EXPECT_EQ(approved, (std::vector<std::string>{"2024-03-03", "2024-03-04", "2024-03-09"}));
  EXPECT_EQ(InboxRows(get("Page=Menu&Action=approvals").body),
            std::vector<std::string>{"bob 2024-03-10 Standard 5"});
}

TEST_P(TimesheetUxCgi, InboxApprovesSeveralWeeksEachWithAllItsTypes) {
  site_->AddEmployee("bob", "pw", "U");
  auto add = [&](const char* who, const char* date, int type, int approved) {
    site_->Exec(
        "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,"
        "Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived) VALUES (" +
        SqlQuote(who) + "," + SqlQuote(date) + ",'C1','P1','T1',4,'',1," +
        std::to_string(approved) + ",0," + std::to_string(type) + ",'',0)");
  };
  add("ann", "2024-02-26", 0, 0);
  add("ann", "2024-02-27", 3, 0);
  add("bob", "2024-03-04", 0, 0);
  add("bob", "2024-02-26", 0, 0);
  const std::string approved_sql =
      "SELECT EmployeeID,Date,BillingType,Approved FROM EmployeeTime ORDER BY EmployeeID,Date";
  const auto before = site_->Rows(approved_sql);
  auto bulk = [&](const std::string& cookie, std::vector<std::string> weeks) {
    Fields f = {{"Page", "Approvals"}, {"Submit", "approveselected"}};
    for (const std::string& w : weeks) f.push_back({"Week", w});
    return Post(cookie, f);
  };

  // Employees approve nothing, nor does a line that names no week.
  EXPECT_TRUE(Contains(bulk(ann_, {"2024-02-26|0,3|ann"}).MessageText(), "Only managers"));
  EXPECT_TRUE(Contains(bulk(max_, {"2024-02-26|0,3|ann", "2024-02-26|x|bob"}).MessageText(),
                       "does not name a week"));
  EXPECT_EQ(site_->Rows(approved_sql), before);

  CgiResult r = bulk(max_, {"2024-02-26|0,3|ann", "2024-03-04|0|bob"});
  EXPECT_TRUE(Contains(r.body, "Approved ann's week of 26 Feb; bob's week of 4 Mar")) << r.body;
  EXPECT_EQ(InboxRows(r.body), std::vector<std::string>{"bob 2024-02-26 Standard 4"});
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM EmployeeTime WHERE Approved=1"), "3");
  // One audit row per type, as from the week page.
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM Audit WHERE EmployeeID='ann' AND "
                          "State='approved timesheet'"),
            "2");
  // A week approved meanwhile (another tab, another manager) is refused by
  // the same rule as on the week page; the other weeks of the post go on.
  r = bulk(max_, {"2024-02-26|0,3|ann", "2024-02-26|0|bob"});
  EXPECT_TRUE(Contains(r.body, "Approved bob's week of 26 Feb. Not approved: ann's week of 26 "
                               "Feb: This week is already approved."))
      << r.body;
  EXPECT_TRUE(Contains(r.body, "flash-bad"));
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM Audit WHERE State='approved timesheet'"), "4");
  EXPECT_TRUE(Contains(bulk(max_, {}).body, "Not approved: no week was selected"));
}

TEST_P(TimesheetUxCgi, ARejectionKeepsItsReasonForTheEmployee) {
  Act(ann_, "save", {{"TSDate", "2024-03-04"}, {"Client-0", "C1"}, {"D-1-0", "8"}});
  Act(ann_, "submit", {{"TSDate", "2024-03-04"}});
  const std::string banner = "id=\"ts-rejected\"";
  EXPECT_FALSE(Contains(Page(ann_, {{"TSDate", "2024-03-04"}}).body, banner));

  // From the inbox, with a reason (a line break in it kept as a space).
  CgiResult r = Post(max_, {{"Page", "Approvals"}, {"Submit", "reject"}, {"EmployeeID", "ann"},
                            {"TSDate", "2024-03-04"}, {"BillingTypes", "0"},
                            {"RejectReason", "Friday is missing,\r\n<b>see</b> the plan"}});
  EXPECT_TRUE(Contains(r.body, "Rejected ann's week of 4 Mar")) << r.body;
  EXPECT_EQ(site_->Scalar("SELECT Details FROM Audit WHERE State='rejected timesheet'"),
            "reason: Friday is missing,  <b>see</b> the plan");
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM EmployeeTime WHERE Submitted=1"), "0");
  // The employee's week says who, when and why, escaped; saving keeps it.
  const std::string said =
      "Rejected by max on 2024-03-06 10:00:00. Correct the week and submit it again. Reason: "
      "Friday is missing,  &lt;b&gt;see&lt;/b&gt; the plan";
  EXPECT_TRUE(Contains(Page(ann_, {{"TSDate", "2024-03-05"}}).body, said));
  Act(ann_, "save", {{"TSDate", "2024-03-04"}, {"Client-0", "C1"}, {"D-1-0", "7"}});
  EXPECT_TRUE(Contains(Page(ann_, {{"TSDate", "2024-03-04"}}).body, said));
  // Submitted again (in the same second as the rejection): no banner.
  Act(ann_, "submit", {{"TSDate", "2024-03-04"}});
  EXPECT_FALSE(Contains(Page(ann_, {{"TSDate", "2024-03-04"}}).body, banner));

  // From the week page, without a reason: the banner says who and when.
  Act(max_, "reject", {{"TSDate", "2024-03-04"}, {"EmployeeID", "ann"}, {"RejectReason", " "}});
  const std::string page = Page(ann_, {{"TSDate", "2024-03-04"}}).body;
  EXPECT_TRUE(Contains(page, "Rejected by max on 2024-03-06 10:00:00. Correct the week and "
                             "submit it again.</p>"))
      << page;
  // Managers get the reason field; employees do not.
  EXPECT_FALSE(Contains(page, "name=\"RejectReason\""));
  EXPECT_TRUE(Contains(Page(max_, {{"TSDate", "2024-03-04"}, {"EmployeeID", "ann"}}).body,
                       "name=\"RejectReason\""));
}

// --- The home page ---

TEST_P(TimesheetUxCgi, HomeShowsOwnWeeksAndForManagersTheTeam) {
  site_->AddEmployee("bob", "pw", "U");
  site_->AddEmployee("gone", "pw", "U");
  site_->Exec("UPDATE Employees SET Active=0 WHERE EmployeeID='gone'");
  site_->Exec("UPDATE Employees SET BankedTime=2.5 WHERE EmployeeID='ann'");
  auto add = [&](const char* who, const char* date, double hours, int submitted, int approved) {
    site_->Exec(
        "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,"
        "Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived) VALUES (" +
        SqlQuote(who) + "," + SqlQuote(date) + ",'C1','P1','T1'," + SqlNumber(hours) + ",''," +
        std::to_string(submitted) + "," + std::to_string(approved) + ",0,0,'',0)");
  };
  add("ann", "2024-03-04", 8, 1, 0);      // this week: submitted
  add("ann", "2024-03-05", 6, 1, 0);
  add("ann", "2024-02-26", 40, 1, 1);     // last week: approved
  add("ann", "2024-02-29", 2, 1, 1);
  add("ann", "2024-02-20", 30, 0, 0);     // rejected
  add("bob", "2024-02-27", 10, 0, 0);     // saved, never submitted
  site_->Exec(
      "INSERT INTO Audit (EmployeeID,LoginID,TimesheetDate,ModifyDate,State,Details) VALUES "
      "('ann','max','2024-02-19','2024-02-24 09:00:00','rejected timesheet','reason: x')");

  auto home = [&](const std::string& cookie) {
    CgiCall call;
    call.query = "Page=Menu&Action=home";
    call.cookie = cookie;
    call.now = kToday;
    return site_->Run(call).body;
  };
  const std::string own = home(ann_);
  // This week 14 h of 40, March 14 h (with 29 Feb in February) of 21 workdays.
  EXPECT_TRUE(Contains(own, "<span>This week</span><strong>14 h <span class=\"muted\">of 40 h"))
      << own;
  EXPECT_TRUE(Contains(own, "<span>This month</span><strong>14 h <span class=\"muted\">of 168 h"));
  EXPECT_TRUE(Contains(own, "Banked time: <strong>2.5 h</strong>"));
  for (const char* state :
       {"Week of 19 Feb</a> <span class=\"badge badge-Rejected\">Rejected",
        "Week of 26 Feb</a> <span class=\"badge badge-Approved\">Approved",
        "Week of 4 Mar</a> <span class=\"badge badge-Submitted\">Submitted",
        "Week of 12 Feb</a> <span class=\"badge badge-Empty\">Empty"})
    EXPECT_TRUE(Contains(own, state)) << state;
  EXPECT_TRUE(Contains(own, "<title>Week of 26 Feb: 42 h, Approved</title>"));
  // The menu's first item; an employee sees no team.
  const size_t home_link =
      own.find("<a href=\"HoralogWeb.exe?Page=Menu&amp;Action=home\" class=\"current\">Home</a>");
  EXPECT_LT(own.find("<nav>"), home_link);
  EXPECT_LT(home_link, own.find("Action=tsheet\">Timesheet</a>"));
  EXPECT_FALSE(Contains(own, "id=\"home-waiting\""));

  const std::string team = home(max_);
  const size_t waiting = team.find("id=\"home-waiting\""), missing = team.find("id=\"home-missing\"");
  ASSERT_NE(waiting, std::string::npos) << team;
  ASSERT_NE(missing, std::string::npos);
  const std::string waiting_part = team.substr(waiting, missing - waiting);
  EXPECT_TRUE(Contains(waiting_part,
                       "Page=TSheet&amp;Submit=load&amp;TSDate=2024-03-04&amp;BillingType=0&amp;"
                       "EmployeeID=ann\">ann, week of 4 Mar</a> <span class=\"muted\">14 h"))
      << waiting_part;
  EXPECT_FALSE(Contains(waiting_part, "26 Feb")) << "approved weeks wait for nothing";
  // Last week: ann approved; bob saved but did not submit; max has nothing;
  // an inactive employee is nobody's worry.
  const std::string missing_part = team.substr(missing);
  EXPECT_TRUE(Contains(missing_part, "Not submitted for the week of 26 Feb"));
  EXPECT_TRUE(Contains(missing_part, "TSDate=2024-02-26&amp;BillingType=0&amp;EmployeeID=bob\">bob</a>"));
  EXPECT_TRUE(Contains(missing_part, ">max</a>"));
  EXPECT_FALSE(Contains(missing_part, ">ann</a>"));
  EXPECT_FALSE(Contains(missing_part, ">gone</a>"));
  // The login form leads here.
  EXPECT_TRUE(Contains(site_->Get("", "").body, "name=\"Action\" value=\"home\""));
}

INSTANTIATE_TEST_SUITE_P(Backends, TimesheetUxCgi, ::testing::ValuesIn(TestBackends()));

}  // namespace
