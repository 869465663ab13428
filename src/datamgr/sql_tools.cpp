// This file implements the text rules of the SQL tools page.
#include "datamgr/sql_tools.h"

#include "platform/sys/text.h"
#include "platform/web/request.h"

bool IsQueryText(const std::string& sql) {
  return sys::LowerCase(sql).find("select ") != std::string::npos;
}

std::string TabSeparatedLines(const std::vector<std::vector<std::string>>& rows) {
  std::string out;
  for (const auto& row : rows) {
    for (const std::string& value : row) out += web::HtmlEscape(value) + "\t";
    out += sys::kCrLf;
  }
  return out;
}
