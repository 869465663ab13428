// Internal to platform/report: character tests its scanners share; the text
// rules themselves (trimming, case) are platform/sys's.
#pragma once
#include "platform/sys/text.h"

namespace report {
namespace detail {

inline char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace detail
}  // namespace report
