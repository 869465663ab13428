// Internal to platform/report: the hex-encoded Delphi binary streams some
// attributes hold (PropData of the report in older files, Picture.PropData).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace report {
namespace detail {

// Hex text to bytes; stops at the first character pair that is not hex.
std::string DecodeHex(const std::string& hex);

// The dataset (DataSet, DataSetName) and variable (Name, Value) items of a
// report's PropData. What cannot be read is left out; never throws.
struct PropDataLists {
  std::vector<std::pair<std::string, std::string>> datasets;
  std::vector<std::pair<std::string, std::string>> variables;
};
PropDataLists DecodeReportPropData(const std::string& hex);

// The texts of one property of an object's PropData (a string, or the
// identifiers of a list), joined by line breaks; empty when it is not there.
// Never throws.
std::string DecodePropDataText(const std::string& hex, const std::string& property);

// The class names of the series of a chart's binary stream (a component
// stream opening with "TPF0": the chart, its properties, then the series
// as its child components, e.g. "TBarSeries", "TPieSeries"), in stream
// order. What follows a part that cannot be read is left out; never throws.
std::vector<std::string> DecodeChartSeriesClasses(const std::string& hex);

// The image of a Picture.PropData: its file bytes and the extension that
// names its format ("png", "jpg", "bmp", "gif"). Both empty when no image
// can be found. Never throws.
void DecodePicture(const std::string& hex, std::string& image, std::string& ext);

// The width and height in pixels an image file's header gives (PNG, JPEG,
// GIF, BMP), read without decoding the image. False when the header cannot
// be read. Never throws.
bool PictureSize(const std::string& image, const std::string& ext, uint32_t& width, uint32_t& height);

}  // namespace detail
}  // namespace report
