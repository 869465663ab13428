// File helpers shared by the settings and the logs.
#pragma once
#include <string>

namespace sys {

// The directory of the running executable (/proc/self/exe), with a trailing '/'.
std::string ProgramDir();

bool FileExists(const std::string& path);
// What tells one version of a file from another without reading it: device,
// inode, size, modification and change times (nanoseconds). A missing file
// has the stamp "missing". A file replaced by rename gets a new inode, so a
// change within one clock tick still shows.
std::string FileStamp(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates the directory and its parents when missing. Throws FileError.
void ForceDirectories(const std::string& path);

// The file's bytes. Throws FileError when it cannot be read.
std::string ReadFile(const std::string& path);
// The same for a file read again and again by a long-lived process (a page
// template): the bytes are kept for the process and read again only when the
// file's stamp (FileStamp's) differs. A file changed in the last two seconds
// is read every time, so a change within one tick of the file system's clock
// (which can leave the stamp as it was) is never missed. False when the path
// is missing or a directory; throws FileError when it cannot be read.
bool ReadFileKept(const std::string& path, std::string& content);
// Replaces the file atomically: writes a temporary file beside it, flushes
// it and renames it over the target. Throws FileError.
// With durable false the data is not forced to disk first (for scratch
// files such as sessions, which a crash may lose without harm).
void ReplaceFile(const std::string& path, const std::string& content, bool durable = true);

// The file's lines, each followed by CR LF; empty text when the file does
// not exist. Line ends in the file may be LF or CR LF.
std::string LoadText(const std::string& path);
// Writes the text as lines (every line, the last included, ends with CR LF),
// replacing the file atomically. Throws FileError.
void SaveText(const std::string& text, const std::string& path);
// SaveText, unless the file already holds exactly those lines: a file read
// on every request is then neither rewritten nor flushed. Returns whether it
// wrote. Throws FileError.
bool SaveTextIfChanged(const std::string& text, const std::string& path);
// Appends text + CR LF under an exclusive lock, creating the file when
// missing, so concurrent writers never interleave. On failure writes
// "Could not access <path>" to stderr and returns false.
bool AppendLine(const std::string& path, const std::string& text);

// The path with one trailing '/' (or '\') removed, when it ends with one.
std::string StripTrailingBackslash(const std::string& path);
// The path with a trailing '/' added when missing (empty stays empty).
std::string IncludeTrailingSlash(const std::string& path);
// True for absolute paths: "/x", "C:\x", "\\server".
bool IsAbsolutePath(const std::string& path);

}  // namespace sys
