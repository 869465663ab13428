/*
 * Implements SqlDialect's builders, each switching between Oracle forms and the common forms by
 * the protocol's six-character prefix test.
 */
#include "store/dialect.h"

#include "store/literals.h"

bool SqlDialect::Oracle() const { return IsOracleProtocol(protocol); }

std::string SqlDialect::Name(const char* name) const {
  return Oracle() ? std::string("\"") + name + "\"" : std::string(name);
}

std::string SqlDialect::Day(sys::TDateTime date) const {
  return Oracle() ? OracleDate(date) : SqlDate(date);
}

std::string SqlDialect::DateRange(sys::TDateTime first, sys::TDateTime last) const {
  return " AND " + Name("Date") + " BETWEEN " + Day(first) + " AND " + Day(last);
}
