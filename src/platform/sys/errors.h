// Typed errors of the platform layer. Everything the platform raises derives
// from std::runtime_error, so the web engine's last-resort handler can show
// what() of any of them.
#pragma once
#include <stdexcept>
#include <string>

namespace sys {

// A text that does not convert to the number or date asked for.
struct ConvertError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A file that cannot be read, written or replaced; the message names the file.
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace sys
