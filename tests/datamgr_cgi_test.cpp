// The data manager through the real program: navigation, saves and deletes
// of the record editors, what non-administrators may do, the SQL tools and
// the expenses page.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cgi_harness.h"

namespace {


const char kToday[] = "2024-03-06 10:00:00";
const char kRefusal[] = "Only administrators can manage data<BR><BR>";
const char kNotYours[] = "You can change only your own records: nothing was changed.";


std::string Unescape(const std::string& s) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  std::string out;
  for (size_t i = 0; i < s.size();) {
    bool replaced = false;
    for (const auto& [from, to] : kEntities) {
      if (s.compare(i, strlen(from), from) == 0) {
        out += to;
        i += strlen(from);
        replaced = true;
        break;
      }
    }
    if (!replaced) out += s[i++];
  }
  return out;
}

// The value of the input named `name`, as the browser would post it back;
// "<none>" when the page has no such input.
std::string InputValue(const std::string& page, const std::string& name) {
  const std::string start = "name=\"" + name + "\" value=\"";
  const size_t p = page.find(start);
  if (p == std::string::npos) return "<none>";
  const size_t b = p + start.size();
  return Unescape(page.substr(b, page.find('"', b) - b));
}

// The selected option of the select named `name`; "" when none is.
std::string Selected(const std::string& page, const std::string& name) {
  size_t p = std::string::npos;
  for (size_t s = page.find("<select"); s != std::string::npos; s = page.find("<select", s + 1))
    if (page.substr(s, page.find('>', s) - s).find(" name=\"" + name + "\"") != std::string::npos) {
      p = s;
      break;
    }
  if (p == std::string::npos) return "<none>";
  const size_t end = page.find("</select>", p);
  const size_t o = page.find("<OPTION SELECTED>", p);
  if (o == std::string::npos || o > end) return "";
  const size_t b = o + strlen("<OPTION SELECTED>");
  return Unescape(page.substr(b, page.find("</OPTION>", b) - b));
}

bool Checked(const std::string& page, const std::string& name) {
  const size_t p = page.find("name=\"" + name + "\" value=\"1\"");
  return p != std::string::npos &&
         page.substr(p, page.find('>', p) - p).find("checked=\"checked\"") != std::string::npos;
}

class DataMgrCgi : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    site_ = std::make_unique<Installation>(GetParam());
    site_->AddEmployee("boss", "pw", "A", "ENG");
    site_->AddEmployee("ann", "pw", "U", "ENG");
    site_->AddEmployee("bob", "pw", "U", "ENG");
    boss_ = site_->Login("boss", "pw");
    ann_ = site_->Login("ann", "pw");
  }

  CgiResult Send(const Fields& fields, const std::string& cookie) {
    return site_->SendForm("POST", fields, cookie, kToday);
  }

  std::unique_ptr<Installation> site_;
  std::string boss_, ann_;
};

TEST_P(DataMgrCgi, NavigationAtTheEndsAndOnAnEmptyTable) {
  // An empty table: the form, every field empty.
  CgiResult r = Send({{"Page", "dmtasks"}, {"Action", "dbfirst"}}, boss_);
  EXPECT_EQ(InputValue(r.body, "TaskID"), "") << r.body;
  EXPECT_EQ(InputValue(r.body, "EditID"), "");
  EXPECT_FALSE(Checked(r.body, "Active"));
  r = Send({{"Page", "dmtasks"}, {"Action", "dbnext"}, {"TaskID", "T1"}}, boss_);
  EXPECT_EQ(InputValue(r.body, "TaskID"), "");

  // Inserted out of order: record order is key order.
  for (const char* t : {"T2", "T3", "T1"})
    site_->Exec(std::string("INSERT INTO Tasks (TaskID,Description,Active) VALUES('") + t +
                "','task " + t + "',1)");
  const struct {
    const char* action;
    const char* from;
    const char* shows;
  } cases[] = {
      {"dbfirst", "T3", "T1"},     {"dblast", "T1", "T3"},      {"dbnext", "T1", "T2"},
      {"dbnext", "T3", "T3"},      {"dbprevious", "T1", "T1"},  {"dbprevious", "T3", "T2"},
      {"dbrefresh", "T2", "T2"},   {"dbrefresh", "gone", "T1"}, {"dbnext", "", "T1"},
      {"dbprevious", "T25", "T2"}, {"dbnext", "T25", "T3"},     {"dbinsert", "T2", ""},
  };
  for (const auto& c : cases) {
    r = Send({{"Page", "dmtasks"}, {"Action", c.action}, {"TaskID", c.from}}, boss_);
    EXPECT_EQ(InputValue(r.body, "TaskID"), c.shows) << c.action << " from " << c.from;
    EXPECT_EQ(InputValue(r.body, "EditID"), c.shows) << c.action << " from " << c.from;
  }
  r = Send({{"Page", "dmtasks"}, {"Action", "dbrefresh"}, {"TaskID", "T2"}}, boss_);
  EXPECT_EQ(InputValue(r.body, "Description"), "task T2");
  EXPECT_TRUE(Checked(r.body, "Active")) << r.body;
}

TEST_P(DataMgrCgi, SaveInsertsThenUpdatesAndRenames) {
  site_->Exec(
      "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,Hours) "
      "VALUES('ann','2024-03-04','C1',8)");
  // A new client from the blank form, then saved again from the page that follows.
  Fields client = {{"Page", "dmclients"}, {"EditID", ""},  {"ClientID", "C1"},
                   {"Name", "Baker"},     {"Active", "1"}, {"Rate", ""}};
  CgiResult r = Send(client, boss_);
  EXPECT_TRUE(Contains(r.body, "Saved.")) << r.body;
  EXPECT_EQ(InputValue(r.body, "EditID"), "C1");
  EXPECT_EQ(site_->Rows("SELECT ClientID,Name,Rate,Active,AllowOvertime FROM Clients"),
            (std::vector<std::vector<std::string>>{{"C1", "Baker", "0", "1", "0"}}));
  // Renamed: the SET names the new key, the WHERE the old one; time rows keep C1.
  client[1].second = "C1";
  client[2].second = "C2";
  client[4].second = "on";  // a box that posts "on" is not ticked
  r = Send(client, boss_);
  EXPECT_EQ(InputValue(r.body, "ClientID"), "C2");
  EXPECT_EQ(site_->Rows("SELECT ClientID,Active FROM Clients"),
            (std::vector<std::vector<std::string>>{{"C2", "0"}}));
  EXPECT_EQ(site_->Scalar("SELECT ClientID FROM EmployeeTime"), "C1");

  // Two-column keys: a new assignment, then the same one changed to
  // another project renames it.
  Fields assignment = {
      {"Page", "dmempproj"}, {"EditID", ""}, {"EmployeeID", "ann"}, {"ProjectID", "P1"}};
  Send(assignment, boss_);
  assignment[1].second = "ann;P1";
  assignment[3].second = "P2";
  r = Send(assignment, boss_);
  EXPECT_EQ(site_->Rows("SELECT EmployeeID,ProjectID FROM EmployeeProjects"),
            (std::vector<std::vector<std::string>>{{"ann", "P2"}}));
  EXPECT_EQ(InputValue(r.body, "EditID"), "ann;P2");

  // Holidays: the date part of the key read back from the page.
  Fields holiday = {{"Page", "dmholidays"},
                    {"EditID", ""},
                    {"HolidayDate", "2024-12-25"},
                    {"DivisionID", "ENG"},
                    {"Holiday", "Christmas"}};
  r = Send(holiday, boss_);
  EXPECT_EQ(InputValue(r.body, "EditID"), "2024-12-25;ENG");
  holiday[1].second = "2024-12-25;ENG";
  holiday[2].second = "2024-12-26";
  Send(holiday, boss_);
  EXPECT_EQ(site_->Rows("SELECT HolidayDate,DivisionID,Holiday FROM Holidays"),
            (std::vector<std::vector<std::string>>{{"2024-12-26", "ENG", "Christmas"}}));
  r = Send({{"Page", "dmholidays"},
            {"Action", "dbdelete"},
            {"HolidayDate", "2024-12-26"},
            {"DivisionID", "ENG"}},
           boss_);
  EXPECT_TRUE(Contains(r.body, "Deleted.")) << r.body;
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM Holidays"), "0");
}

// A new time row shows itself after the save, though its key is generated;
// saved again it is updated, not added.
TEST_P(DataMgrCgi, GeneratedKeys) {
  Fields row = {{"Page", "dmemptime"},  {"EditID", ""},   {"EmployeeID", "bob"},
                {"Date", "2024-03-05"}, {"Hours", "7.5"}, {"BillingType", "1"},
                {"Comments", "first"}};
  CgiResult r = Send(row, boss_);
  const std::string id = site_->Scalar("SELECT ID FROM EmployeeTime");
  EXPECT_EQ(InputValue(r.body, "EditID"), id) << r.body;
  EXPECT_EQ(InputValue(r.body, "Comments"), "first");
  EXPECT_EQ(Selected(r.body, "BillingType"), "1");
  row[1].second = id;
  row[6].second = "second";
  Send(row, boss_);
  EXPECT_EQ(site_->Rows("SELECT EmployeeID,Date,Hours,BillingType,Comments FROM EmployeeTime"),
            (std::vector<std::vector<std::string>>{{"bob", "2024-03-05", "7.5", "1", "second"}}));
  // A billing type the timesheet wrote (2) stays selected, so an unchanged
  // save keeps it.
  site_->Exec("UPDATE EmployeeTime SET BillingType=2");
  r = Send({{"Page", "dmemptime"}, {"Action", "dbfirst"}}, boss_);
  EXPECT_EQ(Selected(r.body, "BillingType"), "2");
}

// Every user error leaves the data as it was and says why.
TEST_P(DataMgrCgi, RefusalsChangeNothing) {
  site_->Exec("INSERT INTO Clients (ClientID,Name,Rate) VALUES('C1','Baker',5)");
  site_->Exec("INSERT INTO Clients (ClientID,Name,Rate) VALUES('C2','Cook',6)");
  site_->Exec(
      "INSERT INTO EmployeeTime (EmployeeID,Date,Hours,Comments) "
      "VALUES('bob','2024-03-04',8,'bob''s')");
  site_->Exec(
      "INSERT INTO EmployeeTime (EmployeeID,Date,Hours,Comments) "
      "VALUES('ann','2024-03-04',4,'ann''s')");
  site_->Exec("INSERT INTO Expenses (EmployeeID,Amount,ExpenseDate) VALUES('bob',10,'2024-03-01')");
  const std::string bob_row = site_->Scalar("SELECT ID FROM EmployeeTime WHERE EmployeeID='bob'");
  const std::string bob_expense = site_->Scalar("SELECT ExpenseID FROM Expenses");
  auto state = [&] {
    std::string s;
    for (const char* q : {"SELECT ClientID,Name,Rate FROM Clients ORDER BY 1",
                          "SELECT ID,EmployeeID,Hours,Comments FROM EmployeeTime ORDER BY 1",
                          "SELECT ExpenseID,EmployeeID,Amount FROM Expenses ORDER BY 1",
                          "SELECT EmployeeID,Name,Level,Rate,DivisionID,Active,BankedTime,Password "
                          "FROM Employees ORDER BY 1"})
      for (const auto& row : site_->Rows(q)) {
        for (const auto& v : row) s += v + "|";
        s += "\n";
      }
    return s;
  };
  const struct {
    const char* name;
    Fields fields;
    bool admin;
    const char* says;
    bool form_again = false;  // the posted form follows the message, to be put right
  } cases[] = {
      {"rate not a number",
       {{"Page", "dmclients"}, {"EditID", "C1"}, {"ClientID", "C1"}, {"Rate", "abc"}},
       true,
       "Rate: 'abc' is not a number",
       true},
      {"rate with SQL",
       {{"Page", "dmclients"}, {"EditID", "C1"}, {"ClientID", "C1"}, {"Rate", "1, Name='x'"}},
       true,
       "is not a number",
       true},
      {"time key not a number",
       {{"Page", "dmemptime"},
        {"EditID", "1 OR 1=1"},
        {"EmployeeID", "bob"},
        {"Date", "2024-03-04"}},
       true,
       "is not valid: nothing was saved"},
      {"hours too large to keep (read as infinity)",
       {{"Page", "dmemptime"},
        {"EditID", bob_row},
        {"EmployeeID", "bob"},
        {"Date", "2024-03-04"},
        {"Hours", "1" + std::string(400, '0')}},
       true,
       "is too large",
       true},
      {"date not a date",
       {{"Page", "dmemptime"}, {"EditID", bob_row}, {"EmployeeID", "bob"}, {"Date", "soon"}},
       true,
       "Date: 'soon' is not a valid date",
       true},
      {"duplicate key",
       {{"Page", "dmclients"},
        {"EditID", ""},
        {"ClientID", "C1"},
        {"Name", "Other"},
        {"City", "Lyon"},
        {"Rate", "12.5"}},
       true,
       "A client with the id C1 already exists.",
       true},
      {"renamed onto another key",
       {{"Page", "dmclients"}, {"EditID", "C1"}, {"ClientID", "C2"}, {"Name", "Other"}},
       true,
       "A client with the id C2 already exists.",
       true},
      {"user opens an administrators' editor",
       {{"Page", "dmclients"}, {"Action", "dbfirst"}},
       false,
       kRefusal},
      {"user saves a client",
       {{"Page", "dmclients"}, {"EditID", "C1"}, {"ClientID", "C1"}},
       false,
       kRefusal},
      {"user saves someone's time row",
       {{"Page", "dmemptime"},
        {"EditID", bob_row},
        {"EmployeeID", "ann"},
        {"Date", "2024-03-04"},
        {"Hours", "1"}},
       false,
       kNotYours},
      {"user adds a row for someone",
       {{"Page", "dmemptime"}, {"EditID", ""}, {"EmployeeID", "bob"}, {"Date", "2024-03-04"}},
       false,
       kNotYours},
      {"user deletes someone's row",
       {{"Page", "dmemptime"}, {"Action", "dbdelete"}, {"ID", bob_row}},
       false,
       kNotYours},
      {"user deletes someone's expense",
       {{"Page", "expenses"}, {"Action", "dbdelete"}, {"ExpenseID", bob_expense}},
       false,
       kNotYours},
      {"user edits another employee",
       {{"Page", "dmemployees"}, {"EditID", "bob"}, {"EmployeeID", "bob"}, {"Name", "x"}},
       false,
       kNotYours},
      {"user deletes own record",
       {{"Page", "dmemployees"}, {"Action", "dbdelete"}, {"EmployeeID", "ann"}},
       false,
       kNotYours},
      {"user runs SQL", {{"Page", "tools"}, {"SQLQuery", "DELETE FROM Clients"}}, false, kRefusal},
  };
  const std::string before = state();
  for (const auto& c : cases) {
    const CgiResult r = Send(c.fields, c.admin ? boss_ : ann_);
    EXPECT_TRUE(Contains(r.body, c.says)) << c.name << ":\n" << r.body;
    EXPECT_EQ(Contains(r.body, "dm-toolbar"), c.form_again) << c.name;
    // The server's own words go to the log, never to the page.
    for (const char* words : {"constraint", "Duplicate entry", "duplicate key"})
      EXPECT_FALSE(Contains(r.body, words)) << c.name << ": " << words;
    if (c.form_again) {
      // The message stands in the page's box above the form.
      const size_t box = r.body.find("id=\"dm-errors\"");
      const size_t at = r.body.find(c.says);
      EXPECT_TRUE(box < at && at < r.body.find("id=\"dm-form\"")) << c.name << ":\n" << r.body;
      for (const auto& [field, value] : c.fields)
        if (field == "EmployeeID")
          EXPECT_EQ(Selected(r.body, field), value) << c.name;
        else if (field != "Page")
          EXPECT_EQ(InputValue(r.body, field), value) << c.name << " " << field;
    }
    EXPECT_EQ(state(), before) << c.name;
  }
  // The expenses page reads its amount the same way.
  const CgiResult expense =
      Send({{"Page", "expenses"}, {"EditID", ""}, {"EmployeeID", "ann"}, {"Date", "2024-03-04"},
            {"Amount", "1" + std::string(400, '0')}},
           ann_);
  EXPECT_TRUE(Contains(expense.body, "is too large<BR>Nothing was saved.")) << expense.body;
  EXPECT_EQ(state(), before);
}

TEST_P(DataMgrCgi, UsersSeeAndChangeOnlyTheirOwn) {
  site_->Exec(
      "INSERT INTO EmployeeTime (EmployeeID,Date,Hours,Comments) "
      "VALUES('bob','2024-03-04',8,'bob''s')");
  site_->Exec(
      "INSERT INTO EmployeeTime (EmployeeID,Date,Hours,Comments) "
      "VALUES('ann','2024-03-04',4,'ann''s')");
  // Browsing: an EmployeeID naming someone else is ignored.
  for (const char* action : {"dbfirst", "dblast", "dbnext"}) {
    CgiResult r = Send({{"Page", "dmemptime"}, {"Action", action}, {"EmployeeID", "bob"}}, ann_);
    EXPECT_EQ(InputValue(r.body, "Comments"), "ann's") << action;
    EXPECT_TRUE(
        Contains(r.body, "<input readonly=\"readonly\" name=\"EmployeeID\" value=\"ann\">"));
  }
  CgiResult r = Send({{"Page", "dmemptime"},
                      {"Action", "dbrefresh"},
                      {"ID", site_->Scalar("SELECT ID FROM EmployeeTime WHERE EmployeeID='bob'")}},
                     ann_);
  EXPECT_EQ(InputValue(r.body, "Comments"), "ann's");
  // The administrator's page picks the employee.
  r = Send({{"Page", "dmemptime"}, {"Action", "dbfirst"}}, boss_);
  EXPECT_TRUE(Contains(r.body, "<select name=\"EmployeeID\">")) << r.body;
  EXPECT_EQ(Selected(r.body, "EmployeeID"), "bob");

  // Their own record: name, password and e-mail change; the rest keeps its
  // stored value whatever the form says.
  site_->Exec(
      "UPDATE Employees SET Rate=50,BankedTime=3.5,Manager='boss',Type=1 WHERE EmployeeID='ann'");
  r = Send({{"Page", "dmemployees"},
            {"EditID", "ann"},
            {"EmployeeID", "ann"},
            {"Name", "Ann B"},
            {"Password", "new"},
            {"EMail", "a@x"},
            {"Level", "A"},
            {"Rate", "99"},
            {"BankedTime", "100"},
            {"DivisionID", "X"},
            {"Type", "0"}},
           ann_);
  EXPECT_TRUE(Contains(r.body, "Saved.")) << r.body;
  EXPECT_EQ(
      site_->Rows("SELECT Name,Password,EMail,Level,Rate,BankedTime,DivisionID,Active,Manager,Type "
                  "FROM Employees WHERE EmployeeID='ann'"),
      (std::vector<std::vector<std::string>>{
          {"Ann B", "new", "a@x", "U", "50", "3.5", "ENG", "1", "boss", "1"}}));
  // What they cannot change is shown as text, the controls disabled; their
  // key is read-only; no way to the administrators' menu.
  for (const char* shown :
       {"name=\"EmployeeID\" value=\"ann\" class=\"dm-key-field\" required readonly>",
        "name=\"Level\" class=\"dm-admin-field\" disabled>", "<span class=\"dm-as-text\">U</span>",
        "name=\"DivisionID\" class=\"dm-admin-field\" disabled>",
        "<span class=\"dm-as-text\">ENG</span>", "<span class=\"dm-as-text\">boss</span>",
        "<span class=\"dm-as-text\">50</span>", "<span class=\"dm-as-text\">: Yes</span>",
        "value=\"dbdelete\" class=\"btn btn-danger dm-admin-field\" disabled",
        "<span hidden><a href=\"HoralogWeb.exe?Page=Menu&amp;Action=datamgr\">"})
    EXPECT_TRUE(Contains(r.body, shown)) << shown << "\n" << r.body;
  EXPECT_EQ(InputValue(r.body, "Name"), "Ann B");
  // An administrator's save from a form without ShiftID and BankedTime keeps them.
  r = Send({{"Page", "dmemployees"},
            {"EditID", "ann"},
            {"EmployeeID", "ann"},
            {"Name", "Ann"},
            {"Level", "U"},
            {"Active", "1"},
            {"ManagerID", "boss"}},
           boss_);
  EXPECT_EQ(site_->Scalar("SELECT BankedTime FROM Employees WHERE EmployeeID='ann'"), "3.5");
  EXPECT_EQ(Selected(r.body, "ManagerID"), "boss");  // not a manager: still selected
  EXPECT_FALSE(Contains(r.body, "dm-admin-field\" disabled")) << r.body;
  EXPECT_FALSE(Contains(r.body, "required readonly")) << r.body;
}

// Whatever is typed comes back unchanged in the form, and saved again
// unchanged stores the same text.
TEST_P(DataMgrCgi, ValuesRoundTrip) {
  const std::string tricky = "O'Neil \"Q\" <b>&amp; caf\xc3\xa9 ; x";
  Fields fields = {{"Page", "dmclients"},
                   {"EditID", ""},
                   {"ClientID", "C;1\"x"},
                   {"Name", tricky},
                   {"Active", "1"}};
  CgiResult r = Send(fields, boss_);
  EXPECT_EQ(InputValue(r.body, "Name"), tricky) << r.body;
  const std::string edit_id = InputValue(r.body, "EditID");
  Fields again = {{"Page", "dmclients"},
                  {"EditID", edit_id},
                  {"ClientID", InputValue(r.body, "ClientID")},
                  {"Name", InputValue(r.body, "Name")},
                  {"Active", "1"}};
  r = Send(again, boss_);
  EXPECT_EQ(site_->Rows("SELECT ClientID,Name FROM Clients"),
            (std::vector<std::vector<std::string>>{{"C;1\"x", tricky}}));
  EXPECT_FALSE(Contains(r.body, "<b>&amp;"));
}

TEST_P(DataMgrCgi, SqlTools) {
  site_->Exec("INSERT INTO Tasks (TaskID,Description) VALUES('T1','Design')");
  site_->Exec("INSERT INTO Tasks (TaskID,Description) VALUES('T2','<Build>')");
  auto results = [&](const std::string& sql) {
    const CgiResult r = Send({{"Page", "tools"}, {"SQLQuery", sql}}, boss_);
    const std::string open = "id=\"dm-sql-results\">";
    const size_t b = r.body.find(open);
    if (b == std::string::npos) return "<no page> " + r.body;
    return r.body.substr(b + open.size(), r.body.find("</pre>", b) - b - open.size());
  };
  EXPECT_EQ(results("SELECT TaskID,Description FROM Tasks ORDER BY TaskID"),
            "T1\tDesign\t\r\nT2\t&lt;Build&gt;\t\r\n");
  EXPECT_EQ(results("select TaskID from Tasks where TaskID='none'"), "");
  EXPECT_EQ(results("update Tasks set Description='selected'"), "Rows affected: 2");
  EXPECT_EQ(results("UPDATE Tasks SET Rate=1 WHERE TaskID='none'"), "Rows affected: 0");
  EXPECT_EQ(results(""), "");
  const std::string error = results("SELEC * FROM <Tasks>");
  EXPECT_TRUE(Contains(error, "dm-error")) << error;
  EXPECT_TRUE(Contains(error, "&lt;Tasks&gt;") || Contains(error, "syntax")) << error;
  EXPECT_EQ(results("DELETE FROM Tasks"), "Rows affected: 2");

  // An employee gets neither the data manager's page with its SQL box nor
  // its link in the menu, and a statement posted anyway does not run.
  const CgiResult menu = Send({{"Page", "Menu"}, {"Action", "datamgr"}}, ann_);
  EXPECT_TRUE(Contains(menu.MessageText(), "Only administrators")) << menu.body;
  EXPECT_FALSE(Contains(menu.body, "SQLQuery"));
  for (const char* action : {"home", "reports", "expenses"})
    EXPECT_FALSE(Contains(Send({{"Page", "Menu"}, {"Action", action}}, ann_).body,
                          "Action=datamgr"))
        << action;
  EXPECT_TRUE(Contains(Send({{"Page", "Menu"}, {"Action", "home"}}, boss_).body, "Action=datamgr"));
  Send({{"Page", "tools"}, {"SQLQuery", "INSERT INTO Tasks (TaskID) VALUES('T9')"}}, ann_);
  EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM Tasks"), "0");
}

TEST_P(DataMgrCgi, ExpensesForEveryUser) {
  site_->Exec(
      "INSERT INTO Expenses (EmployeeID,Description,Amount,ExpenseDate) VALUES('bob','bob "
      "taxi',10,'2024-03-01')");
  // The first visit: the user's own expenses, none yet.
  CgiResult r = Send({{"Page", "expenses"}, {"Action", "expenses"}}, ann_);
  EXPECT_TRUE(Contains(r.body, "My expenses")) << r.body;
  EXPECT_EQ(InputValue(r.body, "Description"), "");
  r = Send({{"Page", "expenses"}, {"Action", "dbinsert"}}, ann_);
  EXPECT_TRUE(Contains(r.body, "<input readonly=\"readonly\" name=\"EmployeeID\" value=\"ann\">"));
  // The blank form saved: today's date, amount 0, and the new expense shown.
  r = Send({{"Page", "expenses"}, {"EditID", ""}, {"EmployeeID", "ann"}, {"Description", "Taxi"}},
           ann_);
  EXPECT_EQ(
      site_->Rows("SELECT Description,Amount,ExpenseDate FROM Expenses WHERE EmployeeID='ann'"),
      (std::vector<std::vector<std::string>>{{"Taxi", "0", "2024-03-06"}}));
  EXPECT_EQ(InputValue(r.body, "Description"), "Taxi");
  EXPECT_EQ(InputValue(r.body, "Date"), "2024-03-06");
  // The administrators' template, same request.
  r = Send({{"Page", "dmexpenses"}, {"Action", "dbfirst"}}, boss_);
  EXPECT_FALSE(Contains(r.body, "My expenses"));
  EXPECT_EQ(InputValue(r.body, "Description"), "bob taxi");
}

// A date input takes yyyy-MM-dd only: under another regional date format
// the record's dates, and the dates of a form refused on save, still come
// in that form, and the server reads either form back.
TEST_P(DataMgrCgi, DateInputsGetIsoDatesUnderAnyRegionalFormat) {
  site_->SetIni("Regional", "ShortDateFormat", "dd.MM.yyyy");
  site_->SetIni("Regional", "DecimalSeparator", ",");
  site_->Exec("INSERT INTO EmployeeTime (EmployeeID,Date,Hours) VALUES('ann','2024-03-05',1.5)");
  site_->Exec("INSERT INTO Expenses (EmployeeID,Amount,ExpenseDate) VALUES('ann',2,'2024-03-01')");
  site_->Exec(
      "INSERT INTO Estimates (Description,EstStart,EstFinish,ActStart,"
      "ActFinish) VALUES('e','2024-04-01','2024-04-30','2024-04-02','2024-05-01')");
  site_->Exec("INSERT INTO Holidays (HolidayDate,DivisionID,Holiday) VALUES('2024-12-25','','X')");
  site_->Exec("INSERT INTO Invoices (Invoice,Date,ClientID) VALUES('7','2024-02-29','')");
  const struct {
    const char* page;
    const char* field;
    const char* shown;
  } cases[] = {
      {"dmemptime", "Date", "2024-03-05"},
      {"dmexpenses", "Date", "2024-03-01"},
      {"dmestimates", "EstimatedStartDate", "2024-04-01"},
      {"dmestimates", "EstimatedEndDate", "2024-04-30"},
      {"dmestimates", "ActualStartDate", "2024-04-02"},
      {"dmestimates", "ActualEndDate", "2024-05-01"},
      {"dmholidays", "HolidayDate", "2024-12-25"},
      {"dminvoices", "InvoiceDate", "2024-02-29"},
  };
  for (const auto& c : cases) {
    const CgiResult r = Send({{"Page", c.page}, {"Action", "dbfirst"}}, boss_);
    EXPECT_EQ(InputValue(r.body, c.field), c.shown) << c.page << " " << c.field;
  }
  EXPECT_EQ(InputValue(Send({{"Page", "dmemptime"}, {"Action", "dbfirst"}}, boss_).body, "Hours"),
            "1,5");
  // Saved back as shown, and as typed in the regional form: the same date.
  const std::string id = site_->Scalar("SELECT ID FROM EmployeeTime");
  for (const char* date : {"2024-03-05", "05.03.2024"}) {
    const CgiResult r = Send({{"Page", "dmemptime"}, {"EditID", id}, {"ID", id},
                              {"EmployeeID", "ann"}, {"Date", date}, {"Hours", "2,5"}},
                             boss_);
    EXPECT_TRUE(Contains(r.body, "Saved.")) << date << ":\n" << r.body;
    EXPECT_EQ(site_->Rows("SELECT Date,Hours FROM EmployeeTime"),
              (std::vector<std::vector<std::string>>{{"2024-03-05", "2.5"}}))
        << date;
  }
  // A form refused on save shows the posted date as the input takes it.
  const CgiResult r = Send({{"Page", "dmemptime"}, {"EditID", id}, {"ID", id},
                            {"EmployeeID", "ann"}, {"Date", "06.03.2024"}, {"Hours", "x"}},
                           boss_);
  EXPECT_TRUE(Contains(r.body, "Hours: 'x' is not a number")) << r.body;
  EXPECT_EQ(InputValue(r.body, "Date"), "2024-03-06");
}

// Time rows: an employee's form shows an approved row read-only with the
// reason and a new row gets no state from the form; an administrator's
// changes to what counts leave an audit row naming him and the change.
TEST_P(DataMgrCgi, TimeRowStateAndItsAuditTrail) {
  site_->Exec(
      "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,Hours,Comments,Submitted,Approved) "
      "VALUES('ann','2024-03-05','C1',8,'approved',1,1)");
  site_->Exec(
      "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,Hours,Comments,Submitted,Approved) "
      "VALUES('ann','2024-03-12','C1',3,'open',0,0)");
  const std::string approved = site_->Scalar("SELECT ID FROM EmployeeTime WHERE Comments='approved'");
  const std::string open = site_->Scalar("SELECT ID FROM EmployeeTime WHERE Comments='open'");

  CgiResult r = Send({{"Page", "dmemptime"}, {"Action", "dbrefresh"}, {"ID", approved}}, ann_);
  EXPECT_TRUE(Contains(r.body, "This time row is approved: only an administrator can change or "
                               "delete it.")) << r.body;
  EXPECT_TRUE(Contains(r.body, "<fieldset class=\"dm-fields\" disabled>")) << r.body;
  EXPECT_TRUE(Contains(r.body, "id=\"dm-save\" title=\"Save the record\" disabled>"));
  r = Send({{"Page", "dmemptime"}, {"Action", "dbrefresh"}, {"ID", open}}, ann_);
  EXPECT_FALSE(Contains(r.body, "dm-locked")) << r.body;
  EXPECT_TRUE(Contains(r.body, "<fieldset class=\"dm-fields\" >")) << r.body;
  EXPECT_TRUE(Contains(r.body, "name=\"Approved\" value=\"1\" disabled")) << r.body;
  r = Send({{"Page", "dmemptime"}, {"Action", "dbrefresh"}, {"ID", approved}}, boss_);
  EXPECT_FALSE(Contains(r.body, "dm-locked")) << r.body;
  EXPECT_FALSE(Contains(r.body, "name=\"Approved\" value=\"1\" disabled")) << r.body;

  // An employee's new row, posted approved and invoiced: stored open.
  r = Send({{"Page", "dmemptime"}, {"EditID", ""}, {"EmployeeID", "ann"}, {"Date", "2024-03-13"},
            {"Hours", "1"}, {"Comments", "new"}, {"Submitted", "1"}, {"Approved", "1"},
            {"Invoice", "9"}},
           ann_);
  EXPECT_TRUE(Contains(r.body, "Saved.")) << r.body;
  EXPECT_EQ(site_->Rows("SELECT Submitted,Approved,Invoice FROM EmployeeTime WHERE Comments='new'"),
            (std::vector<std::vector<std::string>>{{"0", "0", ""}}));

  // An approved week takes no new row from an employee, nor a row moved
  // into it or out of it (2024-03-05 is approved; weeks start on Monday).
  const std::string open_before = site_->Scalar("SELECT Date FROM EmployeeTime WHERE ID=" + open);
  static const struct {
    const char* id;  // "" for a new row
    const char* date;
  } into_approved_week[] = {{"", "2024-03-07"}, {"open", "2024-03-04"}};
  for (const auto& c : into_approved_week) {
    const std::string id = *c.id ? open : "";
    r = Send({{"Page", "dmemptime"}, {"EditID", id}, {"ID", id}, {"EmployeeID", "ann"},
              {"Date", c.date}, {"ClientID", "C1"}, {"Hours", "2"}, {"Comments", "sneaked"}},
             ann_);
    EXPECT_TRUE(Contains(r.body, "This week is approved and cannot be changed.")) << r.body;
    EXPECT_EQ(site_->Scalar("SELECT COUNT(*) FROM EmployeeTime WHERE Comments='sneaked'"), "0");
  }
  EXPECT_EQ(site_->Scalar("SELECT Date FROM EmployeeTime WHERE ID=" + open), open_before);

  auto audit = [&] {
    return site_->Rows("SELECT EmployeeID,LoginID,State,Details FROM Audit ORDER BY Details");
  };
  auto form = [&](const std::string& id, const std::string& date, const std::string& hours,
                  const std::string& comments, bool approve) {
    Fields f = {{"Page", "dmemptime"}, {"EditID", id},       {"ID", id},
                {"EmployeeID", "ann"}, {"Date", date},       {"ClientID", "C1"},
                {"Hours", hours},      {"Comments", comments}, {"BillingType", "0"}};
    if (approve) {
      f.push_back({"Submitted", "1"});
      f.push_back({"Approved", "1"});
    }
    return f;
  };
  // An open row's hours: no audit row.
  r = Send(form(open, "2024-03-12", "4", "open", false), boss_);
  EXPECT_TRUE(Contains(r.body, "Saved.")) << r.body;
  EXPECT_TRUE(audit().empty());
  // An approved row's hours, approving a row, deleting an approved row.
  r = Send(form(approved, "2024-03-05", "9.5", "approved", true), boss_);
  EXPECT_TRUE(Contains(r.body, "Saved.")) << r.body;
  r = Send(form(open, "2024-03-12", "4", "open", true), boss_);
  EXPECT_TRUE(Contains(r.body, "Saved.")) << r.body;
  EXPECT_EQ(site_->Scalar("SELECT Hours FROM EmployeeTime WHERE ID=" + approved), "9.5");
  r = Send({{"Page", "dmemptime"}, {"Action", "dbdelete"}, {"ID", approved}}, boss_);
  EXPECT_TRUE(Contains(r.body, "Deleted.")) << r.body;
  using Rows = std::vector<std::vector<std::string>>;
  EXPECT_EQ(audit(),
            (Rows{{"ann", "boss", "changed time row",
                   "deleted row " + approved + ": EmployeeID: ann; Date: 2024-03-05; ClientID: C1; "
                   "Hours: 9.5; Comments: approved; Submitted: 1; Approved: 1; ProjectApproved: 0; "
                   "BillingType: 0; Archived: 0"},
                  {"ann", "boss", "changed time row", "row " + approved + ": Hours: 8 -> 9.5"},
                  {"ann", "boss", "changed time row",
                   "row " + open + ": Submitted: 0 -> 1; Approved: 0 -> 1"}}));

  // An administrator's open row added to an approved week, and an approved
  // row moved to another person, stand in the trail of each week they
  // change (that person's week as their division starts it: bob's from
  // Sunday).
  site_->Exec("DELETE FROM Audit");
  site_->Exec("UPDATE Employees SET DivisionID='SALES' WHERE EmployeeID='bob'");
  site_->Exec("INSERT INTO Config (DivisionID,ini) VALUES('SALES','[Options]\r\nDayOfWeek=0\r\n')");
  site_->Exec(
      "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,Hours,Comments,Submitted,Approved) "
      "VALUES('ann','2024-03-19','C1',8,'approved again',1,1)");
  const std::string moved = site_->Scalar("SELECT ID FROM EmployeeTime WHERE Comments='approved again'");
  r = Send(form("", "2024-03-20", "2", "added", false), boss_);
  EXPECT_TRUE(Contains(r.body, "Saved.")) << r.body;
  const std::string added = site_->Scalar("SELECT ID FROM EmployeeTime WHERE Comments='added'");
  Fields to_bob = form(moved, "2024-03-19", "8", "approved again", true);
  for (auto& [field, value] : to_bob)
    if (field == "EmployeeID") value = "bob";
  r = Send(to_bob, boss_);
  EXPECT_TRUE(Contains(r.body, "Saved.")) << r.body;
  EXPECT_EQ(site_->Rows("SELECT EmployeeID,TimesheetDate,Details FROM Audit ORDER BY EmployeeID,Details"),
            (Rows{{"ann", "2024-03-18",
                   "new row " + added + ": EmployeeID: ann; Date: 2024-03-20; ClientID: C1; "
                   "Hours: 2; Comments: added; Submitted: 0; Approved: 0; ProjectApproved: 0; "
                   "BillingType: 0; Archived: 0"},
                  {"ann", "2024-03-18", "row " + moved + ": EmployeeID: ann -> bob"},
                  {"bob", "2024-03-17", "row " + moved + ": EmployeeID: ann -> bob"}}));
}

// The first cell of each row of the browse list.
std::vector<std::string> Listed(const std::string& page) {
  std::vector<std::string> keys;
  for (size_t p = 0; (p = page.find("<tr data-href=", p)) != std::string::npos; ++p) {
    const size_t a = page.find("\">", page.find("<a href=", p)) + 2;
    keys.push_back(Unescape(page.substr(a, page.find("</a>", a) - a)));
  }
  return keys;
}

TEST_P(DataMgrCgi, BrowseListPagesInKeyOrder) {
  for (int i = 120; i >= 1; --i) {
    char id[8];
    snprintf(id, sizeof id, "T%03d", i);
    site_->Exec(std::string("INSERT INTO Tasks (TaskID,Description) VALUES('") + id + "','task " +
                id + "')");
  }
  CgiResult r = Send({{"Page", "dmtasks"}, {"Action", "dbrefresh"}, {"TaskID", "T002"}}, boss_);
  std::vector<std::string> keys = Listed(r.body);
  ASSERT_EQ(keys.size(), 50u) << r.body;
  EXPECT_EQ(keys.front(), "T001");
  EXPECT_EQ(keys.back(), "T050");
  EXPECT_TRUE(Contains(r.body,
                       "class=\"dm-current\"><td><a href=\"HoralogWeb.exe?Page=dmtasks&amp;"
                       "Action=dbrefresh&amp;TaskID=T002\">"))
      << r.body;
  EXPECT_TRUE(Contains(r.body, "BrowseFrom=T051\">Next 50"));
  EXPECT_FALSE(Contains(r.body, "Previous 50"));

  r = Send({{"Page", "dmtasks"}, {"Action", "dbfirst"}, {"BrowseFrom", "T051"}}, boss_);
  keys = Listed(r.body);
  ASSERT_EQ(keys.size(), 50u);
  EXPECT_EQ(keys.front(), "T051");
  EXPECT_EQ(keys.back(), "T100");
  EXPECT_TRUE(Contains(r.body, "BrowseFrom=T001\">&larr; Previous 50"));
  EXPECT_TRUE(Contains(r.body, "BrowseFrom=T101\">Next 50"));

  r = Send({{"Page", "dmtasks"}, {"Action", "dbfirst"}, {"BrowseFrom", "T101"}}, boss_);
  EXPECT_EQ(Listed(r.body).size(), 20u);
  EXPECT_FALSE(Contains(r.body, "Next 50"));

  // The search looks at the text columns; links keep it.
  r = Send({{"Page", "dmtasks"}, {"Action", "dbfirst"}, {"Find", "T11"}}, boss_);
  keys = Listed(r.body);
  ASSERT_EQ(keys.size(), 10u);
  EXPECT_EQ(keys.front(), "T110");
  EXPECT_TRUE(Contains(r.body, "TaskID=T110&amp;Find=T11"));
  r = Send({{"Page", "dmtasks"}, {"Action", "dbfirst"}, {"Find", "100%"}}, boss_);
  EXPECT_TRUE(Listed(r.body).empty());
  EXPECT_TRUE(Contains(r.body, "No records."));

  // Users list only their own rows.
  site_->Exec("INSERT INTO EmployeeTime (EmployeeID,Date,Hours) VALUES('bob','2024-03-04',8)");
  site_->Exec("INSERT INTO EmployeeTime (EmployeeID,Date,Hours) VALUES('ann','2024-03-05',4)");
  r = Send({{"Page", "dmemptime"}, {"Action", "dbfirst"}}, ann_);
  EXPECT_EQ(Listed(r.body), std::vector<std::string>{site_->Scalar(
                                "SELECT ID FROM EmployeeTime WHERE EmployeeID='ann'")});
}

// The query of the link whose text begins with `label`, as the browser
// would request it; "" when the page has none.
std::string LinkQuery(const std::string& page, const std::string& label) {
  const size_t at = page.find("\">" + label);
  if (at == std::string::npos) return "";
  const size_t href = page.rfind("href=\"HoralogWeb.exe?", at);
  const size_t b = href + strlen("href=\"HoralogWeb.exe?");
  return Unescape(page.substr(b, at - b));
}

// The list sorts by the key and by the indexed date both ways, a page at a
// time: following its links meets every row once, in the server's own
// order; the search opens the record it finds in the form; a link to a
// record deleted meanwhile says so.
TEST_P(DataMgrCgi, BrowseListSortsFindsAndTellsOfDeletedRecords) {
  // 61 rows whose dates do not follow their ids, two of them on one day,
  // and one row without a date.
  for (int i = 1; i <= 61; ++i) {
    char date[16];
    snprintf(date, sizeof date, "2024-%02d-%02d", 1 + (i * 7 % 60) / 28, 1 + (i * 7 % 60) % 28);
    site_->Exec(std::string("INSERT INTO EmployeeTime (EmployeeID,Date,Hours,ClientID) VALUES('") +
                (i % 2 ? "ann" : "bob") + "','" + date + "'," + std::to_string(i % 9) + ",'C1')");
  }
  site_->Exec("INSERT INTO EmployeeTime (EmployeeID,Hours) VALUES('ann',3)");
  site_->Exec("UPDATE EmployeeTime SET Approved=1 WHERE Hours=4");
  const struct {
    const char* sort;
    const char* server_order;
  } orders[] = {
      {"", "ID"},
      {"-ID", "ID DESC"},
      {"Date", "Date,ID"},
      {"-Date", "Date DESC,ID DESC"},
  };
  for (const auto& o : orders) {
    std::vector<std::string> expected;
    for (const auto& row : site_->Rows(std::string("SELECT ID FROM EmployeeTime ORDER BY ") +
                                       o.server_order))
      expected.push_back(row[0]);
    CgiCall call;
    call.cookie = boss_;
    call.now = kToday;
    call.query = std::string("Page=dmemptime&Action=dbfind&Sort=") + o.sort;
    CgiResult r = site_->Run(call);
    std::vector<std::string> listed = Listed(r.body);
    ASSERT_EQ(listed.size(), 50u) << o.sort << "\n" << r.body;
    // The form opens the list's first row.
    EXPECT_EQ(InputValue(r.body, "ID"), expected[0]) << o.sort;
    const std::string first_page = call.query;
    call.query = LinkQuery(r.body, "Next 50");
    ASSERT_NE(call.query, "") << o.sort;
    r = site_->Run(call);
    const std::vector<std::string> rest = Listed(r.body);
    listed.insert(listed.end(), rest.begin(), rest.end());
    EXPECT_EQ(listed, expected) << o.sort;
    EXPECT_EQ(LinkQuery(r.body, "Next 50"), "") << o.sort;
    // Back to the first page.
    call.query = LinkQuery(r.body, "&larr; Previous 50");
    r = site_->Run(call);
    EXPECT_EQ(Listed(r.body).front(), expected[0]) << o.sort << " " << call.query;
  }
  CgiCall call;
  call.cookie = boss_;
  call.query = "Page=dmemptime&Action=dbfind&Sort=-Date";
  CgiResult r = site_->Run(call);
  // The headings of the key and the date sort; the others do not.
  EXPECT_TRUE(Contains(r.body, "<th aria-sort=\"descending\"><a class=\"dm-sort\" "
                               "href=\"HoralogWeb.exe?Page=dmemptime&amp;Action=dbfind&amp;"
                               "Sort=Date\">Date &#9660;</a></th>"))
      << r.body;
  EXPECT_TRUE(Contains(r.body, "Action=dbfind\">ID</a></th>"));  // the key ascending
  EXPECT_TRUE(Contains(r.body, "<th>Hours</th><th>State</th>"));
  EXPECT_TRUE(Contains(r.body, "<td data-label=\"State\">Approved</td>"));
  EXPECT_TRUE(Contains(r.body, "<td data-label=\"State\">Open</td>"));

  // The search finds a record by its key and the form shows it.
  site_->Exec("INSERT INTO Clients (ClientID,Name) VALUES('ACME','Acme')");
  site_->Exec("INSERT INTO Clients (ClientID,Name) VALUES('GLOBEX','Globex')");
  site_->Exec("INSERT INTO Clients (ClientID,Name) VALUES('GLOBEXIA','Globexia')");
  call.query = "Page=dmclients&Action=dbfind&Find=GLOBEX";
  r = site_->Run(call);
  EXPECT_EQ(InputValue(r.body, "ClientID"), "GLOBEX");
  EXPECT_EQ(Listed(r.body), (std::vector<std::string>{"GLOBEX", "GLOBEXIA"}));
  call.query = "Page=dmclients&Action=dbfind&Find=lobexi";  // text, not a key: the first match
  r = site_->Run(call);
  EXPECT_EQ(InputValue(r.body, "ClientID"), "GLOBEXIA");
  const std::string id = site_->Scalar("SELECT MAX(ID) FROM EmployeeTime WHERE Date IS NOT NULL");
  call.query = "Page=dmemptime&Action=dbfind&Find=" + id;
  r = site_->Run(call);
  EXPECT_EQ(InputValue(r.body, "ID"), id);
  call.query = "Page=dmclients&Action=dbfind&Find=NOSUCH";
  r = site_->Run(call);
  EXPECT_TRUE(Contains(r.body, "No record matches &lsquo;NOSUCH&rsquo;.")) << r.body;

  // A link to a record deleted meanwhile.
  site_->Exec("DELETE FROM Clients WHERE ClientID='GLOBEX'");
  call.query = "Page=dmclients&Action=dbrefresh&ClientID=GLOBEX";
  r = site_->Run(call);
  const size_t box = r.body.find("id=\"dm-errors\"");
  const size_t says = r.body.find("The client GLOBEX no longer exists: it was deleted");
  EXPECT_TRUE(box < says && says < r.body.find("id=\"dm-form\"")) << r.body;
  EXPECT_EQ(InputValue(r.body, "ClientID"), "ACME");
}

INSTANTIATE_TEST_SUITE_P(Backends, DataMgrCgi, ::testing::ValuesIn(TestBackends()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
