// Delphi's binary component streams, as far as templates use them.
//
// A property list is a sequence of
//   property -> name:shortstring value
// ended by a zero byte, where a value opens with its type byte:
//   0 null, 1 list {value} 0, 2/3/4/19 integers of 1/2/4/8 bytes, 5 extended
//   (10 bytes), 6/7 short string/identifier, 8 false, 9 true, 10 binary
//   (int32 length, bytes), 11 set {shortstring} "", 12 long string (int32
//   length), 13 nil, 14 collection [int prefix] {list} 0, 15 single,
//   16 currency, 17 date, 18 wide string (int32 count of UTF-16 units),
//   20 UTF-8 string (int32 length).
// Shortstrings are a length byte and the bytes. Integers are little-endian.
#include "platform/report/propdata.h"

#include <pugixml.hpp>

#include <cstdint>
#include <functional>

#include "platform/report/text_util.h"

namespace report {
namespace detail {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Nested lists deeper than this are refused, not followed.
constexpr int kMaxDepth = 32;

class StreamReader {
 public:
  explicit StreamReader(const std::string& bytes) : b_(bytes) {}

  bool AtEnd() const { return pos_ >= b_.size(); }
  bool Byte(uint8_t& v) {
    if (pos_ >= b_.size()) return false;
    v = static_cast<uint8_t>(b_[pos_++]);
    return true;
  }
  bool Int(size_t bytes, int64_t& v) {
    if (b_.size() - pos_ < bytes || pos_ > b_.size()) return false;
    uint64_t u = 0;
    for (size_t i = 0; i < bytes; ++i) u |= static_cast<uint64_t>(static_cast<uint8_t>(b_[pos_ + i])) << (8 * i);
    pos_ += bytes;
    // Sign-extend from the width read.
    if (bytes < 8 && (u >> (8 * bytes - 1)) & 1) u |= ~uint64_t(0) << (8 * bytes);
    v = static_cast<int64_t>(u);
    return true;
  }
  bool Bytes(size_t n, std::string& out) {
    if (pos_ > b_.size() || b_.size() - pos_ < n) return false;
    out.assign(b_, pos_, n);
    pos_ += n;
    return true;
  }
  bool ShortString(std::string& out) {
    uint8_t n;
    return Byte(n) && Bytes(n, out);
  }
  bool Skip(size_t n) {
    if (pos_ > b_.size() || b_.size() - pos_ < n) return false;
    pos_ += n;
    return true;
  }

  // Reads one value; texts (and each text of a list) go to `texts`.
  bool Value(std::vector<std::string>& texts, int depth) {
    if (depth > kMaxDepth) return false;
    uint8_t type;
    if (!Byte(type)) return false;
    int64_t n = 0;
    std::string s;
    switch (type) {
      case 0: case 8: case 9: case 13:  // null, false, true, nil
        return true;
      case 1:  // list of values up to a zero byte
        while (!AtEnd()) {
          if (static_cast<uint8_t>(b_[pos_]) == 0) return Skip(1);
          if (!Value(texts, depth + 1)) return false;
        }
        return false;
      case 2: return Int(1, n);
      case 3: return Int(2, n);
      case 4: return Int(4, n);
      case 19: return Int(8, n);
      case 5: return Skip(10);
      case 15: return Skip(4);
      case 16: case 17: return Skip(8);
      case 6: case 7:  // short string, identifier
        if (!ShortString(s)) return false;
        texts.push_back(s);
        return true;
      case 10:  // binary
        return Int(4, n) && n >= 0 && Skip(static_cast<size_t>(n));
      case 11:  // set: identifiers up to an empty one
        for (;;) {
          if (!ShortString(s)) return false;
          if (s.empty()) return true;
        }
      case 12: case 20:  // long string, UTF-8 string
        if (!Int(4, n) || n < 0 || !Bytes(static_cast<size_t>(n), s)) return false;
        texts.push_back(s);
        return true;
      case 18: {  // wide string: UTF-16 units, kept when they are ASCII
        if (!Int(4, n) || n < 0 || n > (1 << 28) || !Bytes(static_cast<size_t>(n) * 2, s)) return false;
        std::string narrow;
        for (size_t i = 0; i + 1 < s.size(); i += 2) narrow += s[i + 1] == 0 ? s[i] : '?';
        texts.push_back(narrow);
        return true;
      }
      case 14:  // collection: optional order value, then items (property lists) up to 0
        if (!AtEnd() && (b_[pos_] == 2 || b_[pos_] == 3 || b_[pos_] == 4) && !Value(texts, depth + 1)) return false;
        while (!AtEnd()) {
          uint8_t marker;
          if (!Byte(marker)) return false;
          if (marker == 0) return true;
          if (marker != 1) return false;
          if (!Properties(OnProperty(), depth + 1)) return false;
        }
        return false;
      default:
        return false;
    }
  }

  // Reads property name/value pairs up to a zero byte, calling
  // on_property(name, texts of its value) for each when it is set.
  using OnProperty = std::function<void(const std::string&, const std::vector<std::string>&)>;
  bool Properties(const OnProperty& on_property, int depth) {
    while (!AtEnd()) {
      std::string name;
      if (!ShortString(name)) return false;
      if (name.empty()) return true;
      std::vector<std::string> texts;
      if (!Value(texts, depth)) return false;
      if (on_property) on_property(name, texts);
    }
    return true;
  }

  // component -> [prefix] class:shortstring name:shortstring properties
  //              {component} 0
  // A prefix byte 0xF0-0xFF holds flags; flag 2 puts a child position (an
  // integer value) after it. Calls on_class(class name, depth) for each
  // component, the outermost at depth 0.
  bool Component(const std::function<void(const std::string&, int)>& on_class, int depth) {
    if (depth > kMaxDepth || AtEnd()) return false;
    uint8_t prefix = static_cast<uint8_t>(b_[pos_]);
    if ((prefix & 0xF0) == 0xF0) {
      ++pos_;
      std::vector<std::string> ignored;
      if ((prefix & 2) && !Value(ignored, depth)) return false;
    }
    std::string class_name, name;
    if (!ShortString(class_name) || !ShortString(name)) return false;
    on_class(class_name, depth);
    if (!Properties(nullptr, depth)) return false;
    while (!AtEnd()) {
      if (b_[pos_] == 0) return Skip(1);
      if (!Component(on_class, depth + 1)) return false;
    }
    return false;
  }

  size_t pos() const { return pos_; }

 private:
  const std::string& b_;
  size_t pos_ = 0;
};

// The attributes of one list item such as ` Name="X" Value="Y"`.
void ItemAttributes(const std::string& item, const char* a, const char* b,
                    std::vector<std::pair<std::string, std::string>>& out) {
  pugi::xml_document doc;
  std::string xml = "<item " + item + "/>";
  if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) return;
  pugi::xml_node n = doc.child("item");
  if (!n.attribute(a) && !n.attribute(b)) return;
  out.emplace_back(n.attribute(a).value(), n.attribute(b).value());
}

}  // namespace

std::string DecodeHex(const std::string& hex) {
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) break;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

PropDataLists DecodeReportPropData(const std::string& hex) {
  PropDataLists lists;
  const std::string bytes = DecodeHex(hex);
  StreamReader reader(bytes);
  auto on_property = [&lists](const std::string& name, const std::vector<std::string>& texts) {
    if (sys::EqualsNoCase(name, "Datasets")) {
      for (const auto& t : texts) ItemAttributes(t, "DataSet", "DataSetName", lists.datasets);
    } else if (sys::EqualsNoCase(name, "Variables")) {
      for (const auto& t : texts) ItemAttributes(t, "Name", "Value", lists.variables);
    }
  };
  reader.Properties(on_property, 0);
  return lists;
}

std::string DecodePropDataText(const std::string& hex, const std::string& property) {
  const std::string bytes = DecodeHex(hex);
  StreamReader reader(bytes);
  std::string out;
  reader.Properties(
      [&](const std::string& name, const std::vector<std::string>& texts) {
        if (!sys::EqualsNoCase(name, property)) return;
        for (const auto& t : texts) out += (out.empty() ? "" : "\n") + t;
      },
      0);
  return out;
}

std::vector<std::string> DecodeChartSeriesClasses(const std::string& hex) {
  std::vector<std::string> classes;
  const std::string bytes = DecodeHex(hex);
  if (bytes.compare(0, 4, "TPF0") != 0) return classes;
  StreamReader reader(bytes);
  if (!reader.Skip(4)) return classes;
  reader.Component(
      [&classes](const std::string& class_name, int depth) {
        if (depth == 1 && class_name.size() > 6 &&
            sys::EqualsNoCase(class_name.substr(class_name.size() - 6), "Series"))
          classes.push_back(class_name);
      },
      0);
  return classes;
}

void DecodePicture(const std::string& hex, std::string& image, std::string& ext) {
  image.clear();
  ext.clear();
  const std::string bytes = DecodeHex(hex);
  // Property "Data" holds binary: a class name (shortstring) and the image,
  // which some classes precede with its size. The image is found by its
  // signature just after the class name.
  size_t data = bytes.find("Data");
  if (data == std::string::npos) return;
  size_t pos = data + 4;
  if (pos >= bytes.size() || bytes[pos] != 10) return;
  pos += 1 + 4;  // binary type byte, length
  if (pos >= bytes.size()) return;
  size_t class_len = static_cast<uint8_t>(bytes[pos]);
  pos += 1 + class_len;
  if (pos >= bytes.size()) return;
  static const struct {
    const char* signature;
    size_t length;
    const char* ext;
  } kFormats[] = {
      {"\x89PNG\r\n\x1a\n", 8, "png"},
      {"\xFF\xD8\xFF", 3, "jpg"},
      {"GIF8", 4, "gif"},
      {"BM", 2, "bmp"},
  };
  // The image starts at most 8 bytes after the class name (a size field).
  for (size_t start = pos; start <= pos + 8 && start < bytes.size(); ++start) {
    for (const auto& f : kFormats) {
      if (bytes.compare(start, f.length, f.signature, f.length) == 0) {
        image = bytes.substr(start);
        ext = f.ext;
        return;
      }
    }
  }
}

namespace {

uint32_t BigEndian(const std::string& b, size_t at, size_t bytes) {
  uint32_t v = 0;
  for (size_t i = 0; i < bytes; ++i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

uint32_t LittleEndian(const std::string& b, size_t at, size_t bytes) {
  uint32_t v = 0;
  for (size_t i = bytes; i-- > 0;) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

// JPEG: the first start-of-frame segment (SOF0-SOF15 but DHT, JPG, DAC)
// gives the size; every other segment is skipped by its length.
bool JpegSize(const std::string& b, uint32_t& width, uint32_t& height) {
  size_t pos = 2;
  while (pos + 4 <= b.size()) {
    if (static_cast<uint8_t>(b[pos]) != 0xFF) return false;
    const uint8_t marker = static_cast<uint8_t>(b[pos + 1]);
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      pos += 2;
      continue;
    }
    const size_t length = BigEndian(b, pos + 2, 2);
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (pos + 9 > b.size()) return false;
      height = BigEndian(b, pos + 5, 2);
      width = BigEndian(b, pos + 7, 2);
      return true;
    }
    if (length < 2) return false;
    pos += 2 + length;
  }
  return false;
}

}  // namespace

bool PictureSize(const std::string& image, const std::string& ext, uint32_t& width, uint32_t& height) {
  width = height = 0;
  if (ext == "png") {
    // The signature, then the IHDR chunk: length, "IHDR", width, height.
    if (image.size() < 24 || image.compare(12, 4, "IHDR") != 0) return false;
    width = BigEndian(image, 16, 4);
    height = BigEndian(image, 20, 4);
    return true;
  }
  if (ext == "gif") {  // the logical screen
    if (image.size() < 10) return false;
    width = LittleEndian(image, 6, 2);
    height = LittleEndian(image, 8, 2);
    return true;
  }
  if (ext == "bmp") {  // the info header after the 14-byte file header
    if (image.size() < 22) return false;
    if (LittleEndian(image, 14, 4) == 12) {  // OS/2 core header: 16-bit sizes
      width = LittleEndian(image, 18, 2);
      height = LittleEndian(image, 20, 2);
      return true;
    }
    if (image.size() < 26) return false;
    const int32_t w = static_cast<int32_t>(LittleEndian(image, 18, 4));
    const int32_t h = static_cast<int32_t>(LittleEndian(image, 22, 4));  // negative: top-down
    width = w < 0 ? 0u - static_cast<uint32_t>(w) : static_cast<uint32_t>(w);
    height = h < 0 ? 0u - static_cast<uint32_t>(h) : static_cast<uint32_t>(h);
    return true;
  }
  if (ext == "jpg") return JpegSize(image, width, height);
  return false;
}

}  // namespace detail
}  // namespace report
