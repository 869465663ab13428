// horalog-barcode: encodes barcodes for the report engine with libzint and
// answers with the bars as rectangles. The engine is linked statically and
// Debian ships libzint only as a shared library, so the encoding lives in
// this small helper, started the first time a run draws a barcode.
//
// Requests on standard input, one a line, fields separated by tabs (texts
// escape \ tab and line breaks as \\ \t \n):
//   type show_text text          type as templates name it (bcCode128...)
// Answers on standard output, ending with a line holding a single ".":
//   W width height square        the symbol's size; square 1 for 2D symbols
//   R x y w h                    a bar or a module, dark
//   T x y size align text        human-readable text on its baseline; align
//                                c (x is the middle), l or r
//   E message                    the text cannot be encoded (nothing else)
#include <zint.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/report/record_line.h"

namespace {

using report::detail::SplitRecord;
using report::detail::RecordField;

// The symbology of a template's BarType; 0 when there is none.
int Symbology(const std::string& type) {
  static const struct {
    const char* name;
    int symbology;
  } kTypes[] = {
      {"bcCode39", BARCODE_CODE39},          {"bcCode39Extended", BARCODE_EXCODE39},
      {"bcCode93", BARCODE_CODE93},          {"bcCode93Extended", BARCODE_CODE93},
      {"bcCode128", BARCODE_CODE128},        {"bcCode128A", BARCODE_CODE128},
      {"bcCode128B", BARCODE_CODE128},       {"bcCode128C", BARCODE_CODE128},
      {"bcCodeEAN8", BARCODE_EANX},          {"bcCodeEAN13", BARCODE_EANX},
      {"bcCodeEAN128", BARCODE_GS1_128},     {"bcCodeEAN128A", BARCODE_GS1_128},
      {"bcCodeEAN128B", BARCODE_GS1_128},    {"bcCodeEAN128C", BARCODE_GS1_128},
      {"bcCodeUPC_A", BARCODE_UPCA},         {"bcCodeUPC_E0", BARCODE_UPCE},
      {"bcCodeUPC_E1", BARCODE_UPCE},        {"bcCodeCodabar", BARCODE_CODABAR},
      {"bcCodeMSI", BARCODE_MSI_PLESSEY},    {"bcCodePostNet", BARCODE_POSTNET},
      {"bcCode_2_5_interleaved", BARCODE_C25INTER}, {"bcCode_2_5_industrial", BARCODE_C25IND},
      {"bcCode_2_5_matrix", BARCODE_C25STANDARD},   {"bcCodeQR", BARCODE_QRCODE},
      {"bcCodeDataMatrix", BARCODE_DATAMATRIX},     {"bcCodePDF417", BARCODE_PDF417},
  };
  for (const auto& t : kTypes)
    if (strcasecmp(type.c_str(), t.name) == 0) return t.symbology;
  return 0;
}

void Encode(const std::vector<std::string>& f) {
  if (f.size() < 3) {
    std::printf("E bad request\n");
    return;
  }
  const int symbology = Symbology(f[0]);
  if (!symbology) {
    std::printf("E barcode type %s not supported\n", RecordField(f[0]).c_str());
    return;
  }
  const std::string& text = f[2];
  zint_symbol* s = ZBarcode_Create();
  s->symbology = symbology;
  s->show_hrt = f[1] == "1" ? 1 : 0;
  s->input_mode = UNICODE_MODE;
  if (symbology == BARCODE_GS1_128 && text.find('(') != std::string::npos) s->input_mode |= GS1PARENS_MODE;
  int rc = ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (rc < ZINT_ERROR) rc = ZBarcode_Buffer_Vector(s, 0);
  if (rc >= ZINT_ERROR || !s->vector) {
    std::printf("E %s\n", RecordField(s->errtxt[0] ? s->errtxt : "cannot be encoded").c_str());
    ZBarcode_Delete(s);
    return;
  }
  const bool square = symbology == BARCODE_QRCODE || symbology == BARCODE_DATAMATRIX;
  std::printf("W %g %g %d\n", s->vector->width, s->vector->height, square ? 1 : 0);
  for (zint_vector_rect* r = s->vector->rectangles; r; r = r->next)
    if (r->colour == -1 || r->colour == 7) std::printf("R %g %g %g %g\n", r->x, r->y, r->width, r->height);
  for (zint_vector_string* t = s->vector->strings; t; t = t->next)
    std::printf("T %g %g %g %c %s\n", t->x, t->y, t->fsize, t->halign == 1 ? 'l' : t->halign == 2 ? 'r' : 'c',
                RecordField(reinterpret_cast<const char*>(t->text)).c_str());
  ZBarcode_Delete(s);
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    Encode(SplitRecord(line));
    std::printf(".\n");
    std::fflush(stdout);
  }
  return 0;
}
