// The timesheet page, saving, and submit/approve/reject, through the real
// HoralogWeb.exe against each test database.
#include <gtest/gtest.h>

#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "cgi_harness.h"
#include "store/literals.h"

namespace {


const char kToday[] = "2024-03-06 10:00:00";  // a Wednesday; its week starts 2024-03-04


// The fields of the timesheet grid as a browser posts them untouched.
Fields ShownGrid(const std::string& body) {
  const size_t grid = body.find("id=\"ts-grid\"");
  return ShownFields(body.substr(grid, body.find("</table>", grid) - grid));
}

class TimesheetCgi : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    site_ = std::make_unique<Installation>(GetParam());
    site_->AddEmployee("ann", "pw", "U");
    site_->AddEmployee("bob", "pw", "U");
    site_->AddEmployee("max", "pw", "M");
    site_->Exec("INSERT INTO Clients (ClientID,Active,AllowOvertime) VALUES ('C1',1,1)");
    site_->Exec("INSERT INTO Clients (ClientID,Active,AllowOvertime) VALUES ('C2',1,0)");
    site_->Exec(
        "INSERT INTO Projects (ProjectID,Description,ClientID,Active) "
        "VALUES ('P1','Website','C1',1)");
    site_->Exec(
        "INSERT INTO Projects (ProjectID,Description,ClientID,Active) "
        "VALUES ('P2','Audit','C2',1)");
    site_->Exec("INSERT INTO Tasks (TaskID,Description,Active) VALUES ('T1','Design',1)");
    ann_ = site_->Login("ann", "pw");
    max_ = site_->Login("max", "pw");
    // These cases read the lists in every row: the full grid.
    UseGridTag("TIME_SHEET_GRID");
  }

  // Makes the installation's timesheet template use the given grid tag.
  void UseGridTag(const std::string& tag) {
    const std::string path = site_->dir() + "/TSFiles/timesheet.html";
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    for (const char* old : {"%TIME_SHEET_GRID_COMPACT%", "%TIME_SHEET_GRID%"}) {
      const size_t at = text.find(old);
      if (at != std::string::npos) text.replace(at, std::string(old).size(), "%" + tag + "%");
    }
    std::ofstream(path, std::ios::trunc) << text;
  }

  void AddTime(const std::string& employee, const std::string& date, const std::string& client,
               double hours, const std::string& comments = "", int billing_type = 0,
               int submitted = 0, int approved = 0) {
    site_->Exec(
        "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,"
        "Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived) VALUES (" +
        SqlQuote(employee) + "," + SqlQuote(date) + "," + SqlQuote(client) + ",'P1','T1'," +
        SqlNumber(hours) + "," + SqlQuote(comments) + "," + std::to_string(submitted) + "," +
        std::to_string(approved) + ",0," + std::to_string(billing_type) + ",'',0)");
  }

  // The employee's time rows as "date client hours comments type S A" lines.
  std::vector<std::string> Week(const std::string& employee) {
    std::vector<std::string> out;
    for (const auto& r :
         site_->Rows("SELECT Date,ClientID,Hours,Comments,BillingType,Submitted,Approved FROM "
                     "EmployeeTime WHERE EmployeeID=" +
                     SqlQuote(employee) + " ORDER BY Date,BillingType,ClientID,Hours"))
      out.push_back(r[0] + " " + r[1] + " " + r[2] + " " + r[3] + " " + r[4] + " " + r[5] + r[6]);
    return out;
  }

  CgiResult Post(const std::string& cookie, Fields fields) {
    return site_->SendForm("POST", fields, cookie, kToday);
  }

  CgiResult Page(const std::string& cookie, Fields fields = {}) {
    fields.insert(fields.begin(), {{"Page", "Menu"}, {"Action", "tsheet"}});
    return Post(cookie, fields);
  }

  CgiResult Save(const std::string& cookie, Fields fields) {
    fields.insert(fields.begin(), {{"Page", "TSheet"}, {"Submit", "save"}});
    return Post(cookie, fields);
  }

  CgiResult Act(const std::string& cookie, const std::string& action, Fields fields) {
    fields.insert(fields.begin(), {{"Page", "TSheet"}, {"Submit", action}});
    return Post(cookie, fields);
  }

  std::unique_ptr<Installation> site_;
  std::string ann_, max_;
};

// --- The page ---

TEST_P(TimesheetCgi, WeekShownFollowsTSDateAndSettings) {
  static const struct {
    const char* name;
    const char* tsdate;  // nullptr: not sent
    const char* day_of_week;
    const char* prev_week;
    const char* week_start;
  } cases[] = {
      {"today", nullptr, "1", "0", "2024-03-04"},
      {"previous week by default", nullptr, "1", "1", "2024-02-26"},
      {"a Sunday belongs to the week before", "2024-03-10", "1", "0", "2024-03-04"},
      {"weeks starting on Sunday", "2024-03-06", "0", "0", "2024-03-03"},
      {"TSDate wins over the default", "2024-01-01", "1", "1", "2024-01-01"},
  };
  for (const auto& c : cases) {
    site_->SetIni("Options", "DayOfWeek", c.day_of_week);
    site_->SetIni("Options", "DefaultPrevWeek", c.prev_week);
    Fields f;
    if (c.tsdate) f.push_back({"TSDate", c.tsdate});
    const CgiResult r = Page(ann_, f);
    EXPECT_EQ(r.status, 200) << c.name;
    EXPECT_TRUE(Contains(r.body, std::string("data-week-start=\"") + c.week_start + "\""))
        << c.name;
  }
}

TEST_P(TimesheetCgi, HeaderDaysFollowDayOfWeek) {
  site_->SetIni("Options", "DayOfWeek", "0");
  const CgiResult r = Page(ann_, {{"TSDate", "2024-03-06"}});
  EXPECT_TRUE(Contains(r.body, "<TD width=\"4%\">Su</TD>\r\n    <TD width=\"4%\">Mo</TD>"));
}

TEST_P(TimesheetCgi, BadRequestValuesGiveTheErrorPage) {
  static const Fields cases[] = {
      {{"TSDate", "2024-13-45"}},
      {{"TSDate", "yesterday"}},
      {{"TSDate", "2024-03-06"}, {"BillingType", "abc"}},
  };
  for (const Fields& f : cases) {
    const CgiResult r = Page(ann_, f);
    EXPECT_EQ(r.status, 500) << f.back().second;
    EXPECT_TRUE(Contains(r.body, "Unhandled Exception: ")) << f.back().second;
  }
}

TEST_P(TimesheetCgi, BillingTypeButtonsAndManagerControls) {
  CgiResult r = Page(ann_, {{"TSDate", "2024-03-06"}, {"BillingType", "2"}});
  EXPECT_TRUE(Contains(r.body, "value=\"2\" Checked>"));
  EXPECT_FALSE(Contains(r.body, "value=\"0\" Checked>"));
  EXPECT_FALSE(Contains(r.body, "value=\"approve\""));
  EXPECT_FALSE(Contains(r.body, "<SELECT name=EmployeeID>"));

  r = Page(max_, {{"TSDate", "2024-03-06"}, {"EmployeeID", "ann"}});
  EXPECT_TRUE(Contains(r.body, "value=\"0\" Checked>"));
  EXPECT_TRUE(Contains(r.body,
                       "<td style=\"text-align: center;\"><input type=\"submit\" name=\"Submit\" "
                       "value=\"approve\""));
  EXPECT_TRUE(Contains(r.body, "<OPTION SELECTED>ann</OPTION>"));
}

TEST_P(TimesheetCgi, GridGroupsStoredRows) {
  AddTime("ann", "2024-03-05", "C1", 2, "x");
  AddTime("ann", "2024-03-05", "C1", 5.5, "x");  // same key and day: added up
  AddTime("ann", "2024-03-10", "C1", 1, "y");    // other comment: a row of its own
  AddTime("ann", "2024-03-11", "C1", 9, "x");    // next week
  AddTime("bob", "2024-03-05", "C1", 4, "x");
  const CgiResult r = Page(ann_, {{"TSDate", "2024-03-06"}});
  std::string rows;
  for (int row = 0; row < 2; ++row)
    for (int day = 1; day <= 7; ++day)
      rows += InputValue(r.body, "D-" + std::to_string(day) + "-" + std::to_string(row)) + ",";
  EXPECT_EQ(rows, ",7.5,,,,,,,,,,,,1,");
  EXPECT_EQ(InputValue(r.body, "Comments-0") + "|" + InputValue(r.body, "Comments-1"), "x|y");
  EXPECT_TRUE(Contains(r.body,
                       "<SELECT name=\"Client-0\">\t\t\t<OPTION></OPTION>\r\n"
                       "\t\t\t<OPTION SELECTED>C1</OPTION>"));
}

TEST_P(TimesheetCgi, GridHasAtLeastTimesheetRows) {
  site_->SetIni("Options", "TimesheetRows", "3");
  for (int i = 0; i < 5; ++i) AddTime("ann", "2024-03-04", "C1", 1, "k" + std::to_string(i));
  CgiResult r = Page(ann_, {{"TSDate", "2024-03-06"}});
  EXPECT_NE(InputValue(r.body, "Comments-4"), "<absent>");
  EXPECT_EQ(InputValue(r.body, "Comments-5"), "<absent>");
  r = Page(ann_, {{"TSDate", "2024-04-03"}});
  EXPECT_EQ(InputValue(r.body, "Comments-2"), "");
  EXPECT_EQ(InputValue(r.body, "Comments-3"), "<absent>");
}

TEST_P(TimesheetCgi, EmptyWeekFallsBackToPreviousWeekThenDefaultFile) {
  site_->SetIni("Defaults", "DefaultToPreviousWeeksTimesheet", "1");
  {
    std::ofstream csv(site_->dir() + "/TSData/DefaultTimeSheet.csv");
    // Field 0 labels the line; the keys and the comment follow it.
    csv << "Weekly sync;C2;P2;T1;\"Standing \"\"sync\"\"\"\r\n";
  }
  AddTime("ann", "2024-02-27", "C1", 6, "last week");
  CgiResult r = Page(ann_, {{"TSDate", "2024-03-06"}});
  EXPECT_EQ(InputValue(r.body, "Comments-0"), "last week");
  EXPECT_EQ(InputValue(r.body, "D-2-0"), "");  // keys only, no hours

  // Two weeks on, the week before is empty too: the default file.
  r = Page(ann_, {{"TSDate", "2024-03-13"}});
  EXPECT_EQ(InputValue(r.body, "Comments-0"), "Standing &quot;sync&quot;");
  EXPECT_TRUE(Contains(r.body, "<OPTION SELECTED>C2</OPTION>"));
  EXPECT_TRUE(Contains(r.body, "<OPTION SELECTED>P2</OPTION>"));
  EXPECT_TRUE(Contains(r.body, "<OPTION SELECTED>T1</OPTION>"));
  EXPECT_FALSE(Contains(r.body, "Weekly sync"));

  // Without the setting the default file is used at once.
  site_->SetIni("Defaults", "DefaultToPreviousWeeksTimesheet", "0");
  r = Page(ann_, {{"TSDate", "2024-03-06"}});
  EXPECT_EQ(InputValue(r.body, "Comments-0"), "Standing &quot;sync&quot;");
}

TEST_P(TimesheetCgi, HolidaysArePrefilledOnlyInBillingTypeOne) {
  site_->Exec(
      "INSERT INTO Holidays (HolidayDate,DivisionID,Holiday) VALUES "
      "('2024-03-05','','Spring day')");
  EXPECT_EQ(InputValue(Page(ann_, {{"TSDate", "2024-03-06"}, {"BillingType", "1"}}).body, "D-2-0"),
            "8");
  EXPECT_EQ(InputValue(Page(ann_, {{"TSDate", "2024-03-06"}}).body, "D-2-0"), "");
  AddTime("ann", "2024-03-05", "C1", 3, "", 2);  // any time on that day claims it
  EXPECT_EQ(InputValue(Page(ann_, {{"TSDate", "2024-03-06"}, {"BillingType", "1"}}).body, "D-2-0"),
            "");
}

TEST_P(TimesheetCgi, HiddenColumnsAndOvertimeProjects) {
  site_->SetIni("Options", "HideClientColumn", "1");
  CgiResult r = Page(ann_, {{"TSDate", "2024-03-06"}});
  EXPECT_FALSE(Contains(r.body, "<SELECT name=\"Client-0\""));
  EXPECT_TRUE(Contains(r.body, "<OPTION>P2</OPTION>"));

  r = Page(ann_, {{"TSDate", "2024-03-06"}, {"BillingType", "3"}});
  EXPECT_TRUE(Contains(r.body, "<OPTION>P1</OPTION>"));
  EXPECT_FALSE(Contains(r.body, "<OPTION>P2</OPTION>"));  // its client allows no overtime
}

TEST_P(TimesheetCgi, CompactGridLinksItsLists) {
  UseGridTag("TIME_SHEET_GRID_COMPACT");
  site_->Exec("INSERT INTO Clients (ClientID,Active,AllowOvertime) VALUES ('<b>\"x\\',1,1)");
  AddTime("ann", "2024-03-04", "C2", 3);
  AddTime("ann", "2024-03-05", "GONE", 4);  // a client no longer in the list
  const std::string body = Page(ann_, {{"TSDate", "2024-03-06"}}).body;
  // Each row holds only its own item, also one the list no longer offers.
  EXPECT_TRUE(Contains(body, "<SELECT name=\"Client-0\" data-list=\"clients\"><OPTION "
                             "SELECTED>C2</OPTION></SELECT>"))
      << body;
  EXPECT_TRUE(Contains(body, "<SELECT name=\"Client-1\" data-list=\"clients\"><OPTION "
                             "SELECTED>GONE</OPTION></SELECT>"));
  EXPECT_TRUE(Contains(body, "<SELECT name=\"Task-9\" data-list=\"tasks\">"));
  // The lists are not in the page: it links them.
  EXPECT_FALSE(Contains(body, "\"C1\""));
  EXPECT_FALSE(Contains(body, "<OPTION>C1</OPTION>"));
  EXPECT_TRUE(Contains(body, "<script src=\"HoralogWeb.exe?Page=TSheet&amp;Action=tslists&amp;EmployeeID=ann&amp;"
                             "BillingType=0\" defer></script>"))
      << body;
  // The lists once each, as JSON safe inside a script.
  const CgiResult lists =
      Post(ann_, {{"Page", "TSheet"}, {"Action", "tslists"}, {"EmployeeID", "ann"}});
  EXPECT_EQ(lists.status, 200);
  EXPECT_TRUE(Contains(lists.Header("Content-Type"), "text/javascript")) << lists.headers;
  EXPECT_EQ(lists.body.rfind("window.tsLists={\"clients\":[\"\",", 0), 0u) << lists.body;
  for (const char* part : {"\"C1\",", "\"\\u003cb\\u003e\\\"x\\\\\"",
                           "\"projects\":[\"\",\"P2\",\"P1\"],\"tasks\":[\"\",\"T1\"],",
                           "\"projectClient\":{"})
    EXPECT_TRUE(Contains(lists.body, part)) << part << "\n" << lists.body;
  // Without script: a link to the same week with the full grid, which keeps
  // itself across a save.
  EXPECT_TRUE(Contains(body, "<noscript><p class=\"ts-noscript\">"));
  EXPECT_TRUE(Contains(body, "HoralogWeb.exe?Page=Menu&amp;Action=tsheet&amp;Grid=full&amp;TSDate=2024-03-04&amp;"
                             "BillingType=0&amp;EmployeeID=ann"));
  const std::string full = Page(ann_, {{"TSDate", "2024-03-06"}, {"Grid", "full"}}).body;
  EXPECT_TRUE(Contains(full, "<OPTION>C1</OPTION>")) << full;
  EXPECT_TRUE(Contains(full, "<input type=\"hidden\" name=\"Grid\" value=\"full\">"));
  EXPECT_FALSE(Contains(full, "<noscript>"));
  // What a row posts is saved as before.
  Save(ann_, {{"TSDate", "2024-03-06"}, {"Client-0", "C1"}, {"D-1-0", "2"}});
  EXPECT_EQ(Week("ann"), std::vector<std::string>{"2024-03-04 C1 2  0 00"});
}

// The lists response is revalidated: the same lists answer 304 to the tag
// they were sent with, a change of the data or of who asks gives new ones.
// It is for signed-in people only, and each gets their own.
TEST_P(TimesheetCgi, ListsResponseRevalidates) {
  auto lists = [&](const std::string& cookie, const std::string& tag, Fields fields = {}) {
    CgiCall call;
    fields.insert(fields.begin(), {{"Page", "TSheet"}, {"Action", "tslists"}});
    call.query = Form(fields);
    call.cookie = cookie;
    call.now = kToday;
    if (!tag.empty()) call.env["HTTP_IF_NONE_MATCH"] = tag;
    return site_->Run(call);
  };
  const CgiResult first = lists(ann_, "");
  ASSERT_EQ(first.status, 200) << first.body;
  const std::string tag = first.Header("ETag");
  ASSERT_FALSE(tag.empty()) << first.headers;
  EXPECT_EQ(first.Header("Cache-Control"), "private, no-cache");

  const CgiResult again = lists(ann_, tag);
  EXPECT_EQ(again.status, 304) << again.headers << again.body;
  EXPECT_EQ(again.body, "");
  EXPECT_EQ(again.Header("ETag"), tag);
  EXPECT_EQ(lists(ann_, "W/" + tag + ", \"other\"").status, 304);

  // Banked time and time rows leave the lists as they are.
  site_->Exec("UPDATE Employees SET BankedTime=8 WHERE EmployeeID='ann'");
  AddTime("ann", "2024-03-04", "C1", 3);
  EXPECT_EQ(lists(ann_, tag).status, 304);

  // Someone else, or another billing type, gets lists of their own.
  const CgiResult bob = lists(site_->Login("bob", "pw"), tag);
  EXPECT_EQ(bob.status, 200);
  EXPECT_NE(bob.Header("ETag"), tag);
  EXPECT_EQ(lists(ann_, tag, {{"BillingType", "3"}}).status, 200);
  // A level U person naming someone else still gets their own.
  EXPECT_EQ(lists(ann_, tag, {{"EmployeeID", "bob"}}).status, 304);

  // A manager gets the employees' names for choosing whose week to show.
  const CgiResult boss = lists(max_, "", {{"EmployeeID", "ann"}});
  EXPECT_TRUE(Contains(boss.body, "\"employees\":{")) << boss.body;
  EXPECT_FALSE(Contains(first.body, "\"employees\""));

  // Not signed in: the login page, no lists.
  const CgiResult anonymous = lists("", "");
  EXPECT_FALSE(Contains(anonymous.body, "tsLists"));
  EXPECT_TRUE(anonymous.Header("ETag").empty());
  // Another site's page cannot run them with the person's cookie.
  CgiCall cross;
  cross.query = "Page=TSheet&Action=tslists";
  cross.cookie = ann_;
  cross.env["HTTP_SEC_FETCH_SITE"] = "cross-site";
  const CgiResult refused = site_->Run(cross);
  EXPECT_EQ(refused.status, 403);
  EXPECT_FALSE(Contains(refused.body, "C1"));
}

// A change of the lists' data shows in the next lists, whichever way it is
// made: the data manager, the SQL tools, SQL from outside; a process kept
// from earlier requests (FastCGI) sees it too.
TEST_P(TimesheetCgi, ListsFollowEveryWayOfChangingTheData) {
  site_->AddEmployee("root", "pw", "A");
  const std::string root = site_->Login("root", "pw");
  auto lists = [&](const std::string& tag) {
    CgiCall call;
    call.query = "Page=TSheet&Action=tslists";
    call.cookie = ann_;
    call.now = kToday;
    if (!tag.empty()) call.env["HTTP_IF_NONE_MATCH"] = tag;
    return site_->Run(call);
  };
  const struct {
    const char* way;
    std::function<void()> change;
    const char* shows;  // in the lists after the change
  } cases[] = {
      {"data manager",
       [&] {
         Post(root, {{"Page", "dmclients"}, {"EditID", ""}, {"ClientID", "DM1"}, {"Active", "1"}});
       },
       "\"DM1\""},
      {"SQL tools",
       [&] {
         Post(root, {{"Page", "tools"},
                     {"SQLQuery", "INSERT INTO Tasks (TaskID,Description,Active) VALUES "
                                  "('SQL1','Typed',1)"}});
       },
       "\"SQL1\""},
      {"outside SQL",
       [&] {
         site_->Exec("UPDATE Projects SET ProjectID='OUT1' WHERE ProjectID='P2'");
       },
       "\"OUT1\""},
      {"an employee's limits",
       [&] {
         site_->SetIni("Options", "LimitTasksByEmployee", "1");
       },
       "\"tasks\":[\"\"]"},
  };
  CgiResult before = lists("");
  for (const auto& c : cases) {
    ASSERT_EQ(before.status, 200) << c.way;
    const std::string tag = before.Header("ETag");
    ASSERT_EQ(lists(tag).status, 304) << c.way;
    c.change();
    const CgiResult after = lists(tag);
    EXPECT_EQ(after.status, 200) << c.way;
    EXPECT_TRUE(Contains(after.body, c.shows)) << c.way << "\n" << after.body;
    EXPECT_NE(after.Header("ETag"), tag) << c.way;
    before = after;
  }
}

TEST_P(TimesheetCgi, ListsFollowEmployeeLimits) {
  site_->SetIni("Options", "LimitProjectsByEmployee", "1");
  site_->SetIni("Options", "LimitTasksByEmployee", "1");
  site_->AddEmployee("ada", "pw", "A");
  site_->Exec("INSERT INTO Tasks (TaskID,Description,Active) VALUES ('T2','Build',1)");
  site_->Exec("INSERT INTO EmployeeProjects (EmployeeID,ProjectID) VALUES ('ann','P2')");
  site_->Exec("INSERT INTO EmployeeTasks (EmployeeID,TaskID) VALUES ('ann','T2')");
  site_->Exec("INSERT INTO EmployeeTasks (EmployeeID,TaskID) VALUES ('bob','T1')");
  static const struct {
    const char* who;
    const char* employee;  // EmployeeID sent, "" for none
    const char* offered;   // of P1 P2 T1 T2
  } cases[] = {
      {"ann", "", "P2 T2"},
      {"ann", "bob", "P2 T2"},   // a level U user always gets their own lists
      {"max", "ann", "P2 T2"},   // a manager gets the lists of the employee shown
      {"max", "bob", "T1"},
      {"max", "ada", "P1 P2 T1 T2"},  // level A is not limited
  };
  for (const auto& c : cases) {
    const std::string cookie = std::string(c.who) == "ann" ? ann_ : max_;
    Fields f = {{"TSDate", "2024-03-06"}};
    if (*c.employee) f.push_back({"EmployeeID", c.employee});
    const CgiResult r = Page(cookie, f);
    std::string offered;
    for (const char* id : {"P1", "P2", "T1", "T2"})
      if (Contains(r.body, std::string("<OPTION>") + id + "</OPTION>"))
        offered += offered.empty() ? id : std::string(" ") + id;
    EXPECT_EQ(offered, c.offered) << c.who << " for " << c.employee;
    // The lists response names only what is offered.
    Fields lf = {{"Page", "TSheet"}, {"Action", "tslists"}, {"TSDate", "2024-03-06"}};
    if (*c.employee) lf.push_back({"EmployeeID", c.employee});
    const CgiResult lists = Post(cookie, lf);
    std::string named;
    for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{
             {"P1", "Website"}, {"P2", "Audit"}, {"T1", "Design"}, {"T2", "Build"}})
      if (Contains(lists.body, "\"" + name + "\""))
        named += named.empty() ? id : " " + id;
    EXPECT_EQ(named, c.offered) << c.who << " for " << c.employee << "\n" << lists.body;
  }
}

TEST_P(TimesheetCgi, MissingProjectDescriptionIsReportedOncePerPage) {
  site_->Exec(
      "INSERT INTO Projects (ProjectID,Description,ClientID,Active) "
      "VALUES ('P9','','C1',1)");
  const CgiResult r = Page(ann_, {{"TSDate", "2024-03-06"}});
  const std::string message = "P9 has no associated description";
  ASSERT_TRUE(Contains(r.body, message));
  EXPECT_EQ(r.body.find(message), r.body.rfind(message));
  EXPECT_FALSE(Contains(r.body, "<OPTION>P9</OPTION>"));
}

TEST_P(TimesheetCgi, StatusShowsTheWeekOnScreen) {
  AddTime("ann", "2024-03-04", "C1", 1, "", 0, 1, 0);
  AddTime("bob", "2024-03-04", "C1", 1, "", 0, 1, 1);
  EXPECT_TRUE(Contains(Page(ann_, {{"TSDate", "2024-03-06"}}).body, ">Submitted</span>"));
  // A level U user sending someone else's id still sees their own week.
  EXPECT_TRUE(Contains(Page(ann_, {{"TSDate", "2024-03-06"}, {"EmployeeID", "bob"}}).body,
                       ">Submitted</span>"));
  EXPECT_TRUE(Contains(Page(max_, {{"TSDate", "2024-03-06"}, {"EmployeeID", "bob"}}).body,
                       ">Approved</span>"));
  EXPECT_TRUE(Contains(Page(ann_, {{"TSDate", "2024-04-03"}}).body, ">UnSubmitted</span>"));
}

// --- Saving ---

TEST_P(TimesheetCgi, SaveReadsCellsLenientlyWithLimits) {
  site_->SetIni("Options", "MinBill", "0.5");
  static const struct {
    const char* cell;
    const char* stored;  // "" when nothing is stored
    const char* message;
  } cases[] = {
      {"7.5", "7.5", nullptr},
      {" 8h", "8", nullptr},
      {"abc", "", nullptr},
      {"-2", "-2", nullptr},  // a correction: not raised to MinBill
      {"0.25", "0.5", nullptr},
      {"20", "20", "Are you sure you want to bill over 18 hours a day?"},
      {"30", "24",
       "At least one day had over 24 hours charged to it. This has been set to 24 hours."},
  };
  for (const auto& c : cases) {
    const CgiResult r = Save(
        ann_,
        {{"TSDate", "2024-03-06"}, {"Client-0", "C1"}, {"D-3-0", c.cell}, {"Comments-0", "c"}});
    EXPECT_EQ(r.status, 200) << c.cell;
    const std::string want = *c.stored ? std::string("2024-03-06 C1 ") + c.stored + " c 0 00" : "";
    const auto week = Week("ann");
    EXPECT_EQ(week.empty() ? "" : week[0], want) << c.cell;
    EXPECT_LE(week.size(), 1u) << c.cell;
    if (c.message) {
      EXPECT_TRUE(Contains(r.body, c.message)) << c.cell;
    }
    EXPECT_FALSE(Contains(r.body, "over 18") && !c.message) << c.cell;
    EXPECT_TRUE(Contains(r.body, "id=\"ts-grid\"")) << c.cell;  // the page follows
  }
}

TEST_P(TimesheetCgi, ShownHoursSurviveASaveWithACommaDecimalSeparator) {
  // The grid writes hours with a point whatever the regional settings say;
  // saving the page unchanged must store the same hours again.
  site_->SetIni("Regional", "DecimalSeparator", ",");
  AddTime("ann", "2024-03-04", "C1", 7.5, "x");
  const CgiResult page = Page(ann_, {{"TSDate", "2024-03-06"}});
  ASSERT_EQ(InputValue(page.body, "D-1-0"), "7.5");
  static const struct {
    const char* cell;
    const char* stored;
  } cases[] = {{"7.5", "7.5"}, {"7,5", "7.5"}, {"1.2.3", "1.2"}, {"8", "8"}};
  for (const auto& c : cases) {
    Save(ann_, {{"TSDate", "2024-03-06"}, {"Client-0", "C1"}, {"D-1-0", c.cell},
                {"Comments-0", "x"}});
    EXPECT_EQ(Week("ann"), std::vector<std::string>{std::string("2024-03-04 C1 ") + c.stored +
                                                    " x 0 00"})
        << c.cell;
  }
}

TEST_P(TimesheetCgi, SaveReplacesTheWeekAndKeepsItsState) {
  AddTime("ann", "2024-03-04", "C1", 3, "old", 0, 1, 0);
  AddTime("ann", "2024-03-05", "C1", 4, "other type", 2);
  AddTime("ann", "2024-03-12", "C1", 5, "next week");
  Save(ann_, {{"TSDate", "2024-03-10"}, {"Client-0", "C2"}, {"D-1-0", "1"}, {"D-7-0", "2"}});
  EXPECT_EQ(Week("ann"),
            (std::vector<std::string>{"2024-03-04 C2 1  0 10", "2024-03-05 C1 4 other type 2 00",
                                      "2024-03-10 C2 2  0 10", "2024-03-12 C1 5 next week 0 00"}));
}

// Each CGI process that saved leaves the SQLite write-ahead log empty, so the
// next process has no log to read before it can answer.
TEST_P(TimesheetCgi, SavingProcessesLeaveTheLogEmpty) {
  if (GetParam() != "sqlite" || Installation::FastCgiMode()) {
    GTEST_SKIP() << "one process per request on SQLite only";
  }
  ASSERT_EQ("wal", site_->Scalar("PRAGMA journal_mode"));
  const std::string log = site_->dir() + "/TSData/test.db-wal";
  for (int i = 1; i <= 5; ++i) {
    const CgiResult saved = Save(ann_, {{"TSDate", "2024-03-10"}, {"Client-0", "C1"},
                                        {"D-1-0", std::to_string(i)}, {"D-2-0", "2"}});
    ASSERT_TRUE(Contains(saved.body, "name=\"D-1-0\"")) << saved.body;
    struct stat st;
    if (stat(log.c_str(), &st) == 0) EXPECT_EQ(0, st.st_size) << "after save " << i;
  }
  EXPECT_EQ(Week("ann"), (std::vector<std::string>{"2024-03-04 C1 5  0 00", "2024-03-05 C1 2  0 00"}));
}

TEST_P(TimesheetCgi, ApprovedWeekIsLockedAndShownReadOnly) {
  AddTime("ann", "2024-03-04", "C1", 3, "old", 0, 1, 0);
  AddTime("ann", "2024-03-05", "C1", 4, "other type", 2);
  Act(max_, "approve", {{"TSDate", "2024-03-06"}, {"EmployeeID", "ann"}});
  const auto approved = Week("ann");
  // Nobody's save changes it, in any billing type of the week.
  for (const auto& [who, type] : {std::pair<std::string, const char*>{ann_, "0"}, {ann_, "2"},
                                  {max_, "0"}}) {
    const CgiResult r = Save(who, {{"TSDate", "2024-03-06"}, {"EmployeeID", "ann"},
                                   {"BillingType", type}, {"Client-0", "C2"}, {"D-1-0", "9"}});
    EXPECT_TRUE(Contains(r.body, "This week is approved and cannot be changed. A manager must "
                                 "reject it first."))
        << type;
    EXPECT_EQ(Week("ann"), approved) << type;
  }
  // The page shows it read-only, with who approved it and when.
  const CgiResult page = Page(ann_, {{"TSDate", "2024-03-06"}});
  EXPECT_TRUE(Contains(page.body, "<fieldset class=\"ts-lock\" disabled>")) << page.body;
  EXPECT_TRUE(Contains(page.body, "Approved by max on ")) << page.body;
  // Rejected, it is open again.
  Act(max_, "reject", {{"TSDate", "2024-03-06"}, {"EmployeeID", "ann"}});
  EXPECT_FALSE(Contains(Page(ann_, {{"TSDate", "2024-03-06"}}).body, "disabled>"));
  Save(ann_, {{"TSDate", "2024-03-06"}, {"Client-0", "C2"}, {"D-1-0", "9"}});
  EXPECT_EQ(Week("ann")[0], "2024-03-04 C2 9  0 00");
}

TEST_P(TimesheetCgi, SaveKeepsRowsBeyondTimesheetRowsAndRoundTripsOddText) {
  site_->SetIni("Options", "TimesheetRows", "1");
  site_->Exec("INSERT INTO Clients (ClientID,Active,AllowOvertime) VALUES ('O''Brien',1,1)");
  const std::string comment = "say \"hi\" <b> & 'bye'";
  Save(ann_, {{"TSDate", "2024-03-06"},
              {"Client-0", "C1"},
              {"D-1-0", "1"},
              {"Comments-0", "a"},
              {"Client-1", "C1"},
              {"D-1-1", "2"},
              {"Comments-1", "b"},
              {"Client-2", "O'Brien"},
              {"D-1-2", "3"},
              {"Comments-2", comment}});
  EXPECT_EQ(Week("ann"),
            (std::vector<std::string>{"2024-03-04 C1 1 a 0 00", "2024-03-04 C1 2 b 0 00",
                                      "2024-03-04 O'Brien 3 " + comment + " 0 00"}));
  // The page shows the values escaped, so the browser posts them back as they are.
  const CgiResult r = Page(ann_, {{"TSDate", "2024-03-06"}});
  EXPECT_TRUE(Contains(r.body, "<OPTION SELECTED>O&#39;Brien</OPTION>"));
  EXPECT_EQ(InputValue(r.body, "Comments-2"), "say &quot;hi&quot; &lt;b&gt; &amp; &#39;bye&#39;");
}

TEST_P(TimesheetCgi, SaveAddsHolidayRowsOnce) {
  site_->Exec(
      "INSERT INTO Holidays (HolidayDate,DivisionID,Holiday) VALUES "
      "('2024-03-06','','Spring day')");
  site_->Exec(
      "INSERT INTO Holidays (HolidayDate,DivisionID,Holiday) VALUES "
      "('2024-03-07','','Other day')");
  for (int i = 0; i < 2; ++i)
    Save(ann_, {{"TSDate", "2024-03-06"}, {"Client-0", "C1"}, {"D-4-0", "2"}});
  // 03-07 has hours, so only 03-06 gets a holiday row, once.
  EXPECT_EQ(Week("ann"),
            (std::vector<std::string>{"2024-03-06  8  1 00", "2024-03-07 C1 2  0 00"}));
}

TEST_P(TimesheetCgi, AWeekSavedAgainUnchangedKeepsEveryRow) {
  site_->Exec(
      "INSERT INTO Projects (ProjectID,Description,ClientID,Active) "
      "VALUES ('P3','Closed','C1',0)");
  site_->Exec("INSERT INTO Tasks (TaskID,Description,Active) VALUES ('T9','Retired',0)");
  site_->Exec("INSERT INTO EmployeeProjects (EmployeeID,ProjectID) VALUES ('ann','P2')");
  AddTime("ann", "2024-03-04", "C1", 2, "closed job");
  AddTime("ann", "2024-03-05", "C1", 1.25, "a \"quoted\" <b> & 'x'");
  AddTime("ann", "2024-03-06", "C2", 7.5, "");
  site_->Exec("UPDATE EmployeeTime SET ProjectID='P3',TaskID='T9' WHERE Comments='closed job'");
  site_->Exec("UPDATE EmployeeTime SET ProjectID='P2',TaskID='' WHERE ClientID='C2'");
  const std::string all =
      "SELECT Date,ClientID,ProjectID,TaskID,Hours,Comments,BillingType,Submitted,Approved "
      "FROM EmployeeTime ORDER BY Date,ClientID";
  const auto before = site_->Rows(all);
  static const struct {
    const char* name;
    std::vector<std::pair<const char*, const char*>> options;
  } cases[] = {
      {"every column shown", {}},  // P3 and T9 are inactive: no list offers them
      {"projects and tasks limited by employee",
       {{"LimitProjectsByEmployee", "1"}, {"LimitTasksByEmployee", "1"}}},
      {"client and comments hidden", {{"HideClientColumn", "1"}, {"HideCommentsColumn", "1"}}},
      {"project and task hidden", {{"HideProjectColumn", "1"}, {"HideTaskColumn", "1"}}},
  };
  for (const auto& c : cases) {
    for (const char* key : {"LimitProjectsByEmployee", "LimitTasksByEmployee", "HideClientColumn",
                            "HideProjectColumn", "HideTaskColumn", "HideCommentsColumn"})
      site_->SetIni("Options", key, "0");
    for (const auto& [key, value] : c.options) site_->SetIni("Options", key, value);
    Fields shown = ShownGrid(Page(ann_, {{"TSDate", "2024-03-06"}}).body);
    shown.insert(shown.begin(), {"TSDate", "2024-03-06"});
    const CgiResult r = Save(ann_, shown);
    EXPECT_TRUE(Contains(r.body, "id=\"ts-grid\"")) << c.name;
    EXPECT_EQ(site_->Rows(all), before) << c.name;
  }
}

TEST_P(TimesheetCgi, LevelUSavesOwnWeekManagerNeedsEmployee) {
  Save(ann_, {{"TSDate", "2024-03-06"}, {"EmployeeID", "bob"}, {"D-1-0", "1"}});
  EXPECT_EQ(Week("ann").size(), 1u);
  EXPECT_TRUE(Week("bob").empty());

  const CgiResult r = Save(max_, {{"TSDate", "2024-03-06"}, {"D-1-0", "1"}});
  EXPECT_TRUE(Contains(r.body, "Error: Cannot save timesheet. Missing employee ID."));
  EXPECT_FALSE(Contains(r.body, "id=\"ts-grid\""));
  EXPECT_TRUE(Week("max").empty());

  Save(max_, {{"TSDate", "2024-03-06"}, {"EmployeeID", "bob"}, {"D-2-0", "4"}});
  EXPECT_EQ(Week("bob"), std::vector<std::string>{"2024-03-05  4  0 00"});
}

TEST_P(TimesheetCgi, FailedSaveLeavesTheWeekAsItWas) {
  if (GetParam() == "sqlite")
    site_->Exec(
        "CREATE TRIGGER refuse_boom BEFORE INSERT ON EmployeeTime "
        "WHEN NEW.Comments = 'boom' BEGIN SELECT RAISE(ABORT, 'boom refused'); END");
  else if (GetParam() == "postgresql") {
    site_->Exec(
        "CREATE FUNCTION refuse_boom() RETURNS trigger AS $$ BEGIN "
        "IF NEW.Comments = 'boom' THEN RAISE EXCEPTION 'boom refused'; END IF; "
        "RETURN NEW; END $$ LANGUAGE plpgsql");
    site_->Exec(
        "CREATE TRIGGER refuse_boom BEFORE INSERT ON EmployeeTime FOR EACH ROW "
        "EXECUTE FUNCTION refuse_boom()");
  } else
    site_->Exec(
        "CREATE TRIGGER refuse_boom BEFORE INSERT ON EmployeeTime FOR EACH ROW "
        "BEGIN IF NEW.Comments = 'boom' THEN SIGNAL SQLSTATE '45000' "
        "SET MESSAGE_TEXT = 'boom refused'; END IF; END");
  AddTime("ann", "2024-03-04", "C1", 3, "kept");
  const auto before = Week("ann");
  static const Fields cases[] = {
      // The database refuses the second row's insert.
      {{"Client-0", "C2"}, {"D-1-0", "5"}, {"Comments-1", "boom"}, {"D-2-1", "1"}},
      // A cell that is only a sign is not a number.
      {{"Client-0", "C2"}, {"D-1-0", "5"}, {"D-2-1", "-"}},
  };
  for (const Fields& cells : cases) {
    Fields f = {{"TSDate", "2024-03-06"}};
    f.insert(f.end(), cells.begin(), cells.end());
    const CgiResult r = Save(ann_, f);
    EXPECT_EQ(r.status, 200) << cells.back().second;
    EXPECT_TRUE(Contains(r.body, "id=\"ts-grid\"")) << cells.back().second;
    EXPECT_EQ(Week("ann"), before) << cells.back().second;
  }
  EXPECT_TRUE(
      Contains(Save(ann_, {{"TSDate", "2024-03-06"}, {"Comments-0", "boom"}, {"D-1-0", "1"}}).body,
               "boom refused"));
}

TEST_P(TimesheetCgi, SaveWithBadRequestValuesChangesNothing) {
  AddTime("ann", "2024-03-04", "C1", 3, "kept");
  const auto before = Week("ann");
  for (const Fields& f :
       {Fields{{"D-1-0", "1"}},
        Fields{{"TSDate", "2024-03-06"}, {"BillingType", "abc"}, {"D-1-0", "1"}}}) {
    const CgiResult r = Save(ann_, f);
    EXPECT_EQ(r.status, 500);
    EXPECT_TRUE(Contains(r.body, "Unhandled Exception: "));
  }
  EXPECT_EQ(Week("ann"), before);
}

// --- Submit, approve, reject ---

TEST_P(TimesheetCgi, SubmitApproveRejectMoveTheWeekAndLeaveAuditRows) {
  site_->SetIni("Options", "HoursPerWeek", "40");
  AddTime("ann", "2024-03-04", "C1", 30, "", 0);
  AddTime("ann", "2024-03-05", "C1", 10, "", 0);
  AddTime("ann", "2024-03-06", "C1", 2.5, "", 1);  // another type still counts for banked time
  AddTime("ann", "2024-03-11", "C1", 8, "", 0);    // next week

  CgiResult r = Act(ann_, "submit", {{"TSDate", "2024-03-06"}, {"EmployeeID", "bob"}});
  EXPECT_TRUE(Contains(r.body, ">Submitted</span>"));
  EXPECT_EQ(Week("ann"),
            (std::vector<std::string>{"2024-03-04 C1 30  0 10", "2024-03-05 C1 10  0 10",
                                      "2024-03-06 C1 2.5  1 00", "2024-03-11 C1 8  0 00"}));

  r = Act(max_, "approve", {{"TSDate", "2024-03-06"}, {"EmployeeID", "ann"}});
  EXPECT_TRUE(Contains(r.body, ">Approved</span>"));
  EXPECT_EQ(site_->Scalar("SELECT BankedTime FROM Employees WHERE EmployeeID='ann'"), "2.5");
  EXPECT_EQ(Week("ann")[0], "2024-03-04 C1 30  0 11");

  // Approving again changes nothing and leaves no audit row.
  r = Act(max_, "approve", {{"TSDate", "2024-03-06"}, {"EmployeeID", "ann"}});
  EXPECT_TRUE(Contains(r.body, "This week is already approved."));
  EXPECT_EQ(site_->Scalar("SELECT BankedTime FROM Employees WHERE EmployeeID='ann'"), "2.5");

  // Rejecting takes back what the approval booked, even when the standard
  // week has changed since.
  site_->SetIni("Options", "HoursPerWeek", "30");
  r = Act(max_, "reject", {{"TSDate", "2024-03-06"}, {"EmployeeID", "ann"}});
  EXPECT_TRUE(Contains(r.body, ">UnSubmitted</span>"));
  EXPECT_EQ(Week("ann")[0], "2024-03-04 C1 30  0 00");
  EXPECT_EQ(site_->Scalar("SELECT BankedTime FROM Employees WHERE EmployeeID='ann'"), "0");

  // LoginID is the signed-in person who acted.
  std::vector<std::string> audit;
  for (const auto& row :
       site_->Rows("SELECT EmployeeID,TimesheetDate,State,LoginID,ModifyDate FROM Audit"))
    audit.push_back(row[0] + " " + row[1] + " " + row[2] + " by " + row[3] +
                    (row[4].empty() ? " no time" : ""));
  std::sort(audit.begin(), audit.end());
  EXPECT_EQ(audit, (std::vector<std::string>{"ann 2024-03-04 approved timesheet by max",
                                             "ann 2024-03-04 rejected timesheet by max",
                                             "ann 2024-03-04 submitted timesheet by ann"}));
  // The amounts booked and taken back are in the audit rows.
  EXPECT_EQ(site_->Scalar("SELECT Details FROM Audit WHERE State='approved timesheet'"),
            "banked +2.5");
  EXPECT_EQ(site_->Scalar("SELECT Details FROM Audit WHERE State='rejected timesheet'"),
            "banked -2.5");
  EXPECT_EQ(site_->Scalar("SELECT Details FROM Audit WHERE State='submitted timesheet'"), "");
}

// Time an invoice billed keeps printing as billed: no save through the week
// page changes it, approved or not, whoever saves; the other billing type of
// the week stays open.
TEST_P(TimesheetCgi, InvoicedTimeIsNotChangedBySaving) {
  AddTime("ann", "2024-03-04", "C1", 8, "billed", 0, 1, 0);
  AddTime("ann", "2024-03-05", "C1", 8, "not yet", 0, 1, 0);
  AddTime("ann", "2024-03-06", "C1", 2, "other type", 2);
  site_->Exec("UPDATE EmployeeTime SET Invoice='0004' WHERE EmployeeID='ann' AND Comments='billed'");
  const auto invoiced = Week("ann");
  for (const std::string* who : {&ann_, &max_}) {
    const CgiResult r = Save(*who, {{"TSDate", "2024-03-06"}, {"EmployeeID", "ann"},
                                    {"Client-0", "C1"}, {"D-1-0", "12"}, {"D-7-0", "12"}});
    EXPECT_TRUE(Contains(r.body, "This week&#39;s time is invoiced (invoice 0004): only an "
                                 "administrator can change it, in the data manager."))
        << r.body;
    EXPECT_EQ(Week("ann"), invoiced);
  }
  // The page shows it read-only, and says why.
  const CgiResult page = Page(ann_, {{"TSDate", "2024-03-06"}});
  EXPECT_TRUE(Contains(page.body, "<fieldset class=\"ts-lock\" disabled>")) << page.body;
  EXPECT_TRUE(Contains(page.body, "invoiced (invoice 0004)")) << page.body;
  EXPECT_FALSE(Contains(Page(ann_, {{"TSDate", "2024-03-06"}, {"BillingType", "2"}}).body,
                        "disabled>"));
  Save(ann_, {{"TSDate", "2024-03-06"}, {"BillingType", "2"}, {"Client-0", "C1"}, {"D-3-0", "3"}});
  EXPECT_EQ(Week("ann")[2], "2024-03-06 C1 3  2 00");
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM EmployeeTime WHERE Invoice='0004'"), "1");
}

// Approvals and a rejection of one week within one second leave audit rows
// the database returns in no sure order: the next rejection still takes back
// exactly what the week holds booked, and the page names the trail's last
// approver.
TEST_P(TimesheetCgi, RowsOfOneSecondTakeBackWhatTheWeekBooked) {
  AddTime("ann", "2024-03-04", "C1", 40, "", 0, 1, 1);
  const char* const kRows[][3] = {{"max", "approved timesheet", "banked +8"},
                                  {"max", "rejected timesheet", "banked -8; reason: Friday"},
                                  {"eve", "approved timesheet", "banked +2.5"}};
  for (const auto& row : kRows)
    site_->Exec(std::string("INSERT INTO Audit (EmployeeID,LoginID,TimesheetDate,ModifyDate,State,"
                            "Details) VALUES ('ann','") +
                row[0] + "','2024-03-04','2024-03-08 10:00:00','" + row[1] + "','" + row[2] +
                "')");
  site_->Exec("UPDATE Employees SET BankedTime=2.5 WHERE EmployeeID='ann'");

  const CgiResult page = Page(max_, {{"TSDate", "2024-03-04"}, {"EmployeeID", "ann"}});
  const std::string trail_last =
      site_->Rows("SELECT LoginID FROM Audit WHERE EmployeeID='ann' AND TimesheetDate='2024-03-04'"
                  " AND State='approved timesheet' ORDER BY ModifyDate")
          .back()[0];
  EXPECT_TRUE(Contains(page.body, "Approved by " + trail_last + " on 2024-03-08 10:00:00"))
      << page.body;

  const CgiResult r = Act(max_, "reject", {{"TSDate", "2024-03-04"}, {"EmployeeID", "ann"}});
  EXPECT_TRUE(Contains(r.body, ">UnSubmitted</span>"));
  EXPECT_EQ(site_->Scalar("SELECT BankedTime FROM Employees WHERE EmployeeID='ann'"), "0");
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM Audit WHERE Details='banked -2.5'"), "1");
}

// Rows approved or un-approved without an approval or a rejection (the data
// manager, SQL) booked nothing and took nothing back: the week's actions go
// by what its audit rows recorded, so banked time stays the sum over
// approved weeks.
TEST_P(TimesheetCgi, FlagsChangedBesideTheWeekKeepBankedTimeWhole) {
  site_->SetIni("Options", "HoursPerWeek", "40");
  auto banked = [&] {
    return site_->Scalar("SELECT BankedTime FROM Employees WHERE EmployeeID='ann'");
  };
  auto act = [&](const char* action) {
    return Act(max_, action, {{"TSDate", "2024-03-04"}, {"EmployeeID", "ann"}});
  };
  // Approved beside the week: nothing booked, so the rejection takes nothing back.
  AddTime("ann", "2024-03-04", "C1", 42, "", 0, 1, 1);
  act("reject");
  EXPECT_EQ(banked(), "0");
  // Approved beside the week, then approved on it as well (the other rows):
  // still nothing booked nor taken back.
  site_->Exec("UPDATE EmployeeTime SET Submitted=1, Approved=1 WHERE EmployeeID='ann'");
  AddTime("ann", "2024-03-05", "C1", 3, "", 0, 1, 0);
  act("approve");
  EXPECT_EQ(banked(), "0");
  act("reject");
  EXPECT_EQ(banked(), "0");
  // Approved on the week (+5), un-approved beside it, approved again: booked once.
  act("approve");
  EXPECT_EQ(banked(), "5");
  site_->Exec("UPDATE EmployeeTime SET Approved=0 WHERE EmployeeID='ann'");
  act("approve");
  EXPECT_EQ(banked(), "5");
  act("reject");
  EXPECT_EQ(banked(), "0");
}

// A week approved before its division's first day of the week changed: a
// rejection of a week that only overlaps it cannot take its booking back
// right, so it is refused and changes nothing, instead of working out a
// booking from a fragment of the week.
TEST_P(TimesheetCgi, AWeekApprovedBeforeItsFirstDayChangedIsNotRejectedInPieces) {
  site_->SetIni("Options", "HoursPerWeek", "40");
  for (const char* day : {"2024-03-11", "2024-03-12", "2024-03-13", "2024-03-14", "2024-03-15"})
    AddTime("ann", day, "C1", 8, "", 0, 1, 0);
  AddTime("ann", "2024-03-16", "C1", 4, "", 0, 1, 0);
  AddTime("ann", "2024-03-17", "C1", 4, "", 0, 1, 0);
  Act(max_, "approve", {{"TSDate", "2024-03-11"}, {"EmployeeID", "ann"}});
  EXPECT_EQ(site_->Scalar("SELECT BankedTime FROM Employees WHERE EmployeeID='ann'"), "8");
  const auto approved = Week("ann");

  site_->SetIni("Options", "DayOfWeek", "0");  // weeks from Sunday
  for (const char* date : {"2024-03-11", "2024-03-17"}) {
    const CgiResult r = Act(max_, "reject", {{"TSDate", date}, {"EmployeeID", "ann"}});
    EXPECT_TRUE(Contains(r.body, "approved as the week of 2024-03-11, before the first day of the "
                                 "week changed"))
        << date << ": " << r.body;
    EXPECT_EQ(Week("ann"), approved) << date;
    EXPECT_EQ(site_->Scalar("SELECT BankedTime FROM Employees WHERE EmployeeID='ann'"), "8");
  }
  // Approving the overlapping week's other rows does not open a way around it.
  AddTime("ann", "2024-03-10", "C1", 1, "", 0, 1, 0);
  Act(max_, "approve", {{"TSDate", "2024-03-11"}, {"EmployeeID", "ann"}});
  const CgiResult again = Act(max_, "reject", {{"TSDate", "2024-03-11"}, {"EmployeeID", "ann"}});
  EXPECT_TRUE(Contains(again.body, "approved as the week of 2024-03-11")) << again.body;
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM Audit WHERE State='rejected timesheet'"), "0");
  EXPECT_EQ(site_->Scalar("SELECT BankedTime FROM Employees WHERE EmployeeID='ann'"), "8");
  site_->Exec("DELETE FROM EmployeeTime WHERE Date='2024-03-10'");
  // With the first day it was approved with, it is rejected whole.
  site_->SetIni("Options", "DayOfWeek", "1");
  Act(max_, "reject", {{"TSDate", "2024-03-11"}, {"EmployeeID", "ann"}});
  EXPECT_EQ(site_->Scalar("SELECT BankedTime FROM Employees WHERE EmployeeID='ann'"), "0");
}

TEST_P(TimesheetCgi, ShortWeekAndMissingDateBookNegativeBankedTime) {
  site_->SetIni("Options", "HoursPerWeek", "40");
  AddTime("ann", "2024-03-04", "C1", 36);
  Act(max_, "approve", {{"TSDate", "2024-03-04"}, {"EmployeeID", "ann"}});
  EXPECT_EQ(site_->Scalar("SELECT BankedTime FROM Employees WHERE EmployeeID='ann'"), "-4");
  // Without TSDate: the week of 1900-01-01 has no rows; nothing is booked or audited.
  for (const char* action : {"approve", "reject", "submit"}) {
    const CgiResult r = Act(max_, action, {{"EmployeeID", "ann"}});
    EXPECT_TRUE(Contains(r.body, std::string("Nothing to ") + action + ": the week has no time"))
        << action;
  }
  EXPECT_EQ(site_->Scalar("SELECT BankedTime FROM Employees WHERE EmployeeID='ann'"), "-4");
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM Audit WHERE TimesheetDate='1900-01-01'"), "0");
}

TEST_P(TimesheetCgi, ApprovalIsRefusedBelowManagerLevel) {
  AddTime("bob", "2024-03-04", "C1", 8, "", 0, 1, 0);
  const auto before = Week("bob");
  for (const char* action : {"approve", "reject"}) {
    const CgiResult r = Act(ann_, action, {{"TSDate", "2024-03-06"}, {"EmployeeID", "bob"}});
    EXPECT_TRUE(Contains(
        r.body, "Only managers and administrators can approve or reject timesheets.<BR><BR>"))
        << action;
    EXPECT_FALSE(Contains(r.body, "id=\"ts-grid\"")) << action;
  }
  // A manager must name the employee.
  EXPECT_TRUE(Contains(Act(max_, "approve", {{"TSDate", "2024-03-06"}}).body,
                       "Error: Cannot approve timesheet. Missing employee ID."));
  EXPECT_TRUE(Contains(Act(max_, "reject", {{"TSDate", "2024-03-06"}}).body,
                       "Error: Cannot reject timesheet. Missing employee ID."));
  EXPECT_EQ(Week("bob"), before);
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM Audit"), "0");
  EXPECT_EQ(site_->Scalar("SELECT BankedTime FROM Employees WHERE EmployeeID='bob'"), "0");
}

TEST_P(TimesheetCgi, ApostrophesInEmployeeIds) {
  site_->AddEmployee("o'hara", "pw", "U");
  const std::string cookie = site_->Login("o'hara", "pw");
  Save(cookie, {{"TSDate", "2024-03-06"}, {"Client-0", "C1"}, {"D-1-0", "2"}});
  Act(cookie, "submit", {{"TSDate", "2024-03-06"}});
  Act(max_, "approve", {{"TSDate", "2024-03-06"}, {"EmployeeID", "o'hara"}});
  EXPECT_EQ(Week("o'hara"), std::vector<std::string>{"2024-03-04 C1 2  0 11"});
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM Audit WHERE EmployeeID='o''hara'"), "2");
}

// --- One person's time under concurrent writers ---

// Saves of one empty week racing each other end as exactly one of them, and
// approvals of different weeks racing each other each book their hours.
TEST_P(TimesheetCgi, ConcurrentWritesOfOnePersonEndWhole) {
  if (Installation::FastCgiMode()) GTEST_SKIP() << "one FastCGI process answers one at a time";
  site_->SetIni("Options", "HoursPerWeek", "40");
  const char* const kWeeks[] = {"2024-04-01", "2024-04-08", "2024-04-15"};
  for (const char* week : kWeeks) {
    std::vector<std::future<CgiResult>> saves;
    for (int i = 0; i < 4; ++i) {
      const std::string tag = "save " + std::to_string(i);
      saves.push_back(std::async(std::launch::async, [this, week, tag] {
        return Save(ann_, {{"TSDate", week}, {"Client-0", "C1"}, {"Comments-0", tag},
                           {"D-1-0", "9"}, {"D-2-0", "9"}, {"D-3-0", "9"}});
      }));
    }
    for (auto& save : saves) EXPECT_EQ(save.get().status, 200) << week;
    const auto rows = site_->Rows(
        "SELECT Comments FROM EmployeeTime WHERE EmployeeID='ann' AND Date>=" + SqlQuote(week) +
        " AND Date<" + SqlQuote(week == std::string("2024-04-15") ? "2024-04-22" : "2024-04-15"));
    std::set<std::string> from;
    for (const auto& r : rows) from.insert(r[0]);
    EXPECT_EQ(rows.size(), 3u) << week;
    EXPECT_EQ(from.size(), 1u) << week << ": rows of several saves";
  }
  // Four weeks of 45 hours, approved at once: 4 x 5 hours banked.
  const char* const kApproved[] = {"2024-05-06", "2024-05-13", "2024-05-20", "2024-05-27"};
  for (const char* week : kApproved) AddTime("bob", week, "C1", 45, "", 0, 1, 0);
  std::vector<std::future<CgiResult>> approvals;
  for (const char* week : kApproved)
    approvals.push_back(std::async(std::launch::async, [this, week] {
      return Act(max_, "approve", {{"TSDate", week}, {"EmployeeID", "bob"}});
    }));
  for (auto& a : approvals) EXPECT_EQ(a.get().status, 200);
  EXPECT_EQ(site_->Scalar("SELECT BankedTime FROM Employees WHERE EmployeeID='bob'"), "20");
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM Audit WHERE State='approved timesheet'"), "4");
}

// A manager of another division shows and acts on the employee's week as the
// employee's division makes it: its first day and its standard hours.
TEST_P(TimesheetCgi, AnotherPersonsWeekFollowsTheirDivision) {
  site_->Exec("INSERT INTO Divisions (DivisionID,Description) VALUES ('ENG','Engineering')");
  site_->Exec("INSERT INTO Divisions (DivisionID,Description) VALUES ('SALES','Sales')");
  site_->Exec("INSERT INTO Config (DivisionID,ini) VALUES('ENG','[Options]\r\nDayOfWeek=0\r\n"
              "HoursPerWeek=40\r\n')");
  site_->Exec("INSERT INTO Config (DivisionID,ini) VALUES('SALES','[Options]\r\nDayOfWeek=1\r\n"
              "HoursPerWeek=30\r\n')");
  site_->AddEmployee("eve", "pw", "U", "ENG");
  site_->AddEmployee("sam", "pw", "M", "SALES");
  const std::string sam = site_->Login("sam", "pw");
  // Eve's week runs Sunday 2024-03-03 to Saturday 2024-03-09: 6 days of 7 h.
  for (const char* day : {"2024-03-03", "2024-03-04", "2024-03-05", "2024-03-06", "2024-03-07",
                          "2024-03-09"})
    AddTime("eve", day, "C1", 7, "", 0, 1, 0);
  const CgiResult page = Page(sam, {{"TSDate", "2024-03-06"}, {"EmployeeID", "eve"}});
  EXPECT_TRUE(Contains(page.body, "data-week-start=\"2024-03-03\"")) << "eve's Sunday";
  Act(sam, "approve", {{"TSDate", "2024-03-06"}, {"EmployeeID", "eve"}});
  // Every row of eve's week approved, Sunday and Saturday included; 42 - 40 banked.
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM EmployeeTime WHERE EmployeeID='eve' AND Approved=1"),
            "6");
  EXPECT_EQ(site_->Scalar("SELECT BankedTime FROM Employees WHERE EmployeeID='eve'"), "2");
  EXPECT_EQ(site_->Scalar("SELECT TimesheetDate FROM Audit WHERE EmployeeID='eve'"), "2024-03-03");
  Act(sam, "reject", {{"TSDate", "2024-03-09"}, {"EmployeeID", "eve"}});
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM EmployeeTime WHERE EmployeeID='eve' AND Approved=1"),
            "0");
  EXPECT_EQ(site_->Scalar("SELECT BankedTime FROM Employees WHERE EmployeeID='eve'"), "0");
}

INSTANTIATE_TEST_SUITE_P(Backends, TimesheetCgi, ::testing::ValuesIn(TestBackends()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
