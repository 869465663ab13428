// horalog-pdf: draws the records of the report engine's PDF export (read
// from standard input; the format is described in pdf_export.cpp) on a
// cairo PDF surface, text laid out and measured by pango.
// usage: horalog-pdf <output.pdf>     exit status 0 when the file is written
#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/report/record_line.h"

namespace {

using report::detail::SplitRecord;

// Records are in pixels at 96 dpi and the PDF surface works in points, so every page is scaled by
// three quarters: a page 794 px wide becomes 595.5 pt.
constexpr double kPointsPerPixel = 72.0 / 96.0;

// A field that is absent or not a number reads as 0, so short or damaged records draw at the
// origin instead of failing.
double D(const std::vector<std::string>& f, size_t i) { return i < f.size() ? std::atof(f[i].c_str()) : 0; }

// Only a six-digit hex colour sets the source; the "-" that stands for no fill returns false, and
// callers use that to skip the fill.
bool SetColor(cairo_t* cr, const std::string& hex) {
  if (hex.size() != 6) return false;
  unsigned v = static_cast<unsigned>(std::strtoul(hex.c_str(), nullptr, 16));
  cairo_set_source_rgb(cr, ((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0);
  return true;
}

struct PngReader {
  const std::string* bytes;
  size_t pos;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  // pos never passes the size, so the subtraction cannot wrap; a request past the end makes
  // cairo's PNG decoding fail.
  if (r->bytes->size() - r->pos < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes->data() + r->pos, length);
  r->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

std::string Unhex(const std::string& hex) {
  std::string out;
  // Reads two digits at a time; an odd trailing digit is dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
  return out;
}

// Text with the few tags templates allow, as pango markup; the rest escaped.
std::string Markup(const std::string& text, bool html) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A tag is only taken when its '>' is found and it is one of the known ones; anything else
    // falls through and its '<' is escaped like plain text.
    if (html && c == '<') {
      size_t close = text.find('>', i);
      if (close != std::string::npos) {
        std::string tag = text.substr(i + 1, close - i - 1);
        for (char& t : tag) t = static_cast<char>(std::tolower(static_cast<unsigned char>(t)));
        const char* simple[] = {"b", "/b", "i", "/i", "u", "/u", "s", "/s"};
        bool done = false;
        for (const char* s : simple)
          if (tag == s) out += "<" + tag + ">", done = true;
        if (!done && tag == "/font") out += "</span>", done = true;
        if (!done && (tag == "br" || tag == "br/")) out += "\n", done = true;
        // The colour value keeps only letters, digits and '#', so quotes or other characters
        // cannot break out of the span attribute.
        if (!done && tag.compare(0, 11, "font color=") == 0) {
          std::string color = tag.substr(11);
          std::string clean;
          for (char ch : color)
            if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '#') clean += ch;
          out += "<span foreground=\"" + clean + "\">";
          done = true;
        }
        if (done) {
          i = close;
          continue;
        }
      }
    }
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

void Text(cairo_t* cr, const std::vector<std::string>& f) {
  // Fields: 1–4 box, 5–6 alignment, 7 wrap, 8 family, 9 size, 10 style bits, 11 colour, 12 markup
  // flag, 13 text.
  if (f.size() < 14) return;
  double x = D(f, 1), y = D(f, 2), w = D(f, 3), h = D(f, 4);
  const std::string &halign = f[5], &valign = f[6];
  bool wrap = f[7] == "1";
  int style = std::atoi(f[10].c_str());
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, f[8].c_str());
  // The absolute size is in user units, which are pixels under the page's scale, matching the font
  // height the export sends.
  pango_font_description_set_absolute_size(font, D(f, 9) * PANGO_SCALE);
  if (style & 1) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
  if (style & 2) pango_font_description_set_style(font, PANGO_STYLE_ITALIC);
  pango_layout_set_font_description(layout, font);
  std::string markup = Markup(f[13], f[12] == "1");
  // Underline and strike-through have no font-description setting here, so they wrap the whole
  // markup instead.
  if (style & 4) markup = "<u>" + markup + "</u>";
  if (style & 8) markup = "<s>" + markup + "</s>";
  pango_layout_set_markup(layout, markup.c_str(), -1);
  const double pad = 2;
  if (wrap) {
    // Wrapping lines break inside a box narrowed by the 2 px padding on each side; pango then
    // aligns each line within that width.
    pango_layout_set_width(layout, static_cast<int>((w - 2 * pad) * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  if (halign == "r") pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
  if (halign == "c") pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  if (halign == "j") pango_layout_set_justify(layout, TRUE);
  int tw, th;
  pango_layout_get_pixel_size(layout, &tw, &th);
  double ty = y;
  // Example: a box 20 high holding text 14 high, centred, starts 3 px below the box top.
  if (valign == "c") ty = y + (h - th) / 2;
  if (valign == "b") ty = y + h - th;
  double tx = x + pad;
  // Without a wrap width, pango has no width to align within, so right and centre placement is
  // computed from the measured width: w=100, tw=40 centred gives tx = x+30.
  if (!wrap && halign == "r") tx = x + w - pad - tw;
  if (!wrap && halign == "c") tx = x + (w - tw) / 2;
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  // The clip keeps text that does not fit from spilling outside its box.
  cairo_clip(cr);
  SetColor(cr, f[11]);
  cairo_move_to(cr, tx, ty);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  pango_font_description_free(font);
  g_object_unref(layout);
}

// The outline of a shape of kind e, t, d, o or r as the current path.
void ShapePath(cairo_t* cr, const std::string& kind, double x, double y, double w, double h) {
  cairo_new_path(cr);
  if (kind == "e") {
    // The scale only shapes the arc; restoring before the stroke keeps the line width unscaled.
    cairo_save(cr);
    cairo_translate(cr, x + w / 2, y + h / 2);
    // The 0.01 floor keeps a zero-sized box from making a singular matrix.
    cairo_scale(cr, std::max(w / 2, 0.01), std::max(h / 2, 0.01));
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
  } else if (kind == "t") {
    cairo_move_to(cr, x + w / 2, y);
    cairo_line_to(cr, x + w, y + h);
    cairo_line_to(cr, x, y + h);
    cairo_close_path(cr);
  } else if (kind == "d") {
    cairo_move_to(cr, x + w / 2, y);
    cairo_line_to(cr, x + w, y + h / 2);
    cairo_line_to(cr, x + w / 2, y + h);
    cairo_line_to(cr, x, y + h / 2);
    cairo_close_path(cr);
  } else {
    cairo_rectangle(cr, x, y, w, h);
  }
}

void Shape(cairo_t* cr, const std::vector<std::string>& f) {
  if (f.size() < 9) return;
  ShapePath(cr, f[1], D(f, 2), D(f, 3), D(f, 4), D(f, 5));
  // fill_preserve keeps the outline path for the stroke that follows.
  if (SetColor(cr, f[8])) cairo_fill_preserve(cr);
  SetColor(cr, f[7]);
  cairo_set_line_width(cr, D(f, 6));
  cairo_stroke(cr);
}

void AddStop(cairo_pattern_t* p, double at, const std::string& hex) {
  unsigned v = static_cast<unsigned>(std::strtoul(hex.c_str(), nullptr, 16));
  cairo_pattern_add_color_stop_rgb(p, at, ((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0);
}

// A shape filled with a gradient: linear across or down (from the edges to
// the middle for H and V), or radial from the middle out to the box's edge.
void Gradient(cairo_t* cr, const std::vector<std::string>& f) {
  if (f.size() < 9) return;
  double x = D(f, 2), y = D(f, 3), w = D(f, 4), h = D(f, 5);
  const std::string& style = f[6];
  // The path is built before the transform below, so it stays in box coordinates while only the
  // radial pattern lives in the unit-circle space.
  ShapePath(cr, f[1], x, y, w, h);
  cairo_save(cr);
  cairo_pattern_t* p;
  if (style == "r") {
    // A unit circle scaled to the box: an ellipse filling it.
    cairo_translate(cr, x + w / 2, y + h / 2);
    cairo_scale(cr, std::max(w / 2, 0.01), std::max(h / 2, 0.01));
    p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
  } else if (style == "h" || style == "H") {
    p = cairo_pattern_create_linear(x, y, x + w, y);
  } else {
    p = cairo_pattern_create_linear(x, y, x, y + h);
  }
  AddStop(p, 0, f[7]);
  // The centre styles run begin, end, begin, so the end colour sits in the middle and both edges
  // get the begin colour.
  if (style == "H" || style == "V") {
    AddStop(p, 0.5, f[8]);
    AddStop(p, 1, f[7]);
  } else {
    AddStop(p, 1, f[8]);
  }
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  cairo_restore(cr);
}

void Image(cairo_t* cr, const std::vector<std::string>& f) {
  if (f.size() < 6) return;
  std::string png = Unhex(f[5]);
  PngReader reader{&png, 0};
  cairo_surface_t* img = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
  if (cairo_surface_status(img) == CAIRO_STATUS_SUCCESS) {
    double x = D(f, 1), y = D(f, 2), w = D(f, 3), h = D(f, 4);
    double iw = cairo_image_surface_get_width(img), ih = cairo_image_surface_get_height(img);
    if (iw > 0 && ih > 0) {
      // Scaled to fit, keeping its proportions, at the top-left corner.
      double s = std::min(w / iw, h / ih);
      cairo_save(cr);
      cairo_rectangle(cr, x, y, w, h);
      cairo_clip(cr);
      cairo_translate(cr, x, y);
      cairo_scale(cr, s, s);
      cairo_set_source_surface(cr, img, 0, 0);
      cairo_paint(cr);
      cairo_restore(cr);
    }
  }
  // The surface is destroyed on the failure path too.
  cairo_surface_destroy(img);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: horalog-pdf <output.pdf> < drawing\n");
    return 2;
  }
  // The A4 size is only a starting value; each P record sets the page size before anything is
  // drawn.
  cairo_surface_t* surface = cairo_pdf_surface_create(argv[1], 595, 842);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  cairo_t* cr = cairo_create(surface);
  bool page_open = false;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::vector<std::string> f = SplitRecord(line);
    const std::string& op = f[0];
    if (op == "P") {
      // The previous page is emitted before the size changes, so the new size applies only to the
      // page now starting.
      if (page_open) cairo_show_page(cr);
      cairo_pdf_surface_set_size(surface, D(f, 1) * kPointsPerPixel, D(f, 2) * kPointsPerPixel);
      // Resetting the matrix keeps the scale from compounding across pages.
      cairo_identity_matrix(cr);
      cairo_scale(cr, kPointsPerPixel, kPointsPerPixel);
      page_open = true;
    } else if (!page_open) {
      // Records before the first P are ignored.
      continue;
    } else if (op == "R" && f.size() >= 6) {
      cairo_rectangle(cr, D(f, 1), D(f, 2), D(f, 3), D(f, 4));
      if (SetColor(cr, f[5])) cairo_fill(cr);
      // When the colour is rejected no fill happens, so the rectangle is cleared here; otherwise
      // it would join the next shape's path.
      cairo_new_path(cr);
    } else if (op == "L" && f.size() >= 7) {
      cairo_move_to(cr, D(f, 1), D(f, 2));
      cairo_line_to(cr, D(f, 3), D(f, 4));
      cairo_set_line_width(cr, D(f, 5));
      SetColor(cr, f[6]);
      cairo_stroke(cr);
    } else if (op == "T") {
      Text(cr, f);
    } else if (op == "S") {
      Shape(cr, f);
    } else if (op == "I") {
      Image(cr, f);
    } else if (op == "G") {
      Gradient(cr, f);
    } else if (op == "W" && f.size() >= 7) {
      // Clockwise from twelve o'clock: cairo's angles start at three o'clock
      // and, with y growing downwards, also turn clockwise.
      const double cx = D(f, 1), cy = D(f, 2), r = D(f, 3);
      // Example: start 0 and end 90 become −π/2 and 0, the arc from twelve to three o'clock.
      const double a1 = (D(f, 4) - 90) * M_PI / 180, a2 = (D(f, 5) - 90) * M_PI / 180;
      cairo_move_to(cr, cx, cy);
      cairo_arc(cr, cx, cy, r, a1, a2);
      cairo_close_path(cr);
      if (SetColor(cr, f[6])) cairo_fill_preserve(cr);
      // A thin white outline separates neighbouring slices.
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
    } else if (op == "Y" && f.size() >= 7) {
      // Fields 1 and 2 are width and colour, and points start at field 3; at least two points are
      // needed, and an unpaired last coordinate is skipped.
      cairo_move_to(cr, D(f, 3), D(f, 4));
      for (size_t i = 5; i + 1 < f.size(); i += 2) cairo_line_to(cr, D(f, i), D(f, i + 1));
      cairo_set_line_width(cr, D(f, 1));
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      SetColor(cr, f[2]);
      cairo_stroke(cr);
    }
  }
  if (page_open) cairo_show_page(cr);
  cairo_destroy(cr);
  // Write errors only show once the surface is finished, so the status is read after that; a
  // nonzero exit makes the export's End report failure.
  cairo_surface_finish(surface);
  cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "cannot write %s: %s\n", argv[1], cairo_status_to_string(status));
    return 1;
  }
  return 0;
}
