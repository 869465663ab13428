// Internal to platform/report: writes laid-out pages as one HTML file.
#pragma once
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/report/layout.h"

namespace report {
namespace detail {

// An object's place in its band, its size made positive.
struct Box {
  double x, y, w, h;
};

class HtmlExport {
 public:
  // Opens the file. Throws ReportError, also when what is written passes
  // limits.max_bytes (the page and its pictures together).
  HtmlExport(const std::string& path, const RunLimits& limits);
  ~HtmlExport();
  HtmlExport(const HtmlExport&) = delete;
  HtmlExport& operator=(const HtmlExport&) = delete;

  // The document head; the page size is for the print stylesheet.
  void Begin(const std::string& title, double page_width_mm, double page_height_mm);
  // One report page; pictures are written beside the file on first use.
  void Page(const PageOut& page);
  // Names what was skipped in one comment and closes the file.
  void End(const std::vector<std::string>& skipped);
  // Closes and removes the file and the pictures written beside it: what a
  // failed export leaves. Never throws.
  void Discard();

 private:
  void Write(const std::string& s);
  void Object(const PlacedObject& po, double band_y);
  void Chart(const PlacedObject& po, const Box& box);
  void Barcode(const PlacedObject& po, const Box& box);
  std::string PictureFile(const detail::Object& o);
  std::string Class(const std::string& css);

  std::string path_, dir_, stem_;
  RunLimits limits_;
  long long written_ = 0;  // bytes of the page and its pictures
  FILE* out_ = nullptr;
  std::string buf_;
  std::map<const detail::Object*, std::string> pictures_;
  std::map<std::string, std::string> classes_;  // style -> class name
  std::map<const detail::Object*, std::string> memo_classes_;  // unhighlighted look
  std::map<const detail::Band*, std::string> band_classes_;
  int gradients_ = 0;  // SVG gradients defined so far, for their ids
};

}  // namespace detail
}  // namespace report
