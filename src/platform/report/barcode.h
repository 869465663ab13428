// Internal to platform/report: barcodes, encoded by the horalog-barcode
// helper (libzint) and fitted into the object's box.
#pragma once
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace report {
namespace detail {

// A barcode as drawn, in pixels from the object's top-left corner: dark
// bars (or modules), the human-readable text on its baseline, or the
// reason it could not be encoded.
struct BarcodeDrawing {
  struct Bar {
    double x = 0, y = 0, w = 0, h = 0;
  };
  struct Text {
    double x = 0, y = 0, size = 0;  // y: the baseline
    char align = 'c';               // c: x is the middle; l, r: x is the start, the end
    std::string text;
  };
  double width = 0, height = 0;  // the symbol's size
  bool square = false;           // a 2D symbol: modules keep their shape
  std::vector<Bar> bars;
  std::vector<Text> texts;
  std::string error;
};

// A linear symbol stretched to fill w by h; a 2D symbol scaled evenly to
// fit, at the top-left corner.
BarcodeDrawing FitBarcode(const BarcodeDrawing& symbol, double w, double h);

// The helper program for one run: started on the first barcode, asked
// once for each distinct symbol.
class BarcodeEncoder {
 public:
  BarcodeEncoder() = default;
  ~BarcodeEncoder();
  BarcodeEncoder(const BarcodeEncoder&) = delete;
  BarcodeEncoder& operator=(const BarcodeEncoder&) = delete;

  // The symbol of `text` as the type says (bcCode128...), in the helper's
  // units; its `error` says why there is none. Never throws.
  BarcodeDrawing Encode(const std::string& type, const std::string& text, bool show_text);

 private:
  bool Start(std::string& error);
  void Stop();

  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
  pid_t pid_ = -1;
  bool failed_ = false;
  std::string failure_;
};

}  // namespace detail
}  // namespace report
