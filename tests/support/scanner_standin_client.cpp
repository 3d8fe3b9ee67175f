/*
 * Starts a ScannerStandIn process with a command line built from StandInOptions, waits until its
 * window or semaphore can be found, and reads back the log it writes, one message per CR LF line.
 * Stop ends it by closing its window or by terminating it, and the destructor calls it again.
 * RunStandIn runs one short-lived command and waits for its exit code.
 */
#include "scanner_standin_client.h"

#include "ui_driver.h"

namespace {

std::string StandInPath() { return BinFolder() + "ScannerStandIn.exe"; }

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

bool SemaphoreExists(const char* name) {
  HANDLE h = OpenSemaphoreA(SYNCHRONIZE, FALSE, name);
  if (!h) return false;
  CloseHandle(h);
  return true;
}

}  // namespace

ScannerStandIn::ScannerStandIn(const std::string& logPath, const StandInOptions& options) : logPath_(logPath) {
  std::string command = Quote(StandInPath()) + " serve --log " + Quote(logPath);
  // An empty title adds --no-window; readiness is then judged by the semaphore instead of a
  // window.
  if (options.title.empty())
    command += " --no-window";
  else
    command += " --title " + Quote(options.title);
  if (!options.semaphore) command += " --no-semaphore";
  // Each word option is added only when its word is set; words and replies go unquoted, file names
  // quoted.
  if (!options.answerWord.empty()) command += " --answer " + options.answerWord + " " + options.answerReply;
  if (!options.stallWord.empty()) command += " --stall-after " + options.stallWord;
  if (!options.answerEveryWord.empty())
    command += " --answer-every " + options.answerEveryWord + " " + options.answerEveryReply;
  if (!options.afterWord.empty())
    command += std::string(options.afterByTitle ? " --after-by-title " : " --after ") + options.afterWord + " " +
               options.afterReply;
  if (!options.rewriteWord.empty())
    command += std::string(options.rewriteByRename ? " --replace-on " : " --rewrite-on ") + options.rewriteWord + " " +
               Quote(options.rewriteFile) + " " + Quote(options.rewriteSource);
  child_ = StartProcess(command);
  // A failed start leaves ready_ false and window_ null.
  if (!child_.process) return;
  if (!options.title.empty()) {
    window_ = FindTopWindow(options.title, child_.pid);
    ready_ = window_ != nullptr;
  } else {
    // Without a semaphore there is nothing to wait for, so it counts as ready at once; otherwise
    // WaitUntil polls for up to 10 seconds.
    ready_ = !options.semaphore || WaitUntil([] { return SemaphoreExists("Tarvisk.exe"); });
  }
}

void ScannerStandIn::Stop() {
  // With a window it ends by itself on WM_CLOSE; without one it is ended.
  if (window_ && IsWindow(window_)) PostMessageA(window_, WM_CLOSE, 0, 0);
  // With a window it gets 5 seconds to end after WM_CLOSE; without one, a zero wait, so a
  // still-running process is terminated at once.
  if (child_.process && !WaitExitCode(child_.process.Get(), window_ ? 5000 : 0)) EndProcess(child_);
  child_.process.Reset();
  window_ = nullptr;
  ready_ = false;
}

std::vector<std::string> ScannerStandIn::Lines() const {
  std::vector<std::string> lines;
  const auto bytes = ReadFileBytes(logPath_);
  if (!bytes) return lines;
  size_t start = 0;
  while (start < bytes->size()) {
    const size_t end = bytes->find("\r\n", start);
    // From "a\r\nb" only "a" is kept, since "b" has no CR LF yet.
    if (end == std::string::npos) break;  // a line still being written
    lines.push_back(bytes->substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> ScannerStandIn::Words() const {
  std::vector<std::string> words;
  for (const std::string& line : Lines()) {
    const size_t at = line.find(" text=");
    // 6 is the length of " text=": "dwData=0 cbData=8 text=waiting" gives "waiting"; a line
    // without it is kept whole, so words and lines stay equal in number.
    words.push_back(at == std::string::npos ? line : line.substr(at + 6));
  }
  return words;
}

bool ScannerStandIn::WaitForLines(size_t count, unsigned timeoutMs) const {
  return WaitUntil([&] { return Lines().size() >= count; }, timeoutMs);
}

int RunStandIn(const std::string& arguments, unsigned timeoutMs) {
  ChildProcess child = StartProcess(Quote(StandInPath()) + " " + arguments);
  if (!child.process) return -1;
  const auto code = WaitExitCode(child.process.Get(), timeoutMs);
  // A child still running at the timeout is terminated, and -1 reports it.
  if (!code) {
    EndProcess(child);
    return -1;
  }
  return static_cast<int>(*code);
}
