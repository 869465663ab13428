#include "store/dialect.h"

#include "store/literals.h"

bool SqlDialect::Oracle() const { return IsOracleProtocol(protocol); }
