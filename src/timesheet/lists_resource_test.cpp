/*
 * Tests the pure parts of the lists response: the script built from a TimesheetLists, the two
 * kinds of entity tag, If-None-Match matching and the lists address. Each check compares whole
 * output strings, so any change to the script's form or the tags' prefixes must update the
 * expected texts here.
 */
#include "timesheet/lists_resource.h"

#include <gtest/gtest.h>

namespace {

TEST(ListsResource, ScriptCarriesListsMapsAndNotices) {
  TimesheetLists lists;
  lists.clients = "\r\nC1\r\n<b>\"x\\\r\n";
  lists.projects = "\r\nP2\r\nP1\r\n";
  // A list holding only the empty first item becomes [""].
  lists.tasks = "\r\n";
  lists.project_client = "{\"P1\":\"C1\"}";
  // The cases differ only in employees, names and notices: when these are empty their keys are
  // left out, while an empty task_project still shows as {}.
  const struct {
    const char* name;
    std::string employees, names, notices, expected;
  } cases[] = {
      {"employee",
       "",
       "",
       "",
       "window.tsLists={\"clients\":[\"\",\"C1\",\"\\u003cb\\u003e\\\"x\\\\\"],"
       "\"projects\":[\"\",\"P2\",\"P1\"],\"tasks\":[\"\"],\"projectClient\":{\"P1\":\"C1\"},"
       "\"taskProject\":{}};\n"},
      {"manager with names and a notice", "{\"ann\":\"Ann\"}",
       "{\"client\":{\"C1\":\"Acme\"},\"project\":{},\"task\":{}}",
       "P9 has no associated description<BR>",
       "window.tsLists={\"clients\":[\"\",\"C1\",\"\\u003cb\\u003e\\\"x\\\\\"],"
       "\"projects\":[\"\",\"P2\",\"P1\"],\"tasks\":[\"\"],\"projectClient\":{\"P1\":\"C1\"},"
       "\"taskProject\":{},\"employees\":{\"ann\":\"Ann\"},"
       "\"names\":{\"client\":{\"C1\":\"Acme\"},\"project\":{},\"task\":{}},"
       "\"notices\":\"P9 has no associated description\\u003cBR\\u003e\"};\n"},
  };
  for (const auto& c : cases) {
    TimesheetLists l = lists;
    l.employees = c.employees;
    l.names = c.names;
    l.notices = c.notices;
    EXPECT_EQ(TimesheetListsScript(l), c.expected) << c.name;
  }
}

TEST(ListsResource, EtagsNameCounterAndAsker) {
  const std::string tag = CountedListsEtag("42", "SELECT ClientID FROM Clients\nann");
  // rfind with position 0 succeeds only at the start, so this checks the "c<counter>-" prefix.
  EXPECT_EQ(tag.rfind("\"c42-", 0), 0u) << tag;
  EXPECT_EQ(tag.back(), '"');
  EXPECT_EQ(tag, CountedListsEtag("42", "SELECT ClientID FROM Clients\nann"));
  EXPECT_NE(tag, CountedListsEtag("43", "SELECT ClientID FROM Clients\nann"));
  EXPECT_NE(tag, CountedListsEtag("42", "SELECT ClientID FROM Clients\nbob"));
  // A counter value and a key that run into each other stay apart.
  EXPECT_NE(CountedListsEtag("4", "2x"), CountedListsEtag("42", "x"));
  // The "h" prefix keeps content tags apart from counter tags, whose prefix is "c".
  EXPECT_NE(ContentEtag("a"), ContentEtag("b"));
  EXPECT_EQ(ContentEtag("a").rfind("\"h", 0), 0u);
}

// The weak prefix W/ is stripped and blanks around commas are trimmed. Because the tag keeps its
// quotes, an unquoted value never matches, and an empty header is read as one empty entry, which
// also never matches.
TEST(ListsResource, IfNoneMatch) {
  const std::string tag = "\"c7-00ff\"";
  const struct {
    const char* header;
    bool matches;
  } cases[] = {
      {"\"c7-00ff\"", true},
      {"W/\"c7-00ff\"", true},
      {"\"other\", \"c7-00ff\"", true},
      {" \"c7-00ff\" ,\"x\"", true},
      {"*", true},
      {"", false},
      {"\"c7-00fe\"", false},
      {"c7-00ff", false},
      {"\"c8-00ff\"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(EtagMatches(c.header, tag), c.matches) << c.header;
}

TEST(ListsResource, UrlEncodesItsFields) {
  EXPECT_EQ(TimesheetListsUrl("ann", "0"), "HoralogWeb.exe?Page=TSheet&Action=tslists&EmployeeID=ann&BillingType=0");
  // The & and the blank are percent-encoded, so they cannot split or end the query fields.
  EXPECT_EQ(TimesheetListsUrl("a&b c", "3"),
            "HoralogWeb.exe?Page=TSheet&Action=tslists&EmployeeID=a%26b%20c&BillingType=3");
}

}  // namespace
