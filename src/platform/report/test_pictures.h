// Internal to the tests of the engine and of report runs: pictures made at
// test time, as a picture view's Picture.PropData holds them.
#pragma once
#include <cstdint>
#include <string>

namespace report {
namespace test {

inline std::string U32Be(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
inline std::string U16Le(uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
inline std::string U32Le(uint32_t v) { return U16Le(v) + U16Le(v >> 16); }

// The start of a PNG file of w x h pixels: its signature and header chunk,
// all a reader of the size looks at (no decoder could read the rest).
inline std::string PngHeader(uint32_t w, uint32_t h) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + U32Be(13) + "IHDR" + U32Be(w) + U32Be(h) +
         std::string("\x08\x02\x00\x00\x00", 5) + U32Be(0);
}

inline std::string HexText(const std::string& bytes) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) out += {kDigits[c >> 4], kDigits[c & 15]};
  return out;
}

// A Picture.PropData value holding `image` as a TPNGObject: a binary
// property "Data" with the class name before the image bytes.
inline std::string PicturePropData(const std::string& image) {
  const std::string cls = "TPNGObject";
  const std::string data = std::string(1, static_cast<char>(cls.size())) + cls + image;
  return HexText("\x04" "Data" "\x0a" + U32Le(static_cast<uint32_t>(data.size())) + data + std::string(1, '\0'));
}

// A picture view named `name` in a band, showing a PNG that claims w x h.
inline std::string PictureView(const std::string& name, uint32_t w, uint32_t h) {
  return "<TfrxPictureView Name=\"" + name + "\" Left=\"0\" Top=\"0\" Width=\"100\" Height=\"50\" "
         "Picture.PropData=\"" + PicturePropData(PngHeader(w, h)) + "\"/>";
}

}  // namespace test
}  // namespace report
