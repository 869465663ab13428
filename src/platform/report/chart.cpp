// Chart drawing shared by the exports: bars grouped by label and lines
// through points over the labels, the labels under them, the zero line and
// a legend for more than one series; or a pie with a legend of its labels.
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
  // Each step moves past one lead byte and its continuation bytes. For example, "héllo" with chars
  // 2 keeps "hé", which is three bytes, and chars 0 gives "".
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
  // Only bytes that are not UTF-8 continuation bytes are counted, so "abc" is 6 × 3 + 4 = 22.
  for (char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return 6.0 * static_cast<double>(chars) + 4;
}

}  // namespace

std::string SeriesName(const std::string& values_expr) {
  std::string s = sys::Trim(values_expr);
  while (!s.empty() && (s.back() == '>' || s.back() == ']' || IsBlank(s.back()))) s.pop_back();
  if (s.size() >= 2 && s.back() == '"') {
    size_t open = s.rfind('"', s.size() - 2);
    // Returns the text between the last pair of quotes, for example `ds."Amount"` gives Amount. An
    // empty pair `""` fails the open + 2 test and falls through.
    if (open != std::string::npos && open + 2 < s.size()) return s.substr(open + 1, s.size() - open - 2);
  }
  size_t dot = s.rfind('.');
  // Without quotes the name is what follows the last dot: `<ds.Amount>` becomes Amount, and
  // `[Total]` becomes Total after the leading bracket goes.
  if (dot != std::string::npos && dot + 1 < s.size()) s = s.substr(dot + 1);
  while (!s.empty() && (s.front() == '<' || s.front() == '[')) s.erase(0, 1);
  return s;
}

namespace {

uint32_t PaletteColor(size_t i) { return kPalette[i % (sizeof kPalette / sizeof kPalette[0])]; }

// A legend entry: a swatch and its text, from (x, y).
void LegendEntry(ChartDrawing& d, double x, double y, uint32_t rgb, int series, const std::string& text,
                 double text_width) {
  // The 9 pixel swatch sits 2 pixels below y, and its text starts 11 pixels to the right.
  ChartRect swatch;
  swatch.x = x;
  swatch.y = y + 2;
  swatch.w = swatch.h = 9;
  swatch.rgb = rgb;
  swatch.series = series;
  d.rects.push_back(swatch);
  ChartText t;
  t.x = x + 11;
  t.y = y;
  t.w = text_width;
  t.h = 13;
  t.text = text;
  d.texts.push_back(std::move(t));
}

// The pie of one series' values by label.
void DrawPie(ChartDrawing& d, const std::vector<double>& values, double w, double h) {
  double sum = 0;
  std::vector<size_t> shown;
  // Only labels with a finite positive value get a slice and count toward the sum.
  for (size_t g = 0; g < d.labels.size() && g < values.size(); ++g)
    if (std::isfinite(values[g]) && values[g] > 0) sum += values[g], shown.push_back(g);
  // With no such value, nothing at all is drawn.
  if (shown.empty()) return;
  // The legend on the right, as wide as its longest label allows.
  double legend = 0;
  for (size_t g : shown) legend = std::max(legend, TextWidth(d.labels[g]));
  // The legend is capped at half the width. With label "A" in a 300 by 200 chart it is 10 + 15 =
  // 25 wide, so area is 263, r is min(263, 192) / 2 = 96 and cx is 135.5.
  legend = std::min(legend + 15, w / 2);
  const double area = w - legend - 12;
  const double r = std::min(area, h - 8) / 2;
  if (r <= 2) return;
  const double cx = 4 + area / 2, cy = h / 2;
  double at = 0;
  for (size_t g : shown) {
    ChartSlice slice;
    slice.cx = cx;
    slice.cy = cy;
    slice.r = r;
    slice.start = at;
    at += 360.0 * values[g] / sum;
    // The last slice closes at exactly 360, so rounding leaves no gap.
    slice.end = g == shown.back() ? 360.0 : at;
    // Colours follow the label's index, so skipped labels also skip their colours.
    slice.rgb = PaletteColor(g);
    slice.group = static_cast<int>(g);
    slice.value = values[g];
    d.slices.push_back(slice);
  }
  // Entries are 14 pixels apart, as many as fit in h - 4, and are centred on the pie. Each label
  // is cut to the characters that fit at 6 pixels each.
  const size_t fit = static_cast<size_t>(std::max(0.0, (h - 4) / 14));
  const size_t entries = std::min(shown.size(), fit);
  double y = cy - 14.0 * static_cast<double>(entries) / 2;
  for (size_t i = 0; i < entries; ++i, y += 14) {
    const size_t g = shown[i];
    LegendEntry(d, w - legend, y, PaletteColor(g), -1, Shortened(d.labels[g], static_cast<size_t>((legend - 15) / 6)),
                legend - 11);
  }
}

}  // namespace

ChartDrawing DrawChart(ChartData data, double w, double h) {
  ChartDrawing d;
  d.labels = std::move(data.labels);
  d.names = std::move(data.names);
  const size_t series = std::min(d.names.size(), data.values.size());
  auto kind = [&data](size_t s) { return s < data.kinds.size() ? data.kinds[s] : SeriesKind::kBar; };
  // The first pie series replaces the whole chart: only its name is kept, and every other series
  // is ignored.
  for (size_t s = 0; s < series; ++s)
    if (kind(s) == SeriesKind::kPie) {
      d.names = {d.names[s]};
      DrawPie(d, data.values[s], w, h);
      return d;
    }
  const size_t groups = d.labels.size();
  const bool legend = series > 1;
  size_t bar_series = 0;
  for (size_t s = 0; s < series; ++s) bar_series += kind(s) == SeriesKind::kBar;
  // hi and lo start at 0, so the zero line always lies inside the scale.
  double hi = 0, lo = 0;
  for (size_t s = 0; s < series; ++s)
    for (double v : data.values[s])
      if (std::isfinite(v)) hi = std::max(hi, v), lo = std::min(lo, v);
  // Room is kept above the plot for the legend row and 16 pixels below it for labels.
  double top = legend ? 26 : 12, bottom = h - 16, left = 4, width = w - 8;
  // If all values are zero or not finite, hi equals lo and only the legend is drawn.
  if (groups > 0 && series > 0 && bottom > top && width > 0 && hi > lo) {
    // For example, at 408 by 216 with a legend, the plot spans y 26 to 200. With values up to 40
    // the scale is 4.35 and zero is at 200.
    double scale = (bottom - top) / (hi - lo);
    double zero = bottom + lo * scale;
    double slot = width / static_cast<double>(groups);
    // The bars fill 70% of a slot, shared by the bar series, with 15% left free on each side. Four
    // slots of 100 with one bar series give bars 70 wide, so value 20 in slot 1 lies at x 119, y
    // 113, height 87.
    double bar = slot * 0.7 / static_cast<double>(std::max<size_t>(1, bar_series));
    for (size_t g = 0; g < groups; ++g) {
      size_t bar_index = 0;
      for (size_t s = 0; s < series; ++s) {
        if (kind(s) != SeriesKind::kBar) continue;
        // Only bar series take a place, so line series leave no gaps among the bars.
        const size_t place = bar_index++;
        double v = g < data.values[s].size() ? data.values[s][g] : NAN;
        if (!std::isfinite(v)) continue;  // the series has no row for this label
        ChartRect r;
        r.x = left + slot * static_cast<double>(g) + slot * 0.15 + bar * static_cast<double>(place);
        r.y = v >= 0 ? zero - v * scale : zero;
        r.w = bar;
        r.h = std::fabs(v) * scale;
        r.rgb = PaletteColor(s);
        r.group = static_cast<int>(g);
        r.series = static_cast<int>(s);
        r.value = v;
        d.rects.push_back(r);
      }
      // Labels are drawn only when a slot is at least 18 pixels wide.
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
    for (size_t s = 0; s < series; ++s) {
      if (kind(s) != SeriesKind::kLine) continue;
      ChartLine line;
      line.rgb = PaletteColor(s);
      line.series = static_cast<int>(s);
      std::vector<ChartPoint> run;
      // The extra pass at g == groups reads NaN and flushes the last run. Any non-finite value
      // breaks the line: values 20, 40, none, 0 give the runs (54,113)(154,26) and (354,200).
      for (size_t g = 0; g <= groups; ++g) {
        double v = g < groups && g < data.values[s].size() ? data.values[s][g] : NAN;
        if (!std::isfinite(v)) {
          if (!run.empty()) line.runs.push_back(std::move(run));
          run.clear();
          continue;
        }
        run.push_back({left + slot * (static_cast<double>(g) + 0.5), zero - v * scale, static_cast<int>(g), v});
      }
      d.lines.push_back(std::move(line));
    }
    d.axis = true;
    d.axis_y = zero;
    d.axis_x1 = left;
    d.axis_x2 = left + width;
  }
  if (legend) {
    double x = left;
    for (size_t s = 0; s < series; ++s) {
      const double text_width = TextWidth(d.names[s]);
      LegendEntry(d, x, 3, PaletteColor(s), static_cast<int>(s), d.names[s], text_width);
      // Each next legend entry starts after the swatch, its text and a 10 pixel gap.
      x += 11 + text_width + 10;
    }
  }
  return d;
}

}  // namespace detail
}  // namespace report
