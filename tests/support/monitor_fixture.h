// What the end-to-end tests of a monitor pass share: the monitor's settings
// cleared before and after each test, a program folder with the monitor
// (run_) and a folder "w" in it to watch, the scanner stand-in, and passes
// started over the data files.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "monitor_harness.h"
#include "win/monitor_ids.h"
#include "process_utils.h"
#include "ui_driver.h"

class MonitorPassTest : public testing::Test {
 protected:
  void SetUp() override {
    ClearMonitorSettings();
    SetMonitorSetting("FirstTime", 1);
    watched_ = run_.Folder() + "w";
    CreateDirectoryA(watched_.c_str(), nullptr);
  }
  void TearDown() override {
    KillProcessByName("Ostrel.exe");  // a locker that a deleting pass started
    ClearMonitorSettings();
  }

  // Writes FileBase.dts (and RegBase.rgk when given), starts the stand-in
  // unless it runs, then the monitor; with "FirstTime" as SetUp left it, the
  // first tick comes after 2 s.
  void StartPass(const std::string& database, const std::optional<std::string>& watchedKeys = std::nullopt) {
    run_.WriteFile("FileBase.dts", database);
    if (watchedKeys) run_.WriteFile("RegBase.rgk", *watchedKeys);
    if (!run_.Scanner()) {
      ASSERT_TRUE(run_.StartScanner().Running());
    }
    ASSERT_TRUE(run_.Start());
  }
  // Another pass in the same folder, with the files as the last one left them.
  void StartNextPass() {
    SetMonitorSetting("FirstTime", 1);
    ASSERT_TRUE(run_.Start());
  }

  // The last `count` words the scanner received.
  std::vector<std::string> LastWords(size_t count) const {
    const std::vector<std::string> words = run_.Words();
    return words.size() < count ? words
                                : std::vector<std::string>(words.end() - static_cast<std::ptrdiff_t>(count),
                                                           words.end());
  }
  // The alert's message, line by line.
  static std::vector<std::string> MemoLines(HWND alert) { return SplitCrLf(ControlText(alert, kMemo1)); }

  MonitorRun run_;
  std::string watched_;  // ends without "\"
};
