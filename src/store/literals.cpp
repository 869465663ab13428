// Values as SQL literals, and the dialect classes of protocol names.
#include "store/literals.h"

#include "util/util.h"
#include "platform/db/connection.h"
#include "platform/sys/regional.h"

std::string SqlQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  quoted += '\'';
  return quoted;
}

std::string SqlDate(sys::TDateTime date) { return SqlQuote(FormatIsoDate(date)); }

std::string SqlDateTime(sys::TDateTime date_time) { return SqlQuote(FormatIsoDateTime(date_time)); }

std::string OracleDate(sys::TDateTime date, bool with_time) {
  // The mask carries the time part also for a date-only literal.
  return "to_date(" + (with_time ? SqlDateTime(date) : SqlDate(date)) + ",'YYYY-MM-DD HH24:MI:SS')";
}

bool IsOracleProtocol(const std::string& protocol) { return protocol.compare(0, 6, "oracle") == 0; }

bool IsMsSqlProtocol(const std::string& protocol) { return protocol == "mssql"; }

bool ReadFlag(const db::Field& field, const std::string& protocol) {
  if (IsMsSqlProtocol(protocol)) return field.AsBoolean();
  return field.AsInteger() == 1;
}

std::string SqlNumber(double value) { return sys::FloatToStrPoint(value); }
