// Internal to platform/report: template colours (Delphi TColor) as RGB.
#pragma once
#include <cstdint>

#include "platform/report/model.h"

namespace report {
namespace detail {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// False for "no colour" (clNone, clDefault). System colours (0xFF0000nn,
// 0x800000nn) are mapped to the usual light theme: window white, button
// face light grey, everything else black.
inline bool ToRgb(int64_t color, Rgb& rgb) {
  if (color == kNoColor || color == 0x20000000) return false;
  uint32_t c = static_cast<uint32_t>(color);
  if ((c & 0xFF000000u) == 0xFF000000u || (c & 0xFF000000u) == 0x80000000u) {
    switch (c & 0xFF) {
      case 5: case 9: case 14: rgb = {255, 255, 255}; return true;  // window, caption text, highlight text
      case 15: case 4: rgb = {240, 240, 240}; return true;          // button face, menu
      case 13: rgb = {0, 120, 215}; return true;                    // highlight
      case 16: rgb = {160, 160, 160}; return true;                  // button shadow
      default: rgb = {0, 0, 0}; return true;
    }
  }
  if (c > 0xFFFFFF) {
    rgb = {0, 0, 0};
    return true;
  }
  rgb = {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
  return true;
}

}  // namespace detail
}  // namespace report
