// The HTML export: one file, pages one after the other, each band a block
// of its height with its objects absolutely placed; pictures written beside
// the file; charts and lines as inline SVG; a print stylesheet that puts one
// report page on each sheet.
#include "platform/report/html_export.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/report/colors.h"
#include "platform/report/report.h"
#include "platform/report/text_util.h"
#include "platform/sys/text.h"

namespace report {
namespace detail {

namespace {

std::string Num(double v) { return detail::Hundredths(v, true); }

std::string Css(const Rgb& c) {
  char buf[8];
  // Each channel is masked to one byte, so the text is always '#' and six hex digits and fits the
  // 8-byte buffer with its terminator; r=255, g=0, b=16 gives "#ff0010".
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r & 255, c.g & 255, c.b & 255);
  return buf;
}

// The colour as CSS, or `fallback` when it is none.
std::string CssColor(int64_t color, const char* fallback) {
  Rgb c;
  return ToRgb(color, c) ? Css(c) : fallback;
}

// A report's text keeps its line breaks as LF only: carriage returns are
// dropped, the rest escaped as every page escapes.
void Escape(const std::string& s, std::string& out) {
  size_t from = 0;
  // Each carriage return is skipped by escaping only the text between them: for "a\r\nb" the loop
  // escapes "a", moves `from` past the CR, and the final call escapes "\nb", giving "a\nb".
  for (size_t cr = s.find('\r'); cr != std::string::npos; cr = s.find('\r', from)) {
    sys::AppendHtmlEscaped(std::string_view(s).substr(from, cr - from), out);
    from = cr + 1;
  }
  sys::AppendHtmlEscaped(std::string_view(s).substr(from), out);
}

std::string Escaped(const std::string& s) {
  std::string out;
  Escape(s, out);
  return out;
}

// Text with the few tags templates may allow (b, i, u, br, font color);
// everything else is escaped.
void EscapeAllowingTags(const std::string& s, std::string& out) {
  // A tag is matched whole after lowercasing, so "<b>" and "<B>" pass but "<b >" or "<b class=x>"
  // match nothing and are escaped as text.
  static const char* kSimple[] = {"b", "/b", "i", "/i", "u", "/u", "br", "br/", "/font", "s", "/s"};
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '<') {
      // A '<' with no later '>' is not a tag and falls through to be escaped as one character.
      size_t close = s.find('>', i);
      if (close != std::string::npos) {
        std::string tag = sys::LowerCase(s.substr(i + 1, close - i - 1));
        bool done = false;
        for (const char* t : kSimple)
          if (tag == t) {
            // The tag is rebuilt from the lowercased name, so any case in the template comes out
            // lower case.
            out += "<" + tag + ">";
            done = true;
          }
        // Only the prefix is compared; everything after "font color=" is taken as the colour.
        if (!done && tag.compare(0, 11, "font color=") == 0) {
          std::string color = tag.substr(11);
          // Quotes are dropped, so `font color="#ff0000"` and `font color=#ff0000` both give
          // #ff0000.
          color.erase(std::remove(color.begin(), color.end(), '"'), color.end());
          // The colour must be 1 to 20 letters, digits or '#'. A space, semicolon or other sign
          // rejects the whole tag, which is then escaped.
          bool ok = !color.empty() && color.size() <= 20;
          for (char c : color)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '#') ok = false;
          if (ok) {
            out += "<font color=\"" + color + "\">";
            done = true;
          }
        }
        if (done) {
          i = close + 1;
          continue;
        }
      }
    }
    // A rejected '<' is escaped alone and the scan resumes at the next character, so the rest of a
    // rejected tag is escaped one character at a time.
    Escape(std::string(1, s[i]), out);
    ++i;
  }
}

std::string FontCss(const Font& f) {
  std::string css = "font-family:'" + Escaped(f.name) + "',Arial,sans-serif;font-size:" + Num(f.height_px) +
                    "px;color:" + CssColor(f.color, "#000") + ";";
  // Style bits: 1 bold, 2 italic, 4 underline, 8 strike-through. The mask 12 tests either of the
  // last two, so style 12 gives "text-decoration:underline line-through;".
  if (f.style & 1) css += "font-weight:bold;";
  if (f.style & 2) css += "font-style:italic;";
  if (f.style & 12) css += std::string("text-decoration:") + (f.style & 4 ? "underline " : "") +
                           (f.style & 8 ? "line-through" : "") + ";";
  return css;
}

std::string FrameCss(const Frame& f) {
  // Frame bits: 1 left, 2 right, 4 top, 8 bottom. Zero means no lines, and 15 draws all four sides
  // with the same width and colour.
  if (!f.typ) return std::string();
  std::string border = Num(f.width) + "px solid " + CssColor(f.color, "#000");
  std::string css;
  if (f.typ & 1) css += "border-left:" + border + ";";
  if (f.typ & 2) css += "border-right:" + border + ";";
  if (f.typ & 4) css += "border-top:" + border + ";";
  if (f.typ & 8) css += "border-bottom:" + border + ";";
  return css;
}

// A gradient as a CSS background ("" for none).
std::string GradientCss(const Gradient& g) {
  // Both colours are worked out before the switch and default to white into black when a colour is
  // none.
  const std::string a = CssColor(g.begin, "#fff"), b = CssColor(g.end, "#000");
  switch (g.style) {
    case GradientStyle::kNone: return std::string();
    case GradientStyle::kHorizontal: return "background:linear-gradient(to right," + a + "," + b + ");";
    case GradientStyle::kVertical: return "background:linear-gradient(to bottom," + a + "," + b + ");";
    // The centre styles run begin, end, begin, mirroring the 0, 0.5, 1 stops of SvgGradient.
    case GradientStyle::kHorizontalCentre: return "background:linear-gradient(to right," + a + "," + b + "," + a + ");";
    case GradientStyle::kVerticalCentre: return "background:linear-gradient(to bottom," + a + "," + b + "," + a + ");";
    case GradientStyle::kRadial: return "background:radial-gradient(" + a + "," + b + ");";
  }
  // Reached only for a style value outside the enumerators.
  return std::string();
}

// A gradient as an SVG paint server with the id given.
std::string SvgGradient(const Gradient& g, const std::string& id) {
  const std::string a = CssColor(g.begin, "#fff"), b = CssColor(g.end, "#000");
  auto stop = [](const char* at, const std::string& c) {
    return std::string("<stop offset=\"") + at + "\" stop-color=\"" + c + "\"/>";
  };
  if (g.style == GradientStyle::kRadial)
    return "<defs><radialGradient id=\"" + id + "\">" + stop("0", a) + stop("1", b) + "</radialGradient></defs>";
  // A horizontal gradient runs from (0,0) to (1,0) and a vertical one to (0,1), in units of the
  // shape's bounding box.
  const bool across = g.style == GradientStyle::kHorizontal || g.style == GradientStyle::kHorizontalCentre;
  const bool centre = g.style == GradientStyle::kHorizontalCentre || g.style == GradientStyle::kVerticalCentre;
  return "<defs><linearGradient id=\"" + id + "\" x1=\"0\" y1=\"0\" x2=\"" + (across ? "1" : "0") + "\" y2=\"" +
         (across ? "0" : "1") + "\">" + stop("0", a) + (centre ? stop("0.5", b) + stop("1", a) : stop("1", b)) +
         "</linearGradient></defs>";
}

// A memo's look without its place: font, frame, fill (or the memo's
// gradient, unless a highlight changed the fill), alignment.
std::string MemoLookCss(const Object& o, const Font& font, int64_t fill_color) {
  std::string css = FontCss(font) + FrameCss(o.frame);
  Rgb fill;
  // The gradient is used only when the fill passed in is the memo's own. A highlight with another
  // fill gets a plain background instead, and a fill that ToRgb rejects gets none.
  if (o.gradient.style != GradientStyle::kNone && fill_color == o.fill) css += GradientCss(o.gradient);
  else if (ToRgb(fill_color, fill)) css += "background:" + Css(fill) + ";";
  // kAlign is indexed by the HAlign value, so the enumerators must keep the order left, right,
  // center, justify. Left is the CSS default and is not written.
  static const char* kAlign[] = {"left", "right", "center", "justify"};
  if (o.halign != HAlign::kLeft) css += std::string("text-align:") + kAlign[static_cast<int>(o.halign)] + ";";
  return css;
}

// Left, top, width, height of an object whose size may be negative.
Box Normalised(double x, double y, double w, double h) {
  // A negative size moves the origin back: x=10, w=-30 gives x=-20, w=30.
  if (w < 0) x += w, w = -w;
  if (h < 0) y += h, h = -h;
  return {x, y, w, h};
}

std::string BoxCss(const Box& b) {
  return "left:" + Num(b.x) + "px;top:" + Num(b.y) + "px;width:" + Num(b.w) + "px;height:" + Num(b.h) + "px;";
}

// A page that shows the export may scale every page to the screen by
// setting --fit (the export itself runs no script); printed, pages keep
// their size.
const char* kStyle =
    "body{margin:0;background:#e8e8e8}\n"
    ".page{position:relative;overflow:hidden;background:#fff;margin:12px auto;"
    "box-shadow:0 1px 4px rgba(0,0,0,.3);zoom:var(--fit,1)}\n"
    ".band{position:absolute;left:0}\n"
    ".band>*{position:absolute;box-sizing:border-box;margin:0}\n"
    ".m{overflow:hidden;line-height:1.15;padding:0 2px}\n"
    ".m.w{white-space:pre-wrap;overflow-wrap:break-word}\n"
    ".m.n{white-space:pre}\n"
    ".m.vc{display:flex;flex-direction:column;justify-content:center}\n"
    ".m.vb{display:flex;flex-direction:column;justify-content:flex-end}\n"
    "svg{overflow:visible}\n"
    "@media print{body{background:none}.page{margin:0;box-shadow:none;zoom:1;"
    "page-break-after:always;break-after:page}.page:last-child{page-break-after:auto;"
    "break-after:auto}}\n";


}  // namespace

// `dir_` keeps its trailing slash so that dir_ + name is a path. "out/rep.html" gives dir "out/"
// and stem "rep", and its pictures become "out/rep_1.png" and so on. A path with no slash gives an
// empty dir.
HtmlExport::HtmlExport(const std::string& path, const RunLimits& limits) : path_(path), limits_(limits) {
  size_t slash = path.find_last_of('/');
  dir_ = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = file.rfind('.');
  stem_ = dot == std::string::npos ? file : file.substr(0, dot);
  out_ = std::fopen(path.c_str(), "wb");
  if (!out_) throw ReportError("cannot write " + path + ": " + std::strerror(errno));
}

// Closes without removing anything; only Discard deletes the output.
HtmlExport::~HtmlExport() {
  if (out_) std::fclose(out_);
}

void HtmlExport::Write(const std::string& s) {
  // The running total, which includes pictures written by PictureFile, is checked against
  // `limits_` before the bytes reach the file.
  written_ += static_cast<long long>(s.size());
  CheckOutputBytes(written_, limits_);
  if (std::fwrite(s.data(), 1, s.size(), out_) != s.size())
    throw ReportError("cannot write " + path_ + ": " + std::strerror(errno));
}

void HtmlExport::Begin(const std::string& title, double page_width_mm, double page_height_mm) {
  // @page sets the printed sheet to the report's page size in mm with no margin, so each .page div
  // fills one sheet.
  Write("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
        Escaped(title) + "</title>\n<style>\n@page{size:" + Num(page_width_mm) + "mm " +
        Num(page_height_mm) + "mm;margin:0}\n" + kStyle + "</style>\n</head><body>\n");
}

void HtmlExport::Page(const PageOut& page) {
  // The page is built in `buf_` and written with one Write. Class also appends its style
  // declarations to `buf_`, so the buffer must be cleared here, before any class is made for this
  // page.
  buf_.clear();
  buf_ += "<div class=\"page\" id=\"page" + std::to_string(page.number) + "\" style=\"width:" + Num(page.width) +
          "px;height:" + Num(page.height) + "px\">\n";
  for (const PlacedBand& band : page.bands) {
    // The band class is keyed by band pointer and made on the band's first placement, with that
    // placement's page width and height.
    auto cached = band_classes_.find(band.band);
    if (cached == band_classes_.end()) {
      std::string css = "width:" + Num(page.width) + "px;height:" + Num(band.height) + "px;";
      Rgb fill;
      if (ToRgb(band.band->fill, fill)) css += "background:" + Css(fill) + ";";
      cached = band_classes_.emplace(band.band, Class(css)).first;
    }
    const std::string& cls = cached->second;
    buf_ += "<div class=\"band " + cls + "\" style=\"top:" + Num(band.y) + "px";
    // An inline height is added when the placed height differs from the band's declared height
    // (taken as zero when negative), for example when the band stretched.
    if (band.height != std::max(0.0, band.band->height)) buf_ += ";height:" + Num(band.height) + "px";
    buf_ += "\">";
    // Objects are placed relative to the band's top, since `.band` is the positioned block that
    // holds them.
    for (const PlacedObject& o : band.objects) Object(o, band.y);
    buf_ += "</div>\n";
  }
  buf_ += "</div>\n";
  Write(buf_);
}

// Objects print many times with the same look and place in their band, so
// each distinct style becomes a class, declared where it is first used; a
// page then costs a few bytes per object.
std::string HtmlExport::Class(const std::string& css) {
  // Classes are keyed by their full CSS text, so equal looks share one name. Names are c1, c2 and
  // so on in order of first use.
  auto it = classes_.find(css);
  if (it != classes_.end()) return it->second;
  std::string name = "c" + std::to_string(classes_.size() + 1);
  // The declaration goes into the current page ahead of the element that uses it. Later pages
  // reuse the name without declaring it again, relying on the earlier page in the same file.
  buf_ += "<style>." + name + "{" + css + "}</style>";
  classes_.emplace(css, name);
  return name;
}

void HtmlExport::Object(const PlacedObject& po, double band_y) {
  const detail::Object& o = *po.object;
  Box box = Normalised(po.x, po.y - band_y, o.width, o.height);
  switch (o.kind) {
    case ObjectKind::kMemo: {
      // The style is worked out once per memo and look (a highlight is
      // another look).
      bool plain = po.fill == o.fill && po.font == &o.font;
      auto cached = plain ? memo_classes_.find(&o) : memo_classes_.end();
      std::string cls;
      if (cached != memo_classes_.end()) {
        cls = cached->second;
      } else {
        // The class includes the memo's box, so one memo placed at the same spot on every page
        // costs one class.
        cls = Class(BoxCss(box) + MemoLookCss(o, *po.font, po.fill));
        if (plain) memo_classes_.emplace(&o, cls);
      }
      buf_ += "<div class=\"m ";
      buf_ += o.word_wrap ? "w" : "n";
      if (o.valign == VAlign::kCenter) buf_ += " vc";
      if (o.valign == VAlign::kBottom) buf_ += " vb";
      buf_ += " " + cls + "\"";
      // A memo that stretched or shrank keeps its cached class and overrides only its height
      // inline.
      if (po.height != o.height) buf_ += " style=\"height:" + Num(po.height) + "px\"";
      buf_ += ">";
      // Flex boxes need the text in one child to keep its line breaks.
      bool wrap = o.valign != VAlign::kTop;
      if (wrap) buf_ += "<span>";
      if (o.allow_html) EscapeAllowingTags(po.text, buf_);
      else Escape(po.text, buf_);
      if (wrap) buf_ += "</span>";
      buf_ += "</div>";
      break;
    }
    case ObjectKind::kLine: {
      Box b = Normalised(po.x, po.y - band_y, o.width, o.height);
      // The line runs corner to corner. A negative size flips which corner it starts from: width
      // -20, height 10 gives b.w 20 and a line from (20,0) to (0,10).
      double x1 = o.width < 0 ? b.w : 0, y1 = o.height < 0 ? b.h : 0;
      double x2 = o.width < 0 ? 0 : b.w, y2 = o.height < 0 ? 0 : b.h;
      // The SVG box is at least 1px each way so that a purely horizontal or vertical line, with
      // zero height or width, still gets a box, and its stroke shows through
      // `svg{overflow:visible}`.
      std::string cls = Class(BoxCss({b.x, b.y, std::max(b.w, 1.0), std::max(b.h, 1.0)}));
      buf_ += "<svg class=\"" + cls + "\"><line x1=\"" + Num(x1) + "\" y1=\"" + Num(y1) + "\" x2=\"" + Num(x2) +
              "\" y2=\"" + Num(y2) + "\" stroke=\"" + CssColor(o.frame.color, "#000") + "\" stroke-width=\"" +
              Num(o.frame.width) + "\"/></svg>";
      break;
    }
    case ObjectKind::kShape: {
      // With no fill the shape is unfilled ("none"); a gradient replaces either.
      std::string paint = CssColor(po.fill, "none"), defs;
      if (o.gradient.style != GradientStyle::kNone) {
        // `gradients_` counts across the whole export, so every gradient id in the one file
        // differs.
        const std::string id = "g" + std::to_string(++gradients_);
        defs = SvgGradient(o.gradient, id);
        paint = "url(#" + id + ")";
      }
      std::string stroke = "stroke=\"" + CssColor(o.frame.color, "#000") + "\" stroke-width=\"" +
                           Num(o.frame.width) + "\" fill=\"" + paint + "\"";
      buf_ += "<svg style=\"" + BoxCss(box) + "\">" + defs;
      double w = box.w, h = box.h;
      switch (o.shape) {
        case ShapeKind::kEllipse:
          buf_ += "<ellipse cx=\"" + Num(w / 2) + "\" cy=\"" + Num(h / 2) + "\" rx=\"" + Num(w / 2) + "\" ry=\"" +
                  Num(h / 2) + "\" " + stroke + "/>";
          break;
        case ShapeKind::kTriangle:
          buf_ += "<polygon points=\"" + Num(w / 2) + ",0 " + Num(w) + "," + Num(h) + " 0," + Num(h) + "\" " +
                  stroke + "/>";
          break;
        case ShapeKind::kDiamond:
          buf_ += "<polygon points=\"" + Num(w / 2) + ",0 " + Num(w) + "," + Num(h / 2) + " " + Num(w / 2) + "," +
                  Num(h) + " 0," + Num(h / 2) + "\" " + stroke + "/>";
          break;
        default:
          // Rectangles and any other shape kind fall to a rectangle; a round rectangle gets a
          // fixed 8px corner radius.
          buf_ += "<rect width=\"" + Num(w) + "\" height=\"" + Num(h) + "\"" +
                  (o.shape == ShapeKind::kRoundRectangle ? " rx=\"8\"" : "") + " " + stroke + "/>";
      }
      buf_ += "</svg>";
      break;
    }
    case ObjectKind::kPicture: {
      // A picture object with no data writes neither a file nor an element.
      if (o.picture.empty()) break;
      std::string name = PictureFile(o);
      // The src is the bare file name, so the pictures must stay in the same directory as the HTML
      // file.
      buf_ += "<img src=\"" + Escaped(name) + "\" alt=\"\" style=\"" + BoxCss(box) + FrameCss(o.frame) +
              "object-fit:contain;object-position:left top\">";
      break;
    }
    case ObjectKind::kChart:
      Chart(po, box);
      break;
    case ObjectKind::kSubreport:  // laid out as bands of its own
      break;
    case ObjectKind::kBarcode:
      Barcode(po, box);
      break;
    case ObjectKind::kGradient:
      buf_ += "<div class=\"" + Class(BoxCss(box) + GradientCss(o.gradient) + FrameCss(o.frame)) + "\"></div>";
      break;
    case ObjectKind::kCross:
      // Cell positions are relative to the cross object's box. Each cell's look is cached by its
      // style object, and cells never wrap (class "n").
      for (const CrossCell& c : po.Cells()) {
        const detail::Object& s = *c.style;
        auto cached = memo_classes_.find(&s);
        std::string cls;
        if (cached != memo_classes_.end()) {
          cls = cached->second;
        } else {
          cls = Class(MemoLookCss(s, s.font, s.fill));
          memo_classes_.emplace(&s, cls);
        }
        buf_ += "<div class=\"m n";
        if (s.valign == VAlign::kCenter) buf_ += " vc";
        if (s.valign == VAlign::kBottom) buf_ += " vb";
        buf_ += " " + cls + "\" style=\"" + BoxCss({box.x + c.x, box.y + c.y, c.w, c.h}) + "\">";
        if (s.valign != VAlign::kTop) buf_ += "<span>";
        Escape(c.text, buf_);
        if (s.valign != VAlign::kTop) buf_ += "</span>";
        buf_ += "</div>";
      }
      break;
  }
}

std::string HtmlExport::PictureFile(const detail::Object& o) {
  // One file per picture object, however often it prints.
  auto it = pictures_.find(&o);
  if (it != pictures_.end()) return it->second;
  // Files are numbered in order of first use: stem "rep" and picture_ext "png" give "rep_1.png",
  // "rep_2.png".
  std::string name = stem_ + "_" + std::to_string(pictures_.size() + 1) + "." + o.picture_ext;
  std::string path = dir_ + name;
  // The picture's size counts against the output limit before its file is created.
  written_ += static_cast<long long>(o.picture.size());
  CheckOutputBytes(written_, limits_);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw ReportError("cannot write " + path + ": " + std::strerror(errno));
  // The name is recorded before writing so that Discard also removes a file whose write fails
  // below.
  pictures_.emplace(&o, name);  // from here Discard() removes it
  size_t written = std::fwrite(o.picture.data(), 1, o.picture.size(), f);
  // A failed close counts as a failed write, as does a short write.
  if (std::fclose(f) != 0 || written != o.picture.size()) throw ReportError("cannot write " + path);
  return name;
}

namespace {

std::string SvgColor(uint32_t rgb) {
  char buf[8];
  // Only the low 24 bits are used: 0x12ff8000 gives "#ff8000".
  std::snprintf(buf, sizeof buf, "#%06x", rgb & 0xffffffu);
  return buf;
}

}  // namespace

// A chart as the layout drew it: bars, pie slices and line points with
// their label and value as a tooltip, the zero line, the labels and the
// legend.
void HtmlExport::Chart(const PlacedObject& po, const Box& box) {
  const ChartDrawing& c = po.Chart();
  buf_ += "<svg class=\"chart\" style=\"" + BoxCss(box) + "\" viewBox=\"0 0 " + Num(box.w) + " " + Num(box.h) +
          "\" font-family=\"Arial\" font-size=\"10\">";
  for (const ChartRect& r : c.rects) {
    buf_ += "<rect x=\"" + Num(r.x) + "\" y=\"" + Num(r.y) + "\" width=\"" + Num(r.w) + "\" height=\"" + Num(r.h) +
            "\" fill=\"" + SvgColor(r.rgb) + "\">";
    // Rectangles with a negative group get no tooltip. The series name is added only when there is
    // more than one series.
    if (r.group >= 0) {
      buf_ += "<title>" + Escaped(c.labels[r.group]);
      if (c.names.size() > 1) buf_ += ", " + Escaped(c.names[r.series]);
      buf_ += ": " + Num(r.value) + "</title>";
    }
    buf_ += "</rect>";
  }
  for (const ChartSlice& p : c.slices) {
    const std::string tip = "<title>" + Escaped(c.labels[p.group]) + ": " + Num(p.value) + "</title>";
    // A slice of 360 degrees or more is drawn as a circle: an SVG arc whose end point equals its
    // start point draws nothing.
    if (p.end - p.start >= 360) {
      buf_ += "<circle class=\"slice\" cx=\"" + Num(p.cx) + "\" cy=\"" + Num(p.cy) + "\" r=\"" + Num(p.r) +
              "\" fill=\"" + SvgColor(p.rgb) + "\">" + tip + "</circle>";
      continue;
    }
    // Clockwise from twelve o'clock; SVG's y grows downwards.
    auto at = [&p](double degrees, double& x, double& y) {
      // Angles are clockwise from twelve o'clock: 90 degrees gives (cx + r, cy), the three o'clock
      // point.
      x = p.cx + p.r * std::sin(degrees * M_PI / 180);
      y = p.cy - p.r * std::cos(degrees * M_PI / 180);
    };
    double x1, y1, x2, y2;
    at(p.start, x1, y1);
    at(p.end, x2, y2);
    // The large-arc flag is 1 for slices over 180 degrees. Sweep flag 1 draws clockwise on screen,
    // matching the angles.
    buf_ += "<path class=\"slice\" d=\"M" + Num(p.cx) + " " + Num(p.cy) + "L" + Num(x1) + " " + Num(y1) + "A" +
            Num(p.r) + " " + Num(p.r) + " 0 " + (p.end - p.start > 180 ? "1" : "0") + " 1 " + Num(x2) + " " +
            Num(y2) + "Z\" fill=\"" + SvgColor(p.rgb) + "\" stroke=\"#fff\">" + tip + "</path>";
  }
  if (c.axis)
    buf_ += "<line x1=\"" + Num(c.axis_x1) + "\" y1=\"" + Num(c.axis_y) + "\" x2=\"" + Num(c.axis_x2) + "\" y2=\"" +
            Num(c.axis_y) + "\" stroke=\"#333\"/>";
  for (const ChartLine& l : c.lines) {
    // Each run is its own polyline, so nothing joins the last point of one run to the first of the
    // next.
    for (const auto& run : l.runs) {
      buf_ += "<polyline class=\"line\" fill=\"none\" stroke-width=\"2\" stroke=\"" + SvgColor(l.rgb) +
              "\" points=\"";
      for (const ChartPoint& p : run) buf_ += Num(p.x) + "," + Num(p.y) + " ";
      buf_ += "\"/>";
      for (const ChartPoint& p : run) {
        buf_ += "<circle class=\"point\" cx=\"" + Num(p.x) + "\" cy=\"" + Num(p.y) + "\" r=\"2.5\" fill=\"" +
                SvgColor(l.rgb) + "\"><title>" + Escaped(c.labels[p.group]);
        if (c.names.size() > 1) buf_ += ", " + Escaped(c.names[l.series]);
        buf_ += ": " + Num(p.value) + "</title></circle>";
      }
    }
  }
  for (const ChartText& t : c.texts) {
    // The text baseline sits 2px above the bottom of its box; centred texts are anchored at the
    // box's middle, others 2px in from its left edge.
    if (t.centred)
      buf_ += "<text x=\"" + Num(t.x + t.w / 2) + "\" y=\"" + Num(t.y + t.h - 2) + "\" text-anchor=\"middle\">";
    else
      buf_ += "<text x=\"" + Num(t.x + 2) + "\" y=\"" + Num(t.y + t.h - 2) + "\">";
    buf_ += Escaped(t.text) + "</text>";
  }
  buf_ += "</svg>";
}

// A barcode as one dark path of its bars (or modules), its text under
// them, or the reason it could not be drawn.
void HtmlExport::Barcode(const PlacedObject& po, const Box& box) {
  const BarcodeDrawing& b = po.Barcode();
  buf_ += "<svg class=\"barcode\" style=\"" + BoxCss(box) + "\" viewBox=\"0 0 " + Num(box.w) + " " + Num(box.h) +
          "\" font-family=\"Arial\">";
  // The background rectangle is drawn only when the fill is a colour.
  if (CssColor(po.fill, "") != "")
    buf_ += "<rect width=\"" + Num(box.w) + "\" height=\"" + Num(box.h) + "\" fill=\"" + CssColor(po.fill, "") + "\"/>";
  if (!b.bars.empty()) {
    buf_ += "<path fill=\"#000\" shape-rendering=\"crispEdges\" d=\"";
    for (const BarcodeDrawing::Bar& r : b.bars)
      buf_ += "M" + Num(r.x) + " " + Num(r.y) + "h" + Num(r.w) + "v" + Num(r.h) + "h" + Num(-r.w) + "z";
    buf_ += "\"/>";
  }
  for (const BarcodeDrawing::Text& t : b.texts) {
    // 'l' anchors at the start and 'r' at the end; any other value centres the text.
    const char* anchor = t.align == 'l' ? "start" : t.align == 'r' ? "end" : "middle";
    buf_ += "<text x=\"" + Num(t.x) + "\" y=\"" + Num(t.y) + "\" font-size=\"" + Num(t.size) + "\" text-anchor=\"" +
            anchor + "\">" + Escaped(t.text) + "</text>";
  }
  // A barcode that could not be drawn shows its reason in red at the top left, after any bars or
  // texts it has.
  if (!b.error.empty())
    buf_ += "<text x=\"2\" y=\"10\" font-size=\"9\" fill=\"#c00\">" + Escaped(b.error) + "</text>";
  buf_ += "</svg>";
}

void HtmlExport::End(const std::vector<std::string>& skipped) {
  std::string tail;
  // Skipped items are listed in an HTML comment before the closing tags, one per line.
  if (!skipped.empty()) {
    tail = "<!-- skipped:";
    for (const auto& s : skipped) {
      std::string item = s;
      // "--" may not appear inside a comment.
      for (size_t p; (p = item.find("--")) != std::string::npos;) item.replace(p, 2, "- -");
      tail += "\n  " + item;
    }
    tail += "\n-->\n";
  }
  Write(tail + "</body></html>\n");
  if (std::fclose(out_) != 0) {
    // `out_` is cleared before throwing so the destructor does not close the file a second time.
    out_ = nullptr;
    throw ReportError("cannot write " + path_ + ": " + std::strerror(errno));
  }
  out_ = nullptr;
}

void HtmlExport::Discard() {
  // Closes without writing the tail, then deletes the HTML file and every picture file recorded so
  // far, including a partly written one.
  if (out_) std::fclose(out_);
  out_ = nullptr;
  std::remove(path_.c_str());
  for (const auto& p : pictures_) std::remove((dir_ + p.second).c_str());
  pictures_.clear();
}

}  // namespace detail
}  // namespace report
