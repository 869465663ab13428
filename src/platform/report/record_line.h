// The line records the report engine exchanges with its helper programs
// (horalog-pdf, horalog-barcode): fields separated by tabs, one record per
// line, a tab, a line feed or a backslash inside a field written as \t, \n
// or \\ (a carriage return is dropped). Header-only: the helpers are small
// programs of their own.
#pragma once
#include <string>
#include <vector>

namespace report::detail {

// One field as a record writes it.
inline std::string RecordField(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c != '\r') out += c;
  }
  return out;
}

// The fields of a record line (without its line feed), unescaped.
inline std::vector<std::string> SplitRecord(const std::string& line) {
  std::vector<std::string> f(1);
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      f.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      const char n = line[++i];
      f.back() += n == 't' ? '\t' : n == 'n' ? '\n' : n;
    } else {
      f.back() += c;
    }
  }
  return f;
}

}  // namespace report::detail
