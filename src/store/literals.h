// How values become SQL literals, and which dialect a protocol name selects.
#pragma once
#include <string>

#include "platform/sys/datetime.h"

namespace db {
class Field;
}

// 'text' with every single quote doubled; nothing else is escaped.
std::string SqlQuote(const std::string& text);
// 'yyyy-MM-dd' (time dropped) and 'yyyy-MM-dd hh:nn:ss'.
std::string SqlDate(sys::TDateTime date);
std::string SqlDateTime(sys::TDateTime date_time);
// to_date(<SqlDate or SqlDateTime>,'YYYY-MM-DD HH24:MI:SS').
std::string OracleDate(sys::TDateTime date, bool with_time = false);
// Exactly "oracle" as the first six characters.
bool IsOracleProtocol(const std::string& protocol);
// Exactly "mssql".
bool IsMsSqlProtocol(const std::string& protocol);
// A flag column: boolean on MS SQL, else integer equal to 1.
bool ReadFlag(const db::Field& field, const std::string& protocol);
// Shortest general form, up to 15 significant digits, with a point: 8, 7.5.
std::string SqlNumber(double value);
