// The PDF export. The program is linked statically, and pango starts threads
// of its own, which a static program cannot host in libraries it dlopen()s;
// so the drawing is done by the small helper program horalog-pdf (linked
// with cairo and pango), started only when a PDF is asked for. This side
// turns laid-out pages into drawing records and streams them to the
// helper's standard input, one page at a time.
//
// Records, one a line, fields separated by tabs (texts escape \ tab and
// line breaks as \\ \t \n); coordinates are pixels at 96 dpi:
//   P w h                                        a new page
//   R x y w h rgb                                a filled rectangle
//   L x1 y1 x2 y2 width rgb                      a line
//   S kind x y w h width stroke fill             a shape (e, t, d, r, o); fill may be -
//   T x y w h halign valign wrap family size style rgb markup text
//   I x y w h hex                                a PNG image
//   W cx cy r start end rgb                      a pie slice, degrees clockwise from twelve o'clock
//   Y width rgb x1 y1 x2 y2 ...                  a polyline
//   G kind x y w h style begin end               a shape (kinds as S) filled with a gradient:
//                                                style h, v (left to right, top to bottom),
//                                                H, V (edges to the middle), r (radial)
#include "platform/report/pdf_export.h"
#include "platform/report/text_util.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/report/colors.h"
#include "platform/report/report.h"
#include "platform/sys/files.h"

#include "platform/report/record_line.h"

extern char** environ;

namespace report {
namespace detail {

namespace {

std::string Num(double v) { return detail::Hundredths(v, false); }

std::string Color(int64_t color, const char* none) {
  Rgb c;
  if (!ToRgb(color, c)) return none;
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02x%02x%02x", c.r & 255, c.g & 255, c.b & 255);
  return buf;
}

// A chart colour (0xRRGGBB) as the records write colours.
std::string Rgb24(uint32_t rgb) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06x", rgb & 0xffffffu);
  return buf;
}

std::string Hex(const std::string& bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The helper: $HORALOG_PDF_HELPER, else horalog-pdf beside the program.
std::string HelperPath() {
  const char* env = std::getenv("HORALOG_PDF_HELPER");
  if (env && *env) return env;
  return sys::ProgramDir() + "horalog-pdf";
}

}  // namespace

PdfExport::PdfExport(const std::string& path, const RunLimits& limits) : path_(path), limits_(limits) {
  std::string helper = HelperPath();
  if (access(helper.c_str(), X_OK) != 0)
    throw ReportError("PDF export is not available: " + helper + " is missing");
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw ReportError(std::string("cannot start the PDF export: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  const char* argv[] = {helper.c_str(), path_.c_str(), nullptr};
  int rc = posix_spawn(&pid_, helper.c_str(), &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[0]);
  if (rc != 0) {
    close(fds[1]);
    throw ReportError("cannot start " + helper + ": " + std::strerror(rc));
  }
  out_ = fdopen(fds[1], "w");
  if (!out_) {
    close(fds[1]);
    Wait();
    throw ReportError("cannot start the PDF export");
  }
  // A helper that dies must not kill us with SIGPIPE; the write fails instead.
  old_sigpipe_ = signal(SIGPIPE, SIG_IGN);
}

PdfExport::~PdfExport() {
  if (out_) std::fclose(out_);
  if (pid_ > 0) Wait();
  if (old_sigpipe_ != SIG_ERR) signal(SIGPIPE, old_sigpipe_);
}

int PdfExport::Wait() {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

void PdfExport::Record(const std::string& line) {
  written_ += static_cast<long long>(line.size()) + 1;
  CheckOutputBytes(written_, limits_);
  if (std::fputs(line.c_str(), out_) < 0 || std::fputc('\n', out_) < 0)
    throw ReportError("cannot write " + path_ + ": the PDF export stopped");
}

void PdfExport::Frame(const detail::Frame& f, double x, double y, double w, double h) {
  if (!f.typ) return;
  std::string tail = "\t" + Num(f.width) + "\t" + Color(f.color, "000000");
  if (f.typ & 1) Record("L\t" + Num(x) + "\t" + Num(y) + "\t" + Num(x) + "\t" + Num(y + h) + tail);
  if (f.typ & 2) Record("L\t" + Num(x + w) + "\t" + Num(y) + "\t" + Num(x + w) + "\t" + Num(y + h) + tail);
  if (f.typ & 4) Record("L\t" + Num(x) + "\t" + Num(y) + "\t" + Num(x + w) + "\t" + Num(y) + tail);
  if (f.typ & 8) Record("L\t" + Num(x) + "\t" + Num(y + h) + "\t" + Num(x + w) + "\t" + Num(y + h) + tail);
}

void PdfExport::Page(const PageOut& page) {
  Record("P\t" + Num(page.width) + "\t" + Num(page.height));
  for (const PlacedBand& band : page.bands) {
    if (Color(band.band->fill, "-") != "-")
      Record("R\t0\t" + Num(band.y) + "\t" + Num(page.width) + "\t" + Num(band.height) + "\t" +
             Color(band.band->fill, "-"));
    for (const PlacedObject& po : band.objects) Object(po);
  }
}

void PdfExport::Gradient(const detail::Object& o, const char* kind, double x, double y, double w, double h) {
  static const char* kStyles[] = {"-", "h", "v", "H", "V", "r"};
  Record(std::string("G\t") + kind + "\t" + Num(x) + "\t" + Num(y) + "\t" + Num(w) + "\t" + Num(h) + "\t" +
         kStyles[static_cast<int>(o.gradient.style)] + "\t" + Color(o.gradient.begin, "ffffff") + "\t" +
         Color(o.gradient.end, "000000"));
}

// A memo's fill (or its gradient, unless a highlight changed the fill),
// text and frame in the box given.
void PdfExport::Memo(const detail::Object& o, const Font& font, int64_t fill_color, const std::string& text,
                     double x, double y, double w, double h) {
  std::string fill = Color(fill_color, "-");
  if (o.gradient.style != GradientStyle::kNone && fill_color == o.fill) Gradient(o, "r", x, y, w, h);
  else if (fill != "-") Record("R\t" + Num(x) + "\t" + Num(y) + "\t" + Num(w) + "\t" + Num(h) + "\t" + fill);
  if (!text.empty()) {
    static const char* kH[] = {"l", "r", "c", "j"};
    static const char* kV[] = {"t", "b", "c"};
    Record("T\t" + Num(x) + "\t" + Num(y) + "\t" + Num(w) + "\t" + Num(h) + "\t" + kH[static_cast<int>(o.halign)] +
           "\t" + kV[static_cast<int>(o.valign)] + "\t" + (o.word_wrap ? "1" : "0") + "\t" + RecordField(font.name) +
           "\t" + Num(font.height_px) + "\t" + std::to_string(font.style) + "\t" + Color(font.color, "000000") +
           "\t" + (o.allow_html ? "1" : "0") + "\t" + RecordField(text));
  }
  Frame(o.frame, x, y, w, h);
}

void PdfExport::Object(const PlacedObject& po) {
  const detail::Object& o = *po.object;
  double x = po.x, y = po.y, w = o.width, h = o.kind == ObjectKind::kMemo ? po.height : o.height;
  if (w < 0) x += w, w = -w;
  if (h < 0) y += h, h = -h;
  switch (o.kind) {
    case ObjectKind::kMemo:
      Memo(o, *po.font, po.fill, po.text, x, y, w, h);
      break;
    case ObjectKind::kCross:
      for (const CrossCell& c : po.Cells())
        Memo(*c.style, c.style->font, c.style->fill, c.text, x + c.x, y + c.y, c.w, c.h);
      break;
    case ObjectKind::kLine: {
      double x1 = o.width < 0 ? x + w : x, y1 = o.height < 0 ? y + h : y;
      double x2 = o.width < 0 ? x : x + w, y2 = o.height < 0 ? y : y + h;
      Record("L\t" + Num(x1) + "\t" + Num(y1) + "\t" + Num(x2) + "\t" + Num(y2) + "\t" + Num(o.frame.width) +
             "\t" + Color(o.frame.color, "000000"));
      break;
    }
    case ObjectKind::kShape: {
      static const char* kKinds[] = {"r", "o", "e", "t", "d"};
      const bool gradient = o.gradient.style != GradientStyle::kNone;
      if (gradient) Gradient(o, kKinds[static_cast<int>(o.shape)], x, y, w, h);
      Record(std::string("S\t") + kKinds[static_cast<int>(o.shape)] + "\t" + Num(x) + "\t" + Num(y) + "\t" +
             Num(w) + "\t" + Num(h) + "\t" + Num(o.frame.width) + "\t" + Color(o.frame.color, "000000") + "\t" +
             (gradient ? std::string("-") : Color(po.fill, "-")));
      break;
    }
    case ObjectKind::kBarcode: {
      const BarcodeDrawing& b = po.Barcode();
      std::string fill = Color(po.fill, "-");
      if (fill != "-") Record("R\t" + Num(x) + "\t" + Num(y) + "\t" + Num(w) + "\t" + Num(h) + "\t" + fill);
      for (const BarcodeDrawing::Bar& r : b.bars)
        Record("R\t" + Num(x + r.x) + "\t" + Num(y + r.y) + "\t" + Num(r.w) + "\t" + Num(r.h) + "\t000000");
      // Texts sit on their baseline: a box from about a font height above it.
      for (const BarcodeDrawing::Text& t : b.texts) {
        double left = t.align == 'l' ? t.x : t.align == 'r' ? t.x - w : t.x - w / 2;
        Record("T\t" + Num(x + left) + "\t" + Num(y + t.y - t.size) + "\t" + Num(w) + "\t" + Num(t.size * 1.3) +
               "\t" + std::string(1, t.align == 'c' ? 'c' : t.align) + "\tt\t0\tArial\t" + Num(t.size) +
               "\t0\t000000\t0\t" + RecordField(t.text));
      }
      if (!b.error.empty())
        Record("T\t" + Num(x) + "\t" + Num(y) + "\t" + Num(w) + "\t" + Num(h) + "\tl\tt\t1\tArial\t9\t0\tcc0000\t0\t" +
               RecordField(b.error));
      break;
    }
    case ObjectKind::kGradient:
      Gradient(o, "r", x, y, w, h);
      Frame(o.frame, x, y, w, h);
      break;
    case ObjectKind::kPicture:
      // cairo reads PNG; other formats are named as skipped.
      if (o.picture_ext == "png") Record("I\t" + Num(x) + "\t" + Num(y) + "\t" + Num(w) + "\t" + Num(h) + "\t" + Hex(o.picture));
      else if (!o.picture.empty()) skipped_.push_back(o.name + " (" + o.picture_ext + " picture in PDF)");
      Frame(o.frame, x, y, w, h);
      break;
    case ObjectKind::kSubreport:  // laid out as bands of its own
      break;
    case ObjectKind::kChart: {
      const ChartDrawing& c = po.Chart();
      for (const ChartRect& r : c.rects)
        Record("R\t" + Num(x + r.x) + "\t" + Num(y + r.y) + "\t" + Num(r.w) + "\t" + Num(r.h) + "\t" + Rgb24(r.rgb));
      for (const ChartSlice& p : c.slices)
        Record("W\t" + Num(x + p.cx) + "\t" + Num(y + p.cy) + "\t" + Num(p.r) + "\t" + Num(p.start) + "\t" +
               Num(p.end) + "\t" + Rgb24(p.rgb));
      if (c.axis)
        Record("L\t" + Num(x + c.axis_x1) + "\t" + Num(y + c.axis_y) + "\t" + Num(x + c.axis_x2) + "\t" +
               Num(y + c.axis_y) + "\t1\t333333");
      for (const ChartLine& l : c.lines)
        for (const auto& run : l.runs) {
          std::string points;
          for (const ChartPoint& p : run) points += "\t" + Num(x + p.x) + "\t" + Num(y + p.y);
          if (run.size() > 1) Record("Y\t2\t" + Rgb24(l.rgb) + points);
          for (const ChartPoint& p : run)
            Record("S\te\t" + Num(x + p.x - 2.5) + "\t" + Num(y + p.y - 2.5) + "\t5\t5\t0\t" + Rgb24(l.rgb) + "\t" +
                   Rgb24(l.rgb));
        }
      for (const ChartText& t : c.texts)
        Record("T\t" + Num(x + t.x) + "\t" + Num(y + t.y) + "\t" + Num(t.w) + "\t" + Num(t.h) + "\t" +
               (t.centred ? "c" : "l") + "\t" + (t.centred ? "t" : "c") + "\t0\tArial\t10\t0\t000000\t0\t" +
               RecordField(t.text));
      break;
    }
  }
}

void PdfExport::End() {
  int closed = std::fclose(out_);
  out_ = nullptr;
  int rc = Wait();
  if (closed != 0 || rc != 0) throw ReportError("cannot write " + path_ + " (PDF export failed)");
}

}  // namespace detail
}  // namespace report
