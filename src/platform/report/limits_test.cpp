// The limits of a run: templates that would print without end or carry a
// giant picture stop with a message naming the limit, soon, and leave no
// export files behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>

#include "platform/report/propdata.h"
#include "platform/report/report.h"
#include "platform/report/test_pictures.h"
#include "platform/report/test_support.h"

namespace report {
namespace {

using test::PngHeader;
using test::U16Le;
using test::U32Be;
using test::U32Le;

TEST(ReportPictureSize, ReadFromTheHeaderOnly) {
  const std::string jpeg = std::string("\xFF\xD8", 2) + "\xFF\xE0" + std::string("\x00\x10", 2) +
                           std::string(14, 'j') + "\xFF\xC0" + std::string("\x00\x11\x08", 3) + "\x4E\x20" +
                           "\x13\x88" + std::string("\x03", 1);
  const std::string bmp = "BM" + std::string(12, '\0') + U32Le(40) + U32Le(640) + U32Le(0xFFFFFE20u);  // -480
  const std::string os2_bmp = "BM" + std::string(12, '\0') + U32Le(12) + U16Le(320) + U16Le(200);
  struct Case {
    const char* name;
    std::string image, ext;
    bool readable;
    uint32_t w, h;
  } cases[] = {
      {"png", PngHeader(20000, 20000), "png", true, 20000, 20000},
      {"png of one pixel", PngHeader(1, 1), "png", true, 1, 1},
      {"gif", "GIF89a" + U16Le(300) + U16Le(150), "gif", true, 300, 150},
      {"bmp, top-down", bmp, "bmp", true, 640, 480},
      {"bmp, core header", os2_bmp, "bmp", true, 320, 200},
      {"jpeg after an APP0 segment", jpeg, "jpg", true, 5000, 20000},
      // Rejects: too short, a chunk other than IHDR first, no frame segment.
      {"png cut short", PngHeader(5, 5).substr(0, 20), "png", false, 0, 0},
      {"png without IHDR", std::string("\x89PNG\r\n\x1a\n", 8) + U32Be(13) + "IDAT" + U32Be(5) + U32Be(5),
       "png", false, 0, 0},
      {"jpeg without a frame", std::string("\xFF\xD8\xFF\xD9", 4), "jpg", false, 0, 0},
      {"jpeg with a broken segment", std::string("\xFF\xD8\x12\x34", 4), "jpg", false, 0, 0},
      {"gif cut short", "GIF89a", "gif", false, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t w = 7, h = 7;
    EXPECT_EQ(detail::PictureSize(c.image, c.ext, w, h), c.readable) << c.name;
    if (c.readable) {
      EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.w, c.h)) << c.name;
    }
  }
}

// A data band of `rows` rows (no dataset) with one memo; `height` 0 makes
// bands that never fill a page.
std::string Rows(const std::string& rows, double height = 20, const std::string& text = "Row [Line]") {
  return test::Template(test::Band("MasterData", "MD", 0, "RowCount=\"" + rows + "\"",
                                   test::Memo(text), height));
}

std::string Picture(uint32_t w, uint32_t h) {
  return test::Template(test::Band("ReportTitle", "RT", 0, "", test::PictureView("Logo", w, h), 60));
}

TEST(ReportLimits, RunsPastALimitStopSoonAndLeaveNoFiles) {
  const RunLimits defaults;
  RunLimits small;
  small.max_pages = 3;
  small.max_bytes = 20000;
  small.max_picture_pixels = 1000000;
  enum Export { kHtml, kPdf };
  struct Case {
    const char* name;
    std::string xml;
    RunLimits limits;
    Export format;
    const char* message;  // "" when the run passes
  } cases[] = {
      // Two billion rows: the page limit stops the layout long before.
      {"huge RowCount, HTML", Rows("2000000000"), defaults, kHtml,
       "the report has more than 10000 pages, the limit of one report run"},
      {"huge RowCount, PDF", Rows("2000000000"), small, kPdf, "more than 3 pages"},
      // The counting pass for TotalPages meets the limit first.
      {"huge RowCount counted for TotalPages", Rows("2000000000", 20, "[Line] of [TotalPages]"), small, kHtml,
       "more than 3 pages"},
      // Exactly the limit passes: 3 pages of 52 rows.
      {"at the page limit", Rows("156", 20), [] { RunLimits l; l.max_pages = 3; return l; }(), kHtml, ""},
      {"one row past the page limit", Rows("157", 20), [] { RunLimits l; l.max_pages = 3; return l; }(), kHtml,
       "more than 3 pages"},
      // Bytes: long texts on few pages.
      {"output bytes, HTML", Rows("100", 20, std::string(400, 'x')), small, kHtml,
       "the report's output passed 20000 bytes, the limit of one export"},
      {"output bytes, PDF", Rows("100", 20, std::string(400, 'x')), small, kPdf, "passed 20000 bytes"},
      // Bands of no height never break a page.
      {"bands of no height", Rows("2000000000", 0), defaults, kHtml, "holds more than 100000 bands"},
      // Pictures: refused by the size in their header.
      {"20000 x 20000 picture, HTML", Picture(20000, 20000), defaults, kHtml,
       "picture Logo has 20000 x 20000 pixels, more than the limit of 50000000 pixels"},
      {"20000 x 20000 picture, PDF", Picture(20000, 20000), defaults, kPdf, "picture Logo has 20000 x 20000"},
      {"picture one pixel past", Picture(1001, 1000), small, kHtml, "more than the limit of 1000000 pixels"},
      {"picture within the limit", Picture(1000, 1000), small, kHtml, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = dir.Write("t.fr3", c.xml);
    const std::string out = dir.path() + (c.format == kHtml ? "/t.html" : "/t.pdf");
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    try {
      Report r;
      r.SetLimits(c.limits);
      r.LoadFromFile(path);
      r.PrepareReport();
      if (c.format == kHtml) r.ExportHtml(out);
      else r.ExportPdf(out);
    } catch (const ReportError& e) {
      error = e.what();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20.0);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    if (*c.message) {
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
      EXPECT_EQ(files, std::vector<std::string>{"t.fr3"});
    } else {
      EXPECT_EQ(error, "");
      EXPECT_TRUE(std::filesystem::exists(out));
    }
  }
}

}  // namespace
}  // namespace report
