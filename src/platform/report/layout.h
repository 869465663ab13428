// Internal to platform/report: the layout of a run. It walks the bands of
// each report page over the bound datasets and hands every finished page to
// a sink, so memory holds one page, never the whole report.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/report/model.h"
#include "platform/report/report.h"

namespace report {
namespace detail {

// One object as printed: its place on the page (pixels from the top-left
// corner of the paper), its text evaluated and its look after highlights.
struct PlacedObject {
  const Object* object = nullptr;
  double x = 0, y = 0;
  double height = 0;  // the object's height, more when a stretching memo grew
  std::string text;  // memos
  const Font* font = nullptr;  // the memo's font, or its highlight font
  int64_t fill = kNoColor;
  // charts: label and value of each bar
  std::vector<std::pair<std::string, double>> bars;
};

struct PlacedBand {
  const Band* band = nullptr;
  double y = 0, height = 0;
  std::vector<PlacedObject> objects;
};

struct PageOut {
  int number = 0;  // 1-based over the whole report
  double width = 0, height = 0;  // paper, pixels
  double left = 0, top = 0, right = 0, bottom = 0;  // margins, pixels
  std::vector<PlacedBand> bands;
};

struct FunctionEntry {
  std::string name;  // upper case
  int params = 0;
  UserFunction callback;
};

struct DatasetBinding {
  std::string name;
  RowSource* rows = nullptr;
};

struct RunInput {
  const Template* tmpl = nullptr;
  const std::vector<DatasetBinding>* bindings = nullptr;
  const std::vector<FunctionEntry>* functions = nullptr;
  int total_pages = 0;  // known after a counting pass; 0 before
};

// Lays out the report; calls sink for each finished page (may be empty for
// a counting pass). Returns the number of pages. `skipped` gets what the run
// met and could not do (once each). Throws ReportError or what a sink throws.
int RunLayout(const RunInput& input, const std::function<void(const PageOut&)>& sink,
              std::vector<std::string>& skipped);

// True when a text or condition of the template names TotalPages, so a
// counting pass is needed before the export.
bool UsesTotalPages(const Template& t);

// The height a memo's text needs at the memo's width: lines estimated from
// an average character width of the font (the page is not measured here).
double EstimateTextHeight(const std::string& text, const Object& memo, const Font& font);

}  // namespace detail
}  // namespace report
