// Internal to platform/report: the layout of a run. It walks the bands of
// each report page over the bound datasets and hands every finished page to
// a sink, so memory holds one page, never the whole report.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/report/barcode.h"
#include "platform/report/model.h"
#include "platform/report/report.h"

namespace report {
namespace detail {

// A chart as drawn, in pixels from the chart's top-left corner. The layout
// works it out once; each export only turns it into its own marks.
struct ChartRect {
  double x = 0, y = 0, w = 0, h = 0;
  uint32_t rgb = 0;
  int group = -1;  // a bar: its label's index; -1: a legend swatch
  int series = 0;
  double value = 0;
};

struct ChartText {
  double x = 0, y = 0, w = 0, h = 0;  // the box the text sits in, on its bottom line
  bool centred = false;                // else from the box's left side
  std::string text;
};

// A pie slice: from `start` to `end` degrees, clockwise from twelve
// o'clock, of the circle at (cx, cy) with radius r.
struct ChartSlice {
  double cx = 0, cy = 0, r = 0, start = 0, end = 0;
  uint32_t rgb = 0;
  int group = 0;  // its label's index
  double value = 0;
};

// A point of a line series, at the middle of its label's slot.
struct ChartPoint {
  double x = 0, y = 0;
  int group = 0;
  double value = 0;
};

// A line series: one polyline per run of labels that have a value (a label
// the series has no row for breaks the line).
struct ChartLine {
  uint32_t rgb = 0;
  int series = 0;
  std::vector<std::vector<ChartPoint>> runs;
};

struct ChartDrawing {
  std::vector<std::string> labels;  // one per group of bars
  std::vector<std::string> names;   // one per series drawn
  std::vector<ChartRect> rects;     // bars, then legend swatches
  std::vector<ChartLine> lines;     // line series, drawn over the bars
  std::vector<ChartSlice> slices;   // a pie, slices in label order
  std::vector<ChartText> texts;     // labels under the groups, then legend names
  bool axis = false;                // the zero line, from axis_x1 to axis_x2
  double axis_y = 0, axis_x1 = 0, axis_x2 = 0;
};

// The values of a chart's series by label: values[series][group], NaN
// where a series has no row for the label.
struct ChartData {
  std::vector<std::string> labels;
  std::vector<std::string> names;
  std::vector<SeriesKind> kinds;  // one per series; bars where missing
  std::vector<std::vector<double>> values;
};

// A chart of w by h pixels. Bar and line series share one scale from the
// smallest to the largest value (zero always in it): one group per label,
// one bar per bar series, a point per line series at the group's middle,
// and a legend naming the series when there are more than one. A chart
// holding a pie series draws that series alone (the first one): a slice per
// label with a positive value, its share of the circle that share of the
// sum, starting at twelve o'clock clockwise, with a legend of the labels
// on the right.
ChartDrawing DrawChart(ChartData data, double w, double h);

// The name of a series for the legend: the field its values come from.
std::string SeriesName(const std::string& values_expr);

// A cross-tab cell as drawn: its box from the piece's top-left corner, its
// text and the memo that styles it.
struct CrossCell {
  double x = 0, y = 0, w = 0, h = 0;
  std::string text;
  const Object* style = nullptr;
};

// The width a text needs in a font, estimated from an average character
// width as EstimateTextHeight does, with the memo's side gaps.
double EstimateTextWidth(const std::string& text, const Font& font);

// One object as printed: its place on the page (pixels from the top-left
// corner of the paper), its text evaluated and its look after highlights.
// The drawings of the rarer kinds of objects.
struct PlacedDrawing {
  ChartDrawing chart;            // charts
  std::vector<CrossCell> cells;  // a cross-tab's piece printed here
  BarcodeDrawing barcode;        // barcodes, fitted into the object's box
};

struct PlacedObject {
  const Object* object = nullptr;
  double x = 0, y = 0;
  double height = 0;  // the object's height, more when a stretching memo grew
  std::string text;  // memos
  const Font* font = nullptr;  // the memo's font, or its highlight font
  int64_t fill = kNoColor;
  // Charts, cross-tabs and barcodes keep their drawing apart, so the many
  // memos of a report stay small to move; empty drawings for other objects.
  std::shared_ptr<PlacedDrawing> drawing;
  PlacedDrawing& Drawing() {
    if (!drawing) drawing = std::make_shared<PlacedDrawing>();
    return *drawing;
  }
  const ChartDrawing& Chart() const { return Drawn().chart; }
  const std::vector<CrossCell>& Cells() const { return Drawn().cells; }
  const BarcodeDrawing& Barcode() const { return Drawn().barcode; }

 private:
  const PlacedDrawing& Drawn() const {
    static const PlacedDrawing kNone;
    return drawing ? *drawing : kNone;
  }
};

struct PlacedBand {
  const Band* band = nullptr;
  double y = 0, height = 0;
  std::vector<PlacedObject> objects;
};

struct PageOut {
  int number = 0;  // 1-based over the whole report
  double width = 0, height = 0;  // paper, pixels
  double left = 0, top = 0, right = 0, bottom = 0;  // margins, pixels
  std::vector<PlacedBand> bands;
};

struct FunctionEntry {
  std::string name;  // upper case
  int params = 0;
  UserFunction callback;
};

struct DatasetBinding {
  std::string name;
  RowSource* rows = nullptr;
};

struct RunInput {
  const Template* tmpl = nullptr;
  const std::vector<DatasetBinding>* bindings = nullptr;
  const std::vector<FunctionEntry>* functions = nullptr;
  int total_pages = 0;  // known after a counting pass; 0 before
  RunLimits limits;
};

// Lays out the report; calls sink for each finished page (may be empty for
// a counting pass). Returns the number of pages. `skipped` gets what the run
// met and could not do (once each). Throws ReportError or what a sink throws.
int RunLayout(const RunInput& input, const std::function<void(const PageOut&)>& sink,
              std::vector<std::string>& skipped);

// Throws ReportError naming the limit when an export that has written
// `bytes` bytes passed limits.max_bytes.
void CheckOutputBytes(long long bytes, const RunLimits& limits);

// Throws ReportError naming the picture and the limit when a picture of the
// template has more pixels than limits.max_picture_pixels, by the size its
// header gives (a picture whose size cannot be read passes: no decoder reads
// it either).
void CheckPictures(const Template& t, const RunLimits& limits);

// True when a text or condition of the template names TotalPages, so a
// counting pass is needed before the export.
bool UsesTotalPages(const Template& t);

// The height a memo's text needs at the memo's width: lines estimated from
// an average character width of the font (the page is not measured here).
double EstimateTextHeight(const std::string& text, const Object& memo, const Font& font);

}  // namespace detail
}  // namespace report
