// The reports page and report runs through the real program.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cgi_harness.h"
#include "platform/report/test_pictures.h"
#include "platform/sys/files.h"

namespace {


// Drives the timesheet program's reports page and report runs end to end through one Installation
// per database backend: it sends forms as logged-in people and checks the HTML, the CSV and PDF
// downloads, and the database rows that come back. ReportsCgi builds a site with two users and a
// manager. ReportRunCgi adds divisions, time rows, expenses and three small templates built by
// Fr3, and ShippedInvoiceCgi and ShippedReportRunCgi run the program's own templates over that
// data. Every request carries kToday as its time, so default periods and invoice dates are fixed.
// ReadInvoice turns printed invoices back into data to compare with what Stamped finds in the
// database, while Stamps snapshots every invoice mark so a test can prove a run changed nothing.
const char kToday[] = "2024-03-06 10:00:00";  // a Wednesday; its week starts 2024-03-04


// PostgreSQL reports column names in lower case, which the exact CSV and
// page checks here do not allow for yet: SQLite and MariaDB.
std::vector<std::string> ReportBackends() {
  // Copies TestBackends() in order, dropping only the entry named postgresql.
  std::vector<std::string> backends;
  for (const std::string& b : TestBackends())
    if (b != "postgresql") backends.push_back(b);
  return backends;
}

// Each test gets a fresh Installation for the backend named by the test parameter.
class ReportsCgi : public ::testing::TestWithParam<std::string> {
 protected:
  // Creates ann and bob with role U and max with role M, all in division ENG, and keeps the login
  // cookies of ann and max; the tests treat max as the manager and ann as a plain user.
  void SetUp() override {
    site_ = std::make_unique<Installation>(GetParam());
    site_->AddEmployee("ann", "pw", "U", "ENG");
    site_->AddEmployee("bob", "pw", "U", "ENG");
    site_->AddEmployee("max", "pw", "M", "ENG");
    ann_ = site_->Login("ann", "pw");
    max_ = site_->Login("max", "pw");
  }

  // Both helpers pass kToday as the request time, so every period default and invoice date is
  // worked out from 2024-03-06.
  CgiResult Get(const Fields& fields, const std::string& cookie) {
    return site_->SendForm("GET", fields, cookie, kToday);
  }
  CgiResult Post(const Fields& fields, const std::string& cookie) {
    return site_->SendForm("POST", fields, cookie, kToday);
  }
  // Writes or overwrites a file in the site's TSReports folder, which the reports page lists and
  // report runs read from.
  void Template(const std::string& name, const std::string& text) {
    sys::ReplaceFile(site_->dir() + "/TSReports/" + name, text);
  }

  // Recreated for each test, so no test sees another's rows, templates or files.
  std::unique_ptr<Installation> site_;
  std::string ann_, max_;
};

TEST_P(ReportsCgi, PageListsReportsAndPeriod) {
  // Empties TSReports through the shell so the page's empty-list text can be checked.
  std::system(("rm -f " + site_->dir() + "/TSReports/*").c_str());
  const Fields page = {{"Page", "Menu"}, {"Action", "reports"}};
  CgiResult r = Get(page, max_);
  EXPECT_TRUE(Contains(r.body, "There are no reports to print.")) << r.body;
  // Even with no reports, FromDate defaults to the Monday of kToday's week.
  EXPECT_TRUE(Contains(r.body, "name=\"FromDate\" id=\"rp-from\" value=\"2024-03-04\""));

  // These five names exercise the listing: a template with a Description variable, one whose name
  // starts with a lower-case r, and one named my.fr3.fr3.
  Template("Summary.fr3", "<TfrxReport/>");
  Template("Hours.fr3",
           "<TfrxReport><Variables><item Name=\"Description\" Value=\"Hours &#38; more\"/>"
           "</Variables></TfrxReport>");
  Template("rDetail.fr3", "<TfrxReport/>");
  Template("Recap.fr3", "<TfrxReport/>");
  Template("my.fr3.fr3", "<TfrxReport/>");
  r = Get(page, max_);
  // The Description is stored as &#38; and must reach the page decoded and escaped again as &amp;;
  // Hours carries CHECKED, while the Recap, Summary and my entries checked below have none.
  EXPECT_TRUE(Contains(r.body,
                       "<INPUT TYPE=\"RADIO\" NAME=\"Report\" VALUE=\"Hours\" CHECKED>Hours"
                       "<span class=\"rp-desc\">Hours &amp; more</span><BR>"))
      << r.body;
  EXPECT_TRUE(Contains(r.body, "VALUE=\"Recap\">Recap<BR>"));
  EXPECT_TRUE(Contains(r.body, "VALUE=\"Summary\">Summary<BR>"));
  // my.fr3.fr3 is listed as plain my, with both .fr3 endings gone.
  EXPECT_TRUE(Contains(r.body, "VALUE=\"my\">my<BR>"));
  // rDetail.fr3 exists but must not appear anywhere on the page.
  EXPECT_FALSE(Contains(r.body, "rDetail"));
  EXPECT_FALSE(Contains(r.body, "There are no reports"));
  // ToDate defaults to the Sunday that ends kToday's week.
  EXPECT_TRUE(Contains(r.body, "value=\"2024-03-10\""));
  // Managers choose an employee (empty first option); users do not.
  EXPECT_TRUE(Contains(r.body, "<SELECT name=EmployeeID>\t\t\t<OPTION></OPTION>"));
  // ann gets no employee choice; instead her own login is carried in a LoginID field.
  r = Get(page, ann_);
  EXPECT_FALSE(Contains(r.body, "name=EmployeeID")) << r.body;
  EXPECT_TRUE(Contains(r.body, "name=\"LoginID\" value=\"ann\""));

}

// Tags the reports page does not know write nothing, whatever the request
// holds of that name.
TEST_P(ReportsCgi, UnknownTagsWriteNothing) {
  // Replaces the page template itself so only tag substitution is under test; TO_DATE still fills
  // in, which shows that tags are expanded at all.
  sys::ReplaceFile(site_->dir() + "/TSFiles/reports.html",
                   "<p>[%FOO%][%foo%][%TO_DATE%]</p>");
  // FOO is also sent as a request field, so a tag must not be filled from a request value of the
  // same name.
  const CgiResult r = Get({{"Page", "Menu"}, {"Action", "reports"}, {"FOO", "bar"}}, max_);
  EXPECT_TRUE(Contains(r.body, "<p>[][][2024-03-10]</p>")) << r.body;
}

// A template with the given variables and one page (values as stored).
std::string Fr3(const std::vector<std::pair<std::string, std::string>>& variables) {
  // Builds the template as one Variables block followed by an empty Page1; names are written as
  // given, and only values are escaped.
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport><Variables>";
  for (const auto& [name, value] : variables) {
    std::string v;
    // Quote, angle brackets and ampersand become numeric references so the value stays inside its
    // attribute; for example, 5 > 3 & x is stored as 5 &#62; 3 &#38; x.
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

// Adds what the runs select from: divisions ENG and EMPTY, five time rows, two expenses, and the
// templates Hours (a plain list), Invoice (with Invoice and SubSQL variables) and Week (with a
// Timesheet variable).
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
    // Hours is spliced in unquoted as a number; bob's rows get Approved 1 and ann's 0, so a Status
    // filter can tell them apart; the sixth column fills Invoice, which gives bob's 2024-03-07 row
    // the earlier invoice OLD-1.
    for (const auto& r : rows)
      site_->Exec(std::string("INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,"
                              "TaskID,Hours,Submitted,Approved,ProjectApproved,BillingType,"
                              "Invoice,Archived) VALUES ('") +
                  r[0] + "','" + r[1] + "','" + r[2] + "','" + r[3] + "','T1'," + r[4] +
                  ",0," + (r[0][0] == 'b' ? "1" : "0") + ",0,0,'" + r[5] + "',0)");
    // taxi falls in the test week; hotel, in January, appears only when a period reaches back to
    // it.
    site_->Exec("INSERT INTO Expenses (Description,ClientID,ProjectID,TaskID,EmployeeID,Invoice,"
                "Amount,ExpenseDate,ExpenseType) VALUES ('taxi','C1','P1','T1','ann','',12.5,"
                "'2024-03-05','T'),('hotel','C1','P1','T1','ann','',80,'2024-01-10','T')");
    // Neither statement has a WHERE clause, so any narrowing the CSV checks show comes from the
    // request and not from the template.
    Template("Hours.fr3", Fr3({{"SQL", "SELECT EmployeeID, Date, Hours FROM EmployeeTime ORDER BY "
                                       "EmployeeID, Date"}}));
    Template("Invoice.fr3",
             Fr3({{"SQL", "SELECT EmployeeID, Date, Hours, Invoice FROM EmployeeTime ET"},
                  {"Invoice", "true"},
                  {"SubSQL", "SELECT ProjectID, TaskID, Hours FROM EmployeeTime"}}));
    Template("Week.fr3", Fr3({{"SQL", "SELECT ProjectID, Date, Hours FROM EmployeeTime"},
                              {"Timesheet", "true"}}));
  }

  // Builds a report-run form for the test week. Each extra field replaces the default of the same
  // name or is appended, so Run("Hours", {{"ToDate", "tomorrow"}}) sends FromDate 2024-03-04 and
  // ToDate tomorrow.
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

  // The file name a run's page links for its download ("csv" or "pdf"),
  // "" when the page has no such link.
  static std::string DownloadName(const CgiResult& r, const std::string& kind) {
    // The key pins the link by its id, rp-csv or rp-pdf, and its query string is HTML-escaped,
    // hence the &amp; between fields.
    const std::string key =
        "id=\"rp-" + kind + "\" href=\"/HoralogWeb.exe?Page=Menu&amp;Action=export&amp;File=";
    const size_t at = r.body.find(key);
    if (at == std::string::npos) return "";
    const size_t from = at + key.size();
    // Takes everything up to the link's closing quote; if no quote followed, find would return
    // npos and substr would run to the end of the body.
    return r.body.substr(from, r.body.find('"', from) - from);
  }
  // Fetches an export by file name with the rights of the given cookie.
  CgiResult Download(const std::string& file, const std::string& cookie) {
    return Get({{"Page", "Menu"}, {"Action", "export"}, {"File", file}}, cookie);
  }
  // The CSV download of a run's page (its main dataset) fetched as the
  // person who ran it, "" when the page has none.
  std::string Csv(const CgiResult& r, const std::string& cookie) {
    const std::string file = DownloadName(r, "csv");
    if (file.empty()) return "";
    const CgiResult d = Download(file, cookie);
    // A page without a link is reported by the empty return, but a link its own runner cannot
    // fetch fails the test here.
    EXPECT_EQ(d.status, 200) << d.body;
    return d.body;
  }

  // Snapshots every invoice mark: each time row's employee, date and Invoice, each expense's
  // description and Invoice, then every recorded invoice number, all in a fixed order; two equal
  // snapshots mean nothing was stamped or recorded in between.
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

// Each case runs Hours and compares the CSV download byte for byte; lines end in CRLF and only the
// template's three columns appear.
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
  // For example, the last case keeps only bob: his rows are the only Approved ones, both are on C1
  // and in ENG, and the 2024-03-07 row already on OLD-1 stays, because Hours is not an invoice.
  for (const auto& c : cases) {
    // Cases name their user by string; ann's cookie makes the run a plain user's, and any other
    // name runs it as max.
    CgiResult r = Post(Run("Hours", c.more), c.cookie_of == "ann" ? ann_ : max_);
    EXPECT_EQ(Csv(r, c.cookie_of == "ann" ? ann_ : max_), c.csv) << c.name << "\n" << r.body;
  }
}

TEST_P(ReportRunCgi, RefusalsAndTraps) {
  // Secret.fr3 lies in TSData, beside the reports folder, so every path that reaches it must be
  // refused before its SELECT on Employees can run.
  sys::ReplaceFile(site_->dir() + "/TSData/Secret.fr3", Fr3({{"SQL", "SELECT * FROM Employees"}}));
  // Broken is not XML at all, while BadSql is well formed but selects from a table that does not
  // exist.
  Template("Broken.fr3", "this is no template");
  Template("BadSql.fr3", Fr3({{"SQL", "SELECT Hours FROM Nowhere"}}));
  // Refusal messages quote the path as resolved, so the expected texts are built from the site
  // folder.
  const std::string reports = site_->dir() + "/TSReports/";
  // A relative path out of TSReports shows up joined to TSReports unchanged. For an absolute path
  // or one with a NUL, only the start of the message is checked. A Status that is not a known
  // timesheet status, even one shaped like SQL, is refused and named.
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
  // No case may change any invoice mark.
  const std::string before = Stamps();
  for (const auto& c : cases) {
    // Every case runs as max, so none of these refusals is about rights, and each must still end
    // with the Back link.
    CgiResult r = Post(c.fields, max_);
    EXPECT_TRUE(Contains(r.body, c.message)) << c.name << "\n" << r.body;
    EXPECT_TRUE(Contains(r.body, ">Back</A>")) << c.name;
    EXPECT_FALSE(Contains(r.body, "Bob")) << c.name;
  }
  EXPECT_EQ(Stamps(), before);
  // A failing main statement still leads to the report page with its CSV link, after the message.
  EXPECT_TRUE(Contains(Post(Run("BadSql"), max_).body, "id=\"rp-csv\""));
  // A run is a change of data: only by POST from our own form.
  CgiResult get = Get(Run("Invoice"), max_);
  EXPECT_FALSE(Contains(get.body, "rp-csv")) << get.body;
  EXPECT_EQ(Stamps(), before);
}

TEST_P(ReportRunCgi, InvoiceStampsOnlyNewRowsOfThePeriod) {
  // For client C1 in the test week, ann's 2024-03-04 and bob's 2024-03-06 are new; bob's
  // 2024-03-07 is already on OLD-1 and ann's 2024-03-05 is on C2. So two time rows and the taxi
  // expense get 0001, and Invoices gets one row dated from kToday.
  CgiResult r = Post(Run("Invoice", {{"Client", "C1"}}), max_);
  EXPECT_EQ(Csv(r, max_),
            "EmployeeID,Date,Hours,Invoice\r\nann,2024-03-04,3,0001\r\nbob,2024-03-06,1,0001\r\n")
      << r.body;
  EXPECT_EQ(Stamps(),
            "ann 2024-02-26 \nann 2024-03-04 0001\nann 2024-03-05 \nbob 2024-03-06 0001\n"
            "bob 2024-03-07 OLD-1\nhotel \ntaxi 0001\ninvoice 0001\n");
  EXPECT_EQ(site_->Scalar("SELECT Date FROM Invoices"), "2024-03-06");
  // The next run counts on and finds only what is left.
  site_->SetIni("Options", "InvoicePrefix", "");
  // With no client chosen, only ann's 2024-03-05 row is left unstamped in the week.
  r = Post(Run("Invoice"), max_);
  EXPECT_EQ(Csv(r, max_), "EmployeeID,Date,Hours,Invoice\r\nann,2024-03-05,2.5,0002\r\n") << r.body;
  // Numbers keep counting past 9999, whatever text order says.
  site_->Exec("INSERT INTO Invoices (Invoice,Date) VALUES ('9999','2024-01-01'),('10000','2024-01-02')");
  site_->Exec("UPDATE EmployeeTime SET Invoice = '' WHERE Date = '2024-02-26'");
  // From 2024-02-01, the only unstamped time row left is ann's 4 hours on 2024-02-26; the hotel,
  // dated 2024-01-10, lies before the period.
  r = Post(Run("Invoice", {{"FromDate", "2024-02-01"}}), max_);
  EXPECT_EQ(Csv(r, max_), "EmployeeID,Date,Hours,Invoice\r\nann,2024-02-26,4,10001\r\n") << r.body;
}

// The shipped templates over the same rows; their checks allow for
// PostgreSQL's column names.
class ShippedReportRunCgi : public ReportRunCgi {};


// An invoice page as printed: its number, its client sections and lines.
struct PrintedInvoice {
  std::string number;                  // after "Invoice "
  std::vector<std::string> sections;   // "C1 Acme=$412.50": heading and subtotal
  std::multiset<std::string> hours;    // "date employee hours" of each hours line
  std::multiset<std::string> expenses; // description of each expense line
  double lines = 0;                    // the sum of the printed line amounts
  std::string total;                   // the total due as printed
  std::string faults;                  // lines whose amount is not hours times rate
};

// Keeps only digits, points and minus signs, so $1,234.50 reads as 1234.5 and a text with none of
// them reads as 0.
double Money(const std::string& text) {
  std::string digits;
  for (char c : text)
    if ((c >= '0' && c <= '9') || c == '.' || c == '-') digits += c;
  return digits.empty() ? 0 : std::stod(digits);
}

// Checks shape only: 2024-03-04 and 2024-13-99 both pass, while 2024/03/04 and 24-03-04 fail.
bool IsIsoDate(const std::string& s) {
  return s.size() == 10 && s[4] == '-' && s[7] == '-' &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

// The printed texts of an exported page in page order, the style sheets
// left out.
std::vector<std::string> PrintedTexts(const std::string& html) {
  // Takes the text between each > and the next <, so <td>3.00</td> gives 3.00; empty runs between
  // adjacent tags are dropped, and so is any run holding {, taken to be style rules.
  std::vector<std::string> t;
  for (size_t at = html.find('>'); at != std::string::npos; at = html.find('>', at + 1)) {
    const size_t end = html.find('<', at);
    // Text after the last tag has no closing < and is left out.
    if (end == std::string::npos) break;
    const std::string text = html.substr(at + 1, end - at - 1);
    if (!text.empty() && text.find('{') == std::string::npos) t.push_back(text);
  }
  return t;
}

PrintedInvoice ReadInvoice(const std::string& html) {
  const std::vector<std::string> t = PrintedTexts(html);
  // Walks the texts once, matching labels by their start; the subtotal of a Total for label and
  // the amount of Total due are the texts right after them.
  PrintedInvoice p;
  std::string heading;
  for (size_t i = 0; i < t.size(); ++i) {
    // Only the first Invoice text sets the number, so the repeats on later pages do not overwrite
    // it.
    if (t[i].rfind("Invoice ", 0) == 0 && p.number.empty()) p.number = t[i].substr(8);
    // The latest Bill to: heading names each section until the next one.
    if (t[i].rfind("Bill to: ", 0) == 0) heading = t[i].substr(9);
    if (t[i].rfind("Total for ", 0) == 0 && i + 1 < t.size())
      p.sections.push_back(heading + "=" + t[i + 1]);
    if (t[i] == "Total due" && i + 1 < t.size()) p.total = t[i + 1];
    // A line starts at an ISO date whose fifth following text begins with $; PrintedTexts drops
    // empty texts, so reading [0] is always in range.
    if (!IsIsoDate(t[i]) || i + 5 >= t.size() || t[i + 5][0] != '$') continue;
    // A $ in the sixth following text as well marks an hours line, for example 2024-03-05 ann P2
    // T1 2.50 $50.00 $125.00; otherwise the fifth text is an expense's amount.
    if (i + 6 < t.size() && t[i + 6][0] == '$') {  // date employee project task hours rate amount
      p.hours.insert(t[i] + " " + t[i + 1] + " " + t[i + 4]);
      const double amount = Money(t[i + 6]);
      // An amount more than 0.001 away from hours times rate, rounded to cents, is recorded as a
      // fault; for example, 2.50 x $50.00 must print $125.00.
      if (std::abs(amount - std::round(Money(t[i + 4]) * Money(t[i + 5]) * 100) / 100) > 0.001)
        p.faults += t[i] + " " + t[i + 1] + " " + t[i + 4] + " x " + t[i + 5] + " = " + t[i + 6] + "\n";
      p.lines += amount;
    } else {  // date employee project task description amount
      p.expenses.insert(t[i + 4]);
      p.lines += Money(t[i + 5]);
    }
  }
  return p;
}

// The shipped invoice: fixtures for stamping and printing.
class ShippedInvoiceCgi : public ReportRunCgi {
 protected:
  // Copies the shipped Invoice.fr3 under the name Bill, beside ReportRunCgi's own small Invoice
  // template.
  void SetUp() override {
    ReportRunCgi::SetUp();
    sys::ReplaceFile(site_->dir() + "/TSReports/Bill.fr3",
                     sys::ReadFile(std::string(HORALOG_SITE_DIR) + "/TSReports/Invoice.fr3"));
    site_->Exec("INSERT INTO Divisions (DivisionID) VALUES ('OPS')");
    // eve belongs to OPS, so a Division ENG choice must leave out her hours even though they are
    // on P1, which belongs to ENG.
    site_->AddEmployee("eve", "pw", "U", "OPS");
    // P2 belongs to the other division: ann's hours on it are still ENG's.
    site_->Exec("INSERT INTO Projects (ProjectID,Rate,DivisionID,ClientID) VALUES "
                "('P1',100,'ENG','C1'),('P2',50,'OPS','C2')");
    // Client names print in the section headings, for example C1 Acme; P1 bills at 100 and P2 at
    // 50.
    site_->Exec("INSERT INTO Clients (ClientID,Name) VALUES ('C1','Acme'),('C2','Globex')");
    // eve's 2 hours on task T2 are the only time row on that task, which the task case relies on.
    site_->Exec("INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,"
                "Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived) VALUES "
                "('eve','2024-03-06','C1','P1','T2',2,0,0,0,0,'',0)");
    // parking is bob's, on C2, and in the week; ferry is in the week too but already carries
    // OLD-1, so it must never be stamped again.
    site_->Exec("INSERT INTO Expenses (Description,ClientID,ProjectID,TaskID,EmployeeID,Invoice,"
                "Amount,ExpenseDate,ExpenseType) VALUES ('parking','C2','P2','T1','bob','',4,"
                "'2024-03-08','T'),('ferry','C1','P1','T1','bob','OLD-1',30,'2024-03-06','T')");
  }

  // The time rows and expenses stamped with the number, as the invoice
  // prints them (hours with two decimals).
  PrintedInvoice Stamped(const std::string& number) {
    // Builds the expected side in the shape ReadInvoice gives the printed side, so the two compare
    // directly; multisets keep two identical lines apart.
    PrintedInvoice s;
    for (const auto& r : site_->Rows("SELECT Date, EmployeeID, Hours FROM EmployeeTime WHERE "
                                     "Invoice = '" + number + "'")) {
      char hours[32];
      // Hours are formatted with two decimals, so 2.5 from the database becomes 2.50; the date is
      // cut to ten characters, which drops any time part a backend returns.
      std::snprintf(hours, sizeof hours, "%.2f", std::stod(r[2]));
      s.hours.insert(r[0].substr(0, 10) + " " + r[1] + " " + hours);
    }
    for (const auto& r : site_->Rows("SELECT Description FROM Expenses WHERE Invoice = '" +
                                     number + "'"))
      s.expenses.insert(r[0]);
    return s;
  }

  // Every row not invoiced before is free again; no invoice is recorded.
  void Unstamp() {
    // Keeps the OLD-1 rows so every case still proves they are skipped; emptying Invoices lets
    // every case expect number 0001.
    site_->Exec("UPDATE EmployeeTime SET Invoice = '' WHERE Invoice <> 'OLD-1'");
    site_->Exec("UPDATE Expenses SET Invoice = '' WHERE Invoice <> 'OLD-1'");
    site_->Exec("DELETE FROM Invoices");
  }
};

// The invoice prints exactly the rows it stamped, whatever the choices: the
// number alone selects them. Its lines bill the printed hours, and every
// client has a section of its own.
TEST_P(ShippedInvoiceCgi, PrintsWhatItStampsForEveryChoice) {
  using Set = std::multiset<std::string>;
  // Worked example for the whole week: C1 bills ann 3 h, bob 1 h and eve 2 h at 100, which is 600,
  // plus taxi 12.50, giving 612.50; C2 bills ann's 2.5 h at 50, which is 125, plus parking 4,
  // giving 129.00; the total is 741.50.
  const struct {
    const char* name;
    Fields more;
    Set hours;                          // "date employee hours" stamped and printed
    Set expenses;                       // stamped and printed
    std::vector<std::string> sections;  // "client name=subtotal", sorted
    std::string total;
    std::string invoice_client;         // Invoices.ClientID
  } cases[] = {
      {"everything of the week", {},
       {"2024-03-04 ann 3.00", "2024-03-05 ann 2.50", "2024-03-06 bob 1.00", "2024-03-06 eve 2.00"},
       {"taxi", "parking"}, {"C1 Acme=$612.50", "C2 Globex=$129.00"}, "$741.50", ""},
      {"employee", {{"EmployeeID", "ann"}}, {"2024-03-04 ann 3.00", "2024-03-05 ann 2.50"},
       {"taxi"}, {"C1 Acme=$312.50", "C2 Globex=$125.00"}, "$437.50", ""},
      {"division: its employees' hours on any division's project", {{"Division", "ENG"}},
       {"2024-03-04 ann 3.00", "2024-03-05 ann 2.50", "2024-03-06 bob 1.00"}, {"taxi", "parking"},
       {"C1 Acme=$412.50", "C2 Globex=$129.00"}, "$541.50", ""},
      {"client", {{"Client", "C2"}}, {"2024-03-05 ann 2.50"}, {"parking"}, {"C2 Globex=$129.00"},
       "$129.00", "C2"},
      {"project", {{"Project", "P1"}}, {"2024-03-04 ann 3.00", "2024-03-06 bob 1.00",
       "2024-03-06 eve 2.00"}, {"taxi"}, {"C1 Acme=$612.50"}, "$612.50", ""},
      {"task", {{"Task", "T2"}}, {"2024-03-06 eve 2.00"}, {}, {"C1 Acme=$200.00"}, "$200.00", ""},
      {"status: expenses have none", {{"Status", "Approved"}}, {"2024-03-06 bob 1.00"},
       {"taxi", "parking"}, {"C1 Acme=$112.50", "C2 Globex=$4.00"}, "$116.50", ""},
      {"only expenses in the period", {{"FromDate", "2024-01-01"}, {"ToDate", "2024-01-31"}}, {},
       {"hotel"}, {"C1 Acme=$80.00"}, "$80.00", ""},
  };
  // For Division ENG only ann and bob count, so C1 is 300 + 100 + 12.50 = 412.50 and C2 stays
  // 129.00, since parking is bob's. Status Approved keeps only bob's 1 h of time, while both
  // expenses stay because expenses carry no status.
  for (const auto& c : cases) {
    Unstamp();
    // ASSERT ends the whole test at a refused run, so later cases never run against an error page.
    const CgiResult r = Post(Run("Bill", c.more), max_);
    ASSERT_FALSE(Contains(r.body, ">Back</A>")) << c.name << "\n" << r.body;
    PrintedInvoice printed = ReadInvoice(r.body);
    // Rows are read back by the number alone, so a printed line the number does not hold, or a
    // stamped row left unprinted, shows up when the two are compared.
    const PrintedInvoice stamped = Stamped("0001");
    EXPECT_EQ(printed.number, "0001") << c.name;
    EXPECT_EQ(stamped.hours, c.hours) << c.name;
    EXPECT_EQ(stamped.expenses, c.expenses) << c.name;
    EXPECT_EQ(printed.hours, stamped.hours) << c.name << "\n" << r.body;
    EXPECT_EQ(printed.expenses, stamped.expenses) << c.name;
    // Sections come out in the invoice's own order; sorting lets the expected list be written
    // alphabetically.
    std::sort(printed.sections.begin(), printed.sections.end());
    EXPECT_EQ(printed.sections, c.sections) << c.name;
    EXPECT_EQ(printed.total, c.total) << c.name;
    // The printed lines must add up to the printed total, not merely to a total reached another
    // way.
    EXPECT_NEAR(printed.lines, Money(c.total), 0.001) << c.name;
    EXPECT_EQ(printed.faults, "") << c.name;
    // Only the client case records a client on the invoice; every other case leaves ClientID
    // empty.
    EXPECT_EQ(site_->Scalar("SELECT ClientID FROM Invoices WHERE Invoice = '0001'"),
              c.invoice_client)
        << c.name;
  }
}

// An invoice longer than a page names its number and heading again at the
// top of every later page; the first page has its own heading only.
TEST_P(ShippedInvoiceCgi, LaterPagesRepeatTheNumber) {
  // 28 February days times 3 people, 1 h each on C1/P1, gives 84 lines, which the assertion below
  // requires to fill at least two pages.
  for (int day = 1; day <= 28; ++day)
    for (const char* who : {"ann", "bob", "eve"})
      site_->Exec(std::string("INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,"
                              "TaskID,Hours,Submitted,Approved,ProjectApproved,BillingType,"
                              "Invoice,Archived) VALUES ('") +
                  who + "','2024-02-" + (day < 10 ? "0" : "") + std::to_string(day) +
                  "','C1','P1','T1',1,0,0,0,0,'',0)");
  const CgiResult r =
      Post(Run("Bill", {{"FromDate", "2024-02-01"}, {"ToDate", "2024-02-29"}}), max_);
  ASSERT_FALSE(Contains(r.body, ">Back</A>")) << r.body;
  std::vector<std::string> pages;
  // Cuts the body at each id="page marker; the last piece runs to the end, since substr with npos
  // takes the rest.
  for (size_t at = r.body.find("id=\"page"); at != std::string::npos;) {
    const size_t next = r.body.find("id=\"page", at + 1);
    pages.push_back(r.body.substr(at, next == std::string::npos ? next : next - at));
    at = next;
  }
  ASSERT_GE(pages.size(), 2u) << r.body;
  EXPECT_FALSE(Contains(pages[0], "(continued)"));
  for (size_t i = 1; i < pages.size(); ++i) {
    // The number is looked for as a whole printed text, Invoice 0001, not just anywhere in the
    // page's markup.
    const std::vector<std::string> texts = PrintedTexts(pages[i]);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Invoice 0001"), texts.end())
        << "page " << i + 1 << "\n" << pages[i];
    EXPECT_TRUE(Contains(pages[i], "(continued)")) << "page " << i + 1;
  }
}

// With a billing increment, a line bills the hours it prints and the totals
// add up the printed lines.
TEST_P(ShippedInvoiceCgi, RoundedLinesAddUp) {
  // ENG's option rounds billed hours to quarters, so 1.1 and 0.9 both print as 1.00, and three
  // lines at P1's 100 make $300.00.
  site_->Exec("INSERT INTO Config (DivisionID,ini) VALUES ('ENG','[Options]\r\nRound=0.25\r\n')");
  site_->Exec("INSERT INTO Clients (ClientID,Name) VALUES ('C3','Initech')");
  // Client C3 holds only these three rows, so choosing C3 keeps the fixture's other rows off the
  // invoice.
  for (const char* hours : {"1.1", "1.1", "0.9"})
    site_->Exec(std::string("INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,"
                            "Hours,Invoice) VALUES ('ann','2024-03-08','C3','P1','T1',") +
                hours + ",'')");
  const CgiResult r = Post(Run("Bill", {{"Client", "C3"}}), max_);
  const PrintedInvoice printed = ReadInvoice(r.body);
  EXPECT_EQ(printed.hours, (std::multiset<std::string>{"2024-03-08 ann 1.00", "2024-03-08 ann 1.00",
                                                       "2024-03-08 ann 1.00"}))
      << r.body;
  EXPECT_EQ(printed.faults, "");
  EXPECT_EQ(printed.total, "$300.00");  // not 310.00, the hours unrounded
  EXPECT_EQ(printed.sections, std::vector<std::string>{"C3 Initech=$300.00"});
  // The hours column total also sums the printed hours: 3.00, not 3.10.
  EXPECT_TRUE(Contains(r.body, ">3.00<")) << "the hours total of the printed hours";
}

// An invoice prints again by its number: the same lines, no new number, no
// stamping, whatever else is chosen.
TEST_P(ShippedInvoiceCgi, ReprintChangesNothing) {
  // The first run stamps C1's week as 0001.
  const CgiResult first = Post(Run("Bill", {{"Client", "C1"}}), max_);
  const PrintedInvoice original = ReadInvoice(first.body);
  ASSERT_EQ(original.number, "0001") << first.body;
  // The rates it billed and the rounding of its hours are the invoice's,
  // whatever the projects' rates and the division's options are since.
  site_->Exec("UPDATE Projects SET Rate = Rate * 2 + 1");
  site_->Exec("DELETE FROM Config");
  site_->Exec("INSERT INTO Config (DivisionID,ini) VALUES ('ENG','[Options]\r\nRound=5\r\n')");
  const std::string before = Stamps();
  // The reprint also asks for client C2 and a wider period; with an InvoiceNumber given, these
  // must change nothing.
  const CgiResult again = Post(Run("Bill", {{"InvoiceNumber", "0001"}, {"Client", "C2"},
                                            {"FromDate", "2024-01-01"}}),
                               max_);
  const PrintedInvoice reprint = ReadInvoice(again.body);
  EXPECT_EQ(reprint.number, "0001") << again.body;
  EXPECT_EQ(reprint.hours, original.hours);
  EXPECT_EQ(reprint.expenses, original.expenses);
  EXPECT_EQ(reprint.total, original.total);
  EXPECT_TRUE(Contains(again.body, "Reprint of invoice 0001"));
  EXPECT_EQ(Stamps(), before);

  const struct {
    const char* name;
    Fields fields;
    std::string cookie;
    std::string message;
  } refused[] = {
      {"no such invoice", Run("Bill", {{"InvoiceNumber", "0999"}}), max_,
       "There is no invoice 0999."},
      {"not an invoice report", Run("Hours", {{"InvoiceNumber", "0001"}}), max_,
       "Choose an invoice report to print invoice 0001 again."},
      {"an employee", Run("Bill", {{"InvoiceNumber", "0001"}}), ann_,
       "Invoices are made and printed by administrators and managers"},
  };
  // Each refusal (an unknown number, a report that is not an invoice, a plain user) must show no
  // run page and leave every mark as it was.
  for (const auto& c : refused) {
    const CgiResult r = Post(c.fields, c.cookie);
    EXPECT_TRUE(Contains(r.body, c.message)) << c.name << "\n" << r.body;
    EXPECT_FALSE(Contains(r.body, "rp-csv")) << c.name;
    EXPECT_EQ(Stamps(), before) << c.name;
  }
}

// Invoicing is for administrators and managers: an employee's run of an
// invoice report changes nothing, and the page does not offer one.
TEST_P(ShippedInvoiceCgi, EmployeesDoNotInvoice) {
  const std::string before = Stamps();
  // ann's run of the shipped invoice is refused, and nothing is stamped.
  const CgiResult r = Post(Run("Bill"), ann_);
  EXPECT_TRUE(Contains(r.body, "Invoices are made and printed by administrators and managers"))
      << r.body;
  EXPECT_FALSE(Contains(r.body, "rp-csv"));
  EXPECT_EQ(Stamps(), before);
  const Fields page = {{"Page", "Menu"}, {"Action", "reports"}};
  const struct {
    const char* who;
    std::string cookie;
    bool offered;
  } cases[] = {{"manager", max_, true}, {"employee", ann_, false}};
  for (const auto& c : cases) {
    const std::string body = Get(page, c.cookie).body;
    // Only the manager's page marks Bill with data-invoice and data-status="Approved" and shows
    // the InvoiceNumber field; Hours is offered to both.
    EXPECT_EQ(Contains(body, "VALUE=\"Bill\" data-invoice data-status=\"Approved\""), c.offered)
        << c.who << body;
    EXPECT_EQ(Contains(body, "name=\"InvoiceNumber\""), c.offered) << c.who;
    EXPECT_TRUE(Contains(body, "VALUE=\"Hours\"")) << c.who;
  }
}

// The shipped estimates report narrows the estimates by the same choices as
// the hours: an employee sees their own, a client, project or task choice
// keeps its estimates. The period narrows the hours only.
TEST_P(ShippedReportRunCgi, EstimatesFollowTheFilter) {
  // ann has estimates on P1/T1 and P2/T1; bob has one on P1/T2, with no hours against it.
  site_->Exec("INSERT INTO Estimates (EmployeeID,ClientID,ProjectID,TaskID,Description,EstHrs) "
              "VALUES ('ann','C1','P1','T1','ann est',10),('bob','C1','P1','T2','bob est',5),"
              "('ann','C2','P2','T1','ann p2',4)");
  const struct {
    const char* name;
    std::string cookie;
    Fields more;
    std::string lines;  // "project task estimated actual" per line
  } cases[] = {
      {"an employee's own estimates and hours", ann_, {{"EmployeeID", "bob"}},
       "P1 T1 10 3\nP2 T1 4 2.5\n"},
      {"a manager sees every estimate", max_, {}, "P1 T1 10 10\nP1 T2 5 0\nP2 T1 4 2.5\n"},
      {"client", max_, {{"Client", "C2"}}, "P2 T1 4 2.5\n"},
      {"project and task", max_, {{"Project", "P1"}, {"Task", "T2"}}, "P1 T2 5 0\n"},
      {"employee", max_, {{"EmployeeID", "bob"}}, "P1 T2 5 0\n"},
  };
  // With no choices, the manager's P1 T1 actual is ann's 3 + bob's 1 + bob's 6 = 10, where the
  // OLD-1 row still counts as hours; ann's 2024-02-26 row is outside the period. An employee who
  // posts bob still gets only ann's lines.
  for (const auto& c : cases) {
    const CgiResult r = Post(Run("Estimates against actual", c.more), c.cookie);
    ASSERT_FALSE(Contains(r.body, ">Back</A>")) << c.name << "\n" << r.body;
    const std::string csv = Csv(r, c.cookie);
    std::string lines;
    // Skips the header, then reads each CRLF-ended line; cells are split on every comma, so the
    // values here must contain none.
    for (size_t at = csv.find("\r\n") + 2; at < csv.size(); at = csv.find("\r\n", at) + 2) {
      const std::string line = csv.substr(at, csv.find("\r\n", at) - at);
      std::vector<std::string> cells;
      for (size_t from = 0;; from = line.find(',', from) + 1) {
        cells.push_back(line.substr(from, line.find(',', from) - from));
        if (line.find(',', from) == std::string::npos) break;
      }
      ASSERT_EQ(cells.size(), 5u) << c.name << "\n" << csv;
      char numbers[64];
      // Cells 0 and 1 are project and task, 3 and 4 the estimate and the actual; an empty actual
      // counts as 0, and %g prints 10 and 2.5 without trailing zeros.
      std::snprintf(numbers, sizeof numbers, "%g %g", std::stod(cells[3]),
                    cells[4].empty() ? 0.0 : std::stod(cells[4]));
      lines += cells[0] + " " + cells[1] + " " + numbers + "\n";
    }
    EXPECT_EQ(lines, c.lines) << c.name << "\n" << csv;
  }
}

// The shipped expenses report's total adds up the amounts it prints, cents
// and all, as the invoice does.
TEST_P(ShippedReportRunCgi, ExpenseTotalAddsUpThePrintedLines) {
  // Each 10.005 expense prints as $10.01; with ann's $12.50 taxi, the printed lines add to 42.53,
  // while summing the stored amounts first gives 42.515, which could print as 42.52.
  for (int i = 0; i < 3; ++i)
    site_->Exec("INSERT INTO Expenses (Description,ClientID,ProjectID,TaskID,EmployeeID,Invoice,"
                "Amount,ExpenseDate,ExpenseType) VALUES ('parking','C1','P1','T1','ann','',"
                "10.005,'2024-03-06','T')");
  const CgiResult r = Post(Run("Expenses", {{"EmployeeID", "ann"}}), max_);
  const std::vector<std::string> texts = PrintedTexts(r.body);
  double lines = 0;
  std::string total;
  for (const std::string& t : texts) {
    // Either total text is recorded, so a wrong total shows in the failure message instead of as
    // an empty string.
    if (t == "$12.50" || t == "$10.01") lines += Money(t);
    if (t == "$42.53" || t == "$42.52") total = t;
  }
  EXPECT_NEAR(lines, 42.53, 1e-9) << r.body;
  EXPECT_EQ(total, "$42.53") << r.body;
}

// The shipped approval status shows each week's own state: a week sent back
// and not submitted again is UnSubmitted, whatever the other weeks are.
TEST_P(ShippedReportRunCgi, ApprovalStatusPerWeek) {
  // ann's 2024-02-26 row is submitted and her week of 2024-03-04 is not; bob's rows are approved.
  site_->Exec("UPDATE EmployeeTime SET Submitted = 1 WHERE EmployeeID = 'ann' AND Date = '2024-02-26'");
  const struct {
    const char* name;
    std::string week_start_day;  // the DayOfWeek option of the division
    std::string lines;           // "employee week type hours state"
  } cases[] = {
      {"weeks from Monday", "1",
       "ann 2024-02-26 0 4.00 Submitted\nann 2024-03-04 0 5.50 UnSubmitted\n"
       "bob 2024-03-04 0 7.00 Approved\n"},
      {"weeks from Sunday", "0",
       "ann 2024-02-25 0 4.00 Submitted\nann 2024-03-03 0 5.50 UnSubmitted\n"
       "bob 2024-03-03 0 7.00 Approved\n"},
  };
  // ENG's options are replaced in each case, so only DayOfWeek varies.
  for (const auto& c : cases) {
    site_->Exec("DELETE FROM Config");
    site_->Exec("INSERT INTO Config (DivisionID,ini) VALUES ('ENG','[Options]\r\nDayOfWeek=" +
                c.week_start_day + "\r\n')");
    // FromDate 2024-02-20 takes in the week of 2024-02-26; with Sunday weeks that week starts
    // 2024-02-25, and the test week starts 2024-03-03.
    const CgiResult r = Post(Run("Approval status", {{"FromDate", "2024-02-20"}}), max_);
    ASSERT_FALSE(Contains(r.body, ">Back</A>")) << c.name << "\n" << r.body;
    const std::vector<std::string> t = PrintedTexts(r.body);
    std::string lines;
    // A line is five texts: employee, an ISO week start, type, hours and a state; for example, bob
    // 2024-03-04 0 7.00 Approved sums his 1 and 6 hours.
    for (size_t i = 0; i + 4 < t.size(); ++i)
      if (IsIsoDate(t[i + 1]) &&
          (t[i + 4] == "Approved" || t[i + 4] == "Submitted" || t[i + 4] == "UnSubmitted"))
        lines += t[i] + " " + t[i + 1] + " " + t[i + 2] + " " + t[i + 3] + " " + t[i + 4] + "\n";
    EXPECT_EQ(lines, c.lines) << c.name << "\n" << r.body;
  }
}

// Narrowed to one person or one division, a report by week takes the weeks of
// that person's timesheet, whoever runs it.
TEST_P(ShippedReportRunCgi, WeeksOfThePersonTheReportIsAbout) {
  // bob moves to SALES, whose weeks start on Sunday, while max's ENG has no Config row.
  site_->Exec("UPDATE Employees SET DivisionID='SALES' WHERE EmployeeID='bob'");
  site_->Exec("INSERT INTO Config (DivisionID,ini) VALUES ('SALES','[Options]\r\nDayOfWeek=0\r\n')");
  const struct {
    const char* name;
    Fields more;
    std::string bob_week;
  } cases[] = {
      {"bob, run by his Monday-week manager", {{"EmployeeID", "bob"}}, "2024-03-03"},
      {"bob's division", {{"Division", "SALES"}}, "2024-03-03"},
      {"everyone: the weeks of who runs it", {}, "2024-03-04"},
  };
  for (const auto& c : cases) {
    // FromDate is appended here and replaces Run's default, so the case's own fields stay as
    // written.
    Fields more = c.more;
    more.emplace_back("FromDate", "2024-02-20");
    const CgiResult r = Post(Run("Approval status", more), max_);
    const std::vector<std::string> t = PrintedTexts(r.body);
    std::string week;
    // The last ISO date that follows a bob cell is taken as bob's week start.
    for (size_t i = 0; i + 1 < t.size(); ++i)
      if (t[i] == "bob" && IsIsoDate(t[i + 1])) week = t[i + 1];
    EXPECT_EQ(week, c.bob_week) << c.name << "\n" << r.body;
  }
}

// The shipped audit trail lists the actions taken on the days of the period,
// the last day to its end.
TEST_P(ShippedReportRunCgi, AuditTrailKeepsToThePeriod) {
  // Four actions around the week: one a second before it, one at its first instant, one in the
  // afternoon of its last day, and one at midnight after it.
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
    const std::string csv = Csv(r, c.cookie);
    // Skips the header, then takes the fourth field of each line, State, by stepping past three
    // commas.
    for (size_t at = csv.find("\r\n") + 2; at < csv.size(); at = csv.find("\r\n", at) + 2) {
      const std::string line = csv.substr(at, csv.find("\r\n", at) - at);
      // ModifyDate,EmployeeID,TimesheetDate,State,LoginID
      size_t state = 0;
      for (int i = 0; i < 3; ++i) state = line.find(',', state) + 1;
      states += (states.empty() ? "" : " ") + line.substr(state, line.find(',', state) - state);
    }
    EXPECT_EQ(states, c.states) << c.name << "\n" << csv << r.body;
    // The report's own count must match its rows; for example, the default week gives 2 actions.
    EXPECT_TRUE(Contains(r.body, ">" + c.printed + "<")) << c.name;
  }
}

TEST_P(ReportRunCgi, FailedInvoiceLeavesNothing) {
  const std::string before = Stamps();
  site_->Exec("DROP TABLE Expenses");  // the last statement of the invoice fails
  // The run must end in the Back message, with no Invoices row and no time row carrying 0001, so
  // any stamping done before the failure is undone.
  CgiResult r = Post(Run("Invoice"), max_);
  EXPECT_TRUE(Contains(r.body, ">Back</A>")) << r.body;
  EXPECT_FALSE(Contains(r.body, "rp-csv"));
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM Invoices"), "0");
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM EmployeeTime WHERE Invoice = '0001'"), "0");
}

TEST_P(ReportRunCgi, ParallelInvoicesGetTheirOwnNumbersAndRows) {
  // Adds twenty more of ann's rows in the week, with hours 1 to 20, so four concurrent runs
  // compete for the same unstamped rows.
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
    // A run that finds nothing left still gives a CSV of just its header, so every link must be
    // there; a CSV's line count less the header is the number of rows that run stamped.
    const std::string csv = Csv(run.get(), max_);
    EXPECT_FALSE(csv.empty());
    const auto lines = std::count(csv.begin(), csv.end(), '\n');
    stamped += static_cast<int>(lines) - 1;
  }
  // The four runs must record four distinct numbers.
  for (const auto& row : site_->Rows("SELECT Invoice FROM Invoices")) numbers.insert(row[0]);
  EXPECT_EQ(numbers, (std::set<std::string>{"0001", "0002", "0003", "0004"}));
  // Every row of the period not invoiced before is on exactly one invoice.
  EXPECT_EQ(stamped, 23);
  // 23 is the 20 new rows plus ann's 2024-03-04 and 2024-03-05 and bob's 2024-03-06, with bob's
  // OLD-1 row left out; the database count must agree with the sum from the CSVs.
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM EmployeeTime WHERE Invoice IN "
                          "('0001','0002','0003','0004')"),
            "23");
}

// A run's PDF and CSV go to the person who ran the report, or an
// administrator, and to nobody else; the name asked for is a download's
// plain name or nothing.
TEST_P(ShippedReportRunCgi, DownloadsGoToWhoRanTheReport) {
#ifdef HORALOG_PDF
  // Only when HORALOG_PDF is defined is that program copied into the site as horalog-pdf, and only
  // then is a PDF link required.
  ASSERT_EQ(std::system(("cp " HORALOG_PDF " " + site_->dir() + "/horalog-pdf").c_str()), 0);
#endif
  // root is created with role A and stands for the administrator in the cases below.
  site_->AddEmployee("root", "pw", "A", "ENG");
  const std::string root = site_->Login("root", "pw");
  // ann runs Hours, so its downloads are hers.
  const CgiResult run = Post(Run("Hours"), ann_);
  const std::string csv = DownloadName(run, "csv"), pdf = DownloadName(run, "pdf");
  ASSERT_NE(csv, "") << run.body;
#ifdef HORALOG_PDF
  ASSERT_NE(pdf, "") << run.body;
#endif
  const std::string exports = site_->dir() + "/TSData/Exports/";
  // Downloads are kept out of Temp/, so neither name may exist there.
  for (const std::string& file : {csv, pdf}) {
    if (!file.empty()) {
      EXPECT_FALSE(sys::FileExists(site_->dir() + "/Temp/" + file)) << file;
    }
  }
  // Reads the CSV straight from TSData/Exports to confirm it holds ann's rows.
  const std::string csv_bytes = sys::ReadFile(exports + csv);
  ASSERT_TRUE(Contains(csv_bytes, "ann,2024-03-04")) << csv_bytes;

  const struct {
    const char* who;
    std::string cookie;
    int status;  // 200: the file itself
    const char* says;
  } people[] = {
      {"the employee who ran it", ann_, 200, ""},
      {"an administrator", root, 200, ""},
      {"another employee", site_->Login("bob", "pw"), 403, "belongs to a report another person ran"},
      {"a manager", max_, 403, "belongs to a report another person ran"},
      {"nobody signed in", "", 200, "Please sign in."},
      {"a forged cookie", "LoginIDCookie=ann", 200, "Please sign in."},
  };
  // The owner and the administrator get the file as a named attachment; another employee and the
  // manager get 403; no login or a forged cookie gets the sign-in page with 200. Every answer
  // carries Cache-Control: no-store.
  for (const auto& p : people) {
    for (const std::string& file : {csv, pdf}) {
      if (file.empty()) continue;
      const CgiResult r = Download(file, p.cookie);
      const std::string what = std::string(p.who) + " " + file;
      EXPECT_EQ(r.status, p.status) << what << "\n" << r.body;
      EXPECT_EQ(r.Header("Cache-Control"), "no-store") << what;
      // An empty says marks the cases that get the file itself.
      if (*p.says == 0) {
        EXPECT_EQ(r.body, sys::ReadFile(exports + file)) << what;
        const bool is_pdf = file == pdf;
        EXPECT_EQ(r.Header("Content-Type"), is_pdf ? "application/pdf" : "text/csv; charset=utf-8")
            << what;
        EXPECT_EQ(r.Header("Content-Disposition"),
                  std::string("attachment; filename=\"Hours.") + (is_pdf ? "pdf" : "csv") + "\"")
            << what;
        if (is_pdf) {
          EXPECT_EQ(r.body.substr(0, 5), "%PDF-") << what;
        }
      } else {
        EXPECT_TRUE(Contains(r.MessageText(), p.says)) << what << "\n" << r.body;
        // A refusal must carry neither the CSV's rows nor the start of a PDF.
        EXPECT_FALSE(Contains(r.body, "2024-03-04")) << what;
        EXPECT_FALSE(Contains(r.body, "%PDF")) << what;
      }
    }
  }

  // Names that are no download, asked for by the administrator, whom
  // ownership never stops: refused as unknown, and nothing of the file sent.
  const std::string stem = csv.substr(0, csv.size() - 4);
  // stem is the CSV's name less its four-character .csv; it is used to probe the run's side files,
  // its .owner record and its page.
  const struct {
    const char* name;
    std::string file;  // the File value as sent in the query string
  } refused[] = {
      {"a path up into the data folder", "../TSData/QXHoralog.ini"},
      {"an encoded slash", "..%2FTSData%2FQXHoralog.ini"},
      {"an encoded slash after a good stem", stem + "%2F..%2F..%2FQXHoralog.ini"},
      {"an encoded slash, twice encoded", "..%252FTSData%252FQXHoralog.ini"},
      {"a backslash", "..%5CTSData%5CQXHoralog.ini"},
      {"an absolute path", site_->dir() + "/TSData/QXHoralog.ini"},
      {"a path to a real download", "..%2FExports%2F" + csv},
      {"a NUL after a good name", csv + "%00.ini"},
      {"who ran it", stem + ".owner"},
      {"the page", stem + ".html"},
      {"a settings file by its name", "QXHoralog.ini"},
      {"a download never made", "rpt-000000000000000000-Hours.csv"},
      {"no name", ""},
  };
  for (const auto& c : refused) {
    // The call is built by hand, so File goes into the query string exactly as written, encodings
    // included, and always with the administrator's cookie.
    CgiCall call;
    call.query = "Page=Menu&Action=export&File=" + c.file;
    call.cookie = root;
    call.now = kToday;
    const CgiResult r = site_->Run(call);
    // Every such name gets 404 with the same message, no Content-Disposition and none of the CSV's
    // rows.
    EXPECT_EQ(r.status, 404) << c.name << "\n" << r.body;
    EXPECT_TRUE(Contains(r.MessageText(), "There is no download named")) << c.name << "\n" << r.body;
    EXPECT_FALSE(Contains(r.body, "Protocol")) << c.name;
    EXPECT_FALSE(Contains(r.body, "ann,2024")) << c.name;
    EXPECT_EQ(r.Header("Content-Disposition"), "") << c.name;
  }
}

TEST_P(ReportRunCgi, TimesheetGridAndExportFiles) {
  // One row per project, one column per weekday from Sunday, and a total, all with two decimals:
  // P1 has Monday 3 (ann), Wednesday 1 and Thursday 6 (bob), making 10.00.
  CgiResult a = Post(Run("Week"), max_);
  EXPECT_EQ(Csv(a, max_),
            "ProjectID,Sunday,Monday,Tuesday,Wednesday,Thursday,Friday,Saturday,Total\r\n"
            "P1,0.00,3.00,0.00,1.00,6.00,0.00,0.00,10.00\r\n"
            "P2,0.00,0.00,2.50,0.00,0.00,0.00,0.00,2.50\r\n")
      << a.body;
  // A second identical run must still produce a download of its own.
  CgiResult b = Post(Run("Week"), max_);
  EXPECT_NE(Csv(b, max_), "");
  // Each run has downloads of its own, kept out of Temp/ with who ran it;
  // the page and the grid file are gone once it is sent; earlier runs'
  // files in Temp/ (pictures) last an hour, their downloads a day.
  const std::string temp = site_->dir() + "/Temp/";
  const std::string exports = site_->dir() + "/TSData/Exports/";
  // Old and recent files in Temp/ and Exports are aged with touch -d and a relative time; the next
  // run must delete the old ones and keep the recent ones.
  const struct {
    std::string path;
    const char* age;
    bool kept;
  } aged[] = {
      {temp + "rpt-0123-Old_1.png", "2 hours ago", false},
      {temp + "rpt-0124-Recent_1.png", "50 minutes ago", true},
      {exports + "rpt-0125-Old.csv", "2 days ago", false},
      {exports + "rpt-0126-Recent.csv", "20 hours ago", true},
  };
  for (const auto& f : aged) {
    sys::ReplaceFile(f.path, "x");
    ASSERT_EQ(std::system(("touch -d '" + std::string(f.age) + "' " + f.path).c_str()), 0);
  }
  // The Hours run after the ageing is the one that must clear the old files.
  Post(Run("Hours"), max_);
  for (const auto& f : aged) EXPECT_EQ(sys::FileExists(f.path), f.kept) << f.path;
  auto count = [](const std::string& dir, const std::string& pattern) {
    // Counts matching names with ls and grep -c; grep's answer ends in a newline, and so do the
    // expected texts.
    FILE* ls = popen(("ls " + dir + " | grep -c '" + pattern + "'").c_str(), "r");
    char buf[64] = {};
    std::string n;
    while (fgets(buf, sizeof buf, ls)) n += buf;
    pclose(ls);
    return n;
  };
  // Temp/ holds the recent picture and nothing from the three runs.
  EXPECT_EQ(count(temp, "^rpt-0124-"), "1\n");
  EXPECT_EQ(count(temp, "^rpt-"), "1\n");  // the recent picture alone
  // 4 CSVs: one each for the two Week runs and the Hours run, plus the recent aged file; 3 .owner
  // files, one per run, none for the aged file.
  EXPECT_EQ(count(exports, "^rpt-.*\\.csv$"), "4\n");
  EXPECT_EQ(count(exports, "^rpt-.*\\.owner$"), "3\n");
  EXPECT_EQ(count(exports, "grid\\|html"), "0\n");
}

// Every shipped template runs on the demo company without an error and
// prints its title, the filter description and its figures.
TEST_P(ReportsCgi, ShippedTemplatesRun) {
  // A separate demo installation on the same backend, used while logged in as manager.
  Installation demo(GetParam(), true, true);
  const std::string manager = demo.Login("manager", "manager");
  // The sum is taken before the runs; the Invoice case must stamp exactly this many hours as 0001.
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
      {"Approval status", "Weeks of the employees with hours in the period"},
      {"Invoice", "Invoice 0001"},
  };
  for (const auto& c : cases) {
    CgiCall call;
    call.method = "POST";
    // A period from 2000 to 2099 takes in all the demo data.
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

// Templates that would print without end or carry a giant picture stop
// within seconds with a message naming the limit, and leave Temp/ as it was.
class ReportLimitsCgi : public ReportsCgi {};

TEST_P(ReportLimitsCgi, HostileTemplatesStopAndLeaveNoFiles) {
  // Wraps variables and one band in a minimal template with a single page.
  auto page = [](const std::string& vars, const std::string& band) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport><Variables>" + vars +
           "</Variables><TfrxReportPage Name=\"Page1\">" + band + "</TfrxReportPage></TfrxReport>";
  };
  auto rows = [](const std::string& text) {
    // A master band asking for two billion rows, each a 700-wide memo, so only a limit can end the
    // run.
    return "<TfrxMasterData Name=\"MD\" Top=\"0\" Height=\"20\" RowCount=\"2000000000\"><TfrxMemoView "
           "Name=\"M\" Left=\"0\" Top=\"0\" Width=\"700\" Height=\"18\" Text=\"" + text + "\"/></TfrxMasterData>";
  };
  Template("Endless.fr3", page("", rows("Row [Line]")));
  // Counted also prints TotalPages and Grid takes the Timesheet path, so each output path meets
  // the same page limit; Wide makes each row 300 characters to reach the byte limit early.
  Template("Counted.fr3", page("", rows("Row [Line] of [TotalPages]")));
  Template("Wide.fr3", page("", rows(std::string(300, 'x'))));
  Template("Grid.fr3", page("<item Name=\"SQL\" Value=\"SELECT ProjectID, Date, Hours FROM EmployeeTime\"/>"
                            "<item Name=\"Timesheet\" Value=\"true\"/>",
                            rows("Row [Line]")));
  // A 20000 x 20000 picture is 400,000,000 pixels, eight times the 50,000,000 limit.
  Template("Giant.fr3", page("", "<TfrxReportTitle Name=\"RT\" Top=\"0\" Height=\"60\">" +
                                     report::test::PictureView("Logo", 20000, 20000) + "</TfrxReportTitle>"));
  const struct {
    const char* report;
    const char* key;  // a setting of [Options] written first ("" none)
    const char* value;
    const char* message;
  } cases[] = {
      {"Endless", "", "", "the report has more than 10000 pages, the limit of one report run"},
      {"Endless", "ReportMaxPages", "5", "the report has more than 5 pages"},
      {"Counted", "ReportMaxPages", "5", "the report has more than 5 pages"},
      {"Grid", "ReportMaxPages", "5", "the report has more than 5 pages"},
      {"Wide", "ReportMaxBytes", "60000", "the report&#39;s output passed 60000 bytes, the limit of one export"},
      {"Giant", "", "", "picture Logo has 20000 x 20000 pixels, more than the limit of 50000000 pixels"},
      {"Giant", "ReportMaxPicturePixels", "0", "more than the limit of 50000000 pixels"},  // cannot be switched off
  };
  const std::string temp = site_->dir() + "/Temp/";
  auto listing = [&temp] {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(temp)) names.insert(e.path().filename().string());
    return names;
  };
  for (const auto& c : cases) {
    // All three limit settings are written in each case, with the unused two emptied, so a limit
    // set by an earlier case does not carry over.
    for (const char* key : {"ReportMaxPages", "ReportMaxBytes", "ReportMaxPicturePixels"})
      site_->SetIni("Options", key, key == std::string(c.key) ? c.value : "");
    // Temp/ is listed before and after the run, which must leave it as it was.
    const std::set<std::string> before = listing();
    const auto start = std::chrono::steady_clock::now();
    CgiCall call;
    call.method = "POST";
    call.body = Form({{"Page", "Reports"}, {"Report", c.report}, {"FromDate", "2024-03-04"},
                      {"ToDate", "2024-03-10"}});
    call.cookie = max_;
    call.now = kToday;
    const CgiResult r = site_->Run(call);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The message arrives HTML-escaped, so its apostrophe appears as &#39;.
    EXPECT_TRUE(Contains(r.body, c.message)) << c.report << " " << c.key << "\n" << r.body;
    EXPECT_TRUE(Contains(r.body, ">Back</A>")) << c.report;
    // From request to answer, the stop must come within 30 seconds.
    EXPECT_LT(seconds, 30.0) << c.report;
    EXPECT_EQ(listing(), before) << c.report << " " << c.key;
  }
}

// ReportsCgi, and ReportRunCgi below, run without PostgreSQL; the limits, shipped-report and
// shipped-invoice suites run on every backend.
INSTANTIATE_TEST_SUITE_P(Backends, ReportsCgi, ::testing::ValuesIn(ReportBackends()));
INSTANTIATE_TEST_SUITE_P(Backends, ReportLimitsCgi, ::testing::ValuesIn(TestBackends()));

}  // namespace
INSTANTIATE_TEST_SUITE_P(Backends, ReportRunCgi, ::testing::ValuesIn(ReportBackends()));
INSTANTIATE_TEST_SUITE_P(Backends, ShippedReportRunCgi, ::testing::ValuesIn(TestBackends()));
INSTANTIATE_TEST_SUITE_P(Backends, ShippedInvoiceCgi, ::testing::ValuesIn(TestBackends()));
