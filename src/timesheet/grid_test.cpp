/*
 * Checks TimesheetGridHtml by comparing one whole grid character for character and by probing the
 * output of other settings and rows for fragments that must or must not appear. Row builds the
 * GridRow each case renders, Lists supplies item lists with an empty first item, and kFullGrid is
 * the exact expected page for default settings. The settings cases share one row and one set of
 * lists, so a failure shows which setting changed which piece of markup. Escaping, stored keys
 * missing from the lists, hidden columns and row numbering each get a test of their own.
 */
#include "timesheet/grid.h"

#include <gtest/gtest.h>

namespace {

// Sets only the five GridRow fields the grid reads; callers pass seven hour texts, one per day
// column.
GridRow Row(const std::string& client, const std::string& project, const std::string& task,
            std::vector<std::string> hours, const std::string& comments) {
  GridRow r;
  r.ClientID = client;
  r.ProjectID = project;
  r.TaskID = task;
  r.hours = hours;
  r.Comments = comments;
  return r;
}

// Expected output for default settings (Monday first, no hidden column) and one row: the header,
// then row 0, whose selects mark its own item SELECTED, then the totals row. The empty task
// selects the empty first option. Day inputs are numbered 1 to 7 by column position, not by
// weekday: D-1-0 holds Monday's 7.5 and D-7-0 Sunday's 8. Totals inputs carry the suffix "t"
// instead of a row number and are readonly, with no value. Every line ends in CR LF, and options
// are indented by three tabs.
const char kFullGrid[] =
    "  <TR>\r\n"
    "    <TD width=\"9%\">Client</TD>\r\n"
    "    <TD width=\"9%\">Project</TD>\r\n"
    "    <TD width=\"9%\">Task</TD>\r\n"
    "    <TD width=\"4%\">Mo</TD>\r\n"
    "    <TD width=\"4%\">Tu</TD>\r\n"
    "    <TD width=\"4%\">We</TD>\r\n"
    "    <TD width=\"4%\">Th</TD>\r\n"
    "    <TD width=\"4%\">Fr</TD>\r\n"
    "    <TD width=\"4%\">Sa</TD>\r\n"
    "    <TD width=\"4%\">Su</TD>\r\n"
    "    <TD width=\"45%\">Comment</TD></TR>\r\n"
    "  <TR>\r\n"
    "    <TD width=\"9%\"><SELECT name=\"Client-0\">\t\t\t<OPTION></OPTION>\r\n"
    "\t\t\t<OPTION SELECTED>C1</OPTION>\r\n</SELECT></TD>\r\n"
    "    <TD width=\"9%\"><SELECT name=\"Project-0\">\t\t\t<OPTION></OPTION>\r\n"
    "\t\t\t<OPTION SELECTED>P1</OPTION>\r\n</SELECT></TD>\r\n"
    "    <TD width=\"9%\"><SELECT name=\"Task-0\">\t\t\t<OPTION SELECTED></OPTION>\r\n"
    "\t\t\t<OPTION>T1</OPTION>\r\n</SELECT></TD>\r\n"
    "    <TD width=\"4%\"><INPUT size=2 name=\"D-1-0\" value=\"7.5\"></TD>\r\n"
    "    <TD width=\"4%\"><INPUT size=2 name=\"D-2-0\" value=\"\"></TD>\r\n"
    "    <TD width=\"4%\"><INPUT size=2 name=\"D-3-0\" value=\"\"></TD>\r\n"
    "    <TD width=\"4%\"><INPUT size=2 name=\"D-4-0\" value=\"\"></TD>\r\n"
    "    <TD width=\"4%\"><INPUT size=2 name=\"D-5-0\" value=\"\"></TD>\r\n"
    "    <TD width=\"4%\"><INPUT size=2 name=\"D-6-0\" value=\"\"></TD>\r\n"
    "    <TD width=\"4%\"><INPUT size=2 name=\"D-7-0\" value=\"8\"></TD>\r\n"
    "    <TD width=\"45%\"><INPUT size=40 name=\"Comments-0\" value=\"Design\"></TD></TR>\r\n"
    "  <TR>\r\n"
    "    <TD width=\"9%\">&nbsp;</TD>\r\n"
    "    <TD width=\"9%\">&nbsp;</TD>\r\n"
    "    <TD width=\"9%\">&nbsp;</TD>\r\n"
    "    <TD width=\"4%\"><INPUT size=\"2\" name=\"D-1-t\" readonly></TD>\r\n"
    "    <TD width=\"4%\"><INPUT size=\"2\" name=\"D-2-t\" readonly></TD>\r\n"
    "    <TD width=\"4%\"><INPUT size=\"2\" name=\"D-3-t\" readonly></TD>\r\n"
    "    <TD width=\"4%\"><INPUT size=\"2\" name=\"D-4-t\" readonly></TD>\r\n"
    "    <TD width=\"4%\"><INPUT size=\"2\" name=\"D-5-t\" readonly></TD>\r\n"
    "    <TD width=\"4%\"><INPUT size=\"2\" name=\"D-6-t\" readonly></TD>\r\n"
    "    <TD width=\"4%\"><INPUT size=\"2\" name=\"D-7-t\" readonly></TD>\r\n"
    "    <TD width=\"45%\">&nbsp;</TD></TR>\r\n";

// Each list starts with CR LF, so its first item is empty; that item becomes the empty OPTION at
// the top of every select.
GridLists Lists() {
  GridLists l;
  l.clients = "\r\nC1\r\n";
  l.projects = "\r\nP1\r\n";
  l.tasks = "\r\nT1\r\n";
  return l;
}

// Exact equality: any change to spacing, letter case, widths or line endings fails this test.
TEST(TimesheetGridHtml, WholeGridCharacterForCharacter) {
  GridSettings s;
  EXPECT_EQ(TimesheetGridHtml({Row("C1", "P1", "", {"7.5", "", "", "", "", "", "8"}, "Design")}, s,
                              Lists()),
            kFullGrid);
}

bool Contains(const std::string& html, const std::string& part) {
  return html.find(part) != std::string::npos;
}

// Each case renders the same row. Every string in present must appear and every string in absent
// must not. Settings are listed in GridSettings field order: the four hide flags, day_of_week,
// then the three terms, with compact left false. Cases check the following. Day 0 puts Su first
// and Sa last. A hidden column's value rides in a hidden field at the start of the first day cell,
// and its header disappears. Hidden comments end each row right after the seventh day cell. Terms
// are escaped in the header.
TEST(TimesheetGridHtml, SettingsTable) {
  static const struct {
    const char* name;
    GridSettings settings;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"Sunday first",
       {false, false, false, false, 0, "Client", "Project", "Task"},
       {"<TD width=\"4%\">Su</TD>\r\n    <TD width=\"4%\">Mo</TD>",
        "<TD width=\"4%\">Sa</TD>\r\n    <TD width=\"45%\">Comment"},
       {}},
      {"Saturday first",
       {false, false, false, false, 6, "Client", "Project", "Task"},
       {"<TD width=\"9%\">Task</TD>\r\n    <TD width=\"4%\">Sa</TD>\r\n    <TD width=\"4%\">Su"},
       {}},
      {"hidden client",
       {true, false, false, false, 1, "Client", "Project", "Task"},
       {"Project-0", "<TD width=\"4%\"><INPUT type=\"hidden\" name=\"Client-0\" value=\"C1\">"
                     "<INPUT size=2 name=\"D-1-0\""},
       {"<SELECT name=\"Client-0\"", ">Client<"}},
      {"hidden project and task",
       {false, true, true, false, 1, "Client", "Project", "Task"},
       {"Client-0",
        "<INPUT type=\"hidden\" name=\"Project-0\" value=\"P1\"><INPUT type=\"hidden\" "
        "name=\"Task-0\" value=\"T1\"><INPUT size=2 name=\"D-1-0\"",
        "  <TR>\r\n    <TD width=\"9%\">&nbsp;</TD>\r\n    <TD width=\"4%\"><INPUT "
        "size=\"2\" name=\"D-1-t\""},
       {"<SELECT name=\"Project-0\"", "<SELECT name=\"Task-0\""}},
      {"hidden comments",
       {false, false, false, true, 1, "Client", "Project", "Task"},
       {"name=\"D-7-0\" value=\"8\"></TD>\r\n</TR>\r\n",
        "name=\"D-7-t\" readonly></TD>\r\n</TR>\r\n",
        "<INPUT type=\"hidden\" name=\"Comments-0\" value=\"x\"><INPUT size=2 name=\"D-1-0\""},
       {">Comment<", "45%", "size=40"}},
      {"terms",
       {false, false, false, false, 1, "Customer", "Job", "Activity & more"},
       {">Customer</TD>", ">Job</TD>", ">Activity &amp; more</TD>"},
       {}},
  };
  // Every column holds a non-empty value, so hidden fields can be checked for their values; the
  // comment "x" is what the hidden-comments case looks for.
  const std::vector<GridRow> rows = {Row("C1", "P1", "T1", {"", "", "", "", "", "", "8"}, "x")};
  for (const auto& c : cases) {
    const std::string html = TimesheetGridHtml(rows, c.settings, Lists());
    for (const std::string& p : c.present) EXPECT_TRUE(Contains(html, p)) << c.name << ": " << p;
    for (const std::string& a : c.absent) EXPECT_FALSE(Contains(html, a)) << c.name << ": " << a;
  }
}

// Quotes, angle brackets and ampersands are escaped in comments and hours. The client list here
// holds O'Brien, so the stored key matches a list item and is selected there, escaped, rather than
// added as an extra option.
TEST(TimesheetGridHtml, EscapesValuesThatWouldBreakTheAttribute) {
  const std::string html = TimesheetGridHtml(
      {Row("O'Brien", "", "", {"7\"", "", "", "", "", "", ""}, "say \"hi\" <b> & 'bye'")},
      GridSettings(), GridLists{"\r\nO'Brien\r\n", "\r\n", "\r\n"});
  EXPECT_TRUE(Contains(html, "value=\"say &quot;hi&quot; &lt;b&gt; &amp; &#39;bye&#39;\""));
  EXPECT_TRUE(Contains(html, "name=\"D-1-0\" value=\"7&quot;\""));
  EXPECT_TRUE(Contains(html, "<OPTION SELECTED>O&#39;Brien</OPTION>"));
}

// Row 0's project "Old <P>" is missing from the lists, so it is appended after P1 as a selected,
// escaped extra option. Row 1's empty project selects the empty first option instead.
TEST(TimesheetGridHtml, StoredKeysAreOfferedEvenWhenTheListsLackThem) {
  const std::string html = TimesheetGridHtml(
      {Row("C1", "Old <P>", "", std::vector<std::string>(7), ""),
       Row("", "", "", std::vector<std::string>(7), "")},
      GridSettings(), Lists());
  EXPECT_TRUE(Contains(html, "<SELECT name=\"Project-0\">\t\t\t<OPTION></OPTION>\r\n"
                             "\t\t\t<OPTION>P1</OPTION>\r\n"
                             "\t\t\t<OPTION SELECTED>Old &lt;P&gt;</OPTION>\r\n</SELECT>"));
  // Only the row that holds it gets the extra option.
  EXPECT_TRUE(Contains(html, "<SELECT name=\"Project-1\">\t\t\t<OPTION SELECTED></OPTION>\r\n"
                             "\t\t\t<OPTION>P1</OPTION>\r\n</SELECT>"));
}

// With all four columns hidden, the four hidden fields come in the order Client, Project, Task,
// Comments, each escaped, all before the first day input, and no SELECT is written at all.
TEST(TimesheetGridHtml, HiddenColumnsCarryEscapedValues) {
  GridSettings s;
  s.hide_client = s.hide_project = s.hide_task = s.hide_comments = true;
  const std::string html = TimesheetGridHtml(
      {Row("O'Brien", "P\"1", "<T>", std::vector<std::string>(7), "a & b")}, s, Lists());
  EXPECT_TRUE(Contains(html,
                       "<INPUT type=\"hidden\" name=\"Client-0\" value=\"O&#39;Brien\">"
                       "<INPUT type=\"hidden\" name=\"Project-0\" value=\"P&quot;1\">"
                       "<INPUT type=\"hidden\" name=\"Task-0\" value=\"&lt;T&gt;\">"
                       "<INPUT type=\"hidden\" name=\"Comments-0\" value=\"a &amp; b\">"
                       "<INPUT size=2 name=\"D-1-0\""));
  EXPECT_FALSE(Contains(html, "<SELECT"));
}

// Twelve rows get the suffixes 0 to 11; the D-3-0 check confirms that day inputs put the column
// number before the row number.
TEST(TimesheetGridHtml, RowsAreNumberedFromZeroAndAllWritten) {
  std::vector<GridRow> rows(12, Row("", "", "", std::vector<std::string>(7), ""));
  const std::string html = TimesheetGridHtml(rows, GridSettings(), Lists());
  EXPECT_TRUE(Contains(html, "name=\"Comments-11\""));
  EXPECT_FALSE(Contains(html, "name=\"Comments-12\""));
  EXPECT_TRUE(Contains(html, "name=\"D-3-0\""));
}

}  // namespace
