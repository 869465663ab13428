// Chart drawing shared by the exports: bars grouped by label, the labels
// under them, the zero line and a legend for more than one series.
#include <algorithm>
#include <cmath>

#include "platform/report/layout.h"
#include "platform/report/text_util.h"

namespace report {
namespace detail {

namespace {

// Series colours in order, then again from the first.
constexpr uint32_t kPalette[] = {0x4a7ebb, 0xe07b39, 0x5aa469, 0xc0504d, 0x8064a2, 0x4bacc6};

// At most `chars` characters of the text, cut between UTF-8 sequences.
std::string Shortened(const std::string& text, size_t chars) {
  size_t end = 0;
  for (size_t count = 0; end < text.size(); ++count) {
    if (count == chars) break;
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return text.substr(0, end);
}

// The width a 10 pixel text is given: about 6 pixels a character.
double TextWidth(const std::string& text) {
  size_t chars = 0;
  for (char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return 6.0 * static_cast<double>(chars) + 4;
}

}  // namespace

std::string SeriesName(const std::string& values_expr) {
  std::string s = sys::Trim(values_expr);
  while (!s.empty() && (s.back() == '>' || s.back() == ']' || IsBlank(s.back()))) s.pop_back();
  if (s.size() >= 2 && s.back() == '"') {
    size_t open = s.rfind('"', s.size() - 2);
    if (open != std::string::npos && open + 2 < s.size()) return s.substr(open + 1, s.size() - open - 2);
  }
  size_t dot = s.rfind('.');
  if (dot != std::string::npos && dot + 1 < s.size()) s = s.substr(dot + 1);
  while (!s.empty() && (s.front() == '<' || s.front() == '[')) s.erase(0, 1);
  return s;
}

ChartDrawing DrawChart(ChartData data, double w, double h) {
  ChartDrawing d;
  d.labels = std::move(data.labels);
  d.names = std::move(data.names);
  const size_t series = std::min(d.names.size(), data.values.size());
  const size_t groups = d.labels.size();
  const bool legend = series > 1;
  double hi = 0, lo = 0;
  for (size_t s = 0; s < series; ++s)
    for (double v : data.values[s])
      if (std::isfinite(v)) hi = std::max(hi, v), lo = std::min(lo, v);
  double top = legend ? 26 : 12, bottom = h - 16, left = 4, width = w - 8;
  if (groups > 0 && series > 0 && bottom > top && width > 0 && hi > lo) {
    double scale = (bottom - top) / (hi - lo);
    double zero = bottom + lo * scale;
    double slot = width / static_cast<double>(groups);
    double bar = slot * 0.7 / static_cast<double>(series);
    for (size_t g = 0; g < groups; ++g) {
      for (size_t s = 0; s < series; ++s) {
        double v = g < data.values[s].size() ? data.values[s][g] : NAN;
        if (!std::isfinite(v)) continue;  // the series has no row for this label
        ChartRect r;
        r.x = left + slot * static_cast<double>(g) + slot * 0.15 + bar * static_cast<double>(s);
        r.y = v >= 0 ? zero - v * scale : zero;
        r.w = bar;
        r.h = std::fabs(v) * scale;
        r.rgb = kPalette[s % (sizeof kPalette / sizeof kPalette[0])];
        r.group = static_cast<int>(g);
        r.series = static_cast<int>(s);
        r.value = v;
        d.rects.push_back(r);
      }
      if (slot >= 18) {
        ChartText t;
        t.x = left + slot * static_cast<double>(g);
        t.y = h - 14;
        t.w = slot;
        t.h = 12;
        t.centred = true;
        t.text = Shortened(d.labels[g], static_cast<size_t>(slot / 6));
        d.texts.push_back(std::move(t));
      }
    }
    d.axis = true;
    d.axis_y = zero;
    d.axis_x1 = left;
    d.axis_x2 = left + width;
  }
  if (legend) {
    double x = left;
    for (size_t s = 0; s < series; ++s) {
      ChartRect swatch;
      swatch.x = x;
      swatch.y = 5;
      swatch.w = swatch.h = 9;
      swatch.rgb = kPalette[s % (sizeof kPalette / sizeof kPalette[0])];
      swatch.series = static_cast<int>(s);
      d.rects.push_back(swatch);
      ChartText t;
      t.x = x + 11;
      t.y = 3;
      t.w = TextWidth(d.names[s]);
      t.h = 13;
      t.text = d.names[s];
      d.texts.push_back(std::move(t));
      x = t.x + t.w + 10;
    }
  }
  return d;
}

}  // namespace detail
}  // namespace report
