/*
 * Checks the two SQL tools rules on sample inputs: which texts count as queries, and the exact tab
 * and CR LF text written for rows.
 */
#include "datamgr/sql_tools.h"

#include <gtest/gtest.h>

namespace {

TEST(SqlTools, QueryTest) {
  const struct {
    const char* sql;
    bool query;
  } cases[] = {
      {"SELECT * FROM Tasks", true},
      {"select\tx from t", false},  // the word must be followed by a blank
      {"  SeLeCt 1", true},
      {"INSERT INTO T SELECT * FROM U", true},
      {"update Tasks set Description='selected'", false},
      {"update Tasks set Description='a select b'", true},  // a plain text search
      {"DELETE FROM Holidays", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsQueryText(c.sql), c.query) << c.sql;
}

TEST(SqlTools, Lines) {
  EXPECT_EQ(TabSeparatedLines({}), "");
  EXPECT_EQ(TabSeparatedLines({{"T1", "Design"}, {"T2", "<b>&"}}),
            "T1\tDesign\t\r\nT2\t&lt;b&gt;&amp;\t\r\n");
  // A single empty value still gives its tab and the row end.
  EXPECT_EQ(TabSeparatedLines({{""}}), "\t\r\n");
}

}  // namespace
