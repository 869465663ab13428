// Internal to platform/report: character tests its scanners share; the text
// rules themselves (trimming, case) are platform/sys's.
#pragma once
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/sys/text.h"

namespace report {
namespace detail {

inline char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A length or coordinate in hundredths, as the exports write it: "12.50" in
// a PDF's content stream; with `shortest`, "12.5" (no trailing zeros, no
// "-0") for a style sheet. Not a number writes 0.
inline std::string Hundredths(double v, bool shortest) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", std::isfinite(v) ? v : 0.0);
  std::string s = buf;
  if (!shortest) return s;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

}  // namespace detail
}  // namespace report
