// Reads a report template's XML into the model: variables, datasets, report
// pages with their bands and objects. Attributes the engine does not use are
// ignored; objects and bands it does not know are skipped and named.
#include <pugixml.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/report/model.h"
#include "platform/report/propdata.h"
#include "platform/report/report.h"
#include "platform/report/text_util.h"

namespace report {
namespace detail {

namespace {

constexpr double kPixelsPerMm = 96.0 / 25.4;

double Coord(const pugi::xml_node& n, const char* name, double def = 0) {
  pugi::xml_attribute a = n.attribute(name);
  return a ? ParseCoordinate(a.value()) : def;
}

int64_t Int(const pugi::xml_node& n, const char* name, int64_t def = 0) {
  pugi::xml_attribute a = n.attribute(name);
  if (!a) return def;
  char* end = nullptr;
  long long v = std::strtoll(a.value(), &end, 10);
  return end == a.value() ? def : v;
}

bool Bool(const pugi::xml_node& n, const char* name, bool def) {
  pugi::xml_attribute a = n.attribute(name);
  if (!a) return def;
  return sys::EqualsNoCase(a.value(), "True") || std::strcmp(a.value(), "1") == 0;
}

std::string Str(const pugi::xml_node& n, const char* name) { return n.attribute(name).value(); }

// Font.* (or Highlight.Font.*) attributes over the defaults in `font`.
void ReadFont(const pugi::xml_node& n, const std::string& prefix, Font& font) {
  pugi::xml_attribute a;
  if ((a = n.attribute((prefix + "Name").c_str()))) font.name = a.value();
  if ((a = n.attribute((prefix + "Height").c_str()))) {
    double h = std::fabs(ParseCoordinate(a.value()));
    if (h > 0 && h < 1000) font.height_px = h;
  }
  font.style = static_cast<int>(Int(n, (prefix + "Style").c_str(), font.style));
  font.color = Int(n, (prefix + "Color").c_str(), font.color);
}

void ReadFrame(const pugi::xml_node& n, Frame& frame) {
  frame.typ = static_cast<int>(Int(n, "Frame.Typ", 0));
  frame.color = Int(n, "Frame.Color", 0);
  frame.width = Coord(n, "Frame.Width", 1);
  if (!(frame.width > 0) || frame.width > 100) frame.width = 1;
}

GradientStyle GradientStyleOf(const std::string& s) {
  static const struct {
    const char* name;
    GradientStyle style;
  } kStyles[] = {
      {"gsHorizontal", GradientStyle::kHorizontal},     {"gsVertical", GradientStyle::kVertical},
      {"gsHorizCenter", GradientStyle::kHorizontalCentre}, {"gsVertCenter", GradientStyle::kVerticalCentre},
      {"gsElliptic", GradientStyle::kRadial},           {"gsRectangle", GradientStyle::kRadial},
  };
  for (const auto& k : kStyles)
    if (sys::EqualsNoCase(s, k.name)) return k.style;
  return GradientStyle::kHorizontal;
}

// A gradient view (Style, BeginColor, EndColor: white to grey, left to
// right when absent) or an object's gradient fill (FillType="ftGradient"
// with Fill.GradientStyle, Fill.StartColor, Fill.EndColor: white to black).
void ReadGradient(const pugi::xml_node& n, bool view, Gradient& g) {
  if (view) {
    g.style = GradientStyleOf(n.attribute("Style").value());
    g.begin = Int(n, "BeginColor", 0xFFFFFF);
    g.end = Int(n, "EndColor", 0x808080);
  } else if (sys::EqualsNoCase(n.attribute("FillType").value(), "ftGradient")) {
    g.style = GradientStyleOf(n.attribute("Fill.GradientStyle").value());
    g.begin = Int(n, "Fill.StartColor", 0xFFFFFF);
    g.end = Int(n, "Fill.EndColor", 0);
  }
}

// Color (older files) or Fill.BackColor (newer ones).
int64_t ReadFill(const pugi::xml_node& n) {
  if (n.attribute("Fill.BackColor")) return Int(n, "Fill.BackColor", kNoColor);
  return Int(n, "Color", kNoColor);
}

HAlign ReadHAlign(const std::string& s) {
  if (s == "haRight") return HAlign::kRight;
  if (s == "haCenter") return HAlign::kCenter;
  if (s == "haBlock") return HAlign::kBlock;
  return HAlign::kLeft;
}

VAlign ReadVAlign(const std::string& s) {
  if (s == "vaBottom") return VAlign::kBottom;
  if (s == "vaCenter") return VAlign::kCenter;
  return VAlign::kTop;
}

// The object kinds drawn, by class name; anything else is skipped.
bool ObjectKindOf(const std::string& type, ObjectKind& kind) {
  static const struct {
    const char* type;
    ObjectKind kind;
  } kKinds[] = {
      {"TfrxMemoView", ObjectKind::kMemo},     {"TfrxSysMemoView", ObjectKind::kMemo},
      {"TfrxLineView", ObjectKind::kLine},     {"TfrxShapeView", ObjectKind::kShape},
      {"TfrxPictureView", ObjectKind::kPicture}, {"TfrxChartView", ObjectKind::kChart},
      {"TfrxDBCrossView", ObjectKind::kCross}, {"TfrxCrossView", ObjectKind::kCross},
      {"TfrxSubreport", ObjectKind::kSubreport}, {"TfrxGradientView", ObjectKind::kGradient},
      {"TfrxBarCodeView", ObjectKind::kBarcode},
  };
  for (const auto& k : kKinds)
    if (type == k.type) {
      kind = k.kind;
      return true;
    }
  return false;
}

bool BandKindOf(const std::string& type, BandKind& kind) {
  static const struct {
    const char* type;
    BandKind kind;
  } kKinds[] = {
      {"TfrxReportTitle", BandKind::kReportTitle},   {"TfrxReportSummary", BandKind::kReportSummary},
      {"TfrxPageHeader", BandKind::kPageHeader},     {"TfrxPageFooter", BandKind::kPageFooter},
      {"TfrxColumnHeader", BandKind::kColumnHeader}, {"TfrxColumnFooter", BandKind::kColumnFooter},
      {"TfrxHeader", BandKind::kHeader},             {"TfrxFooter", BandKind::kFooter},
      {"TfrxMasterData", BandKind::kMasterData},     {"TfrxDetailData", BandKind::kDetailData},
      {"TfrxSubdetailData", BandKind::kSubdetailData}, {"TfrxGroupHeader", BandKind::kGroupHeader},
      {"TfrxGroupFooter", BandKind::kGroupFooter},   {"TfrxChild", BandKind::kChild},
      {"TfrxOverlay", BandKind::kOverlay},
  };
  for (const auto& k : kKinds)
    if (type == k.type) {
      kind = k.kind;
      return true;
    }
  return false;
}

// Text, or Memo.Text in older files, or a <Memo> child element.
std::string ReadMemoText(const pugi::xml_node& n) {
  if (pugi::xml_attribute a = n.attribute("Text")) return a.value();
  for (const char* name : {"Memo.Text", "Memo.UTF8W", "Memo.UTF8"})
    if (pugi::xml_attribute a = n.attribute(name)) return a.value();
  return std::string();
}

// True for a script that does nothing: blank, or "begin end." alone.
bool IsEmptyScript(const std::string& script) {
  std::string compact;
  for (char c : script)
    if (!IsBlank(c)) compact += c;
  return compact.empty() || sys::EqualsNoCase(compact, "beginend.");
}

std::string DescribeSkipped(const pugi::xml_node& n, const char* why) {
  std::string s = n.name();
  if (const char* name = n.attribute("Name").value(); *name) s += std::string(" ") + name;
  if (why && *why) s += std::string(" (") + why + ")";
  return s;
}

const char* SkipReason(const std::string& type) {
  if (type.find("DMP") != std::string::npos) return "dot-matrix";
  return "not supported";
}

void ReadObject(const pugi::xml_node& n, ObjectKind kind, Object& o);

// The lines of a field list such as RowFields.Text, blank ones left out.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string line = sys::Trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!line.empty()) out.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

CrossFunction CrossFunctionOf(const std::string& name) {
  static const struct {
    const char* name;
    CrossFunction fn;
  } kFunctions[] = {{"cfCount", CrossFunction::kCount}, {"cfMin", CrossFunction::kMin},
                    {"cfMax", CrossFunction::kMax},     {"cfAvg", CrossFunction::kAverage},
                    {"cfAverage", CrossFunction::kAverage}};
  for (const auto& f : kFunctions)
    if (sys::EqualsNoCase(name, f.name)) return f.fn;
  return CrossFunction::kSum;
}

// A memo styling part of a cross-tab when the template gives none: framed,
// 10 pt Arial, 20 pixels high.
Object CrossMemo(const std::string& text, HAlign align, bool bold) {
  Object m;
  m.type_name = "TfrxMemoView";
  m.text = text;
  m.halign = align;
  m.valign = VAlign::kCenter;
  m.height = 20;
  m.word_wrap = false;
  m.frame.typ = 15;
  m.frame.color = 0x808080;
  if (bold) m.font.style = 1;
  return m;
}

// The cross-tab's fields, options and styling memos. The memos come as a
// small XML document (<cross><cellmemos><TfrxMemoView .../>...) in the
// Memos entry of PropData (or a Memos attribute); the aggregate of each
// cell field from CellFunctions (cfSum, cfCount, cfMin, cfMax, cfAvg).
void ReadCross(const pugi::xml_node& n, Object& o) {
  auto c = std::make_shared<Cross>();
  c->dataset = Str(n, "DataSetName");
  if (c->dataset.empty()) c->dataset = Str(n, "DataSet");
  c->row_fields = Lines(Str(n, "RowFields.Text"));
  c->column_fields = Lines(Str(n, "ColumnFields.Text"));
  c->cell_fields = Lines(Str(n, "CellFields.Text"));
  c->row_total = Bool(n, "ShowRowTotal", true);
  c->column_total = Bool(n, "ShowColumnTotal", true);
  c->down_then_across = Bool(n, "DownThenAcross", false);
  const std::string prop = Str(n, "PropData");
  std::string functions = Str(n, "CellFunctions.Text");
  if (functions.empty() && !prop.empty()) functions = DecodePropDataText(prop, "CellFunctions");
  std::string memos_xml = Str(n, "Memos");
  if (memos_xml.empty() && !prop.empty()) memos_xml = DecodePropDataText(prop, "Memos");
  std::vector<std::string> fn_names = Lines(functions);
  for (size_t i = 0; i < c->cell_fields.size(); ++i)
    c->functions.push_back(i < fn_names.size() ? CrossFunctionOf(fn_names[i]) : CrossFunction::kSum);

  pugi::xml_document doc;
  if (!memos_xml.empty())
    doc.load_buffer(memos_xml.data(), memos_xml.size(), pugi::parse_default, pugi::encoding_utf8);
  pugi::xml_node cross = doc.child("cross");
  // The i-th memo of a list, read over `def`, or def itself.
  auto memo = [&cross](const char* list, size_t i, Object def) {
    size_t k = 0;
    for (pugi::xml_node m : cross.child(list).children()) {
      if (m.type() != pugi::node_element) continue;
      if (k++ != i) continue;
      Object read;
      ReadObject(m, ObjectKind::kMemo, read);
      if (!m.attribute("Text") && !m.attribute("Memo.Text")) read.text = def.text;
      if (!m.attribute("Height")) read.height = def.height;
      return read;
    }
    return def;
  };
  for (size_t i = 0; i < c->row_fields.size(); ++i) {
    c->row_memos.push_back(memo("rowmemos", i, CrossMemo("", HAlign::kLeft, false)));
    c->corner_memos.push_back(memo("cornermemos", i, CrossMemo(c->row_fields[i], HAlign::kLeft, true)));
  }
  for (size_t i = 0; i < c->column_fields.size(); ++i)
    c->column_memos.push_back(memo("columnmemos", i, CrossMemo("", HAlign::kCenter, false)));
  for (size_t i = 0; i < c->cell_fields.size(); ++i) {
    c->cell_memos.push_back(memo("cellmemos", i, CrossMemo("", HAlign::kRight, false)));
    Object total = c->cell_memos.back();
    total.font.style |= 1;
    c->total_memos.push_back(memo("celltotalmemos", i, total));
  }
  c->row_total_memo = memo("rowtotalmemos", 0, CrossMemo("Total", HAlign::kLeft, true));
  c->column_total_memo = memo("columntotalmemos", 0, CrossMemo("Total", HAlign::kCenter, true));
  o.cross = std::move(c);
}

// How a series class of the chart stream is drawn; `near` tells that the
// kind only comes near what the class draws.
SeriesKind SeriesKindOf(const std::string& class_name, bool& near) {
  static const struct {
    const char* name;
    SeriesKind kind;
    bool near;
  } kKinds[] = {
      {"TBarSeries", SeriesKind::kBar, false},      {"THorizBarSeries", SeriesKind::kBar, true},
      {"TLineSeries", SeriesKind::kLine, false},    {"TFastLineSeries", SeriesKind::kLine, false},
      {"TAreaSeries", SeriesKind::kLine, true},     {"TPointSeries", SeriesKind::kLine, true},
      {"THorizLineSeries", SeriesKind::kLine, true}, {"TPieSeries", SeriesKind::kPie, false},
      {"TDonutSeries", SeriesKind::kPie, true},
  };
  for (const auto& k : kKinds)
    if (sys::EqualsNoCase(class_name, k.name)) {
      near = k.near;
      return k.kind;
    }
  near = true;
  return SeriesKind::kBar;
}

void ReadObject(const pugi::xml_node& n, ObjectKind kind, Object& o) {
  o.kind = kind;
  o.type_name = n.name();
  o.name = Str(n, "Name");
  o.left = Coord(n, "Left");
  o.top = Coord(n, "Top");
  o.width = Coord(n, "Width");
  o.height = Coord(n, "Height");
  o.visible = Bool(n, "Visible", true);
  ReadFrame(n, o.frame);
  o.fill = ReadFill(n);
  ReadGradient(n, kind == ObjectKind::kGradient, o.gradient);
  switch (kind) {
    case ObjectKind::kMemo: {
      o.text = ReadMemoText(n);
      o.halign = ReadHAlign(Str(n, "HAlign"));
      o.valign = ReadVAlign(Str(n, "VAlign"));
      ReadFont(n, "Font.", o.font);
      o.word_wrap = Bool(n, "WordWrap", true);
      o.allow_html = Bool(n, "AllowHTMLTags", false);
      o.hide_zeros = Bool(n, "HideZeros", false);
      o.rotation = static_cast<int>(Int(n, "Rotation", 0));
      o.stretches = n.attribute("StretchMode") && Str(n, "StretchMode") != "smDontStretch";
      std::string kind_text = Str(n, "DisplayFormat.Kind");
      if (kind_text == "fkNumeric") o.format_kind = FormatKind::kNumeric;
      else if (kind_text == "fkDateTime") o.format_kind = FormatKind::kDateTime;
      else if (kind_text == "fkBoolean") o.format_kind = FormatKind::kBoolean;
      o.format_str = Str(n, "DisplayFormat.FormatStr");
      o.format_decimal_separator = Str(n, "DisplayFormat.DecimalSeparator");
      o.highlight.condition = Str(n, "Highlight.Condition");
      o.highlight.apply_font = Bool(n, "Highlight.ApplyFont", true);
      o.highlight.font = o.font;
      ReadFont(n, "Highlight.Font.", o.highlight.font);
      o.highlight.color = n.attribute("Highlight.Fill.BackColor")
                              ? Int(n, "Highlight.Fill.BackColor", kNoColor)
                              : Int(n, "Highlight.Color", kNoColor);
      break;
    }
    case ObjectKind::kLine:
      o.diagonal = Bool(n, "Diagonal", false);
      if (!n.attribute("Frame.Typ")) o.frame.typ = 0;
      break;
    case ObjectKind::kShape: {
      std::string shape = Str(n, "Shape");
      if (shape == "skRoundRectangle") o.shape = ShapeKind::kRoundRectangle;
      else if (shape == "skEllipse") o.shape = ShapeKind::kEllipse;
      else if (shape == "skTriangle") o.shape = ShapeKind::kTriangle;
      else if (shape == "skDiamond") o.shape = ShapeKind::kDiamond;
      break;
    }
    case ObjectKind::kPicture:
      DecodePicture(Str(n, "Picture.PropData"), o.picture, o.picture_ext);
      break;
    case ObjectKind::kCross:
      ReadCross(n, o);
      break;
    case ObjectKind::kSubreport:
      o.subreport_page = Str(n, "Page");
      break;
    case ObjectKind::kGradient:
      break;
    case ObjectKind::kBarcode: {
      // The value: an Expression, a dataset's field, or the Text (which may
      // hold [expr] parts like a memo's).
      const std::string expr = sys::Trim(Str(n, "Expression"));
      const std::string field = Str(n, "DataField"), dataset = Str(n, "DataSetName").empty()
                                                                ? Str(n, "DataSet")
                                                                : Str(n, "DataSetName");
      if (!expr.empty()) o.text = "[" + expr + "]";
      else if (!field.empty() && !dataset.empty()) o.text = "[" + dataset + ".\"" + field + "\"]";
      else o.text = ReadMemoText(n);
      o.bar_type = Str(n, "BarType");
      if (o.bar_type.empty()) o.bar_type = "bcCode39";
      o.show_text = Bool(n, "ShowText", true);
      o.rotation = static_cast<int>(Int(n, "Rotation", 0));
      break;
    }
    case ObjectKind::kChart: {
      // The n-th item of SeriesData feeds the n-th series of the chart's
      // stream, which gives its kind; without a stream every series is bars.
      const std::vector<std::string> classes =
          DecodeChartSeriesClasses(n.attribute("Chart") ? Str(n, "Chart") : Str(n, "PropData"));
      for (pugi::xml_node item : n.child("SeriesData").children("item")) {
        ChartSeries s;
        if (o.series.size() < classes.size()) {
          bool near = false;
          s.kind = SeriesKindOf(classes[o.series.size()], near);
          if (near) s.near_kind = classes[o.series.size()];
        }
        s.dataset = Str(item, "DataSetName");
        if (s.dataset.empty()) s.dataset = Str(item, "DataSet");
        s.labels = Str(item, "Source1");
        s.values = Str(item, "Source2");
        o.series.push_back(std::move(s));
      }
      break;
    }
  }
}

void ReadBand(const pugi::xml_node& n, BandKind kind, Band& b, std::vector<std::string>& skipped) {
  b.kind = kind;
  b.name = Str(n, "Name");
  b.top = Coord(n, "Top");
  b.height = Coord(n, "Height");
  b.visible = Bool(n, "Visible", true);
  b.dataset = Str(n, "DataSetName");
  if (b.dataset.empty()) b.dataset = Str(n, "DataSet");
  b.row_count = static_cast<int>(Int(n, "RowCount", 0));
  b.filter = Str(n, "Filter");
  b.condition = Str(n, "Condition");
  b.child = Str(n, "Child");
  b.start_new_page = Bool(n, "StartNewPage", false);
  b.print_on_first_page = Bool(n, "PrintOnFirstPage", true);
  b.print_on_last_page = Bool(n, "PrintOnLastPage", true);
  b.print_if_detail_empty = Bool(n, "PrintIfDetailEmpty", false);
  b.stretched = Bool(n, "Stretched", false);
  if (Int(n, "Columns", 1) > 1) skipped.push_back(DescribeSkipped(n, "columns printed as one"));
  b.fill = ReadFill(n);
  ReadFrame(n, b.frame);
  if (n.attribute("OnBeforePrint") || n.attribute("OnAfterPrint"))
    skipped.push_back(DescribeSkipped(n, "event script"));
  for (pugi::xml_node child : n.children()) {
    if (child.type() != pugi::node_element) continue;
    ObjectKind ok;
    std::string type = child.name();
    if (!ObjectKindOf(type, ok)) {
      skipped.push_back(DescribeSkipped(child, SkipReason(type)));
      continue;
    }
    Object o;
    ReadObject(child, ok, o);
    if (child.attribute("OnBeforePrint") || child.attribute("OnAfterData"))
      skipped.push_back(DescribeSkipped(child, "event script"));
    b.objects.push_back(std::move(o));
  }
}

void ReadPage(const pugi::xml_node& n, Page& p, std::vector<std::string>& skipped) {
  p.name = Str(n, "Name");
  p.paper_width_mm = Coord(n, "PaperWidth", 210);
  p.paper_height_mm = Coord(n, "PaperHeight", 297);
  p.left_mm = Coord(n, "LeftMargin", 10);
  p.right_mm = Coord(n, "RightMargin", 10);
  p.top_mm = Coord(n, "TopMargin", 10);
  p.bottom_mm = Coord(n, "BottomMargin", 10);
  p.landscape = Str(n, "Orientation") == "poLandscape";
  // Paper sizes are stored for portrait; landscape swaps them.
  if (p.landscape && p.paper_width_mm < p.paper_height_mm)
    std::swap(p.paper_width_mm, p.paper_height_mm);
  // A page too small to hold anything is read as A4, so a layout always
  // has room to advance.
  if (!(p.paper_width_mm >= 10 && p.paper_width_mm <= 5000)) p.paper_width_mm = 210;
  if (!(p.paper_height_mm >= 10 && p.paper_height_mm <= 5000)) p.paper_height_mm = 297;
  for (double* m : {&p.left_mm, &p.right_mm, &p.top_mm, &p.bottom_mm})
    if (!(*m >= 0 && *m <= 100)) *m = 10;
  if ((p.top_mm + p.bottom_mm) * kPixelsPerMm > p.paper_height_mm * kPixelsPerMm / 2)
    p.top_mm = p.bottom_mm = 10;
  p.page_objects.kind = BandKind::kOverlay;
  p.page_objects.name = p.name;
  for (pugi::xml_node child : n.children()) {
    if (child.type() != pugi::node_element) continue;
    BandKind bk;
    ObjectKind ok;
    std::string type = child.name();
    if (ObjectKindOf(type, ok)) {
      Object o;
      ReadObject(child, ok, o);
      p.page_objects.objects.push_back(std::move(o));
      continue;
    }
    if (!BandKindOf(type, bk)) {
      skipped.push_back(DescribeSkipped(child, SkipReason(type)));
      continue;
    }
    Band b;
    ReadBand(child, bk, b, skipped);
    p.bands.push_back(std::move(b));
  }
}

void ReadVariables(const pugi::xml_node& root, Template& t) {
  for (pugi::xml_node item : root.child("Variables").children("item")) {
    std::string name = item.attribute("Name").value();
    // A name starting with a blank is a category.
    if (name.empty() || name[0] == ' ') continue;
    t.variables.push_back({name, item.attribute("Value").value()});
  }
}

void ReadDatasets(const pugi::xml_node& root, Template& t) {
  for (pugi::xml_node item : root.child("Datasets").children("item"))
    t.datasets.push_back({Str(item, "DataSet"), Str(item, "DataSetName")});
}

}  // namespace

double ParseCoordinate(const std::string& text) {
  std::string s = text;
  for (char& c : s)
    if (c == ',') c = '.';
  const char* begin = s.c_str();
  while (*begin == ' ') ++begin;
  char* end = nullptr;
  double v = std::strtod(begin, &end);
  if (end == begin || !std::isfinite(v)) return 0;
  return v;
}

namespace {

// How deep parents may nest; deeper chains are refused like a cycle.
constexpr size_t kMaxParents = 16;

// The file name a ParentReport value names: written elsewhere it may carry a
// Windows or relative path, of which only the last part counts.
std::string ParentFileName(const std::string& value) {
  std::string name = sys::Trim(value);
  size_t cut = name.find_last_of("/\\:");
  if (cut != std::string::npos) name.erase(0, cut + 1);
  if (name == "." || name == "..") name.clear();
  return name;
}

bool SameName(const pugi::xml_node& n, const char* name) {
  return sys::EqualsNoCase(n.attribute("Name").value(), name);
}

// Sets the attributes of `from` on `to`, over what `to` has.
void OverrideAttributes(pugi::xml_node to, const pugi::xml_node& from, const char* except) {
  for (pugi::xml_attribute a : from.attributes()) {
    if (except && std::strcmp(a.name(), except) == 0) continue;
    pugi::xml_attribute t = to.attribute(a.name());
    if (!t) t = to.append_attribute(a.name());
    t.set_value(a.value());
  }
}

// The key of a Datasets or Variables item: a same-keyed child item replaces.
std::string ItemKey(const pugi::xml_node& item) {
  if (pugi::xml_attribute a = item.attribute("Name")) return sys::UpperCase(a.value());
  if (pugi::xml_attribute a = item.attribute("DataSetName")) return sys::UpperCase(a.value());
  return sys::UpperCase(item.attribute("DataSet").value());
}

void MergeItems(pugi::xml_node base_root, const pugi::xml_node& list) {
  pugi::xml_node to = base_root.child(list.name());
  if (!to) to = base_root.prepend_child(list.name());
  for (pugi::xml_node item : list.children()) {
    if (item.type() != pugi::node_element) continue;
    const std::string key = ItemKey(item);
    pugi::xml_node same;
    for (pugi::xml_node old : to.children())
      if (old.type() == pugi::node_element && ItemKey(old) == key) same = old;
    if (same) {
      to.insert_copy_before(item, same);
      to.remove_child(same);
    } else {
      to.append_copy(item);
    }
  }
}

// Applies an inherited element (the root or an <inherited Name=".."/>) to
// the parent's element it names: its attributes override, an <inherited>
// inside names the parent's object at the same place, a class element is a
// new object of this container (replacing a same-named one).
void ApplyInherited(pugi::xml_node base, const pugi::xml_node& child, std::vector<std::string>& skipped,
                    int depth = 0) {
  OverrideAttributes(base, child, depth == 0 ? "ParentReport" : nullptr);
  for (pugi::xml_node c : child.children()) {
    if (c.type() != pugi::node_element) continue;
    const char* tag = c.name();
    const char* name = c.attribute("Name").value();
    if (depth == 0 && (std::strcmp(tag, "Datasets") == 0 || std::strcmp(tag, "Variables") == 0)) {
      MergeItems(base, c);
      continue;
    }
    pugi::xml_node same;
    if (*name)
      for (pugi::xml_node b : base.children())
        if (b.type() == pugi::node_element && SameName(b, name)) same = b;
    if (std::strcmp(tag, "inherited") == 0) {
      // An object the child moved to another container is still found.
      if (!same && *name)
        same = base.root().find_node([name](pugi::xml_node n) { return SameName(n, name); });
      if (!same || depth > 64) {
        skipped.push_back(std::string("inherited ") + name + " (not in the parent template)");
        continue;
      }
      ApplyInherited(same, c, skipped, depth + 1);
    } else if (same) {
      base.insert_copy_before(c, same);
      base.remove_child(same);
    } else {
      base.append_copy(c);
    }
  }
}

// Parses a template's bytes into doc with its root as TfrxReport, applying
// an inherited template over its parents. chain: the file names read so far,
// the first one outermost.
void LoadDocument(const std::string& bytes, pugi::xml_document& doc, const TemplateFolder* folder,
                  std::vector<std::string>& chain, std::vector<std::string>& skipped) {
  // Some files carry raw single-byte characters; pugixml takes bytes as they
  // are when told the text is UTF-8 and does not check it.
  pugi::xml_parse_result r =
      doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
  pugi::xml_node root = doc.child("TfrxReport");
  pugi::xml_node inherited = root ? pugi::xml_node() : doc.child("inherited");
  if (!r && !root && !inherited)
    throw ReportError(std::string("not a report template (") + r.description() + ")");
  if (!root && !inherited) throw ReportError("not a report template (no TfrxReport element)");
  if (root) return;
  const std::string parent = ParentFileName(inherited.attribute("ParentReport").value());
  if (parent.empty()) throw ReportError("an inherited template that names no parent template (ParentReport)");
  for (const std::string& seen : chain) {
    if (!sys::EqualsNoCase(seen, parent)) continue;
    std::string path;
    for (const std::string& c : chain) path += c + " -> ";
    throw ReportError("the template inherits from itself: " + path + parent);
  }
  if (chain.size() >= kMaxParents)
    throw ReportError("the template inherits over more than " + std::to_string(kMaxParents) + " parents");
  std::string parent_bytes;
  if (!folder || !folder->read || !folder->read(parent, parent_bytes))
    throw ReportError("the parent template " + parent + " is missing from the template's folder");
  chain.push_back(parent);
  pugi::xml_document base;
  try {
    LoadDocument(parent_bytes, base, folder, chain, skipped);
  } catch (const ReportError& e) {
    const std::string what = e.what();
    // A cycle or a missing parent further up is named as it stands.
    if (what.compare(0, 4, "the ") == 0) throw;
    throw ReportError("parent template " + parent + ": " + what);
  }
  ApplyInherited(base.child("TfrxReport"), inherited, skipped);
  doc.reset(base);
}

}  // namespace

void LoadTemplate(const std::string& bytes, Template& out, const TemplateFolder* folder) {
  out = Template();
  pugi::xml_document doc;
  std::vector<std::string> chain;
  if (folder && !folder->name.empty()) chain.push_back(folder->name);
  LoadDocument(bytes, doc, folder, chain, out.skipped);
  pugi::xml_node root = doc.child("TfrxReport");
  out.double_pass = Bool(root, "EngineOptions.DoublePass", false);
  const std::string script = Str(root, "ScriptText.Text");
  if (!IsEmptyScript(script)) out.skipped.push_back("script (ScriptText)");
  ReadDatasets(root, out);
  ReadVariables(root, out);
  // Older files keep datasets and variables inside the hex PropData stream.
  if (pugi::xml_attribute prop = root.attribute("PropData")) {
    PropDataLists lists = DecodeReportPropData(prop.value());
    for (const auto& d : lists.datasets) out.datasets.push_back({d.first, d.second});
    for (const auto& v : lists.variables) {
      if (v.first.empty() || v.first[0] == ' ') continue;
      out.variables.push_back({v.first, v.second});
    }
  }
  for (pugi::xml_node child : root.children()) {
    if (child.type() != pugi::node_element) continue;
    std::string type = child.name();
    if (type == "TfrxReportPage") {
      Page p;
      ReadPage(child, p, out.skipped);
      out.pages.push_back(std::move(p));
    } else if (type == "TfrxDialogPage") {
      out.skipped.push_back(DescribeSkipped(child, "dialog page"));
    }
  }
  // The pages sub-reports name print inside them, not on their own.
  auto mark = [&out](const Band& b) {
    for (const Object& o : b.objects)
      if (o.kind == ObjectKind::kSubreport)
        for (Page& p : out.pages)
          if (sys::EqualsNoCase(p.name, o.subreport_page)) p.subreport = true;
  };
  for (const Page& p : out.pages) {
    mark(p.page_objects);
    for (const Band& b : p.bands) mark(b);
  }
}

}  // namespace detail
}  // namespace report
