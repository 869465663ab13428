/*
 * Checks the option builders against exact HTML. BuildOptions is tried on empty, CR LF-ended and
 * unterminated item lists, with case-sensitive matching, every equal item selected and escaped
 * texts. AppendKeeping must add a selection the list lacks as a last selected option and leave an
 * empty or offered one alone. EmployeeSelectHtml is checked with and without its empty first
 * option.
 */
#include "shared/option_lists.h"

#include <gtest/gtest.h>

namespace {

TEST(BuildOptions, Table) {
  static const struct {
    const char* items;
    const char* selected;
    const char* expected;
  } cases[] = {
      {"", "", ""},
      {"\r\nA\r\nB\r\n", "",
       "\t\t\t<OPTION SELECTED></OPTION>\r\n\t\t\t<OPTION>A</OPTION>\r\n"
       "\t\t\t<OPTION>B</OPTION>\r\n"},
      {"\r\nA\r\nB\r\n", "B",
       "\t\t\t<OPTION></OPTION>\r\n\t\t\t<OPTION>A</OPTION>\r\n"
       "\t\t\t<OPTION SELECTED>B</OPTION>\r\n"},
      // Case-sensitive; nothing selected when nothing matches.
      {"\r\nA\r\n", "a", "\t\t\t<OPTION></OPTION>\r\n\t\t\t<OPTION>A</OPTION>\r\n"},
      // Equal lines are all selected.
      {"X\r\nX\r\n", "X",
       "\t\t\t<OPTION SELECTED>X</OPTION>\r\n\t\t\t<OPTION SELECTED>X</OPTION>\r\n"},
      // Identifiers are escaped, compared raw.
      {"O'Brien\r\n<b>\r\n", "O'Brien",
       "\t\t\t<OPTION SELECTED>O&#39;Brien</OPTION>\r\n\t\t\t<OPTION>&lt;b&gt;</OPTION>\r\n"},
      // A last line without CR LF still counts.
      {"\r\nA", "A", "\t\t\t<OPTION></OPTION>\r\n\t\t\t<OPTION SELECTED>A</OPTION>\r\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BuildOptions(c.items, c.selected), c.expected)
        << "items [" << c.items << "] selected [" << c.selected << "]";
}

// The list holds an empty item and "A", so the selection "" matches the empty item and nothing is
// appended.
TEST(OptionList, AppendKeepingAddsASelectionTheListLacks) {
  static const struct {
    const char* selected;
    const char* expected;
  } cases[] = {
      {"", "\t\t\t<OPTION SELECTED></OPTION>\r\n\t\t\t<OPTION>A</OPTION>\r\n"},
      {"A", "\t\t\t<OPTION></OPTION>\r\n\t\t\t<OPTION SELECTED>A</OPTION>\r\n"},
      {"Old & gone",
       "\t\t\t<OPTION></OPTION>\r\n\t\t\t<OPTION>A</OPTION>\r\n"
       "\t\t\t<OPTION SELECTED>Old &amp; gone</OPTION>\r\n"},
      {"a",  // case-sensitive, like the selection itself
       "\t\t\t<OPTION></OPTION>\r\n\t\t\t<OPTION>A</OPTION>\r\n"
       "\t\t\t<OPTION SELECTED>a</OPTION>\r\n"},
  };
  // One const list serves every case, which shows that appending leaves it unchanged between
  // calls.
  const OptionList list("\r\nA\r\n");
  for (const auto& c : cases) {
    std::string out;
    list.AppendKeeping(out, c.selected);
    EXPECT_EQ(out, c.expected) << "selected [" << c.selected << "]";
  }
}

TEST(EmployeeSelectHtml, WithAndWithoutEmpty) {
  EXPECT_EQ(EmployeeSelectHtml({"ann", "bob"}, false, "bob"),
            "\t\t\t\t\t\t<SELECT name=EmployeeID>\t\t\t<OPTION>ann</OPTION>"
            "\t\t\t<OPTION SELECTED>bob</OPTION></SELECT>");
  // An id not among the ids selects nothing and, unlike AppendKeeping, adds nothing.
  EXPECT_EQ(EmployeeSelectHtml({"ann"}, true, "nobody"),
            "\t\t\t\t\t\t<SELECT name=EmployeeID>\t\t\t<OPTION></OPTION>"
            "\t\t\t<OPTION>ann</OPTION></SELECT>");
}

}  // namespace
