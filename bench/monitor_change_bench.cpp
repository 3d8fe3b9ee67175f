// The pass a change brings forward, measured from outside the monitor. All
// scenarios run with FirstTime off, and all but "day"'s baseline with
// ScanEvery at ten minutes, so only a change can bring a pass soon.
//   alert  a value written two keys below a watched key, and a new ".exe"
//          written directly inside a watched folder, N trials each (default
//          20), each to a freshly waiting monitor: time from the write to
//          the alert shown (and to "scanning"). Each alert is answered by
//          taking the finding into the database, so the successor the pass
//          starts waits again for the next trial.
//   idle   a waiting monitor watching N folders (default 1,000, listed in
//          Dirs=) and 10 keys, nothing changing for S seconds (default 60):
//          the CPU time Linux counts for it; then whether a new file in the
//          last listed folder brings a pass
//   day    N recorded files (default 100,000) in a watched tree, one change
//          a minute (a recorded file directly inside the tree rewritten with
//          its own bytes), over M minutes (default 10): the CPU time Linux
//          counts for all monitor processes (each pass ends its process and
//          starts a successor), with ScanEvery at ten minutes against
//          today's default of a pass every 20 s without passes on changes;
//          then the same with a log file (a change that counts for nothing)
//          written once a minute instead
//   burst  N new ".exe" files (default 1,000) written directly inside a
//          watched folder within 3 s: the passes that follow
//   memory the peak working set of a monitor waiting over N folders
//          (default 4,096, the most it watches) against one over 1 folder
//   churn  M minutes (default 10) of changes that cannot change a finding
//          in a watched folder, once a second: a temporary file made and
//          deleted, a file renamed from a temporary name, an ignored log
//          of a watched extension appended: the passes they bring
// Usage: monitor_change_bench [alert|idle|day|burst|memory|churn ...] [--trials N] [--folders N] [--seconds S]
//        [--files N] [--minutes M] [--burst N] [--memory-folders N]   (all scenarios by default)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "baseline_format.h"
#include "bench_support.h"
#include "monitor_harness.h"
#include "win/monitor_ids.h"
#include "registry_branch.h"
#include "ui_driver.h"

namespace {

// The monitor runs under a name of this run's own: CPU times are read from
// Linux, where the processes of every Wine prefix on the machine are seen.
const std::string& MonitorExe() {
  static const std::string name = "QuellantChange" + std::to_string(GetCurrentProcessId()) + "_" +
                                  std::to_string(GetTickCount64() % 1000000) + ".exe";
  return name;
}
constexpr char kDate[] = "01.01.2026";
constexpr int kHkcu = 1;
constexpr DWORD kTenMinutesMs = 600000;
// After "waiting", a change waits this long: past the 2 s after its start
// before which a monitor brings no pass.
constexpr DWORD kSettleMs = 3000;
// Longer than the longest a counted change waits for its pass (5 s).
constexpr DWORD kQuietWatchMs = 10000;
constexpr DWORD kWordTimeoutMs = 120000;

struct Options {
  bool alert = false, idle = false, day = false, burst = false, memory = false, churn = false;
  int trials = 20;
  int folders = 1000;
  int seconds = 60;
  int files = 100000;
  int minutes = 10;
  int burstFiles = 1000;
  int memoryFolders = 4096;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  return ParseBenchArguments(
             argc, argv,
             {{"alert", &options.alert}, {"idle", &options.idle}, {"day", &options.day}, {"burst", &options.burst},
              {"memory", &options.memory}, {"churn", &options.churn}},
             {{"--trials", &options.trials},
              {"--folders", &options.folders},
              {"--seconds", &options.seconds},
              {"--files", &options.files},
              {"--minutes", &options.minutes},
              {"--burst", &options.burstFiles},
              {"--memory-folders", &options.memoryFolders}}) &&
         options.trials > 0 && options.folders > 0 && options.seconds > 0 && options.files > 0 && options.minutes > 0 &&
         options.burstFiles > 0 && options.memoryFolders > 1;
}

// A monitor that waits for a change: its pass at ScanEvery (ten minutes) at
// the latest, and a successor started after each pass.
void WaitingMonitorSettings(bool scanRegistry, DWORD scanEveryMs = kTenMinutesMs) {
  ClearMonitorSettings();
  SetMonitorSetting("Active", 1);
  SetMonitorSetting("FirstTime", 0);
  SetMonitorSetting("ScanEvery", scanEveryMs);
  SetMonitorSetting("ScanRegistry", scanRegistry ? 1 : 0);
}

bool AlertShown() {
  HWND alert = FindTopWindow("Quellant", 0, 0, kAlertWindowClass);
  return alert && IsWindowVisible(alert);
}

size_t CountWords(const std::vector<WordAt>& words, size_t from, const std::string& word) {
  size_t count = 0;
  for (size_t i = from; i < words.size(); ++i) count += words[i].word == word;
  return count;
}

void SleepUntil(double moment) {
  for (double now = Now(); now < moment; now = Now())
    Sleep(static_cast<DWORD>(std::min(1000.0, (moment - now) * 1000) + 1));
}

void PrintTimes(const char* what, std::vector<double> seconds) {
  if (seconds.empty()) return;
  std::sort(seconds.begin(), seconds.end());
  const size_t n = seconds.size();
  const double median = n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
  double sum = 0;
  for (double s : seconds) sum += s;
  std::printf("  %s: median %.3f s, worst %.3f s, best %.3f s, mean %.3f s over %zu trials\n", what, median,
              seconds.back(), seconds.front(), sum / static_cast<double>(n), n);
}

// trials changes made by change(i), each once a monitor waits; each alert is
// answered with the choice at answerIndex, which must take the finding into
// the database so that the successor waits again.
void AlertTrials(PassTimer& scanner, MonitorRun& run, const char* what, int trials, int answerIndex,
                 const std::function<bool(int)>& change) {
  std::vector<double> toScanning, toAlert;
  size_t from = scanner.WordCount();
  if (!run.Start()) {
    std::printf("the monitor could not be started\n");
    return;
  }
  for (int i = 0; i < trials; ++i) {
    if (scanner.WaitForWord("waiting", from, kWordTimeoutMs) < 0) {
      std::printf("no monitor waited for trial %d\n", i + 1);
      break;
    }
    Sleep(kSettleMs);
    if (!WaitUntil([] { return !AlertShown(); }, 30000)) {
      std::printf("the last alert is still shown\n");
      break;
    }
    const size_t before = scanner.WordCount();
    const double wrote = Now();
    if (!change(i)) {
      std::printf("the change of trial %d could not be made\n", i + 1);
      break;
    }
    HWND alert = run.WaitForAlert(kWordTimeoutMs);
    const double shown = Now();
    if (!alert) {
      std::printf("no alert after the change of trial %d\n", i + 1);
      break;
    }
    toAlert.push_back(shown - wrote);
    const long long scanning = scanner.WaitForWord("scanning", before, 0);
    if (scanning >= 0) toScanning.push_back(scanner.Words()[static_cast<size_t>(scanning)].at - wrote);
    from = scanner.WordCount();
    run.AnswerAlert(alert, answerIndex);
  }
  std::printf("%s:\n", what);
  PrintTimes("write to alert shown", toAlert);
  PrintTimes("write to \"scanning\"", toScanning);
  run.EndMonitors();
}

void AlertScenario(PassTimer& scanner, const Options& options) {
  std::vector<RegistryName> noValues;
  {
    MonitorRun run(MonitorExe());
    RegistryBranch keys;
    keys.Create("w");
    const std::string watched = run.PathOf("w");
    CreateDirectoryA(watched.c_str(), nullptr);
    run.WriteFile("FileBase.dts", FormatFileBase(&noValues, watched + ";", ".exe;", kDate, {}));
    run.WriteFile("RegBase.rgk", FormatRegBase({{kHkcu, keys.Path("w"), "key"}}));
    WaitingMonitorSettings(true);
    // "Add new value to database".
    AlertTrials(scanner, run, "a value written two keys below a watched key", options.trials, 2, [&](int i) {
      return keys.SetString("w\\a\\b", ("Tool" + std::to_string(i)).c_str(), "c:\\tool.exe");
    });
  }
  {
    MonitorRun run(MonitorExe());
    const std::string watched = run.PathOf("w");
    CreateDirectoryA(watched.c_str(), nullptr);
    run.WriteFile("FileBase.dts", FormatFileBase(nullptr, watched + ";", ".exe;", kDate, {}));
    WaitingMonitorSettings(false);
    // "Add new files to database".
    AlertTrials(scanner, run, "a new \".exe\" written directly inside a watched folder", options.trials, 1,
                [&](int i) { return WriteFileBytes(watched + "\\new" + std::to_string(i) + ".exe", "MZ"); });
  }
  std::printf("goal: median at most 1.5 s, worst at most 3 s (each change %u ms after \"waiting\")\n",
              static_cast<unsigned>(kSettleMs));
}

void IdleScenario(PassTimer& scanner, const Options& options) {
  MonitorRun run(MonitorExe());
  RegistryBranch keys;
  std::vector<RegistryName> watchedKeys;
  for (int k = 0; k < 10; ++k) {
    const std::string sub = "k" + std::to_string(k);
    keys.Create(sub);
    watchedKeys.push_back({kHkcu, keys.Path(sub), "key"});
  }
  const std::string root = run.PathOf("f");
  CreateDirectoryA(root.c_str(), nullptr);
  std::string dirs;
  std::string lastFolder;
  for (int i = 0; i < options.folders; ++i) {
    lastFolder = root + "\\d" + std::to_string(i);
    CreateDirectoryA(lastFolder.c_str(), nullptr);
    dirs += lastFolder + ";";
  }
  std::vector<RegistryName> noValues;
  run.WriteFile("FileBase.dts", FormatFileBase(&noValues, dirs, ".exe;", kDate, {}));
  run.WriteFile("RegBase.rgk", FormatRegBase(watchedKeys));
  WaitingMonitorSettings(true);

  LinuxCpuTally tally(MonitorExe());
  const size_t from = scanner.WordCount();
  if (!run.Start() || scanner.WaitForWord("waiting", from, kWordTimeoutMs) < 0) {
    std::printf("no monitor waited\n");
    run.EndMonitors();
    return;
  }
  Sleep(kSettleMs);  // start-up's work after "waiting" is not the idle cost
  tally.Sample();
  const double before = tally.Seconds();
  Sleep(static_cast<DWORD>(options.seconds) * 1000);
  tally.Sample();
  const double used = tally.Seconds() - before;
  const std::vector<WordAt> words = scanner.Words();
  std::printf("CPU used by a monitor waiting %d s over %d folders and 10 keys, nothing changing: %.3f s "
              "(Linux utime + stime of %zu process(es); goal: at most 0.05 s)\n",
              options.seconds, options.folders, used, tally.Processes());
  std::printf("CPU used by its start-up until %u ms after \"waiting\": %.3f s\n", static_cast<unsigned>(kSettleMs),
              before);
  if (words.size() > from + 1) std::printf("words meanwhile: %zu (none expected)\n", words.size() - from - 1);

  // Whether the last listed folder is watched, or left to ScanEvery.
  const size_t beforeWrite = scanner.WordCount();
  WriteFileBytes(lastFolder + "\\new.exe", "MZ");
  const bool passed = scanner.WaitForWord("scanning", beforeWrite, kQuietWatchMs) >= 0;
  std::printf("a new file in the last listed folder %s\n",
              passed ? "brought a pass: every folder is watched" : "brought no pass: that folder is left to ScanEvery");
  run.EndMonitors();
}

constexpr char kPrimedChecks[] = "HeadCheck.primed";

// One pass over database before the measured minutes, whose HeadCheck.dat
// both runs start with: a running monitor has its checks, and the first
// pass's reading of every file is no part of a day.
bool PrimeChecks(PassTimer& scanner, MonitorRun& run, const std::string& database) {
  ClearMonitorSettings();
  SetMonitorSetting("Active", 1);
  SetMonitorSetting("FirstTime", 1);
  SetMonitorSetting("ScanEvery", kTenMinutesMs);
  DeleteFileA(run.PathOf("HeadCheck.dat").c_str());
  run.WriteFile("FileBase.dts", database);
  const size_t from = scanner.WordCount();
  const double start = Now();
  const bool passed = run.Start() && scanner.WaitForWord("closed", from, 1800000) >= 0 &&
                      scanner.WaitForWord("scanstop", from, 0) >= 0;
  run.EndMonitors();
  if (passed) std::printf("priming pass, which keeps the checks both runs start with: %.1f s\n", Now() - start);
  return passed && CopyFileA(run.PathOf("HeadCheck.dat").c_str(), run.PathOf(kPrimedChecks).c_str(), FALSE);
}

struct DayRun {
  bool done = false;
  double cpuSeconds = 0;
  size_t processes = 0;
  size_t passes = 0, finished = 0;
  double passSeconds = 0;  // from "scanning" to "scanstop", all passes together
  std::string eachPass;  // each pass's seconds
};

// minutes of a monitor (and its successors) over database, with changed
// rewritten with its own bytes once a minute, half a minute into it.
DayRun RunDay(PassTimer& scanner, MonitorRun& run, const std::string& database, const std::string& changed,
              bool onChange, int minutes) {
  ClearMonitorSettings();
  SetMonitorSetting("Active", 1);
  SetMonitorSetting("FirstTime", 0);
  if (onChange) {
    SetMonitorSetting("ScanEvery", kTenMinutesMs);
  } else {
    SetMonitorSetting("ScanEvery", 20000);
    SetMonitorSetting("QuelPassOnChange", 0);
  }
  // Each run starts from the same files, with the checks the priming pass kept.
  const std::string checks = run.PathOf("HeadCheck.dat");
  if (!CopyFileA(run.PathOf(kPrimedChecks).c_str(), checks.c_str(), FALSE)) DeleteFileA(checks.c_str());
  run.WriteFile("FileBase.dts", database);
  const std::string bytes = ReadFileBytes(changed).value_or("");

  LinuxCpuTally tally(MonitorExe());
  // A monitor sends "closed" last and waits for the answer: read it then.
  scanner.OnWord([&tally](const std::string& word) {
    if (word == "closed") tally.Sample();
  });
  const size_t from = scanner.WordCount();
  DayRun out;
  const double start = Now();
  if (run.Start()) {
    PeriodicSampler sampler(tally, 1000);
    for (int minute = 0; minute < minutes; ++minute) {
      SleepUntil(start + minute * 60.0 + 30.0);
      WriteFileBytes(changed, bytes);
    }
    SleepUntil(start + minutes * 60.0);
    out.done = true;
  }
  if (AlertShown()) std::printf("an alert is shown: the passes found something\n");
  scanner.OnWord(nullptr);
  run.EndMonitors();
  out.cpuSeconds = tally.Seconds();
  out.processes = tally.Processes();
  const std::vector<WordAt> words = scanner.Words();
  double scanning = -1;
  for (size_t i = from; i < words.size(); ++i) {
    if (words[i].word == "scanning") {
      ++out.passes;
      scanning = words[i].at;
    } else if (words[i].word == "scanstop" && scanning >= 0) {
      ++out.finished;
      out.passSeconds += words[i].at - scanning;
      char text[32];
      std::snprintf(text, sizeof text, " %.2f", words[i].at - scanning);
      out.eachPass += text;
      scanning = -1;
    }
  }
  return out;
}

void PrintDay(const char* what, const DayRun& run, int minutes) {
  std::printf("%s: %.2f s of CPU in %d min over %zu monitor process(es); %zu passes (%zu ended with \"scanstop\", "
              "%.1f s of passes)\n",
              what, run.cpuSeconds, minutes, run.processes, run.passes, run.finished, run.passSeconds);
  std::printf("  each pass (s):%s\n", run.eachPass.c_str());
}

void DayScenario(PassTimer& scanner, const Options& options) {
  MonitorRun run(MonitorExe());
  const std::string tree = run.PathOf("tree");
  std::vector<BaselineFile> recorded = MakeRecordedFiles(tree, options.files, 100);
  // Wine reports changes only directly inside a watched folder: the file
  // that changes is there, recorded, and rewritten with its own bytes, so
  // each change counts and the pass finds nothing.
  const std::string changed = tree + "\\top.exe";
  WriteFileBytes(changed, "0123456789");
  recorded.push_back({changed, 10, ""});
  const std::string database = FormatFileBase(nullptr, tree + ";", ".exe;", kDate, recorded);
  if (!PrimeChecks(scanner, run, database)) std::printf("the priming pass failed: both runs start without checks\n");

  const DayRun every20s = RunDay(scanner, run, database, changed, false, options.minutes);
  if (every20s.done) PrintDay("a pass every 20 s (QuelPassOnChange 0, ScanEvery 20000)", every20s, options.minutes);
  const DayRun onChange = RunDay(scanner, run, database, changed, true, options.minutes);
  if (onChange.done) PrintDay("passes on changes (ScanEvery 600000)", onChange, options.minutes);
  if (every20s.done && onChange.done && every20s.cpuSeconds > 0)
    std::printf("ratio on changes / every 20 s: %.3f (goal: at most 0.1)\n", onChange.cpuSeconds / every20s.cpuSeconds);
  // The same minutes with a change that cannot change a finding: a log
  // file, not recorded and of an extension not watched, written once a minute.
  const std::string log = tree + "\\activity.log";
  WriteFileBytes(log, "0123456789");
  const DayRun onOther = RunDay(scanner, run, database, log, true, options.minutes);
  if (onOther.done) PrintDay("passes on changes, the change a log file (ScanEvery 600000)", onOther, options.minutes);
  if (every20s.done && onOther.done && every20s.cpuSeconds > 0)
    std::printf("ratio on changes to a log file / every 20 s: %.3f (goal: at most 0.1)\n",
                onOther.cpuSeconds / every20s.cpuSeconds);
}

void BurstScenario(PassTimer& scanner, const Options& options) {
  MonitorRun run(MonitorExe());
  const std::string watched = run.PathOf("w");
  CreateDirectoryA(watched.c_str(), nullptr);
  run.WriteFile("FileBase.dts", FormatFileBase(nullptr, watched + ";", ".exe;", kDate, {}));
  WaitingMonitorSettings(false);
  const size_t from = scanner.WordCount();
  if (!run.Start() || scanner.WaitForWord("waiting", from, kWordTimeoutMs) < 0) {
    std::printf("no monitor waited\n");
    run.EndMonitors();
    return;
  }
  Sleep(kSettleMs);
  // Spread evenly over 2.5 s, so no second of quiet comes inside it.
  const size_t before = scanner.WordCount();
  const double first = Now();
  const int files = options.burstFiles;
  for (int i = 0; i < files; ++i) {
    SleepUntil(first + 2.5 * i / files);
    WriteFileBytes(watched + "\\burst" + std::to_string(i) + ".exe", "MZ");
  }
  const double last = Now();
  HWND alert = run.WaitForAlert(kWordTimeoutMs);
  size_t listed = 0;
  if (alert) {
    for (const std::string& line : SplitCrLf(ControlText(alert, kMemo1)))
      listed += line.find("\\burst") != std::string::npos;
    const size_t answered = scanner.WordCount();
    run.AnswerAlert(alert, 1);  // "Add new files to database": the next pass finds nothing
    // The successor's pass would come within 5 s had a change been left to it.
    if (scanner.WaitForWord("waiting", answered, kWordTimeoutMs) >= 0) Sleep(kQuietWatchMs);
  } else {
    std::printf("no alert appeared\n");
  }
  const std::vector<WordAt> words = scanner.Words();
  const long long scanning = scanner.WaitForWord("scanning", before, 0);
  std::printf("%d new files written in %.2f s directly inside a watched folder: %zu pass(es) in the %.0f s after "
              "the first write (goal: 1)\n",
              files, last - first, CountWords(words, before, "scanning"), Now() - first);
  if (scanning >= 0)
    std::printf("the pass began %.2f s after the last write; its alert listed %zu of the %d files\n",
                words[static_cast<size_t>(scanning)].at - last, listed, files);
  run.EndMonitors();
}

// A monitor waiting over folders new folders (listed in Dirs=) until
// kSettleMs after its "waiting"; false when none waited.
bool StartWaitingOver(PassTimer& scanner, MonitorRun& run, int folders) {
  const std::string root = run.PathOf("f");
  CreateDirectoryA(root.c_str(), nullptr);
  std::string dirs;
  for (int i = 0; i < folders; ++i) {
    const std::string folder = root + "\\d" + std::to_string(i);
    CreateDirectoryA(folder.c_str(), nullptr);
    dirs += folder + ";";
  }
  run.WriteFile("FileBase.dts", FormatFileBase(nullptr, dirs, ".exe;", kDate, {}));
  WaitingMonitorSettings(false);
  const size_t from = scanner.WordCount();
  if (!run.Start() || scanner.WaitForWord("waiting", from, kWordTimeoutMs) < 0) return false;
  Sleep(kSettleMs);
  return true;
}

void MemoryScenario(PassTimer& scanner, const Options& options) {
  size_t peakKiB[2] = {0, 0};
  const int counts[2] = {1, options.memoryFolders};
  for (int i = 0; i < 2; ++i) {
    MonitorRun run(MonitorExe());
    if (!StartWaitingOver(scanner, run, counts[i])) {
      std::printf("no monitor waited over %d folder(s)\n", counts[i]);
      run.EndMonitors();
      return;
    }
    peakKiB[i] = LinuxPeakResidentKiB(MonitorExe());
    run.EndMonitors();
  }
  std::printf("peak working set (Linux VmHWM) of a waiting monitor: %.1f MB over 1 folder, %.1f MB over %d folders "
              "(ratio %.2f, %.1f KiB more per folder; goal: at most 64 MB)\n",
              peakKiB[0] / 1024.0, peakKiB[1] / 1024.0, counts[1], peakKiB[0] ? double(peakKiB[1]) / peakKiB[0] : 0.0,
              (double(peakKiB[1]) - double(peakKiB[0])) / std::max(1, counts[1] - 1));
}

// Changes that cannot change a finding, once a second: a temporary file
// made and deleted, a file renamed from a temporary name, a log file on
// the ignore list (of a watched extension) appended.
void ChurnScenario(PassTimer& scanner, const Options& options) {
  MonitorRun run(MonitorExe());
  const std::string watched = run.PathOf("w");
  CreateDirectoryA(watched.c_str(), nullptr);
  const std::string log = watched + "\\app.log";
  run.WriteFile("FileBase.dts", FormatFileBase(nullptr, watched + ";", ".exe;.log;", kDate, {}));
  run.WriteFile("FileIgnoreL.fil", "1\r\nLogger\r\n" + log + ";\r\n\r\n0\r\n0\r\n0\r\n0\r\n");
  const int seconds = options.minutes * 60;
  // ScanEvery past the churn and the quiet after it: a pass then is one a
  // change brought, not the tick (ten minutes would fall inside a ten-minute churn).
  WaitingMonitorSettings(false, static_cast<DWORD>(seconds + 60) * 1000);
  const size_t from = scanner.WordCount();
  if (!run.Start() || scanner.WaitForWord("waiting", from, kWordTimeoutMs) < 0) {
    std::printf("no monitor waited\n");
    run.EndMonitors();
    return;
  }
  Sleep(kSettleMs);
  const size_t before = scanner.WordCount();
  const double start = Now();
  std::string logText;
  for (int i = 0; i < seconds; ++i) {
    SleepUntil(start + i);
    const std::string cache = watched + "\\cache" + std::to_string(i) + ".tmp";
    WriteFileBytes(cache, "x");
    DeleteFileA(cache.c_str());
    const std::string notes = watched + "\\notes.txt";
    WriteFileBytes(notes + ".tmp", "text " + std::to_string(i));
    MoveFileExA((notes + ".tmp").c_str(), notes.c_str(), MOVEFILE_REPLACE_EXISTING);
    logText += "line " + std::to_string(i) + "\r\n";
    WriteFileBytes(log, logText);
  }
  Sleep(kQuietWatchMs);
  std::printf("%d s of changes that cannot change a finding (a temporary file made and deleted, a file renamed from "
              "a temporary name, an ignored log appended, each once a second): %zu pass(es) (goal: 0)\n",
              seconds, CountWords(scanner.Words(), before, "scanning"));
  const std::vector<WordAt> words = scanner.Words();
  for (size_t i = before; i < words.size(); ++i)
    if (words[i].word == "scanning") std::printf("  a pass began %.1f s into the churn\n", words[i].at - start);
  run.EndMonitors();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: monitor_change_bench [alert|idle|day|burst|memory|churn ...] [--trials N] [--folders N] "
                 "[--seconds S] [--files N] [--minutes M] [--burst N] [--memory-folders N]\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  PassTimer scanner;
  if (options.alert) AlertScenario(scanner, options);
  if (options.idle) IdleScenario(scanner, options);
  if (options.burst) BurstScenario(scanner, options);
  if (options.day) DayScenario(scanner, options);
  if (options.memory) MemoryScenario(scanner, options);
  if (options.churn) ChurnScenario(scanner, options);
  ClearMonitorSettings();
  return 0;
}
