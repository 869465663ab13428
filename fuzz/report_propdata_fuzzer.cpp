// The hex-encoded Delphi streams of report templates (the report's own
// PropData and pictures): any bytes decode to something or nothing, never a
// crash. The input is the stream itself; it is hex-encoded here.
// fuzz-sources: src/platform/report/propdata.cpp src/platform/sys/text.cpp
// fuzz-libs: -lpugixml
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/report/propdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string hex;
  for (size_t i = 0; i < size; ++i) {
    hex += kDigits[data[i] >> 4];
    hex += kDigits[data[i] & 15];
  }
  report::detail::DecodeReportPropData(hex);
  std::string image, ext;
  report::detail::DecodePicture(hex, image, ext);
  return 0;
}
