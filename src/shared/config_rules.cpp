#include "shared/config_rules.h"

SqlDialect DialectOf(const TConfig& config) {
  SqlDialect d;
  d.protocol = config.Protocol;
  if (!config.TrueValue.empty()) d.true_value = config.TrueValue;
  if (!config.FalseValue.empty()) d.false_value = config.FalseValue;
  return d;
}

bool IsManagerLevel(char level) { return level == 'A' || level == 'M'; }
