// Internal to platform/report: cross-tabs gathered from their dataset into
// a grid, and the grid cut into pieces that fit the pages.
#pragma once
#include <string>
#include <vector>

#include "platform/report/layout.h"
#include "platform/report/run_context.h"

namespace report {
namespace detail {

// A cross-tab as a grid, before it is cut into pieces that fit the pages:
// header rows on top, header columns (the row fields) on the left.
struct CrossGrid {
  size_t header_rows = 0, header_cols = 0;
  std::vector<double> widths, heights;  // per grid column, per grid row
  struct Cell {
    size_t row = 0, col = 0, rows = 1, cols = 1;
    std::string text;
    const Object* style = nullptr;
  };
  std::vector<Cell> cells;
};

// The piece of the grid holding the header rows and columns with the rows
// [r0, r1) and columns [c0, c1); a cell spanning beyond the piece is cut to
// it and keeps its text. w and h get the piece's size.
std::vector<CrossCell> CutCross(const CrossGrid& g, size_t r0, size_t r1, size_t c0, size_t c1, double& w,
                                double& h);

// Walks the cross-tab's dataset and builds its grid: values aggregated per
// row and column key (keys sorted), totals, titles, cell texts formatted by
// their memos, sizes estimated. False (and the reason skipped) when its
// dataset is not available or it has no cell fields.
bool BuildCrossGrid(const Object& cross, RunContext& ctx, CrossGrid& grid);

}  // namespace detail
}  // namespace report
