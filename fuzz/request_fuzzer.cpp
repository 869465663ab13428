// Requests as bytes: the query string, cookies and a url-encoded or
// multipart body parse to fields or a clear error, never a crash; field
// look-ups agree with the fields parsed.
// fuzz-sources: src/platform/web/request.cpp src/platform/web/session.cpp src/platform/web/response.cpp src/platform/sys/*.cpp
// fuzz-libs: -lsodium
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <string>

#include "platform/web/request.h"

namespace {

// The input, cut at NUL bytes into its parts.
std::string Part(const std::string& input, size_t index) {
  size_t begin = 0;
  for (size_t i = 0; i < index; ++i) {
    begin = input.find('\0', begin);
    if (begin == std::string::npos) return std::string();
    ++begin;
  }
  size_t end = input.find('\0', begin);
  return input.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kTypes[] = {"application/x-www-form-urlencoded",
                                       "multipart/form-data; boundary=B",
                                       "multipart/form-data; boundary=\"a b\"",
                                       "multipart/form-data", "text/plain"};
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string content_type = kTypes[data[0] % 5];
  const std::string query = Part(input, 0), cookie = Part(input, 1), body = Part(input, 2);
  try {
    web::Request r =
        web::Request::Make("POST", query, content_type, body, {{"HTTP_COOKIE", cookie}});
    for (const auto& field : r.fields()) {
      // Every field parsed is found by its name, in any letter case.
      if (!r.HasField(field.first)) std::abort();
      r.FormValue(field.first, "d");
    }
    r.Cookie(Part(input, 3));
  } catch (const std::exception&) {
    // A malformed body is refused with a message; its uploads are gone.
  }
  return 0;
}
