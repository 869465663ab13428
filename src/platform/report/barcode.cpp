// Barcodes: the horalog-barcode helper encodes them (see barcode_main.cpp
// for its protocol); this side asks it and fits the answer into the box.
#include "platform/report/barcode.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/sys/files.h"
#include "platform/report/record_line.h"

// environ is handed to posix_spawn, so the helper inherits this process's environment.
extern char** environ;

namespace report {
namespace detail {

namespace {

// The helper: $HORALOG_BARCODE_HELPER, else horalog-barcode beside the program.
std::string HelperPath() {
  // A set but empty variable counts as unset and falls back to the helper beside the program.
  const char* env = std::getenv("HORALOG_BARCODE_HELPER");
  if (env && *env) return env;
  return sys::ProgramDir() + "horalog-barcode";
}

// Reads up to the next newline and drops it. It returns false only when end of input comes before
// any character, so a last line without a newline still counts.
bool ReadLine(FILE* f, std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(f)) != EOF && c != '\n') line += static_cast<char>(c);
  return c != EOF || !line.empty();
}

}  // namespace

// Both scale factors go to the same fields, so a linear symbol stretches to fill the box. A square
// symbol takes the smaller factor: a 50 by 50 symbol in a 200 by 100 box becomes 100 by 100 at the
// top-left. A size that is zero, negative or NaN fails the !(x > 0) tests, giving an empty drawing
// that keeps only the error and the shape flag.
BarcodeDrawing FitBarcode(const BarcodeDrawing& symbol, double w, double h) {
  BarcodeDrawing d;
  d.error = symbol.error;
  d.square = symbol.square;
  if (!(symbol.width > 0) || !(symbol.height > 0) || !(w > 0) || !(h > 0)) return d;
  double sx = w / symbol.width, sy = h / symbol.height;
  if (symbol.square) sx = sy = std::min(sx, sy);
  d.width = symbol.width * sx;
  d.height = symbol.height * sy;
  for (const BarcodeDrawing::Bar& b : symbol.bars) d.bars.push_back({b.x * sx, b.y * sy, b.w * sx, b.h * sy});
  for (BarcodeDrawing::Text t : symbol.texts) {
    t.x *= sx;
    t.y *= sy;
    // Text height follows the vertical factor only.
    t.size *= sy;
    d.texts.push_back(std::move(t));
  }
  return d;
}

BarcodeEncoder::~BarcodeEncoder() { Stop(); }

// failed_ is set before any step can fail, so each early return leaves it set. Later calls then
// repeat failure_ instead of spawning the helper again.
bool BarcodeEncoder::Start(std::string& error) {
  if (to_) return true;
  if (failed_) {
    error = failure_;
    return false;
  }
  failed_ = true;
  const std::string helper = HelperPath();
  if (access(helper.c_str(), X_OK) != 0) {
    error = failure_ = "barcodes are not available: " + helper + " is missing";
    return false;
  }
  // Close-on-exec keeps the pipe ends out of the child. The dup2 copies on descriptors 0 and 1 do
  // not carry the flag, so they survive the exec.
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) {
    error = failure_ = std::string("cannot start the barcode helper: ") + std::strerror(errno);
    return false;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    error = failure_ = std::string("cannot start the barcode helper: ") + std::strerror(errno);
    close(in[0]);
    close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const char* argv[] = {helper.c_str(), nullptr};
  int rc = posix_spawn(&pid_, helper.c_str(), &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends so that reads on from_ reach end of file once the helper
  // exits.
  close(in[0]);
  close(out[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    // pid_ is reset so that Stop does not wait for a child that never started.
    pid_ = -1;
    error = failure_ = "cannot start " + helper + ": " + std::strerror(rc);
    return false;
  }
  to_ = fdopen(in[1], "w");
  from_ = fdopen(out[0], "r");
  if (!to_ || !from_) {
    if (!to_) close(in[1]);
    if (!from_) close(out[0]);
    // Stop closes whichever stream did open and reaps the child.
    Stop();
    error = failure_ = "cannot start the barcode helper";
    return false;
  }
  failed_ = false;
  return true;
}

void BarcodeEncoder::Stop() {
  // Closing to_ before waiting ends the helper's input, so its read loop finishes and waitpid can
  // return.
  if (to_) std::fclose(to_);
  if (from_) std::fclose(from_);
  to_ = from_ = nullptr;
  if (pid_ > 0) {
    int status = 0;
    // The wait is retried when a signal interrupts it.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

BarcodeDrawing BarcodeEncoder::Encode(const std::string& type, const std::string& text, bool show_text) {
  BarcodeDrawing d;
  if (!Start(d.error)) return d;
  // A helper that died must not kill the run with SIGPIPE; the write fails.
  sighandler_t old = signal(SIGPIPE, SIG_IGN);
  // RecordField escapes each field, so a tab or line break in the type or text cannot split the
  // one-line request.
  bool sent = std::fprintf(to_, "%s\t%d\t%s\n", RecordField(type).c_str(), show_text ? 1 : 0, RecordField(text).c_str()) > 0 &&
              std::fflush(to_) == 0;
  signal(SIGPIPE, old);
  std::string line;
  bool ended = false;
  while (sent && ReadLine(from_, line)) {
    if (line == ".") {
      ended = true;
      break;
    }
    // Each answer line is a tag letter, a space, then its data, so shorter lines carry nothing.
    if (line.size() < 2) continue;
    const char* rest = line.c_str() + 2;
    if (line[0] == 'E') {
      d.error = rest;
    } else if (line[0] == 'W') {
      int square = 0;
      // If the third number is missing, square stays 0.
      std::sscanf(rest, "%lf %lf %d", &d.width, &d.height, &square);
      d.square = square != 0;
    } else if (line[0] == 'R') {
      BarcodeDrawing::Bar b;
      if (std::sscanf(rest, "%lf %lf %lf %lf", &b.x, &b.y, &b.w, &b.h) == 4) d.bars.push_back(b);
    } else if (line[0] == 'T') {
      BarcodeDrawing::Text t;
      int used = 0;
      // %n does not count in sscanf's result, so used > 0 shows that the whole format matched and
      // where the text field starts. SplitRecord unescapes that field.
      if (std::sscanf(rest, "%lf %lf %lf %c %n", &t.x, &t.y, &t.size, &t.align, &used) >= 4 && used > 0) {
        t.text = SplitRecord(rest + used).front();
        d.texts.push_back(std::move(t));
      }
    }
  }
  // Without the closing "." line, the write failed or the helper ended. The partial drawing is
  // dropped, and failed_ makes every later call fail the same way.
  if (!ended) {
    Stop();
    failed_ = true;
    d = BarcodeDrawing();
    d.error = failure_ = "the barcode helper stopped";
  }
  return d;
}

}  // namespace detail
}  // namespace report
