// The reports page and report runs through the real program.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <iostream>
#include <memory>
#include <set>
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

// PostgreSQL reports column names in lower case, which the exact CSV and
// page checks here do not allow for yet: SQLite and MariaDB.
std::vector<std::string> ReportBackends() {
  std::vector<std::string> backends;
  for (const std::string& b : TestBackends())
    if (b != "postgresql") backends.push_back(b);
  return backends;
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

// A template with the given variables and one page (values as stored).
std::string Fr3(const std::vector<std::pair<std::string, std::string>>& variables) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport><Variables>";
  for (const auto& [name, value] : variables) {
    std::string v;
    for (char c : value) {
      if (c == '"') v += "&#34;";
      else if (c == '<') v += "&#60;";
      else if (c == '>') v += "&#62;";
      else if (c == '&') v += "&#38;";
      else v += c;
    }
    xml += "<item Name=\"" + name + "\" Value=\"" + v + "\"/>";
  }
  return xml + "</Variables><TfrxReportPage Name=\"Page1\"/></TfrxReport>\n";
}

class ReportRunCgi : public ReportsCgi {
 protected:
  void SetUp() override {
    ReportsCgi::SetUp();
    site_->Exec("INSERT INTO Divisions (DivisionID) VALUES ('ENG')");
    site_->Exec("INSERT INTO Divisions (DivisionID) VALUES ('EMPTY')");
    // ann: two rows in the week, one before it; bob: one in the week, one invoiced already.
    const char* rows[][6] = {{"ann", "2024-03-04", "C1", "P1", "3", ""},
                             {"ann", "2024-03-05", "C2", "P2", "2.5", ""},
                             {"ann", "2024-02-26", "C1", "P1", "4", ""},
                             {"bob", "2024-03-06", "C1", "P1", "1", ""},
                             {"bob", "2024-03-07", "C1", "P1", "6", "OLD-1"}};
    for (const auto& r : rows)
      site_->Exec(std::string("INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,"
                              "TaskID,Hours,Submitted,Approved,ProjectApproved,BillingType,"
                              "Invoice,Archived) VALUES ('") +
                  r[0] + "','" + r[1] + "','" + r[2] + "','" + r[3] + "','T1'," + r[4] +
                  ",0," + (r[0][0] == 'b' ? "1" : "0") + ",0,0,'" + r[5] + "',0)");
    site_->Exec("INSERT INTO Expenses (Description,ClientID,ProjectID,TaskID,EmployeeID,Invoice,"
                "Amount,ExpenseDate,ExpenseType) VALUES ('taxi','C1','P1','T1','ann','',12.5,"
                "'2024-03-05','T'),('hotel','C1','P1','T1','ann','',80,'2024-01-10','T')");
    Template("Hours.fr3", Fr3({{"SQL", "SELECT EmployeeID, Date, Hours FROM EmployeeTime ORDER BY "
                                       "EmployeeID, Date"}}));
    Template("Invoice.fr3",
             Fr3({{"SQL", "SELECT EmployeeID, Date, Hours, Invoice FROM EmployeeTime ET"},
                  {"Invoice", "true"},
                  {"SubSQL", "SELECT ProjectID, TaskID, Hours FROM EmployeeTime"}}));
    Template("Week.fr3", Fr3({{"SQL", "SELECT ProjectID, Date, Hours FROM EmployeeTime"},
                              {"Timesheet", "true"}}));
  }

  Fields Run(const std::string& report, Fields more = {}) {
    Fields f = {{"Page", "Reports"}, {"Report", report}, {"FromDate", "2024-03-04"},
                {"ToDate", "2024-03-10"}};
    for (const auto& [name, value] : more) {
      auto same = std::find_if(f.begin(), f.end(), [&](const auto& p) { return p.first == name; });
      if (same != f.end())
        same->second = value;
      else
        f.emplace_back(name, value);
    }
    return f;
  }

  // The CSV download of a run's page (its main dataset), "" when none.
  std::string Csv(const CgiResult& r) {
    const std::string key = "id=\"rp-csv\" href=\"/Temp/";
    const size_t at = r.body.find(key);
    if (at == std::string::npos) return "";
    const size_t from = at + key.size();
    const std::string file = r.body.substr(from, r.body.find('"', from) - from);
    return sys::ReadFile(site_->dir() + "/Temp/" + file);
  }

  std::string Stamps() {
    std::string s;
    for (const auto& r : site_->Rows("SELECT EmployeeID, Date, Invoice FROM EmployeeTime ORDER BY "
                                     "EmployeeID, Date"))
      s += r[0] + " " + r[1] + " " + r[2] + "\n";
    for (const auto& r : site_->Rows("SELECT Description, Invoice FROM Expenses ORDER BY 1"))
      s += r[0] + " " + r[1] + "\n";
    for (const auto& r : site_->Rows("SELECT Invoice FROM Invoices ORDER BY 1")) s += "invoice " + r[0] + "\n";
    return s;
  }
};

TEST_P(ReportRunCgi, FilterReachesTheStatement) {
  const struct {
    const char* name;
    std::string cookie_of;
    Fields more;
    std::string csv;
  } cases[] = {
      {"manager, everyone in the period", "max", {},
       "EmployeeID,Date,Hours\r\nann,2024-03-04,3\r\nann,2024-03-05,2.5\r\nbob,2024-03-06,1\r\n"
       "bob,2024-03-07,6\r\n"},
      {"manager picks bob", "max", {{"EmployeeID", "bob"}},
       "EmployeeID,Date,Hours\r\nbob,2024-03-06,1\r\nbob,2024-03-07,6\r\n"},
      {"a user sees only their own rows, whatever is posted", "ann",
       {{"EmployeeID", "bob"}, {"LoginID", "bob"}},
       "EmployeeID,Date,Hours\r\nann,2024-03-04,3\r\nann,2024-03-05,2.5\r\n"},
      {"division without employees selects nothing", "max", {{"Division", "EMPTY"}},
       "EmployeeID,Date,Hours\r\n"},
      {"division, client and status", "max",
       {{"Division", "ENG"}, {"Client", "C1"}, {"Status", "Approved"}},
       "EmployeeID,Date,Hours\r\nbob,2024-03-06,1\r\nbob,2024-03-07,6\r\n"},
  };
  for (const auto& c : cases) {
    CgiResult r = Post(Run("Hours", c.more), c.cookie_of == "ann" ? ann_ : max_);
    EXPECT_EQ(Csv(r), c.csv) << c.name << "\n" << r.body;
  }
}

TEST_P(ReportRunCgi, RefusalsAndTraps) {
  sys::ReplaceFile(site_->dir() + "/TSData/Secret.fr3", Fr3({{"SQL", "SELECT * FROM Employees"}}));
  Template("Broken.fr3", "this is no template");
  Template("BadSql.fr3", Fr3({{"SQL", "SELECT Hours FROM Nowhere"}}));
  const std::string reports = site_->dir() + "/TSReports/";
  const struct {
    const char* name;
    Fields fields;
    std::string message;
  } cases[] = {
      {"no such report", Run("Nope"), "Missing report file: " + reports + "Nope.fr3"},
      {"no report named", {{"Page", "Reports"}, {"FromDate", "2024-03-04"}, {"ToDate", "2024-03-10"}},
       "Missing report file: " + reports + ".fr3"},
      {"a path out of the reports", Run("../TSData/Secret"),
       "Missing report file: " + reports + "../TSData/Secret.fr3"},
      {"an absolute path", Run(site_->dir() + "/TSData/Secret"), "Missing report file: "},
      {"a NUL", Run(std::string("Hours\0x", 7)), "Missing report file: "},
      {"unknown status", Run("Invoice", {{"Status", "Hours"}}), "Unknown timesheet status: Hours"},
      {"status as SQL", Run("Hours", {{"Status", "1=1 OR Approved"}}), "Unknown timesheet status"},
      {"to-date no date", Run("Hours", {{"ToDate", "tomorrow"}}),
       "The period needs two dates written yyyy-MM-dd"},
      {"from-date missing", {{"Page", "Reports"}, {"Report", "Hours"}, {"ToDate", "2024-03-10"}},
       "The period needs two dates written yyyy-MM-dd"},
      {"unreadable template", Run("Broken"), "Broken.fr3"},
      {"main statement fails: message, then the page", Run("BadSql"), "Nowhere"},
  };
  const std::string before = Stamps();
  for (const auto& c : cases) {
    CgiResult r = Post(c.fields, max_);
    EXPECT_TRUE(Contains(r.body, c.message)) << c.name << "\n" << r.body;
    EXPECT_TRUE(Contains(r.body, ">Back</A>")) << c.name;
    EXPECT_FALSE(Contains(r.body, "Bob")) << c.name;
  }
  EXPECT_EQ(Stamps(), before);
  EXPECT_TRUE(Contains(Post(Run("BadSql"), max_).body, "id=\"rp-csv\""));
  // A run is a change of data: only by POST from our own form.
  CgiResult get = Get(Run("Invoice"), max_);
  EXPECT_FALSE(Contains(get.body, "rp-csv")) << get.body;
  EXPECT_EQ(Stamps(), before);
}

TEST_P(ReportRunCgi, InvoiceStampsOnlyNewRowsOfThePeriod) {
  CgiResult r = Post(Run("Invoice", {{"Client", "C1"}}), max_);
  EXPECT_EQ(Csv(r),
            "EmployeeID,Date,Hours,Invoice\r\nann,2024-03-04,3,0001\r\nbob,2024-03-06,1,0001\r\n")
      << r.body;
  EXPECT_EQ(Stamps(),
            "ann 2024-02-26 \nann 2024-03-04 0001\nann 2024-03-05 \nbob 2024-03-06 0001\n"
            "bob 2024-03-07 OLD-1\nhotel \ntaxi 0001\ninvoice 0001\n");
  EXPECT_EQ(site_->Scalar("SELECT Date FROM Invoices"), "2024-03-06");
  // The next run counts on and finds only what is left.
  site_->SetIni("Options", "InvoicePrefix", "");
  r = Post(Run("Invoice"), max_);
  EXPECT_EQ(Csv(r), "EmployeeID,Date,Hours,Invoice\r\nann,2024-03-05,2.5,0002\r\n") << r.body;
  // Numbers keep counting past 9999, whatever text order says.
  site_->Exec("INSERT INTO Invoices (Invoice,Date) VALUES ('9999','2024-01-01'),('10000','2024-01-02')");
  site_->Exec("UPDATE EmployeeTime SET Invoice = '' WHERE Date = '2024-02-26'");
  r = Post(Run("Invoice", {{"FromDate", "2024-02-01"}}), max_);
  EXPECT_EQ(Csv(r), "EmployeeID,Date,Hours,Invoice\r\nann,2024-02-26,4,10001\r\n") << r.body;
}

// The shipped templates over the same rows; their checks allow for
// PostgreSQL's column names.
class ShippedReportRunCgi : public ReportRunCgi {};

// The shipped invoice prints exactly the time rows and expenses stamped with
// its number, and its total due adds both.
TEST_P(ShippedReportRunCgi, InvoicePrintsWhatItStamps) {
  sys::ReplaceFile(site_->dir() + "/TSReports/Bill.fr3",
                   sys::ReadFile(std::string(HORALOG_SITE_DIR) + "/TSReports/Invoice.fr3"));
  site_->Exec("INSERT INTO Projects (ProjectID,Rate) VALUES ('P1',100),('P2',50)");
  site_->Exec("INSERT INTO Expenses (Description,ClientID,ProjectID,TaskID,EmployeeID,Invoice,"
              "Amount,ExpenseDate,ExpenseType) VALUES ('parking','C2','P2','T1','bob','',4,"
              "'2024-03-08','T'),('ferry','C1','P1','T1','bob','OLD-1',30,'2024-03-06','T')");
  const std::vector<std::string> all = {"taxi", "hotel", "parking", "ferry"};
  const struct {
    const char* name;
    Fields more;
    std::string number;
    std::string time_rows;           // "Date Hours" lines printed, by date
    std::set<std::string> expenses;  // descriptions stamped and printed
    std::string total;               // the total due
  } cases[] = {
      {"client C1: hours and the taxi", {{"Client", "C1"}}, "0001",
       "2024-03-04 3\n2024-03-06 1\n", {"taxi"}, "412.50"},
      {"expenses have no timesheet status", {{"Status", "Approved"}}, "0002", "", {"parking"},
       "4.00"},
      {"only expenses in the period", {{"FromDate", "2024-01-01"}, {"ToDate", "2024-01-31"}},
       "0003", "", {"hotel"}, "80.00"},
      {"the rest of the week", {}, "0004", "2024-03-05 2.5\n", {}, "125.00"},
  };
  for (const auto& c : cases) {
    const CgiResult r = Post(Run("Bill", c.more), max_);
    ASSERT_FALSE(Contains(r.body, ">Back</A>")) << c.name << "\n" << r.body;
    EXPECT_TRUE(Contains(r.body, "Invoice " + c.number)) << c.name << "\n" << r.body;
    // The CSV download is the main dataset (Invoice,ClientID,ClientName,Date,EmployeeID,
    // ProjectID,TaskID,Hours,...), in no particular order.
    std::vector<std::string> printed;
    std::string printed_dates;
    const std::string csv = Csv(r);
    for (size_t at = csv.find("\r\n") + 2; at < csv.size(); at = csv.find("\r\n", at) + 2) {
      std::vector<std::string> cells;
      const std::string line = csv.substr(at, csv.find("\r\n", at) - at);
      for (size_t from = 0;; from = line.find(',', from) + 1) {
        cells.push_back(line.substr(from, line.find(',', from) - from));
        if (line.find(',', from) == std::string::npos) break;
      }
      ASSERT_GE(cells.size(), 8u) << c.name << "\n" << csv;
      EXPECT_EQ(cells[0], c.number) << c.name;
      printed.push_back(cells[3] + " " + cells[7] + "\n");
    }
    std::sort(printed.begin(), printed.end());
    std::string printed_time, stamped_dates;
    for (const std::string& p : printed) printed_time += p, printed_dates += p.substr(0, 10) + "\n";
    EXPECT_EQ(printed_time, c.time_rows) << c.name << "\n" << csv;
    for (const auto& row : site_->Rows("SELECT Date FROM EmployeeTime WHERE Invoice = '" +
                                       c.number + "' ORDER BY Date"))
      stamped_dates += row[0] + "\n";
    EXPECT_EQ(stamped_dates, printed_dates) << c.name;
    std::set<std::string> stamped;
    for (const auto& row : site_->Rows("SELECT Description FROM Expenses WHERE Invoice = '" +
                                       c.number + "'"))
      stamped.insert(row[0]);
    EXPECT_EQ(stamped, c.expenses) << c.name;
    for (const std::string& e : all)
      EXPECT_EQ(Contains(r.body, ">" + e + "<"), c.expenses.count(e) == 1) << c.name << ": " << e;
    EXPECT_TRUE(Contains(r.body, "Total due")) << c.name;
    const size_t due = r.body.find("Total due");
    EXPECT_TRUE(due != std::string::npos && Contains(r.body.substr(due), ">$" + c.total + "<"))
        << c.name << "\n" << r.body;
  }
}

// The shipped audit trail lists the actions taken on the days of the period,
// the last day to its end.
TEST_P(ShippedReportRunCgi, AuditTrailKeepsToThePeriod) {
  site_->Exec("INSERT INTO Audit (EmployeeID,LoginID,TimesheetDate,ModifyDate,State) VALUES "
              "('ann','ann','2024-02-26','2024-03-03 23:59:59','before'),"
              "('ann','ann','2024-03-04','2024-03-04 00:00:00','first'),"
              "('bob','max','2024-02-26','2024-03-10 17:30:00','last'),"
              "('bob','max','2024-03-11','2024-03-11 00:00:00','after')");
  const struct {
    const char* name;
    std::string cookie;
    Fields more;
    std::string states;   // newest first
    std::string printed;  // the report's own count
  } cases[] = {
      {"the period's days", max_, {}, "last first", "2 actions"},
      {"one day", max_, {{"FromDate", "2024-03-10"}}, "last", "1 actions"},
      {"employee and period", max_, {{"EmployeeID", "ann"}}, "first", "1 actions"},
      {"a user's own actions of the period", ann_, {{"EmployeeID", "bob"}}, "first", "1 actions"},
      {"the whole history", max_, {{"FromDate", "2024-01-01"}, {"ToDate", "2024-12-31"}},
       "after last first before", "4 actions"},
  };
  for (const auto& c : cases) {
    const CgiResult r = Post(Run("Audit trail", c.more), c.cookie);
    std::string states;
    const std::string csv = Csv(r);
    for (size_t at = csv.find("\r\n") + 2; at < csv.size(); at = csv.find("\r\n", at) + 2) {
      const std::string line = csv.substr(at, csv.find("\r\n", at) - at);
      // ModifyDate,EmployeeID,TimesheetDate,State,LoginID
      size_t state = 0;
      for (int i = 0; i < 3; ++i) state = line.find(',', state) + 1;
      states += (states.empty() ? "" : " ") + line.substr(state, line.find(',', state) - state);
    }
    EXPECT_EQ(states, c.states) << c.name << "\n" << csv << r.body;
    EXPECT_TRUE(Contains(r.body, ">" + c.printed + "<")) << c.name;
  }
}

TEST_P(ReportRunCgi, FailedInvoiceLeavesNothing) {
  const std::string before = Stamps();
  site_->Exec("DROP TABLE Expenses");  // the last statement of the invoice fails
  CgiResult r = Post(Run("Invoice"), max_);
  EXPECT_TRUE(Contains(r.body, ">Back</A>")) << r.body;
  EXPECT_FALSE(Contains(r.body, "rp-csv"));
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM Invoices"), "0");
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM EmployeeTime WHERE Invoice = '0001'"), "0");
}

TEST_P(ReportRunCgi, ParallelInvoicesGetTheirOwnNumbersAndRows) {
  for (int i = 0; i < 20; ++i)
    site_->Exec("INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,"
                "Invoice) VALUES ('ann','2024-03-08','C1','P1','T1'," + std::to_string(i + 1) +
                ",'')");
  std::vector<std::future<CgiResult>> runs;
  for (int i = 0; i < 4; ++i)
    runs.push_back(std::async(std::launch::async, [&] { return Post(Run("Invoice"), max_); }));
  std::set<std::string> numbers;
  int stamped = 0;
  for (auto& run : runs) {
    const std::string csv = Csv(run.get());
    EXPECT_FALSE(csv.empty());
    const auto lines = std::count(csv.begin(), csv.end(), '\n');
    stamped += static_cast<int>(lines) - 1;
  }
  for (const auto& row : site_->Rows("SELECT Invoice FROM Invoices")) numbers.insert(row[0]);
  EXPECT_EQ(numbers, (std::set<std::string>{"0001", "0002", "0003", "0004"}));
  // Every row of the period not invoiced before is on exactly one invoice.
  EXPECT_EQ(stamped, 23);
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM EmployeeTime WHERE Invoice IN "
                          "('0001','0002','0003','0004')"),
            "23");
}

TEST_P(ReportRunCgi, TimesheetGridAndExportFiles) {
  CgiResult a = Post(Run("Week"), max_);
  EXPECT_EQ(Csv(a),
            "ProjectID,DayField0,DayField1,DayField2,DayField3,DayField4,DayField5,DayField6,Total\r\n"
            "P1,0.00,3.00,0.00,1.00,6.00,0.00,0.00,10.00\r\n"
            "P2,0.00,0.00,2.50,0.00,0.00,0.00,0.00,2.50\r\n")
      << a.body;
  CgiResult b = Post(Run("Week"), max_);
  EXPECT_NE(Csv(b), "");
  // Each run has files of its own; the grid file is gone; old exports are swept.
  const std::string temp = site_->dir() + "/Temp/";
  const std::string old = temp + "rpt-0123-Old.html";
  sys::ReplaceFile(old, "x");
  ASSERT_EQ(std::system(("touch -d '2 days ago' " + old).c_str()), 0);
  Post(Run("Hours"), max_);
  EXPECT_FALSE(sys::FileExists(old));
  FILE* ls = popen(("ls " + temp + " | grep -c '^rpt-.*\\.html$'; ls " + temp +
                    " | grep -c grid").c_str(), "r");
  char buf[64] = {};
  std::string counts;
  while (fgets(buf, sizeof buf, ls)) counts += buf;
  pclose(ls);
  EXPECT_EQ(counts, "3\n0\n");
}

// Every shipped template runs on the demo company without an error and
// prints its title, the filter description and its figures.
TEST_P(ReportsCgi, ShippedTemplatesRun) {
  Installation demo(GetParam(), true, true);
  const std::string manager = demo.Login("manager", "manager");
  const std::string hours = demo.Scalar("SELECT SUM(Hours) FROM EmployeeTime");
  const struct {
    const char* report;
    const char* text;
  } cases[] = {
      {"Weekly timesheet", "Weekly timesheet"},
      {"Hours by client and project", "Grand total"},
      {"Hours by employee", "Approved"},
      {"Expenses", "Expenses for the period"},
      {"Estimates against actual", "<svg"},
      {"Audit trail", "actions"},
      {"Approval status", "employees with hours in the period"},
      {"Invoice", "Invoice 0001"},
  };
  for (const auto& c : cases) {
    CgiCall call;
    call.method = "POST";
    call.body = Form({{"Page", "Reports"}, {"Report", c.report}, {"FromDate", "2000-01-01"},
                      {"ToDate", "2099-12-31"}});
    call.cookie = manager;
    CgiResult r = demo.Run(call);
    EXPECT_FALSE(Contains(r.body, ">Back</A>")) << c.report << "\n" << r.body;
    EXPECT_TRUE(Contains(r.body, c.text)) << c.report;
    EXPECT_TRUE(Contains(r.body, "For period 2000-01-01 to 2099-12-31")) << c.report;
  }
  EXPECT_EQ(demo.Scalar("SELECT SUM(Hours) FROM EmployeeTime WHERE Invoice = '0001'"), hours);
}

INSTANTIATE_TEST_SUITE_P(Backends, ReportsCgi, ::testing::ValuesIn(ReportBackends()));

}  // namespace
INSTANTIATE_TEST_SUITE_P(Backends, ReportRunCgi, ::testing::ValuesIn(ReportBackends()));
INSTANTIATE_TEST_SUITE_P(Backends, ShippedReportRunCgi, ::testing::ValuesIn(TestBackends()));
