// Internal to platform/report: writes laid-out pages as a PDF file through
// the horalog-pdf helper program.
#pragma once
#include <signal.h>
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/report/layout.h"

namespace report {
namespace detail {

class PdfExport {
 public:
  // Starts the helper. Throws ReportError when it is missing, and when the
  // drawing records sent pass limits.max_bytes (they are larger than the
  // PDF file they make: a picture goes as hexadecimal text).
  PdfExport(const std::string& path, const RunLimits& limits);
  ~PdfExport();
  PdfExport(const PdfExport&) = delete;
  PdfExport& operator=(const PdfExport&) = delete;

  void Page(const PageOut& page);
  // Waits for the helper. Throws ReportError when it failed.
  void End();
  // What this export could not draw.
  const std::vector<std::string>& skipped() const { return skipped_; }

 private:
  void Record(const std::string& line);
  void Object(const PlacedObject& po);
  void Memo(const detail::Object& o, const Font& font, int64_t fill, const std::string& text, double x, double y,
            double w, double h);
  void Frame(const detail::Frame& f, double x, double y, double w, double h);
  void Gradient(const detail::Object& o, const char* kind, double x, double y, double w, double h);
  int Wait();

  std::string path_;
  RunLimits limits_;
  long long written_ = 0;  // bytes of the records sent
  FILE* out_ = nullptr;
  pid_t pid_ = -1;
  sighandler_t old_sigpipe_ = SIG_ERR;
  std::vector<std::string> skipped_;
};

}  // namespace detail
}  // namespace report
