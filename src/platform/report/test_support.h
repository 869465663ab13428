// Internal to the engine's tests: a temporary directory and the sample path.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace report {
namespace test {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/report-test-XXXXXX";
    path_ = mkdtemp(tmpl) ? tmpl : "/tmp";
  }
  ~TempDir() {
    std::error_code ec;
    if (path_ != "/tmp") std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  static std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};

// The folder of sample templates, or "" when it is not there.
inline std::string SamplesDir() {
  const char* env = std::getenv("HORALOG_FR3_SAMPLES");
  std::string dir = env && *env ? env : HORALOG_FR3_SAMPLES;
  return std::filesystem::is_directory(dir) ? dir : std::string();
}

}  // namespace test
}  // namespace report
