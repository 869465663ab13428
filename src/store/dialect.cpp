#include "store/dialect.h"

#include "store/literals.h"

bool SqlDialect::Oracle() const { return IsOracleProtocol(protocol); }

std::string SqlDialect::Name(const char* name) const {
  return Oracle() ? std::string("\"") + name + "\"" : std::string(name);
}
