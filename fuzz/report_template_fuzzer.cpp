// Report templates as bytes: loading and a whole layout pass without data
// must never crash, whatever the file holds. A NUL byte splits the input into
// files of one folder, "0.fr3" (the template loaded) and "1.fr3", "2.fr3"...,
// so an inherited template finds parent chains (and cycles) from the input.
// fuzz-sources: src/platform/report/barcode.cpp src/platform/report/chart.cpp src/platform/report/crosstab.cpp src/platform/report/loader.cpp src/platform/report/propdata.cpp src/platform/report/expr_parser.cpp src/platform/report/expr_eval.cpp src/platform/report/format.cpp src/platform/report/text_parts.cpp src/platform/report/run_context.cpp src/platform/report/layout.cpp src/platform/sys/*.cpp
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
  std::vector<std::string> files(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) files.emplace_back();
    else files.back() += static_cast<char>(data[i]);
  }
  TemplateFolder folder;
  folder.name = "0.fr3";
  folder.read = [&files](const std::string& name, std::string& bytes) {
    size_t n = 0, i = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && n < files.size(); ++i) n = n * 10 + (name[i] - '0');
    if (i == 0 || name.substr(i) != ".fr3" || n >= files.size()) return false;
    bytes = files[n];
    return true;
  };
  Template t;
  try {
    LoadTemplate(files[0], t, &folder);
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
