#include "store/sql_text.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

TEST(SqlText, AppendAndCondition) {
  static const struct {
    const char *existing, *condition, *result;
  } cases[] = {
      {"", "Active = 1", "Active = 1"},
      {"Active = 1", "ClientID = 'C1'", "Active = 1 AND ClientID = 'C1'"},
      {"a = 1 AND b = 2", "c = 3", "a = 1 AND b = 2 AND c = 3"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppendAndCondition(c.existing, c.condition), c.result)
        << "[" << c.existing << "] + [" << c.condition << "]";
  }
}

TEST(SqlText, InsertWhereCondition) {
  static const struct {
    const char *statement, *condition, *result;
  } cases[] = {
      {"SELECT * FROM Clients", "ClientID = 'C1'", "SELECT * FROM Clients WHERE ClientID = 'C1'"},
      // Inserted before ORDER BY: the statement's own blank plus the connector's.
      {"SELECT * FROM Tasks ORDER BY TaskID", "TaskID = 'T1'",
       "SELECT * FROM Tasks  WHERE TaskID = 'T1' ORDER BY TaskID"},
      // Appended after an existing WHERE: one blank at the end.
      {"SELECT * FROM Tasks WHERE Active = 1", "TaskID = 'T1'",
       "SELECT * FROM Tasks WHERE Active = 1 AND TaskID = 'T1' "},
      {"SELECT ProjectID, SUM(Hours) FROM EmployeeTime WHERE Approved = 1 GROUP BY ProjectID",
       "EmployeeID = 'E1'",
       "SELECT ProjectID, SUM(Hours) FROM EmployeeTime WHERE Approved = 1  AND EmployeeID = 'E1' "
       "GROUP BY ProjectID"},
      // HAVING without WHERE and GROUP BY.
      {"SELECT ClientID FROM Projects HAVING COUNT(*) > 1", "Active = 1",
       "SELECT ClientID FROM Projects  WHERE Active = 1 HAVING COUNT(*) > 1"},
      // GROUP BY wins over ORDER BY, and HAVING follows it.
      {"SELECT a FROM t GROUP BY a HAVING COUNT(*) > 1 ORDER BY a", "b = 2",
       "SELECT a FROM t  WHERE b = 2 GROUP BY a HAVING COUNT(*) > 1 ORDER BY a"},
      // Any letter case.
      {"select * from tasks where active = 1 order by taskid", "TaskID = 'T1'",
       "select * from tasks where active = 1  AND TaskID = 'T1' order by taskid"},
      // WHERE before a line break is not found: a second WHERE.
      {"SELECT * FROM Tasks WHERE\r\nActive = 1", "TaskID = 'T1'",
       "SELECT * FROM Tasks WHERE\r\nActive = 1 WHERE TaskID = 'T1'"},
      {"SELECT * FROM Tasks WHERE\r\nActive = 1 ORDER BY TaskID", "TaskID = 'T1'",
       "SELECT * FROM Tasks WHERE\r\nActive = 1  WHERE TaskID = 'T1' ORDER BY TaskID"},
      // A line break before ORDER BY stays where it was.
      {"SELECT * FROM Tasks\r\nORDER BY TaskID", "TaskID = 'T1'",
       "SELECT * FROM Tasks\r\n WHERE TaskID = 'T1' ORDER BY TaskID"},
      {"SELECT * FROM Clients\r\n", "x = 1", "SELECT * FROM Clients\r\n WHERE x = 1"},
      // GROUP BY of a sub-query moves the insertion point into it.
      {"SELECT * FROM Projects WHERE ClientID IN (SELECT ClientID FROM Clients GROUP BY "
       "ClientID)",
       "Active = 1",
       "SELECT * FROM Projects WHERE ClientID IN (SELECT ClientID FROM Clients  AND Active = 1 "
       "GROUP BY ClientID)"},
      // Found inside string literals and at the end of longer words.
      {"SELECT * FROM Notes WHERE Text = 'ORDER BY me'", "x = 1",
       "SELECT * FROM Notes WHERE Text = ' AND x = 1 ORDER BY me'"},
      {"SELECT Somewhere FROM Places", "x = 1", "SELECT Somewhere FROM Places AND x = 1 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InsertWhereCondition(c.statement, c.condition), c.result)
        << "[" << c.statement << "] + [" << c.condition << "]";
  }
  for (const char* statement :
       {"", "SELECT * FROM Clients", "SELECT * FROM T WHERE", "garbage ORDER BY"}) {
    EXPECT_EQ(InsertWhereCondition(statement, ""), statement) << "[" << statement << "]";
  }
}

TEST(SqlText, GetFromClause) {
  static const struct {
    const char *statement, *from;
  } cases[] = {
      {"SELECT * FROM Clients", "Clients"},
      {"select a from Tasks t where x = 1 order by a", "Tasks t where x = 1 "},
      {"SELECT * FROM Projects GROUP BY ClientID", "Projects "},
      {"SELECT * FROM Projects HAVING COUNT(*) > 1", "Projects "},
      {"SELECT * FROM A UNION SELECT * FROM B", "A "},
      {"SELECT * FROM Clients\r\nWHERE x=1\r\n", "Clients\r\nWHERE x=1\r\n"},
      {"SELECT * FROM Clients\r\nORDER BY Name", "Clients\r\n"},
      // Stop words need no trailing blank: a table named Unions stops at once.
      {"SELECT * FROM Unions u", ""},
      {"SELECT * FROM t ORDER BYx", "t "},
      // The first "FROM " wins, also at the end of a longer word.
      {"SELECT DateFrom FROM Holidays", "FROM Holidays"},
      {"SELECT 1", ""},
      {"SELECT * FROM\r\nClients", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFromClause(c.statement), c.from) << "[" << c.statement << "]";
  }
}

// Every item of a JOIN text, scanned the way the key-field lookup scans it.
std::vector<std::string> JoinItems(const std::string& text) {
  std::vector<std::string> items;
  int position = 1;
  while (position < static_cast<int>(text.size())) items.push_back(NextJoinItem(text, position));
  return items;
}

TEST(SqlText, NextJoinItem) {
  using Items = std::vector<std::string>;
  static const struct {
    const char* text;
    Items items;
  } cases[] = {
      {"TASKS T LEFT JOIN PROJECTS P ON T.PROJECTID = P.PROJECTID", {"TASKS T ", "PROJECTS P "}},
      {"tasks t join projects p on t.x = p.x", {"TASKS T ", "PROJECTS P "}},
      {"A RIGHT OUTER JOIN B ON A.X = B.X", {"A ", "B "}},
      {"A INNER JOIN B ON A.X = B.X", {"A INNER ", "B "}},
      // Only the table before the first JOIN and that JOIN's table.
      {"A JOIN B ON A.X = B.X JOIN C ON B.Y = C.Y", {"A ", "B "}},
      // "ON " at the end of a longer word ends the item and the scan.
      {"REGION R JOIN PROJECTS P ON R.X = P.X", {"REGI"}},
      {"A, B", {"A, B"}},
      {"A", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinItems(c.text), c.items) << "[" << c.text << "]";

  // Positions are 1-based and land just past "JOIN ", or on the last character.
  const std::string text = "TASKS T LEFT JOIN PROJECTS P ON X";
  int position = 1;
  EXPECT_EQ(NextJoinItem(text, position), "TASKS T ");
  EXPECT_EQ(position, 19);
  EXPECT_EQ(NextJoinItem(text, position), "PROJECTS P ");
  EXPECT_EQ(position, static_cast<int>(text.size()));
  position = 1;
  EXPECT_EQ(NextJoinItem("A", position), "A");
  EXPECT_EQ(position, 1);
}

TEST(SqlText, GetKeyFieldPrefix) {
  static const struct {
    const char *statement, *key, *prefix;
  } cases[] = {
      // The first item of the FROM part that is in the list wins.
      {"select * from EmployeeTime et, Projects p where p.Active = 1", "ProjectID", "ET."},
      {"select * from EmployeeTime et, Projects p where p.Active = 1", "ClientID", "ET."},
      {"select * from EmployeeTime et, Projects p where p.Active = 1", "TaskID", "ET."},
      {"select * from EmployeeTime et, Projects p where p.Active = 1", "DivisionID", ""},
      {"select * from Divisions d, Projects p", "ProjectID", "P."},
      {"SELECT * FROM Projects", "ProjectID", ""},
      {"SELECT * FROM Projects pr", "ProjectID", "PR."},
      {"select * from clients cl order by cl.Name", "ClientID", "CL."},
      {"SELECT * FROM Invoices i WHERE i.Paid = 0", "ClientID", "I."},
      {"SELECT * FROM Clients c", "TaskID", ""},
      {"SELECT 1", "ClientID", ""},
      // JOIN syntax.
      {"SELECT * FROM Tasks t LEFT JOIN Projects p ON t.ProjectID = p.ProjectID", "ClientID", "P."},
      {"SELECT * FROM Tasks t LEFT JOIN Projects p ON t.ProjectID = p.ProjectID", "TaskID", "T."},
      {"SELECT * FROM Tasks t LEFT JOIN Projects p ON t.ProjectID = p.ProjectID", "ProjectID",
       "T."},
      // A key table joined only by the second JOIN is not examined.
      {"SELECT * FROM Clients c JOIN Projects p ON c.ClientID = p.ClientID "
       "JOIN EmployeeTasks et ON et.ProjectID = p.ProjectID",
       "TaskID", ""},
      // "ON " inside REGION ends the scan before Projects.
      {"SELECT * FROM Region r JOIN Projects p ON r.x = p.x", "ProjectID", ""},
      // "JOIN" anywhere in the statement (here a column name) switches to the JOIN scan.
      {"SELECT Joined FROM Region r, Projects p", "ProjectID", ""},
      {"SELECT Started FROM Region r, Projects p", "ProjectID", "P."},
      // Words are split at single blanks only.
      {"SELECT * FROM EmployeeTime AS et", "ProjectID", "AS."},
      {"SELECT * FROM Projects  p", "ProjectID", ""},
      {"SELECT * FROM Projects\tp", "ProjectID", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetKeyFieldPrefix(c.statement, c.key), c.prefix)
        << "[" << c.statement << "] " << c.key;
  }
}

}  // namespace
