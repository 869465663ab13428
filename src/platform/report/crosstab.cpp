// Cross-tabs: the rows of a dataset gathered by their row and column field
// values into a grid with totals, and the grid cut into pieces that fit the
// pages.
#include "platform/report/crosstab.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/report/text_util.h"

namespace report {
namespace detail {

namespace {

// More distinct row or column values than this are not drawn.
constexpr size_t kMaxKeys = 5000;

// Keys order as a template author expects: empty first, then numbers and
// dates by value, then texts.
int Rank(const Value& v) {
  switch (v.kind) {
    case Value::Kind::kNull: return 0;
    case Value::Kind::kText: return 2;
    default: return 1;
  }
}

struct KeyLess {
  bool operator()(const std::vector<Value>& a, const std::vector<Value>& b) const {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      int ra = Rank(a[i]), rb = Rank(b[i]);
      if (ra != rb) return ra < rb;
      if (ra == 1 && a[i].number != b[i].number) return a[i].number < b[i].number;
      if (ra == 2 && a[i].text != b[i].text) return a[i].text < b[i].text;
    }
    return a.size() < b.size();
  }
};

struct Acc {
  double sum = 0, min = 0, max = 0;
  long long count = 0;
};

void Add(Acc& a, const Value& v) {
  if (v.IsNull()) return;
  double d = 0;
  try {
    d = ToNumber(v);
  } catch (const ExprError&) {
  }
  if (!std::isfinite(d)) d = 0;
  if (a.count == 0 || d < a.min) a.min = d;
  if (a.count == 0 || d > a.max) a.max = d;
  a.sum += d;
  ++a.count;
}

Value Result(const Acc& a, CrossFunction fn) {
  if (fn == CrossFunction::kCount) return Value::Number(static_cast<double>(a.count));
  if (a.count == 0) return Value::Null();
  switch (fn) {
    case CrossFunction::kMin: return Value::Number(a.min);
    case CrossFunction::kMax: return Value::Number(a.max);
    case CrossFunction::kAverage: return Value::Number(a.sum / static_cast<double>(a.count));
    default: return Value::Number(a.sum);
  }
}

using Accs = std::vector<Acc>;  // one per cell field
using KeyMap = std::map<std::vector<Value>, Accs, KeyLess>;

// The expression of a field: the dataset's field of that name, or the text
// itself when the dataset has none.
std::string FieldExpression(const std::string& field, const DatasetState& ds) {
  if (std::find(ds.fields.begin(), ds.fields.end(), sys::UpperCase(field)) != ds.fields.end())
    return "<" + ds.name + ".\"" + field + "\">";
  return field;
}

}  // namespace

bool BuildCrossGrid(const Object& o, RunContext& ctx, CrossGrid& g) {
  const Cross& c = *o.cross;
  DatasetState* ds = ctx.Dataset(c.dataset);
  if (!ds || ds->busy) {
    ctx.Skip(o.name + " (cross-tab dataset " + c.dataset + " not available)");
    return false;
  }
  if (c.cell_fields.empty()) {
    ctx.Skip(o.name + " (cross-tab without cell fields)");
    return false;
  }
  const size_t nr = c.row_fields.size(), nc = c.column_fields.size(), nk = c.cell_fields.size();
  std::vector<const Node*> rows, cols, cells;
  // The dataset's field names are known once it has been opened.
  ds->First();
  for (const auto& f : c.row_fields) rows.push_back(ctx.Condition(FieldExpression(f, *ds)));
  for (const auto& f : c.column_fields) cols.push_back(ctx.Condition(FieldExpression(f, *ds)));
  for (const auto& f : c.cell_fields) cells.push_back(ctx.Condition(FieldExpression(f, *ds)));

  std::map<std::vector<Value>, KeyMap, KeyLess> table;  // row key -> column key -> cells
  KeyMap row_totals, column_totals;
  Accs grand(nk);
  bool too_many = false;
  std::vector<Value> rk(nr), ck(nc), cv(nk);
  for (bool more = ds->First(); more; more = ds->Next()) {
    for (size_t i = 0; i < nr; ++i) rk[i] = ctx.Quiet(rows[i]);
    for (size_t i = 0; i < nc; ++i) ck[i] = ctx.Quiet(cols[i]);
    for (size_t i = 0; i < nk; ++i) cv[i] = ctx.Quiet(cells[i]);
    if ((!table.count(rk) && table.size() >= kMaxKeys) ||
        (!column_totals.count(ck) && column_totals.size() >= kMaxKeys)) {
      too_many = true;
      continue;
    }
    Accs& cell = table[rk][ck];
    Accs& rt = row_totals[rk];
    Accs& ct = column_totals[ck];
    cell.resize(nk), rt.resize(nk), ct.resize(nk);
    for (size_t i = 0; i < nk; ++i) {
      Add(cell[i], cv[i]), Add(rt[i], cv[i]), Add(ct[i], cv[i]), Add(grand[i], cv[i]);
    }
  }
  ds->First();
  if (too_many) ctx.Skip(o.name + " (cross-tab values after the " + std::to_string(kMaxKeys) + "th not drawn)");

  std::vector<std::vector<Value>> rkeys, ckeys;
  for (const auto& r : row_totals) rkeys.push_back(r.first);
  for (const auto& k : column_totals) ckeys.push_back(k.first);
  const bool total_col = c.column_total && nc > 0, total_row = c.row_total && nr > 0;
  const size_t data_cols = ckeys.size() * nk + (total_col ? nk : 0);
  const size_t data_rows = rkeys.size() + (total_row ? 1 : 0);
  g = CrossGrid();
  g.header_cols = nr;
  g.header_rows = std::max<size_t>(1, nc + (nk > 1 ? 1 : 0));
  g.widths.assign(nr + data_cols, 0);
  g.heights.assign(g.header_rows + data_rows, 0);

  auto text = [&ctx](const Value& v, const Object& style) {
    try {
      return ctx.FormatValue(v, style);
    } catch (const ExprError& e) {
      return std::string(e.what());
    }
  };
  auto add = [&g](size_t row, size_t col, size_t rows_spanned, size_t cols_spanned, std::string t,
                  const Object* style) {
    CrossGrid::Cell cell;
    cell.row = row, cell.col = col, cell.rows = rows_spanned, cell.cols = cols_spanned;
    cell.text = std::move(t);
    cell.style = style;
    g.cells.push_back(std::move(cell));
  };
  // Runs of keys that share their first level+1 values, as (start, length).
  auto runs = [](const std::vector<std::vector<Value>>& keys, size_t level, auto&& each) {
    size_t start = 0;
    for (size_t i = 1; i <= keys.size(); ++i) {
      bool same = i < keys.size();
      for (size_t l = 0; same && l <= level; ++l)
        same = !KeyLess()({keys[i][l]}, {keys[start][l]}) && !KeyLess()({keys[start][l]}, {keys[i][l]});
      if (!same) {
        each(start, i - start);
        start = i;
      }
    }
  };

  // The corner: the row fields' titles on the last header row.
  for (size_t i = 0; i < nr; ++i) add(g.header_rows - 1, i, 1, 1, c.corner_memos[i].text, &c.corner_memos[i]);
  // Column headers, level by level; the cell fields' names under them when
  // there are several, or alone when there are no column fields.
  for (size_t j = 0; j < nc; ++j)
    runs(ckeys, j, [&](size_t start, size_t n) {
      add(j, nr + start * nk, 1, n * nk, text(ckeys[start][j], c.column_memos[j]), &c.column_memos[j]);
    });
  if (nk > 1 || nc == 0) {
    const size_t blocks = ckeys.size() + (total_col ? 1 : 0);
    for (size_t b = 0; b < blocks; ++b)
      for (size_t k = 0; k < nk; ++k) {
        const Object& style = nc ? c.column_memos.back() : c.cell_memos[k];
        add(g.header_rows - 1, nr + b * nk + k, 1, 1, c.cell_fields[k], &style);
      }
  }
  if (total_col)
    add(0, nr + ckeys.size() * nk, std::max<size_t>(1, nc), nk, c.column_total_memo.text, &c.column_total_memo);
  // Row headers, level by level, and the total row's title.
  for (size_t i = 0; i < nr; ++i)
    runs(rkeys, i, [&](size_t start, size_t n) {
      add(g.header_rows + start, i, n, 1, text(rkeys[start][i], c.row_memos[i]), &c.row_memos[i]);
    });
  if (total_row) add(g.header_rows + rkeys.size(), 0, 1, nr, c.row_total_memo.text, &c.row_total_memo);
  // The cells: values, the total column, the total row, the grand total.
  for (size_t r = 0; r < data_rows; ++r) {
    const bool is_total_row = r == rkeys.size();
    const KeyMap* line = is_total_row ? &column_totals : &table[rkeys[r]];
    for (size_t b = 0; b < ckeys.size() + (total_col ? 1 : 0); ++b) {
      const bool is_total_col = b == ckeys.size();
      const Accs* accs = nullptr;
      if (is_total_col) {
        accs = is_total_row ? &grand : &row_totals[rkeys[r]];
      } else {
        auto it = line->find(ckeys[b]);
        if (it != line->end()) accs = &it->second;
      }
      for (size_t k = 0; k < nk; ++k) {
        const Object& style = is_total_row || is_total_col ? c.total_memos[k] : c.cell_memos[k];
        std::string t = accs ? text(Result((*accs)[k], c.functions[k]), style) : std::string();
        add(g.header_rows + r, nr + b * nk + k, 1, 1, std::move(t), &style);
      }
    }
  }
  // Sizes: each column as wide as its widest text (and its memo's width),
  // each row as high as its tallest memo; a spanning cell widens the last
  // column it spans.
  for (const auto& cell : g.cells) {
    const Object& s = *cell.style;
    const double h = std::max({std::fabs(s.height), s.font.height_px * 1.15 + 4, 8.0});
    if (cell.rows == 1) g.heights[cell.row] = std::max(g.heights[cell.row], h);
    if (cell.cols == 1)
      g.widths[cell.col] = std::max({g.widths[cell.col], std::fabs(s.width), EstimateTextWidth(cell.text, s.font)});
  }
  for (const auto& cell : g.cells) {
    if (cell.cols == 1) continue;
    double have = 0;
    for (size_t i = 0; i < cell.cols; ++i) have += g.widths[cell.col + i];
    double need = EstimateTextWidth(cell.text, cell.style->font);
    if (need > have) g.widths[cell.col + cell.cols - 1] += need - have;
  }
  for (double& h : g.heights)
    if (h == 0) h = 20;
  for (double& w : g.widths)
    if (w == 0) w = 20;
  return true;
}

std::vector<CrossCell> CutCross(const CrossGrid& g, size_t r0, size_t r1, size_t c0, size_t c1, double& w,
                                double& h) {
  // Place of each grid row and column in the piece; -1 when left out.
  auto positions = [](const std::vector<double>& sizes, size_t head, size_t from, size_t to, double& total) {
    std::vector<double> at(sizes.size() + 1, -1);
    total = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
      if (i < head || (i >= from && i < to)) {
        at[i] = total;
        total += sizes[i];
      }
    }
    return at;
  };
  std::vector<double> ys = positions(g.heights, g.header_rows, r0, r1, h);
  std::vector<double> xs = positions(g.widths, g.header_cols, c0, c1, w);
  std::vector<CrossCell> out;
  for (const auto& cell : g.cells) {
    CrossCell c;
    bool in_rows = false, in_cols = false;
    for (size_t i = cell.row; i < cell.row + cell.rows && i < g.heights.size(); ++i)
      if (ys[i] >= 0) {
        if (!in_rows) c.y = ys[i];
        in_rows = true;
        c.h += g.heights[i];
      }
    for (size_t i = cell.col; i < cell.col + cell.cols && i < g.widths.size(); ++i)
      if (xs[i] >= 0) {
        if (!in_cols) c.x = xs[i];
        in_cols = true;
        c.w += g.widths[i];
      }
    if (!in_rows || !in_cols) continue;
    c.text = cell.text;
    c.style = cell.style;
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace detail
}  // namespace report
