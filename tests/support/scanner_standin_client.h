// Starts and reads the scanner stand-in from tests.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "test_env.h"

struct StandInOptions {
  StandInOptions(std::string windowTitle = "Tarvisk", bool withSemaphore = true)
      : title(std::move(windowTitle)), semaphore(withSemaphore) {}
  std::string title;  // window title; empty: no window
  bool semaphore;
  // The first time answerWord arrives, answerReply goes back to the sender
  // from inside the handler (serve --answer).
  std::string answerWord, answerReply;
  // The first time stallWord arrives, the stand-in handles no message until
  // one is sent to it (serve --stall-after).
  std::string stallWord;
  // Every time answerEveryWord arrives, answerEveryReply goes back from
  // inside the handler (serve --answer-every).
  std::string answerEveryWord, answerEveryReply;
  // The first time afterWord arrives, afterReply goes back once the
  // handler has returned (serve --after); with afterByTitle, to the window
  // titled "Quellant" then instead of the sender (serve --after-by-title).
  std::string afterWord, afterReply;
  bool afterByTitle = false;
  // The first time rewriteWord arrives, rewriteFile takes rewriteSource's
  // content before the handler returns: in place, or by a new file renamed
  // over it (serve --rewrite-on / --replace-on).
  std::string rewriteWord, rewriteFile, rewriteSource;
  bool rewriteByRename = false;
};

class ScannerStandIn {
 public:
  // Starts the stand-in logging to logPath and waits for its window (or,
  // without a window, for its semaphore).
  ScannerStandIn(const std::string& logPath, const StandInOptions& options = {});
  ~ScannerStandIn() { Stop(); }
  bool Running() const { return ready_; }
  HWND Window() const { return window_; }
  void Stop();
  // The log's lines, "dwData=0 cbData=8 text=waiting".
  std::vector<std::string> Lines() const;
  // Just the words (text= part) of the log's lines.
  std::vector<std::string> Words() const;
  // Waits until the log holds at least `count` lines.
  bool WaitForLines(size_t count, unsigned timeoutMs = 10000) const;

 private:
  std::string logPath_;
  ChildProcess child_;
  HWND window_ = nullptr;
  bool ready_ = false;
};

// Runs "ScannerStandIn <arguments>" and returns its exit code (or -1).
int RunStandIn(const std::string& arguments, unsigned timeoutMs = 30000);
