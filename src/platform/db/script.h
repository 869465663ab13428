// SQL scripts (the schema files, demo data) cut into single statements, for
// servers that take one statement per call.
#pragma once
#include <string>
#include <vector>

namespace db {

// Splits at every ';' outside quotes ('...', "...", `...`, [...]) and
// comments; comments ("-- ..." to the end of the line, "/* ... */") are
// dropped, statements come back trimmed, empty ones are left out. A quote
// left open runs to the end of the text (the server then reports it).
std::vector<std::string> SplitSqlScript(const std::string& script);

}  // namespace db
