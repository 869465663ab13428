// Band layout: orders each report page's bands by Top, attaches headers,
// footers and groups to their data bands, walks the datasets and fills
// pages, which go to the sink one at a time.
#include "platform/report/layout.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "platform/report/crosstab.h"
#include "platform/report/propdata.h"
#include "platform/report/run_context.h"
#include "platform/report/text_util.h"

namespace report {
namespace detail {

namespace {

constexpr double kPixelsPerMm = 96.0 / 25.4;

struct Group {
  const Band* header = nullptr;
  const Band* footer = nullptr;
  const Node* condition = nullptr;
  Value last;
};

// A data band with what prints around it.
struct DataNode {
  const Band* band = nullptr;
  const Band* header = nullptr;
  const Band* footer = nullptr;
  std::vector<Group> groups;  // outermost first
  std::vector<DataNode*> details;
};

// The bands of one report page, ordered and paired.
struct PagePlan {
  const Band* title = nullptr;
  const Band* summary = nullptr;
  const Band* page_header = nullptr;
  const Band* page_footer = nullptr;
  const Band* column_header = nullptr;
  const Band* column_footer = nullptr;
  std::vector<std::unique_ptr<DataNode>> nodes;
  std::vector<DataNode*> top;  // master bands in order
};

void BuildPlan(const Page& page, PagePlan& plan, RunContext& ctx) {
  std::vector<const Band*> bands;
  for (const Band& b : page.bands)
    if (b.kind != BandKind::kChild && b.kind != BandKind::kOverlay) bands.push_back(&b);
  std::stable_sort(bands.begin(), bands.end(), [](const Band* a, const Band* b) { return a->top < b->top; });

  const Band* pending_header = nullptr;
  std::vector<const Band*> pending_groups;
  // Every group header seen so far with the node it went to, for footers.
  struct Seen {
    DataNode* node;
    size_t index;
    bool paired;
  };
  std::vector<Seen> group_headers;
  DataNode *last_master = nullptr, *last_detail = nullptr, *last_data = nullptr;
  for (const Band* b : bands) {
    switch (b->kind) {
      case BandKind::kReportTitle: if (!plan.title) plan.title = b; break;
      case BandKind::kReportSummary: if (!plan.summary) plan.summary = b; break;
      case BandKind::kPageHeader: if (!plan.page_header) plan.page_header = b; break;
      case BandKind::kPageFooter: if (!plan.page_footer) plan.page_footer = b; break;
      case BandKind::kColumnHeader: if (!plan.column_header) plan.column_header = b; break;
      case BandKind::kColumnFooter: if (!plan.column_footer) plan.column_footer = b; break;
      case BandKind::kHeader: pending_header = b; break;
      case BandKind::kGroupHeader: pending_groups.push_back(b); break;
      case BandKind::kMasterData:
      case BandKind::kDetailData:
      case BandKind::kSubdetailData: {
        plan.nodes.push_back(std::make_unique<DataNode>());
        DataNode* n = plan.nodes.back().get();
        n->band = b;
        n->header = pending_header;
        pending_header = nullptr;
        for (const Band* g : pending_groups) {
          Group group;
          group.header = g;
          group.condition = ctx.Condition(g->condition);
          n->groups.push_back(group);
          group_headers.push_back({n, n->groups.size() - 1, false});
        }
        pending_groups.clear();
        DataNode* parent = nullptr;
        if (b->kind == BandKind::kDetailData) parent = last_master;
        if (b->kind == BandKind::kSubdetailData) parent = last_detail ? last_detail : last_master;
        if (parent) parent->details.push_back(n);
        else plan.top.push_back(n);
        if (b->kind == BandKind::kMasterData || !parent) last_master = n, last_detail = nullptr;
        if (b->kind == BandKind::kDetailData && parent) last_detail = n;
        last_data = n;
        break;
      }
      case BandKind::kFooter:
        if (last_data && !last_data->footer) last_data->footer = b;
        break;
      case BandKind::kGroupFooter:
        // Pairs with the nearest unpaired group header above it.
        for (auto it = group_headers.rbegin(); it != group_headers.rend(); ++it) {
          if (it->paired) continue;
          it->paired = true;
          it->node->groups[it->index].footer = b;
          break;
        }
        break;
      default:
        ctx.Skip(b->name + " (band kind not supported)");
        break;
    }
  }
  // Aggregates count the rows of the data band their band belongs to.
  const Band* first_data = plan.top.empty() ? nullptr : plan.top.front()->band;
  for (const auto& n : plan.nodes) {
    ctx.RegisterAggregates(*n->band, n->band);
    if (n->header) ctx.RegisterAggregates(*n->header, n->band);
    if (n->footer) ctx.RegisterAggregates(*n->footer, n->band);
    for (const Group& g : n->groups) {
      ctx.RegisterAggregates(*g.header, n->band);
      if (g.footer) ctx.RegisterAggregates(*g.footer, n->band);
    }
  }
  for (const Band* b : {plan.title, plan.summary, plan.page_header, plan.page_footer, plan.column_header,
                        plan.column_footer})
    if (b) ctx.RegisterAggregates(*b, first_data);
  ctx.RegisterAggregates(page.page_objects, first_data);
  for (const Band& b : page.bands)
    if (b.kind == BandKind::kOverlay) ctx.RegisterAggregates(b, first_data);
}

class Layout {
 public:
  Layout(const RunInput& input, const std::function<void(const PageOut&)>& sink, RunContext& ctx)
      : input_(input), sink_(sink), ctx_(ctx) {}

  void RunPage(const Page& page) {
    page_ = &page;
    bands_page_ = &page;
    PagePlan plan;
    BuildPlan(page, plan, ctx_);
    plan_ = &plan;
    // The report title opens the first page, above the page header.
    StartPage(plan.title);
    for (DataNode* n : plan.top) RunData(*n);
    if (plan.summary) PrintBand(*plan.summary);
    FinishPage(true);
    plan_ = nullptr;
  }

  int pages() const { return page_number_; }

 private:
  // Starts a page: the title when given, the page header (unless the first
  // page says no) and the column header.
  void StartPage(const Band* title = nullptr) {
    const long long max_pages = input_.limits.max_pages;
    if (max_pages > 0 && page_number_ >= max_pages)
      throw ReportError("the report has more than " + std::to_string(max_pages) +
                        " pages, the limit of one report run: narrow its period or filter");
    ++page_number_;
    ctx_.page = page_number_;
    out_ = PageOut();
    out_.number = page_number_;
    out_.width = page_->paper_width_mm * kPixelsPerMm;
    out_.height = page_->paper_height_mm * kPixelsPerMm;
    out_.left = page_->left_mm * kPixelsPerMm;
    out_.right = page_->right_mm * kPixelsPerMm;
    out_.top = page_->top_mm * kPixelsPerMm;
    out_.bottom = page_->bottom_mm * kPixelsPerMm;
    y_ = out_.top;
    limit_ = out_.height - out_.bottom;
    if (plan_->page_footer) limit_ -= plan_->page_footer->height;
    if (plan_->column_footer) limit_ -= plan_->column_footer->height;
    body_printed_ = false;
    page_open_ = true;
    if (title) PrintBand(*title);
    if (plan_->page_header && (page_number_ > first_page_of_part_ || plan_->page_header->print_on_first_page))
      Place(*plan_->page_header);
    if (plan_->column_header) Place(*plan_->column_header);
  }

  void FinishPage(bool last) {
    if (!page_open_) return;
    // The column footer closes the page's body, right above the page footer.
    if (plan_->column_footer) {
      y_ = limit_;
      Place(*plan_->column_footer);
    }
    if (plan_->page_footer && (!last || plan_->page_footer->print_on_last_page)) {
      y_ = out_.height - out_.bottom - plan_->page_footer->height;
      Place(*plan_->page_footer);
    }
    PlaceUnderBands();
    if (sink_) sink_(out_);
    out_.bands.clear();
    page_open_ = false;
  }

  // The page's own objects and its overlay bands, at the top margin, drawn
  // before (under) the bands.
  void PlaceUnderBands() {
    const size_t before = out_.bands.size();
    const double saved_y = y_;
    if (!page_->page_objects.objects.empty()) {
      y_ = out_.top;
      Place(page_->page_objects);
    }
    for (const Band& b : page_->bands)
      if (b.kind == BandKind::kOverlay && b.visible) {
        y_ = out_.top;
        Place(b);
      }
    y_ = saved_y;
    std::rotate(out_.bands.begin(), out_.bands.begin() + static_cast<std::ptrdiff_t>(before), out_.bands.end());
  }

  void NewPage() {
    FinishPage(false);
    StartPage();
  }

  // Prints a band and its Child chain, breaking the page when it does not fit.
  void PrintBand(const Band& band) {
    const Band* b = &band;
    for (int chain = 0; b && chain < 64; ++chain) {
      if (b->visible) {
        // Data bands take their StartNewPage in PrintRow, from their second row on.
        if (b->start_new_page && body_printed_ && b != data_band_) NewPage();
        if (y_ + b->height > limit_ && body_printed_) NewPage();
        Place(*b);
        body_printed_ = true;
      }
      b = FindChild(b->child);
    }
  }

  const Band* FindChild(const std::string& name) const {
    if (name.empty()) return nullptr;
    for (const Band& c : bands_page_->bands)
      if (sys::EqualsNoCase(c.name, name)) return &c;
    return nullptr;
  }

  // The plan of a page a sub-report lays out, made once per run (its
  // aggregates are registered once).
  const PagePlan& SubPlan(const Page& sub) {
    auto it = sub_plans_.find(&sub);
    if (it != sub_plans_.end()) return *it->second;
    auto plan = std::make_unique<PagePlan>();
    BuildPlan(sub, *plan, ctx_);
    for (const Band* b : {plan->page_header, plan->page_footer, plan->column_header, plan->column_footer})
      if (b) ctx_.Skip(b->name + " (page band of the sub-report page " + sub.name + ")");
    return *sub_plans_.emplace(&sub, std::move(plan)).first->second;
  }

  // The sub-reports of a band just placed (at host_y on this page): each
  // page they name is laid out from the object's place, its bands one under
  // the other as on a page of its own, breaking pages as they need. The
  // band grows to hold the tallest; what follows comes after it.
  void PlaceSubreports(const Band& band, size_t host, double host_y) {
    const int host_page = page_number_;
    int end_page = page_number_;
    double end = y_;
    for (const Object& o : band.objects) {
      if (!o.visible || o.kind != ObjectKind::kSubreport) continue;
      const Page* sub = nullptr;
      for (const Page& p : input_.tmpl->pages)
        if (sys::EqualsNoCase(p.name, o.subreport_page)) sub = &p;
      if (!sub) {
        ctx_.Skip(o.name + " (sub-report page " + o.subreport_page + " not in the template)");
        continue;
      }
      if (std::find(running_.begin(), running_.end(), sub) != running_.end()) {
        ctx_.Skip(o.name + " (sub-report page " + sub->name + " inside itself)");
        continue;
      }
      // Side by side while on the band's page; after a sub-report that
      // went on over pages, below it.
      y_ = page_number_ == host_page ? host_y + o.top : end;
      const Page* saved_page = bands_page_;
      const Band* saved_data = data_band_;
      const double saved_x = x_offset_;
      bands_page_ = sub;
      x_offset_ += o.left;
      running_.push_back(sub);
      const PagePlan& plan = SubPlan(*sub);
      if (plan.title) PrintBand(*plan.title);
      for (DataNode* n : plan.top) RunData(*n);
      if (plan.summary) PrintBand(*plan.summary);
      running_.pop_back();
      bands_page_ = saved_page;
      data_band_ = saved_data;
      x_offset_ = saved_x;
      if (page_number_ > end_page) end_page = page_number_, end = y_;
      else end = std::max(end, y_);
    }
    y_ = end;
    if (page_number_ == host_page && host < out_.bands.size())
      out_.bands[host].height = std::max(out_.bands[host].height, end - host_y);
  }

  // Evaluates the band's objects and puts it at the current position.
  void Place(const Band& band) {
    PlacedBand pb;
    pb.band = &band;
    // Cross-tabs are gathered first: a band whose cross-tab cannot show its
    // headers and first row here starts on the next page.
    std::vector<CrossJob> crosses;
    const bool body = band.kind != BandKind::kOverlay && &band != plan_->page_header &&
                      &band != plan_->page_footer && &band != plan_->column_header &&
                      &band != plan_->column_footer;
    for (const Object& o : band.objects)
      if (o.visible && o.kind == ObjectKind::kCross && o.cross) {
        CrossJob job;
        job.object = &o;
        if (!BuildCrossGrid(o, ctx_, job.grid)) continue;
        job.Start(std::fabs(out_.width - out_.left - out_.right - x_offset_ - o.left));
        if (body && body_printed_ && y_ + o.top + job.FirstNeed() > limit_) NewPage();
        crosses.push_back(std::move(job));
      }
    pb.y = y_;
    pb.height = std::max(0.0, band.height);
    pb.objects.reserve(band.objects.size());
    size_t cross_index = 0;
    bool has_subreport = false;
    for (const Object& o : band.objects) {
      if (!o.visible) continue;
      if (o.kind == ObjectKind::kCross && (cross_index >= crosses.size() || crosses[cross_index].object != &o))
        continue;
      if (o.kind == ObjectKind::kSubreport) {
        if (!body) ctx_.Skip(o.name + " (sub-report in a page band)");
        else has_subreport = true;
        continue;
      }
      PlacedObject po;
      po.object = &o;
      po.x = out_.left + x_offset_ + o.left;
      po.y = y_ + o.top;
      po.height = o.height;
      po.font = &o.font;
      po.fill = o.fill;
      if (o.kind == ObjectKind::kMemo) {
        po.text = ctx_.MemoText(o);
        if (!o.highlight.condition.empty() && ctx_.Test(ctx_.Condition(o.highlight.condition))) {
          if (o.highlight.apply_font) po.font = &o.highlight.font;
          if (o.highlight.color != kNoColor) po.fill = o.highlight.color;
        }
        // A stretching memo of a stretched band grows with its text, and the
        // band with it.
        if (band.stretched && o.stretches && o.height > 0) {
          po.height = std::max(o.height, EstimateTextHeight(po.text, o, *po.font));
          pb.height = std::max(pb.height, o.top + po.height);
        }
      } else if (o.kind == ObjectKind::kChart) {
        PlaceChart(o, po);
      } else if (o.kind == ObjectKind::kBarcode) {
        po.text = ctx_.MemoText(o);
        // Only a pass that draws asks the helper.
        if (sink_) Barcode(o, po);
      } else if (o.kind == ObjectKind::kCross) {
        // The first piece grows the band; the rest follow below it.
        CrossJob& job = crosses[cross_index++];
        job.Next(limit_ - po.y, true, po);
        pb.height = std::max(pb.height, o.top + po.height);
      }
      pb.objects.push_back(std::move(po));
    }
    // A grown band that no longer fits goes to the next page.
    if (pb.height > band.height && y_ + pb.height > limit_ && body_printed_ && &band != plan_->page_footer) {
      NewPage();
      double shift = y_ - pb.y;
      pb.y = y_;
      for (PlacedObject& po : pb.objects) po.y += shift;
    }
    y_ += pb.height;
    const double host_y = pb.y;
    // Bands of no height never fill a page, so a page limit cannot stop
    // them: a page holds at most this many.
    constexpr size_t kMaxBandsOnPage = 100000;
    if (out_.bands.size() >= kMaxBandsOnPage)
      throw ReportError("page " + std::to_string(page_number_) + " holds more than " +
                        std::to_string(kMaxBandsOnPage) + " bands, the limit of one page (bands of no height?)");
    out_.bands.push_back(std::move(pb));
    if (has_subreport) PlaceSubreports(band, out_.bands.size() - 1, host_y);
    for (CrossJob& job : crosses) {
      while (body && !job.Done()) {
        // A gap between pieces on the same page.
        constexpr double kGap = 10;
        PlacedObject po;
        po.object = job.object;
        po.x = out_.left + x_offset_ + job.object->left;
        po.y = y_ + kGap;
        po.font = &job.object->font;
        if (!job.Next(limit_ - po.y, false, po)) {
          NewPage();
          po.y = y_;
          job.Next(limit_ - po.y, true, po);
        }
        PlacedBand piece;
        piece.band = &band;
        piece.y = po.y;
        piece.height = po.height;
        piece.objects.push_back(std::move(po));
        y_ = piece.y + piece.height;
        out_.bands.push_back(std::move(piece));
      }
    }
    ctx_.ResetAggregates(band);
  }

  // A cross-tab printed piece by piece: the data columns cut into ranges as
  // wide as the page allows; rows as many as the page's room allows. Across
  // then down: each range of rows in every column range before the next
  // rows; down then across: every row in the first column range first.
  struct CrossJob {
    const Object* object = nullptr;
    CrossGrid grid;
    std::vector<std::pair<size_t, size_t>> chunks;  // column ranges
    size_t row = 0, range_end = 0, chunk = 0;
    bool header_only_done = false;

    void Start(double page_width) {
      double head = 0;
      for (size_t i = 0; i < grid.header_cols; ++i) head += grid.widths[i];
      size_t c = grid.header_cols;
      while (c < grid.widths.size()) {
        size_t from = c;
        double w = head + grid.widths[c++];
        while (c < grid.widths.size() && w + grid.widths[c] <= page_width) w += grid.widths[c++];
        chunks.push_back({from, c});
      }
      if (chunks.empty()) chunks.push_back({grid.widths.size(), grid.widths.size()});
      row = grid.header_rows;
    }
    double HeaderHeight() const {
      double h = 0;
      for (size_t i = 0; i < grid.header_rows; ++i) h += grid.heights[i];
      return h;
    }
    double FirstNeed() const {
      return HeaderHeight() + (row < grid.heights.size() ? grid.heights[row] : 0);
    }
    bool Done() const {
      if (grid.header_rows >= grid.heights.size()) return header_only_done;
      return object->cross->down_then_across ? chunk >= chunks.size() : row >= grid.heights.size();
    }
    // Rows from `from` that fit in `room` under the headers.
    size_t Fit(size_t from, double room) const {
      double h = HeaderHeight();
      size_t n = 0;
      while (from + n < grid.heights.size() && h + grid.heights[from + n] <= room) h += grid.heights[from + n++];
      return n;
    }
    // Cuts the next piece into po when it fits in `room` (or when `fresh`,
    // a page with nothing else, where at least one row goes); false when
    // the piece needs a new page.
    bool Next(double room, bool fresh, PlacedObject& po) {
      size_t r0, r1, c;
      if (grid.header_rows >= grid.heights.size()) {
        r0 = r1 = grid.heights.size();
        c = chunk;
        if (++chunk >= chunks.size()) header_only_done = true;
      } else if (object->cross->down_then_across) {
        size_t n = Fit(row, room);
        if (n == 0 && !fresh) return false;
        r0 = row, r1 = row + std::max<size_t>(1, n), c = chunk;
        row = r1;
        if (row >= grid.heights.size()) row = grid.header_rows, ++chunk;
      } else {
        if (range_end == 0) {
          size_t n = Fit(row, room);
          if (n == 0 && !fresh) return false;
          range_end = row + std::max<size_t>(1, n);
        } else if (Fit(row, room) < range_end - row && !fresh) {
          return false;
        }
        r0 = row, r1 = range_end, c = chunk;
        if (++chunk >= chunks.size()) chunk = 0, row = range_end, range_end = 0;
      }
      double w = 0, h = 0;
      po.Drawing().cells = CutCross(grid, r0, r1, chunks[c].first, chunks[c].second, w, h);
      po.height = h;
      return true;
    }
  };

  // The chart's series read into groups of labels: the first series' labels
  // in its row order, each further series' values put under the same label
  // (the n-th row of a label under its n-th group); a label no series
  // before had opens a group of its own.
  void PlaceChart(const Object& chart, PlacedObject& po) {
    constexpr size_t kMaxBars = 1000, kMaxSeries = 12;
    const size_t drawn = std::max<size_t>(1, std::min(chart.series.size(), kMaxSeries));
    const size_t max_groups = std::max<size_t>(1, kMaxBars / drawn);
    ChartData data;
    std::unordered_map<std::string, std::vector<size_t>> groups_of;
    for (const ChartSeries& s : chart.series) {
      DatasetState* ds = ctx_.Dataset(s.dataset);
      if (!ds || ds->busy) {
        ctx_.Skip(chart.name + " (chart dataset " + s.dataset + " not available)");
        continue;
      }
      if (data.names.size() == kMaxSeries) {
        ctx_.Skip(chart.name + " (chart series after the " + std::to_string(kMaxSeries) + "th not drawn)");
        break;
      }
      const Node* label = ctx_.Condition(s.labels);
      const Node* value = ctx_.Condition(s.values);
      std::vector<double> values(data.labels.size(), NAN);
      std::unordered_map<std::string, size_t> seen;
      size_t rows = 0;
      for (bool more = ds->First(); more && rows < max_groups; more = ds->Next(), ++rows) {
        double v = 0;
        try {
          v = ToNumber(ctx_.Quiet(value));
        } catch (const ExprError&) {
        }
        if (!std::isfinite(v)) v = 0;
        std::string text = ToText(ctx_.Quiet(label));
        std::vector<size_t>& groups = groups_of[text];
        size_t n = seen[text]++;
        if (n < groups.size()) {
          values[groups[n]] = v;
        } else if (data.labels.size() < max_groups) {
          groups.push_back(data.labels.size());
          data.labels.push_back(std::move(text));
          values.push_back(v);
          for (std::vector<double>& before : data.values) before.push_back(NAN);
        }
      }
      ds->First();
      std::string name = SeriesName(s.values);
      data.names.push_back(name.empty() ? "Series " + std::to_string(data.names.size() + 1) : name);
      data.values.push_back(std::move(values));
      data.kinds.push_back(s.kind);
      if (!s.near_kind.empty())
        ctx_.Skip(chart.name + " (" + s.near_kind + " drawn as " +
                  (s.kind == SeriesKind::kPie ? "a pie" : s.kind == SeriesKind::kLine ? "a line" : "bars") + ")");
    }
    // A pie shows one series: the first pie series.
    const auto pie = std::find(data.kinds.begin(), data.kinds.end(), SeriesKind::kPie);
    if (pie != data.kinds.end() && data.kinds.size() > 1)
      ctx_.Skip(chart.name + " (series beside the pie " + data.names[pie - data.kinds.begin()] + " not drawn)");
    po.Drawing().chart = DrawChart(std::move(data), std::fabs(chart.width), std::fabs(chart.height));
  }

  // The barcode of the object's text, encoded once per distinct value.
  void Barcode(const Object& o, PlacedObject& po) {
    if (o.rotation % 360 != 0) ctx_.Skip(o.name + " (rotated barcode drawn upright)");
    if (!barcodes_) barcodes_ = std::make_unique<BarcodeEncoder>();
    const std::string key = o.bar_type + '\n' + (o.show_text ? "1" : "0") + '\n' + po.text;
    auto it = barcode_cache_.find(key);
    if (it == barcode_cache_.end()) {
      if (barcode_cache_.size() >= 500) barcode_cache_.clear();
      it = barcode_cache_.emplace(key, barcodes_->Encode(o.bar_type, po.text, o.show_text)).first;
    }
    po.Drawing().barcode = FitBarcode(it->second, std::fabs(o.width), std::fabs(o.height));
    if (!po.Barcode().error.empty()) ctx_.Skip(o.name + " (barcode: " + po.Barcode().error + ")");
  }

  // Walks a data band's rows with its groups, header, footer and details.
  void RunData(DataNode& n) {
    const Band& band = *n.band;
    DatasetState* ds = nullptr;
    long long rows = 0;
    if (!band.dataset.empty()) {
      ds = ctx_.Dataset(band.dataset);
      if (!ds) {
        ctx_.Skip(band.name + " (dataset " + band.dataset + " not bound)");
        return;
      }
    } else {
      rows = std::max(0, band.row_count);
    }
    if (ds && ds->busy) {
      ctx_.Skip(band.name + " (dataset " + band.dataset + " already walked by another band)");
      return;
    }
    const Node* filter = ctx_.Condition(band.filter);
    if (ds) ds->busy = true;
    int saved_line = ctx_.line, saved_group_line = ctx_.line_in_group;
    ctx_.line = ctx_.line_in_group = 0;
    bool any = false;
    bool more = ds ? ds->First() : rows > 0;
    for (long long i = 0; more; ++i) {
      if ((!filter || ctx_.Test(filter)) &&
          (n.details.empty() || band.print_if_detail_empty || DetailsHaveRows(n))) {
        PrintRow(n, ds, any);
        any = true;
      }
      more = ds ? ds->Next() : i + 1 < rows;
    }
    if (any) {
      for (size_t g = n.groups.size(); g-- > 0;)
        if (n.groups[g].footer) PrintBand(*n.groups[g].footer);
      if (n.footer) PrintBand(*n.footer);
    }
    if (ds) {
      ds->busy = false;
      ds->First();
    }
    ctx_.line = saved_line;
    ctx_.line_in_group = saved_group_line;
  }

  // True when some detail band of the node has a row for the current master
  // row (a master row without any is printed only with PrintIfDetailEmpty).
  bool DetailsHaveRows(const DataNode& n) {
    for (const DataNode* d : n.details) {
      if (d->band->dataset.empty()) {
        if (d->band->row_count > 0) return true;
        continue;
      }
      DatasetState* ds = ctx_.Dataset(d->band->dataset);
      if (ds && !ds->busy && ds->First()) return true;
    }
    return false;
  }

  void PrintRow(DataNode& n, DatasetState* ds, bool any) {
    // The outermost group whose condition changed breaks with all inside it.
    size_t changed = n.groups.size();
    std::vector<Value> values(n.groups.size());
    for (size_t g = 0; g < n.groups.size(); ++g) {
      values[g] = ctx_.Quiet(n.groups[g].condition);
      if (changed == n.groups.size() && (!any || !SameValue(values[g], n.groups[g].last))) changed = g;
    }
    if (any && changed < n.groups.size()) {
      // Footers print the last row of the group that ends.
      if (ds) ds->show_previous = true;
      for (size_t g = n.groups.size(); g-- > changed;)
        if (n.groups[g].footer) PrintBand(*n.groups[g].footer);
      if (ds) ds->show_previous = false;
    }
    if (!any && n.header) PrintBand(*n.header);
    for (size_t g = changed; g < n.groups.size(); ++g) {
      n.groups[g].last = values[g];
      const Band& h = *n.groups[g].header;
      // A group that starts a new page does so from its second group on.
      if (h.start_new_page && any && body_printed_) NewPage();
      PrintBandNoBreakFlag(h);
    }
    if (changed < n.groups.size()) ctx_.line_in_group = 0;
    ++ctx_.line;
    ++ctx_.line_in_group;
    ctx_.Accumulate(*n.band);
    if (n.band->start_new_page && any && body_printed_) NewPage();
    data_band_ = n.band;
    PrintBand(*n.band);
    data_band_ = nullptr;
    for (DataNode* d : n.details) RunData(*d);
  }

  // PrintBand without the band's own StartNewPage (group headers take it above).
  void PrintBandNoBreakFlag(const Band& band) {
    if (!band.visible) return;
    if (y_ + band.height > limit_ && body_printed_) NewPage();
    Place(band);
    body_printed_ = true;
    if (const Band* c = FindChild(band.child)) PrintBand(*c);
  }

  static bool SameValue(const Value& a, const Value& b) {
    if (a.kind != b.kind) return false;
    return a.kind == Value::Kind::kText ? a.text == b.text : a.number == b.number;
  }

  const RunInput& input_;
  const std::function<void(const PageOut&)>& sink_;
  RunContext& ctx_;
  const Page* page_ = nullptr;
  const Page* bands_page_ = nullptr;  // the page whose bands print now: page_ or a sub-report's
  const PagePlan* plan_ = nullptr;
  std::unordered_map<const Page*, std::unique_ptr<PagePlan>> sub_plans_;
  std::vector<const Page*> running_;  // sub-report pages being laid out, outermost first
  double x_offset_ = 0;               // a sub-report's place from the page's left margin
  std::unique_ptr<BarcodeEncoder> barcodes_;  // started on the first barcode
  std::unordered_map<std::string, BarcodeDrawing> barcode_cache_;
  PageOut out_;
  double y_ = 0, limit_ = 0;
  int page_number_ = 0;
  int first_page_of_part_ = 1;
  bool body_printed_ = false;
  bool page_open_ = false;
  const Band* data_band_ = nullptr;  // the data band PrintRow is printing

 public:
  void SetFirstPageOfPart() { first_page_of_part_ = page_number_ + 1; }
};

// Average character width of common fonts, as a share of the font height.
constexpr double kAverageCharWidth = 0.52;
constexpr double kLineHeight = 1.15;

bool MentionsTotalPages(const std::string& s) {
  return sys::UpperCase(s).find("TOTALPAGES") != std::string::npos;
}

}  // namespace

bool UsesTotalPages(const Template& t) {
  if (t.double_pass) return true;
  auto mentions = [](const Band& b) {
    for (const Object& o : b.objects)
      if (MentionsTotalPages(o.text) || MentionsTotalPages(o.highlight.condition)) return true;
    return false;
  };
  for (const Page& p : t.pages) {
    if (mentions(p.page_objects)) return true;
    for (const Band& b : p.bands)
      if (mentions(b)) return true;
  }
  for (const Variable& v : t.variables)
    if (MentionsTotalPages(v.value)) return true;
  return false;
}

double EstimateTextWidth(const std::string& text, const Font& font) {
  double char_width = font.height_px * kAverageCharWidth * ((font.style & 1) ? 1.1 : 1.0);
  size_t longest = 0, run = 0;
  for (char c : text) {
    if (c == '\n') run = 0;
    else if (c != '\r' && (static_cast<unsigned char>(c) & 0xC0) != 0x80) longest = std::max(longest, ++run);
  }
  return static_cast<double>(longest) * char_width + 6;
}

double EstimateTextHeight(const std::string& text, const Object& memo, const Font& font) {
  double char_width = font.height_px * kAverageCharWidth * ((font.style & 1) ? 1.1 : 1.0);
  double usable = memo.width - 4;  // the memo's side gaps
  if (char_width <= 0 || usable <= char_width) return memo.height;
  size_t per_line = static_cast<size_t>(usable / char_width);
  size_t lines = 0, run = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n') {
      lines += memo.word_wrap ? std::max<size_t>(1, (run + per_line - 1) / per_line) : 1;
      run = 0;
    } else if (text[i] != '\r' && (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++run;  // UTF-8 continuation bytes are not characters of their own
    }
  }
  return static_cast<double>(lines) * font.height_px * kLineHeight + 2;
}

void CheckOutputBytes(long long bytes, const RunLimits& limits) {
  if (limits.max_bytes > 0 && bytes > limits.max_bytes)
    throw ReportError("the report's output passed " + std::to_string(limits.max_bytes) +
                      " bytes, the limit of one export: narrow its period or filter");
}

void CheckPictures(const Template& t, const RunLimits& limits) {
  if (limits.max_picture_pixels <= 0) return;
  auto check = [&limits](const Band& b) {
    for (const Object& o : b.objects) {
      uint32_t w = 0, h = 0;
      if (o.kind != ObjectKind::kPicture || !PictureSize(o.picture, o.picture_ext, w, h)) continue;
      if (static_cast<double>(w) * h > static_cast<double>(limits.max_picture_pixels))
        throw ReportError("picture " + o.name + " has " + std::to_string(w) + " x " + std::to_string(h) +
                          " pixels, more than the limit of " + std::to_string(limits.max_picture_pixels) +
                          " pixels of a picture in a report");
    }
  };
  for (const Page& p : t.pages) {
    check(p.page_objects);
    for (const Band& b : p.bands) check(b);
  }
}

int RunLayout(const RunInput& input, const std::function<void(const PageOut&)>& sink,
              std::vector<std::string>& skipped) {
  CheckPictures(*input.tmpl, input.limits);
  RunContext ctx(input);
  ctx.SetSkippedList(&skipped);
  ctx.total_pages = input.total_pages;
  Layout layout(input, sink, ctx);
  for (const Page& page : input.tmpl->pages) {
    if (page.subreport) continue;
    layout.SetFirstPageOfPart();
    layout.RunPage(page);
  }
  return layout.pages();
}

}  // namespace detail
}  // namespace report
