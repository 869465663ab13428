// Report templates as bytes: loading and a whole layout pass without data
// must never crash, whatever the file holds.
// fuzz-sources: src/platform/report/loader.cpp src/platform/report/propdata.cpp src/platform/report/expr_parser.cpp src/platform/report/expr_eval.cpp src/platform/report/format.cpp src/platform/report/text_parts.cpp src/platform/report/run_context.cpp src/platform/report/layout.cpp src/platform/sys/*.cpp
// fuzz-libs: -lpugixml
// fuzz-seeds: ../shared/fr3-samples/*.fr3
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/report/layout.h"
#include "platform/report/model.h"
#include "platform/report/report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace report::detail;
  Template t;
  try {
    LoadTemplate(std::string(reinterpret_cast<const char*>(data), size), t);
  } catch (const report::ReportError&) {
    return 0;
  }
  std::vector<DatasetBinding> bindings;
  std::vector<FunctionEntry> functions;
  RunInput input;
  input.tmpl = &t;
  input.bindings = &bindings;
  input.functions = &functions;
  input.total_pages = 1;
  std::vector<std::string> skipped;
  try {
    RunLayout(input, [](const PageOut&) {}, skipped);
  } catch (const report::ReportError&) {
  }
  return 0;
}
