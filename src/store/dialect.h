// The dialect of the configured server as statement builders see it.
#pragma once
#include <string>

// What a statement needs to know about the server: its protocol name (the
// Oracle class quotes Date, Level and Audit and converts dates with
// to_date) and the unquoted texts of the flag values.
struct SqlDialect {
  std::string protocol;
  std::string true_value = "1";
  std::string false_value = "0";
  bool Oracle() const;
  // A table or column whose name Oracle reserves (Date, Level, Audit),
  // quoted there; elsewhere as written.
  std::string Name(const char* name) const;
};

// The separator before a clause added as a further line.
inline constexpr const char* kSqlLine = "\r\n";
