// The setup tool on each backend, and the program that runs on what it made.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cgi_harness.h"

namespace {

class SetupCgi : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { site_ = std::make_unique<Installation>(GetParam()); }

  // Reads the stored password of one employee; the id is pasted between quotes as it is, so the
  // ids passed here hold no apostrophe.
  std::string Stored(const std::string& id) {
    return site_->Scalar("SELECT Password FROM Employees WHERE EmployeeID='" + id + "'");
  }

  std::unique_ptr<Installation> site_;
};

// The administrator's password is stored as the employee editor would store
// it: with hashes only, a plain value could never sign in.
TEST_P(SetupCgi, AdministratorSignsInUnderEveryHashingSetting) {
  // All cases run on the one installation of the test, so each uses its own employee id and no row
  // of an earlier case is met again; hashed says whether the stored value must start with
  // "$argon2id$".
  static const struct {
    const char* hashing;
    const char* id;
    bool hashed;
  } cases[] = {{"0", "plain", false}, {"1", "upgrading", true}, {"2", "hashonly", true}};
  for (const auto& c : cases) {
    // The setting is written before the setup tool runs, so the tool stores the password under it.
    site_->SetIni("Options", "PasswordHashing", c.hashing);
    site_->Setup(std::string("admin ") + c.id + " s3cret");
    const std::string stored = Stored(c.id);
    // rfind with position 0 is a starts-with test: with hashing 0 the value is kept plain and must
    // equal the typed password.
    EXPECT_EQ(stored.rfind("$argon2id$", 0) == 0, c.hashed) << c.hashing << ": " << stored;
    if (!c.hashed) EXPECT_EQ(stored, "s3cret");
    // Storing is not enough: the person must sign in with the typed password and reach a page
    // showing the timesheet grid.
    const std::string cookie = site_->Login(c.id, "s3cret");
    EXPECT_NE(site_->Get("Page=Menu&Action=tsheet", cookie).body.find("id=\"ts-grid\""),
              std::string::npos)
        << c.hashing;
  }
}

// A database made before the approvals inbox's index gets it from upgrade,
// rows kept; a second upgrade finds nothing to do.
TEST_P(SetupCgi, UpgradeAddsAMissingIndex) {
  // One drop statement and one count query per backend. The MySQL and PostgreSQL counts also check
  // the columns, Date third or a definition ending in submitted, approved, date, so an index of
  // the right name on other columns counts 0; PostgreSQL stores the unquoted name in lower case.
  static const struct {
    const char* backend;
    const char* drop;
    const char* count;
  } kCatalogue[] = {
      {"sqlite", "DROP INDEX EmployeeTimeByState",
       "SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name='EmployeeTimeByState'"},
      {"mysql", "DROP INDEX EmployeeTimeByState ON EmployeeTime",
       "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA=DATABASE() AND "
       "TABLE_NAME='EmployeeTime' AND INDEX_NAME='EmployeeTimeByState' AND COLUMN_NAME='Date' "
       "AND SEQ_IN_INDEX=3"},
      {"postgresql", "DROP INDEX EmployeeTimeByState",
       "SELECT COUNT(*) FROM pg_indexes WHERE indexname='employeetimebystate' AND "
       "indexdef LIKE '%(submitted, approved, date)'"},
  };
  // Picks the row of the backend under test; the assert stops the test when a backend from
  // TestBackends has no row.
  const auto* found = std::find_if(std::begin(kCatalogue), std::end(kCatalogue),
                                   [](const auto& k) { return GetParam() == k.backend; });
  ASSERT_NE(found, std::end(kCatalogue)) << "no catalogue query for " << GetParam();
  const auto& c = *found;
  // A row written before the drop, read back at the end to show the upgrade keeps data.
  site_->Exec(
      "INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,"
      "Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived) VALUES "
      "('ann','2024-03-04','C1','P1','T1',8,'kept',1,0,0,0,'',0)");
  // The index must be there first, so the test sees it go and come back.
  ASSERT_EQ(site_->Scalar(c.count), "1") << "the schema makes the index";
  site_->Exec(c.drop);
  ASSERT_EQ(site_->Scalar(c.count), "0");
  const std::string first = site_->Setup("upgrade");
  EXPECT_NE(first.find("upgrade: created index EmployeeTimeByState\n"), std::string::npos)
      << first;
  EXPECT_EQ(site_->Scalar(c.count), "1");
  // Run again, the upgrade must find nothing left to create.
  const std::string second = site_->Setup("upgrade");
  EXPECT_NE(second.find("upgrade: nothing to do"), std::string::npos) << second;
  EXPECT_EQ(site_->Scalar("SELECT Comments FROM EmployeeTime"), "kept");
}

// A database made before the columns added since gets them from upgrade,
// its rows kept. Before it, a save still locks the employee (the row lock
// alone) and is stored; an approval, which records what it books in
// Audit.Details, says what to run and changes nothing. After it the program
// writes both columns; on MariaDB every lock on a person adds to LockStamp.
TEST_P(SetupCgi, UpgradeAddsTheColumnsAddedSince) {
  // The four columns are dropped to give the shape of an older database; the upgrade output is
  // later searched for each "column Table.Column".
  static const struct {
    const char* table;
    const char* column;
  } kAdded[] = {{"Audit", "Details"}, {"Employees", "LockStamp"}, {"EmployeeTime", "InvoiceRate"},
                        {"Invoices", "Rounding"}};
  for (const auto& c : kAdded)
    site_->Exec(std::string("ALTER TABLE ") + c.table + " DROP COLUMN " + c.column);
  // Written without Details, which is gone; after the upgrade this row reads Details as "".
  site_->Exec(
      "INSERT INTO Audit (EmployeeID,LoginID,TimesheetDate,ModifyDate,State) VALUES "
      "('ann','max','2024-03-04','2024-03-06 10:00:00','approved timesheet')");
  // A submitted week of 2024-03-11, the one the approval below acts on.
  site_->Exec(
      "INSERT INTO EmployeeTime (EmployeeID,Date,Hours,Comments,Submitted) "
      "VALUES ('ann','2024-03-11',8,'kept',1)");
  site_->AddEmployee("ann", "pw", "U");
  site_->AddEmployee("max", "pw", "M");
  // Saves 4 hours on the first day of the week of 2024-03-18 at a fixed time.
  CgiCall save;
  save.method = "POST";
  save.body = Form({{"Page", "TSheet"}, {"Submit", "save"}, {"TSDate", "2024-03-18"},
                    {"Client-0", "C1"}, {"D-1-0", "4"}});
  save.cookie = site_->Login("ann", "pw");
  save.now = "2024-03-19 10:00:00";
  CgiCall approve;
  approve.method = "POST";
  approve.body = Form({{"Page", "TSheet"}, {"Submit", "approve"}, {"TSDate", "2024-03-11"},
                       {"EmployeeID", "ann"}});
  approve.cookie = site_->Login("max", "pw");
  approve.now = "2024-03-13 10:00:00";
  // The range takes in only the saved week of 2024-03-18, not the row of 2024-03-11.
  const std::string week =
      "SELECT SUM(Hours) FROM EmployeeTime WHERE Date BETWEEN '2024-03-16' AND '2024-03-24'";

  CgiResult r = site_->Run(save);
  EXPECT_NE(r.body.find(">Week saved</div>"), std::string::npos) << r.body;
  EXPECT_EQ(site_->Scalar(week), "4");
  // Before the upgrade the approval names the missing column and the command to run, and leaves
  // the Audit count at 1 and the row unapproved.
  r = site_->Run(approve);
  EXPECT_NE(r.body.find("has no column Details"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("horalog-setup --ini TSData/QXHoralog.ini upgrade"), std::string::npos);
  ASSERT_EQ(site_->Scalar("SELECT COUNT(*) FROM Audit"), "1") << r.body;
  EXPECT_EQ(site_->Scalar("SELECT Approved FROM EmployeeTime WHERE Date='2024-03-11'"), "0");

  const std::string first = site_->Setup("upgrade");
  for (const auto& c : kAdded)
    EXPECT_NE(first.find(std::string("column ") + c.table + "." + c.column), std::string::npos)
        << first;
  // Existing employee rows get LockStamp 0 from the upgrade.
  EXPECT_EQ(site_->Scalar("SELECT LockStamp FROM Employees WHERE EmployeeID='ann'"), "0");
  r = site_->Run(approve);
  EXPECT_EQ(site_->Scalar("SELECT Approved FROM EmployeeTime WHERE Date='2024-03-11'"), "1")
      << r.body;
  // The new audit row holds the booking of a week with one 8-hour row: banked -32.
  EXPECT_EQ(site_->Rows("SELECT State,Details FROM Audit ORDER BY TimesheetDate"),
            (std::vector<std::vector<std::string>>{{"approved timesheet", ""},
                                                   {"approved timesheet", "banked -32"}}));
  EXPECT_EQ(site_->Scalar("SELECT Comments FROM EmployeeTime WHERE Date='2024-03-11'"), "kept");
  // A second save of the same week with 5 hours replaces the 4, so the week sums to 5, not 9.
  save.body = Form({{"Page", "TSheet"}, {"Submit", "save"}, {"TSDate", "2024-03-18"},
                    {"Client-0", "C1"}, {"D-1-0", "5"}});
  r = site_->Run(save);
  EXPECT_EQ(site_->Scalar(week), "5") << r.body;
  // Only the mysql backend is expected to have moved LockStamp by now.
  EXPECT_EQ(site_->Scalar("SELECT LockStamp FROM Employees WHERE EmployeeID='ann'") != "0",
            GetParam() == "mysql");
  site_->Exec("UPDATE Audit SET Details='booked 8' WHERE TimesheetDate='2024-03-11'");
  EXPECT_EQ(site_->Scalar("SELECT Details FROM Audit WHERE TimesheetDate='2024-03-11'"),
            "booked 8");
  const std::string second = site_->Setup("upgrade");
  EXPECT_NE(second.find("upgrade: nothing to do"), std::string::npos) << second;
}

// The change counter moves with every change of a table the selection lists
// read, made by any statement, and not with time rows or an employee's
// banked time or password.
TEST_P(SetupCgi, ChangeCounterMovesWithTheListTablesOnly) {
  // Cases run in order on one installation: later ones rely on rows earlier ones made (C9, P9, T9,
  // the employee ann). Updating Name to the value it already has must not move the counter, while
  // a new name does.
  static const struct {
    const char* sql;
    bool moves;
  } cases[] = {
      {"INSERT INTO Clients (ClientID,Active) VALUES ('C9',1)", true},
      {"UPDATE Clients SET Name='Nine' WHERE ClientID='C9'", true},
      {"INSERT INTO Projects (ProjectID,ClientID,Active) VALUES ('P9','C9',1)", true},
      {"INSERT INTO Tasks (TaskID,ProjectID,Active) VALUES ('T9','P9',1)", true},
      {"INSERT INTO EmployeeProjects (EmployeeID,ProjectID) VALUES ('ann','P9')", true},
      {"INSERT INTO EmployeeTasks (EmployeeID,TaskID) VALUES ('ann','T9')", true},
      {"DELETE FROM EmployeeTasks WHERE TaskID='T9'", true},
      {"INSERT INTO Divisions (DivisionID) VALUES ('D9')", true},
      {"INSERT INTO Config (DivisionID,ini) VALUES ('D9','[Options]')", true},
      {"INSERT INTO ExpenseTypes (ExpenseType,Description) VALUES ('X9','Taxi')", true},
      {"INSERT INTO Employees (EmployeeID,Name,Level,BankedTime) VALUES ('ann','Ann','U',0)",
       true},
      {"UPDATE Employees SET BankedTime=BankedTime+8 WHERE EmployeeID='ann'", false},
      {"UPDATE Employees SET Password='other' WHERE EmployeeID='ann'", false},
      {"UPDATE Employees SET Name='Ann' WHERE EmployeeID='ann'", false},  // the same name
      {"UPDATE Employees SET Name='Anne' WHERE EmployeeID='ann'", true},
      {"UPDATE Employees SET Level='M' WHERE EmployeeID='ann'", true},
      {"UPDATE Employees SET DivisionID='D9' WHERE EmployeeID='ann'", true},
      {"INSERT INTO EmployeeTime (EmployeeID,Date,Hours) VALUES ('ann','2024-03-04',8)", false},
      {"DELETE FROM Projects WHERE ProjectID='P9'", true},
      {"DELETE FROM Employees WHERE EmployeeID='ann'", true},
  };
  // The counter is the Version value of ListVersion, read before and after each statement.
  const std::string counter = "SELECT Version FROM ListVersion";
  for (const auto& c : cases) {
    const std::string before = site_->Scalar(counter);
    site_->Exec(c.sql);
    EXPECT_EQ(site_->Scalar(counter) != before, c.moves) << c.sql;
  }
}

// A database made before the change counter gets it from upgrade; until then
// and after, a kept process shows a change made elsewhere on its next page.
TEST_P(SetupCgi, UpgradeAddsTheChangeCounter) {
  // Takes the counter away: on PostgreSQL dropping the function with CASCADE also drops what
  // depends on it; elsewhere every trigger the catalogue lists for the database is dropped, then
  // the table.
  const std::string backend = GetParam();
  if (backend == "postgresql") {
    site_->Exec("DROP FUNCTION ListVersionBump() CASCADE");
  } else {
    for (const auto& row : site_->Rows(
             backend == "sqlite" ? "SELECT name FROM sqlite_master WHERE type='trigger'"
                                 : "SELECT TRIGGER_NAME FROM information_schema.TRIGGERS "
                                   "WHERE TRIGGER_SCHEMA=DATABASE()"))
      site_->Exec("DROP TRIGGER " + row[0]);
  }
  site_->Exec("DROP TABLE ListVersion");
  site_->AddEmployee("ann", "pw", "U");
  const std::string cookie = site_->Login("ann", "pw");
  // True when the lists response holds the client id in double quotes.
  auto offers = [&](const std::string& client) {
    const CgiResult r = site_->Get("Page=TSheet&Action=tslists", cookie);
    return r.body.find("\"" + client + "\"") != std::string::npos;
  };
  site_->Exec("INSERT INTO Clients (ClientID,Active) VALUES ('OLD1',1)");
  EXPECT_TRUE(offers("OLD1"));
  site_->Exec("INSERT INTO Clients (ClientID,Active) VALUES ('OLD2',1)");
  // With no counter to compare, each lists request reads the data again, so each new client shows
  // at once.
  EXPECT_TRUE(offers("OLD2")) << "without the counter the lists are read every time";

  const std::string first = site_->Setup("upgrade");
  EXPECT_NE(first.find("upgrade: created the change counter"), std::string::npos) << first;
  // The value is taken after the upgrade; the next insert must change it and show in the lists.
  const std::string version = site_->Scalar("SELECT Version FROM ListVersion");
  site_->Exec("INSERT INTO Clients (ClientID,Active) VALUES ('NEW1',1)");
  EXPECT_NE(site_->Scalar("SELECT Version FROM ListVersion"), version);
  EXPECT_TRUE(offers("NEW1"));
  const std::string second = site_->Setup("upgrade");
  EXPECT_NE(second.find("upgrade: nothing to do"), std::string::npos) << second;
}

// One instantiation per backend from TestBackends, each test name ending in the backend name.
INSTANTIATE_TEST_SUITE_P(Backends, SetupCgi, ::testing::ValuesIn(TestBackends()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
