// File helpers on POSIX calls. Writers that several processes may run at once
// (settings files, logs) go through ReplaceFile or AppendLine only.
#include "platform/sys/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "platform/sys/errors.h"

namespace sys {
namespace {

std::string ErrorText(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Writes all of the buffer, going on after partial writes and signals.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Splits at LF or CR LF; a last line without a line end still counts, a line
// end at the very end does not start another line.
std::string AsCrLfLines(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 2);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    size_t line_end = end;
    if (line_end > start && text[line_end - 1] == '\r') --line_end;
    out.append(text, start, line_end - start);
    out += "\r\n";
    start = end + 1;
  }
  return out;
}

std::string DirName(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::string ProgramDir() {
  // The executable does not move while it runs: asked once.
  static const std::string dir = [] {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string("./");
    const std::string exe(buf, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1);
  }();
  return dir;
}

namespace {

std::string StampOf(const struct stat& st) {
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
         std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_ctim.tv_sec) + "." +
         std::to_string(st.st_ctim.tv_nsec);
}

}  // namespace

std::string FileStamp(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return "missing";
  return StampOf(st);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void ForceDirectories(const std::string& path) {
  const std::string dir = StripTrailingBackslash(path);
  if (dir.empty() || DirectoryExists(dir)) return;
  const size_t slash = dir.rfind('/');
  if (slash != std::string::npos && slash > 0) ForceDirectories(dir.substr(0, slash));
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    throw FileError(ErrorText("Could not create directory", dir));
  }
}

std::string ReadFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileError(ErrorText("Could not read", path));
  std::string content;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string message = ErrorText("Could not read", path);
      ::close(fd);
      throw FileError(message);
    }
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

bool ReadFileKept(const std::string& path, std::string& content) {
  struct Kept {
    std::string stamp;  // FileStamp's
    std::string content;
  };
  static std::map<std::string, Kept> kept;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  const std::string stamp = StampOf(st);
  auto it = kept.find(path);
  if (it != kept.end() && it->second.stamp == stamp) {
    content = it->second.content;
    return true;
  }
  content = ReadFile(path);
  // Kept only once the file has been left alone for a while.
  const time_t now = ::time(nullptr);
  if (now - st.st_mtim.tv_sec >= 2 && now - st.st_ctim.tv_sec >= 2 && kept.size() < 256) {
    kept[path] = Kept{stamp, content};
  } else if (it != kept.end()) {
    kept.erase(it);
  }
  return true;
}

void ReplaceFile(const std::string& path, const std::string& content, bool durable) {
  const std::string dir = DirName(path);
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = dir + "/." + base + ".XXXXXX";
  const int fd = ::mkstemp(&temp[0]);
  if (fd < 0) throw FileError(ErrorText("Could not write", path));

  // The new file keeps the mode of the one it replaces; a new one gets the
  // mode an ordinary create would give it.
  struct stat st;
  mode_t mode;
  if (::stat(path.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  const bool ok =
      ::fchmod(fd, mode) == 0 && WriteAll(fd, content.data(), content.size()) &&
      (!durable || ::fsync(fd) == 0);
  const std::string message = ErrorText("Could not write", path);
  if (::close(fd) != 0 || !ok) {
    ::unlink(temp.c_str());
    throw FileError(message);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string rename_message = ErrorText("Could not replace", path);
    ::unlink(temp.c_str());
    throw FileError(rename_message);
  }
  if (!durable) return;
  // Make the rename itself durable; a failure here loses nothing already renamed.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

std::string LoadText(const std::string& path) {
  if (!FileExists(path)) return "";
  return AsCrLfLines(ReadFile(path));
}

void SaveText(const std::string& text, const std::string& path) {
  ReplaceFile(path, AsCrLfLines(text));
}

bool SaveTextIfChanged(const std::string& text, const std::string& path) {
  const std::string content = AsCrLfLines(text);
  if (FileExists(path) && ReadFile(path) == content) return false;
  ReplaceFile(path, content);
  return true;
}

bool AppendLine(const std::string& path, const std::string& text) {
  const std::string line = text + "\r\n";
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  bool ok = fd >= 0;
  if (ok) {
    int rc;
    while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    // One write of the whole line; the lock keeps other writers out even
    // when the kernel splits it.
    ok = rc == 0 && WriteAll(fd, line.data(), line.size());
    if (::close(fd) != 0) ok = false;
  }
  if (!ok) std::fprintf(stderr, "Could not access %s\n", path.c_str());
  return ok;
}

std::string StripTrailingBackslash(const std::string& path) {
  if (!path.empty() && (path.back() == '/' || path.back() == '\\')) {
    return path.substr(0, path.size() - 1);
  }
  return path;
}

std::string IncludeTrailingSlash(const std::string& path) {
  if (path.empty() || path.back() == '/' || path.back() == '\\') return path;
  return path + "/";
}

bool IsAbsolutePath(const std::string& path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
  const char c = path.size() >= 3 ? path[0] : 0;
  return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':' &&
         (path[2] == '\\' || path[2] == '/');
}

}  // namespace sys
