// INI files read whole into memory and updated in place: keys keep their
// position, new keys go to the end of their section, new sections to the end
// of the file. Writing replaces the file atomically (temp file + rename), so a
// concurrent reader sees the old file or the new one, never a half.
#pragma once
#include <string>
#include <vector>

namespace sys {

class IniFile {
 public:
  // Reads the file when it exists; a missing file is an empty INI.
  // Throws FileError when the file exists but cannot be read.
  explicit IniFile(std::string path);

  const std::string& path() const { return path_; }

  // Section and key names match without regard to letter case. A missing key,
  // or a value that does not parse as the type asked for, gives the default.
  bool HasKey(const std::string& section, const std::string& key) const;
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  // Decimal integer (may be negative); anything else gives the default.
  long long ReadInteger(const std::string& section, const std::string& key, long long def) const;
  // An integer; any value other than 0 is true.
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  // A number in the regional format.
  double ReadFloat(const std::string& section, const std::string& key, double def) const;

  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, long long value);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  void WriteFloat(const std::string& section, const std::string& key, double value);

  // The whole file as text, lines ended by CR LF.
  std::string Text() const;
  // Replaces the file on disk with Text(). Throws FileError.
  void UpdateFile() const;

 private:
  std::string path_;
  std::vector<std::string> lines_;
};

}  // namespace sys
