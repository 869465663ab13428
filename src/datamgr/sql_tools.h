// The SQL tools page: which statements are queries, and how their rows are
// written.
#pragma once
#include <string>
#include <vector>

// A statement is a query when its text in lower case contains "select "
// (the word and one blank) anywhere.
bool IsQueryText(const std::string& sql);

// Each value followed by a tab, each row ended by CR LF; no header line.
// Values are HTML-escaped (the lines stand in a page).
std::string TabSeparatedLines(const std::vector<std::vector<std::string>>& rows);
