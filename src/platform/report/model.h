// Internal to platform/report: the loaded template as plain data. The loader
// fills it with every default applied (templates never write defaults); the
// layout reads it and never changes it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace report {
namespace detail {

// Colours are Delphi TColor values: 0x00BBGGRR, or a system colour
// (0xFF0000nn), or kNoColor.
constexpr int64_t kNoColor = 536870911;  // clNone

struct Font {
  std::string name = "Arial";
  double height_px = 13;  // 10 pt at 96 dpi
  int style = 0;          // bits: 1 bold, 2 italic, 4 underline, 8 strike
  int64_t color = 0;
};

struct Frame {
  int typ = 0;  // bits: 1 left, 2 right, 4 top, 8 bottom
  int64_t color = 0;
  double width = 1;
};

enum class HAlign { kLeft, kRight, kCenter, kBlock };
enum class VAlign { kTop, kBottom, kCenter };
enum class FormatKind { kText, kNumeric, kDateTime, kBoolean };
enum class ObjectKind { kMemo, kLine, kShape, kPicture, kChart, kCross, kSubreport, kGradient, kBarcode };
enum class ShapeKind { kRectangle, kRoundRectangle, kEllipse, kTriangle, kDiamond };

// A gradient fill: the colour goes from `begin` to `end` left to right
// (horizontal), top to bottom (vertical), from both edges to the middle
// (the centre kinds), or from the middle out (elliptic, rectangle: radial).
enum class GradientStyle { kNone, kHorizontal, kVertical, kHorizontalCentre, kVerticalCentre, kRadial };

struct Gradient {
  GradientStyle style = GradientStyle::kNone;
  int64_t begin = 0xFFFFFF, end = 0;
};

struct Highlight {
  std::string condition;  // empty: none
  bool apply_font = true;
  Font font;
  int64_t color = kNoColor;
};

// How a chart series draws its values: bars, a line through points over
// the labels, or the slices of a pie.
enum class SeriesKind { kBar, kLine, kPie };

struct ChartSeries {
  SeriesKind kind = SeriesKind::kBar;
  std::string near_kind;  // the series class when `kind` only comes near it (TAreaSeries as a line)
  std::string dataset;  // DataSetName
  std::string labels;   // Source1: an expression such as ds."Label"
  std::string values;   // Source2
};

struct Cross;

struct Object {
  ObjectKind kind = ObjectKind::kMemo;
  std::string type_name;  // TfrxMemoView ...
  std::string name;
  double left = 0, top = 0, width = 0, height = 0;
  bool visible = true;
  Frame frame;
  int64_t fill = kNoColor;
  Gradient gradient;  // over `fill` when it has a style (gradient views, memos, shapes)
  // Memo
  std::string text;
  HAlign halign = HAlign::kLeft;
  VAlign valign = VAlign::kTop;
  Font font;
  bool word_wrap = true;
  bool allow_html = false;
  bool hide_zeros = false;
  bool stretches = false;  // StretchMode other than smDontStretch: grows with its text
  FormatKind format_kind = FormatKind::kText;
  std::string format_str;
  std::string format_decimal_separator;  // empty: regional
  Highlight highlight;
  int rotation = 0;
  // Line
  bool diagonal = false;
  // Shape
  ShapeKind shape = ShapeKind::kRectangle;
  // Picture: the image file's bytes and its extension ("png", "jpg", "bmp")
  std::string picture;
  std::string picture_ext;
  // Chart
  std::vector<ChartSeries> series;
  // Cross-tab
  std::shared_ptr<const Cross> cross;
  // Barcode: its BarType (text in `text`, with [expr] parts) and whether
  // the human-readable text shows
  std::string bar_type;
  bool show_text = true;
  // Sub-report: the name of the report page laid out in its place
  std::string subreport_page;
};

enum class CrossFunction { kSum, kCount, kMin, kMax, kAverage };

// A cross-tab: the rows of a dataset summed up by the values of its row
// fields (down) and column fields (across). A field is a field name of the
// dataset or, when the dataset has no such field, an expression.
struct Cross {
  std::string dataset;
  std::vector<std::string> row_fields, column_fields, cell_fields;
  std::vector<CrossFunction> functions;  // one per cell field
  bool row_total = true;                 // a total row under the rows
  bool column_total = true;              // a total column right of the columns
  bool down_then_across = false;         // pieces of a wide table: all rows of a column range first
  // The memos that style each part; the loader fills every one (from the
  // template's memos or with defaults). A header memo's Text titles it.
  std::vector<Object> row_memos, column_memos, corner_memos;  // one per row/column/row field
  std::vector<Object> cell_memos, total_memos;                // one per cell field
  Object row_total_memo, column_total_memo;                   // titles of the total row and column
};

enum class BandKind {
  kReportTitle,
  kReportSummary,
  kPageHeader,
  kPageFooter,
  kColumnHeader,
  kColumnFooter,
  kHeader,
  kFooter,
  kMasterData,
  kDetailData,
  kSubdetailData,
  kGroupHeader,
  kGroupFooter,
  kChild,
  kOverlay,
};

struct Band {
  BandKind kind = BandKind::kMasterData;
  std::string name;
  double top = 0, height = 0;
  bool visible = true;
  std::string dataset;  // DataSetName (or DataSet) of a data band
  int row_count = 0;    // a data band without a dataset prints this many rows
  std::string filter;
  std::string condition;  // GroupHeader
  std::string child;      // name of the Child band printed after this one
  bool start_new_page = false;
  bool print_on_first_page = true;  // PageHeader
  bool print_on_last_page = true;   // PageFooter
  bool print_if_detail_empty = false;
  bool stretched = false;
  int64_t fill = kNoColor;
  Frame frame;
  std::vector<Object> objects;
};

struct Page {
  std::string name;
  double paper_width_mm = 210, paper_height_mm = 297;
  double left_mm = 10, right_mm = 10, top_mm = 10, bottom_mm = 10;
  bool landscape = false;
  std::vector<Band> bands;  // document order; the layout orders them by Top
  // Objects standing on the page outside any band: they print on every page
  // at their place, under the bands (kind kOverlay, at the page's top margin).
  Band page_objects;
  // A page some sub-report lays out in its place: it prints only there.
  bool subreport = false;
};

struct Variable {
  std::string name;
  std::string value;
};

struct DatasetRef {
  std::string dataset;       // component name (DataSet)
  std::string dataset_name;  // the name expressions use (DataSetName)
};

struct Template {
  std::vector<Variable> variables;
  std::vector<DatasetRef> datasets;
  std::vector<Page> pages;
  bool double_pass = false;
  std::vector<std::string> skipped;
};

// The folder a template was read from: an inherited template names its
// parent by file name, and the parent is read from the same folder only.
struct TemplateFolder {
  std::string name;  // the template's own file name, for messages and cycles
  // Reads the folder's file `file_name` (no folder part); false when there
  // is no such file.
  std::function<bool(const std::string& file_name, std::string& bytes)> read;
};

// Reads a template from the file's bytes. An inherited template is applied
// over its parent (and that over its own parent) read through `folder`;
// without a folder an inherited template's parent is missing. Throws
// ReportError (without the path; the caller adds it) when the text is no
// report template, a parent is missing, or the parents form a cycle.
void LoadTemplate(const std::string& bytes, Template& out, const TemplateFolder* folder = nullptr);

// Reads a coordinate written with either decimal separator ("18,89765",
// "18.89765", "-22,6"); 0 for text that is no number.
double ParseCoordinate(const std::string& text);

}  // namespace detail
}  // namespace report
