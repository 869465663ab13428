// Splitting SQL scripts into statements.
#include "platform/db/script.h"

namespace db {

namespace {

std::string Trimmed(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

void Flush(std::string& current, std::vector<std::string>& out) {
  std::string statement = Trimmed(current);
  if (!statement.empty()) out.push_back(statement);
  current.clear();
}

}  // namespace

std::vector<std::string> SplitSqlScript(const std::string& script) {
  std::vector<std::string> out;
  std::string current;
  size_t i = 0;
  const size_t n = script.size();
  while (i < n) {
    char c = script[i];
    switch (c) {
      case ';':  // end of a statement
        Flush(current, out);
        ++i;
        break;
      case '-':  // "--" comment to the end of the line; the line break stays
        if (i + 1 < n && script[i + 1] == '-') {
          while (i < n && script[i] != '\n') ++i;
        } else {
          current += c;
          ++i;
        }
        break;
      case '/':  // "/* ... */" comment, replaced by a blank
        if (i + 1 < n && script[i + 1] == '*') {
          size_t end = script.find("*/", i + 2);
          i = end == std::string::npos ? n : end + 2;
          current += ' ';
        } else {
          current += c;
          ++i;
        }
        break;
      case '\'':
      case '"':
      case '`':
      case '[': {  // quoted text or name, copied whole; doubled closers stay inside
        const char close = c == '[' ? ']' : c;
        current += c;
        ++i;
        while (i < n) {
          current += script[i];
          if (script[i] == close) {
            if (close != ']' && i + 1 < n && script[i + 1] == close) {
              current += script[++i];
            } else {
              ++i;
              break;
            }
          }
          ++i;
        }
        break;
      }
      default:
        current += c;
        ++i;
    }
  }
  Flush(current, out);
  return out;
}

}  // namespace db
