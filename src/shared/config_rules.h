// Rules read off the settings and the user's level, shared by every subsystem.
#pragma once

#include "config/tconfig.h"
#include "store/dialect.h"

// The dialect of the configured protocol and flag texts.
SqlDialect DialectOf(const TConfig& config);

// True for the levels that pick employees and approve: "A" and "M".
bool IsManagerLevel(char level);
