// The dialect of the configured server as statement builders see it.
#pragma once
#include <string>

#include "platform/sys/datetime.h"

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
  // A date literal: 'yyyy-MM-dd', or to_date(...) under Oracle.
  std::string Day(sys::TDateTime date) const;
  // " AND Date BETWEEN first AND last" with the column and the literals as
  // the server wants them.
  std::string DateRange(sys::TDateTime first, sys::TDateTime last) const;
};

// The separator before a clause added as a further line.
inline constexpr const char* kSqlLine = "\r\n";
