// The monitor's scan pass against bare baselines measured in the same run,
// and the CPU the monitor uses while an alert waits. Scenarios:
//   pass    a pass without findings over many recorded files in folders of
//           100, new-file detection off, against a bare loop that looks
//           each file up once with FindFirstFileA
//   memory  the monitor's peak working set during that same pass
//   walk    the same database with the new-file walk on (the tree watched,
//           nothing new in it), against one bare walk of the tree plus one
//           bare read of the database file
//   alone   recorded files each alone in its own folder, against the bare
//           per-file loop
//   heads   recorded files of 300 bytes in folders of 100, recorded with
//           their first 256 bytes so each head is compared: the first
//           pass, with no HeadCheck.dat, against a bare loop that opens
//           each file and reads its first 256 bytes; a later pass, with
//           the HeadCheck.dat the first one wrote, against the pass with
//           QuelCompareFileHeads 0
//   idle    CPU used while an alert waits
//   contents  whole-content digests: the first pass, with no HeadCheck.dat
//           and a content budget that takes every file, over N large files
//           of 1 MiB (recorded with their heads) and over the small files of
//           "pass", each against a bare loop that opens each file, reads it
//           in blocks of 1 MiB into a BCrypt SHA-256 hash and closes it (at
//           the priority the monitor reads at),
//           with the peak working set of both; then a later pass over the
//           small files, nothing changed, against the pass with
//           QuelCompareFileContents 0; the same pass with
//           QuelContentRecheckDays 7 (nothing due) against 0; and one pass
//           with every digest due, with the files and bytes it re-read
// The scenarios other than "contents" run with QuelCompareFileContents 0,
// so they measure what they did before digests were kept.
// Usage: monitor_pass_bench [pass|memory|walk|alone|heads|idle|contents ...] [--files N] [--alone N] [--large N]
//        (all scenarios by default; 100000 files, 10000 alone, 2000 large)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "baseline_format.h"
#include "bench_support.h"
#include "monitor_harness.h"
#include "ui_driver.h"

namespace {

struct Options {
  bool pass = false, memory = false, walk = false, alone = false, heads = false, idle = false, contents = false;
  int files = 100000;
  int aloneFiles = 10000;
  int largeFiles = 2000;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  return ParseBenchArguments(
             argc, argv,
             {{"pass", &options.pass},
              {"memory", &options.memory},
              {"walk", &options.walk},
              {"alone", &options.alone},
              {"heads", &options.heads},
              {"idle", &options.idle},
              {"contents", &options.contents}},
             {{"--files", &options.files}, {"--alone", &options.aloneFiles}, {"--large", &options.largeFiles}}) &&
         options.files > 0 && options.aloneFiles > 0 && options.largeFiles > 0;
}

double CpuSeconds(HANDLE process) {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(process, &created, &exited, &kernel, &user);
  auto ticks = [](const FILETIME& f) { return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
  return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
}

double Megabytes(double bytes) { return bytes / 1048576.0; }

struct Pass {
  bool done = false;
  double seconds = 0;
  size_t peakWorkingSet = 0;  // bytes, read at "scanstop"
};

// One pass of a fresh monitor started in run's folder; contentMegabytes 0
// compares no contents.
Pass RunPass(PassTimer& scanner, MonitorRun& run, bool detectNewFiles, bool compareFileHeads = true,
             DWORD contentMegabytes = 0, DWORD recheckDays = 7) {
  ClearMonitorSettings();
  SetMonitorSetting("FirstTime", 1);
  SetMonitorSetting("QuelDetectNewFiles", detectNewFiles ? 1 : 0);
  SetMonitorSetting("QuelCompareFileHeads", compareFileHeads ? 1 : 0);
  SetMonitorSetting("QuelCompareFileContents", contentMegabytes ? 1 : 0);
  if (contentMegabytes) SetMonitorSetting("QuelContentMegabytesPerPass", contentMegabytes);
  SetMonitorSetting("QuelContentRecheckDays", recheckDays);
  scanner.Reset();
  if (!run.Start()) return {};
  const bool ended = run.WaitExit(1800000) != -1;
  if (!ended || !scanner.SawScanStop()) {
    std::printf("the pass did not end with \"scanstop\"\n");
    run.EndMonitors();
    return {};
  }
  return {true, scanner.PassSeconds(), scanner.PeakWorkingSetAtScanStop()};
}

// The bare per-file loop, warm as the pass finds the caches: the faster of
// one run before and one after the pass.
struct PerFileBaseline {
  const std::vector<std::string>& paths;
  double best = 1e9;
  void Measure() {
    const double seconds = BareLookups(paths);
    if (seconds < best) best = seconds;
  }
};

void GroupedPasses(PassTimer& scanner, const Options& options) {
  MonitorRun run("QuellantBench.exe");
  const std::vector<std::string> paths = MakeRecordedTree(run, options.files, 100);
  const std::string tree = run.PathOf("tree") + "\\";
  const std::string database = run.PathOf("FileBase.dts");

  if (options.pass || options.memory) {
    PerFileBaseline bare{paths};
    BareLookups(paths);  // warm the caches
    bare.Measure();
    const Pass pass = RunPass(scanner, run, false);
    bare.Measure();
    if (pass.done && options.pass) {
      std::printf("pass without findings over %d entries in folders of 100: %.3f s\n", options.files, pass.seconds);
      std::printf("bare FindFirstFileA loop over the same files: %.3f s\n", bare.best);
      std::printf("ratio pass / bare loop: %.2f (goal: at most 0.3)\n", pass.seconds / bare.best);
    }
    if (pass.done && options.memory) {
      if (pass.peakWorkingSet)
        std::printf("peak working set of the monitor in that pass: %.1f MB (read when \"scanstop\" arrived)\n",
                    Megabytes(static_cast<double>(pass.peakWorkingSet)));
      else
        std::printf("peak working set of the monitor: not readable\n");
    }
  }

  if (options.walk) {
    size_t walked = 0;
    long long bytes = 0;
    BareWalk(tree, walked);  // warm the caches
    BareRead(database, bytes);
    double bareWalk = BareWalk(tree, walked), bareRead = BareRead(database, bytes);
    const Pass pass = RunPass(scanner, run, true);
    bareWalk = std::min(bareWalk, BareWalk(tree, walked));
    bareRead = std::min(bareRead, BareRead(database, bytes));
    if (pass.done) {
      const double baseline = bareWalk + bareRead;
      std::printf("pass with the new-file walk over the same %d entries (nothing new): %.3f s\n", options.files,
                  pass.seconds);
      std::printf("bare walk of the tree (%zu files): %.3f s, bare read of FileBase.dts (%.1f MB): %.3f s, "
                  "together %.3f s\n",
                  walked, bareWalk, Megabytes(static_cast<double>(bytes)), bareRead, baseline);
      std::printf("ratio pass / (walk + read): %.2f (goal: at most 1.5)\n", pass.seconds / baseline);
    }
  }
}

void LonePasses(PassTimer& scanner, const Options& options) {
  MonitorRun run("QuellantBench.exe");
  const std::vector<std::string> paths = MakeRecordedTree(run, options.aloneFiles, 1);
  PerFileBaseline bare{paths};
  BareLookups(paths);
  bare.Measure();
  const Pass pass = RunPass(scanner, run, false);
  bare.Measure();
  if (!pass.done) return;
  std::printf("pass without findings over %d entries, each alone in its folder: %.3f s\n", options.aloneFiles,
              pass.seconds);
  std::printf("bare FindFirstFileA loop over the same files: %.3f s\n", bare.best);
  std::printf("ratio pass / bare loop: %.2f (goal: at most 1.1)\n", pass.seconds / bare.best);
}

long long FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void HeadPasses(PassTimer& scanner, const Options& options) {
  MonitorRun run("QuellantBench.exe");
  const std::vector<std::string> paths = MakeRecordedTree(run, options.files, 100, true);
  const std::string headCheck = run.PathOf("HeadCheck.dat");

  // The first pass, which reads every head, against the bare head reads,
  // warm as the pass finds the caches: the faster of one before and one after.
  BareHeadReads(paths, 256);  // warm the caches
  double bare = BareHeadReads(paths, 256);
  const Pass first = RunPass(scanner, run, false);
  bare = std::min(bare, BareHeadReads(paths, 256));
  if (!first.done) return;
  const long long headCheckBytes = FileSize(headCheck);
  if (headCheckBytes <= 0) {
    std::printf("the first pass wrote no HeadCheck.dat\n");
    return;
  }
  std::printf("first pass over %d entries of 300 bytes with their heads compared, no HeadCheck.dat: %.3f s\n",
              options.files, first.seconds);
  std::printf("bare loop of CreateFileA, ReadFile of 256 bytes, CloseHandle over the same files: %.3f s\n", bare);
  std::printf("ratio first pass / bare loop: %.2f (goal: at most 1.5)\n", first.seconds / bare);
  std::printf("HeadCheck.dat after the first pass: %lld bytes (%.1f MB)\n", headCheckBytes,
              Megabytes(static_cast<double>(headCheckBytes)));

  // Both after the first pass, alternated, the best of two each, so both
  // meet the same caches. The setting-0 pass leaves HeadCheck.dat alone.
  double later = 1e9, off = 1e9;
  for (int round = 0; round < 2; ++round) {
    const Pass without = RunPass(scanner, run, false, false);
    const Pass with = RunPass(scanner, run, false, true);
    if (!without.done || !with.done) return;
    off = std::min(off, without.seconds);
    later = std::min(later, with.seconds);
  }
  if (FileSize(headCheck) != headCheckBytes) {
    std::printf("HeadCheck.dat changed in the later passes: %lld bytes\n", FileSize(headCheck));
  }
  std::printf("later pass with HeadCheck.dat over the same files: %.3f s\n", later);
  std::printf("pass with QuelCompareFileHeads 0 over the same files: %.3f s\n", off);
  std::printf("ratio later pass / pass with the setting 0: %.2f (goal: at most 1.1)\n", later / off);
}

// The lines of HeadCheck.dat that keep a digest for their version.
size_t CurrentDigests(const std::string& path) {
  const std::optional<std::string> text = ReadFileBytes(path);
  size_t count = 0;
  for (size_t at = text ? text->find(" =") : std::string::npos; at != std::string::npos; at = text->find(" =", at + 2))
    ++count;
  return count;
}

// HeadCheck.dat's lines with their time of the last read replaced by 1, as
// if read long ago: every digest is due for its check. The count of lines.
size_t AgeLastReads(const std::string& path) {
  const std::optional<std::string> text = ReadFileBytes(path);
  if (!text) return 0;
  std::string out;
  size_t lines = 0;
  for (size_t start = 0; start < text->size();) {
    size_t end = text->find("\r\n", start);
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(start, end - start);
    // "size lastWrite changeTime fileId checked ...": the fifth field
    size_t at = 0;
    for (int field = 0; field < 4 && at != std::string::npos; ++field) at = line.find(' ', at) + 1;
    const size_t fieldEnd = start == 0 ? std::string::npos : line.find(' ', at);
    if (fieldEnd != std::string::npos) {
      line.replace(at, fieldEnd - at, "1");
      ++lines;
    }
    out += line + "\r\n";
    start = end + 2;
  }
  WriteFileBytes(path, out);
  return lines;
}

// The lines of HeadCheck.dat read since AgeLastReads: their time is not 1.
size_t ReadSinceAged(const std::string& path) {
  const std::optional<std::string> text = ReadFileBytes(path);
  size_t read = 0, lines = 0;
  for (size_t start = text ? text->find("\r\n") : std::string::npos; start != std::string::npos;) {
    start += 2;
    const size_t end = text->find("\r\n", start);
    if (end == std::string::npos) break;
    const std::string line = text->substr(start, end - start);
    size_t at = 0;
    for (int field = 0; field < 4; ++field) at = line.find(' ', at) + 1;
    ++lines;
    if (line.compare(at, 2, "1 ") != 0) ++read;
    start = end;
  }
  return lines ? read : 0;
}

// files of 1 MiB under run's "large" folder, 100 a folder, recorded with
// their first 256 bytes as the scanner records them.
std::vector<std::string> MakeLargeTree(const MonitorRun& run, int files) {
  const std::string tree = run.PathOf("large");
  CreateDirectoryA(tree.c_str(), nullptr);
  std::vector<std::string> paths;
  std::vector<BaselineFile> recorded;
  std::printf("creating %d files of 1 MiB...\n", files);
  std::string bytes(1 << 20, '\0');
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>((k * 131) ^ (k >> 11));
  for (int i = 0; i < files; ++i) {
    const std::string folder = tree + "\\d" + std::to_string(i / 100);
    if (i % 100 == 0) CreateDirectoryA(folder.c_str(), nullptr);
    const std::string path = folder + "\\f" + std::to_string(i) + ".dll";
    const std::string stamp = "MZ" + std::to_string(i) + ";";
    bytes.replace(0, stamp.size(), stamp);
    WriteFileBytes(path, bytes);
    paths.push_back(path);
    recorded.push_back({path, static_cast<long long>(bytes.size()), bytes.substr(0, 256)});
  }
  run.WriteFile("FileBase.dts", FormatFileBase(nullptr, tree + ";", ".dll;", "01.01.2026", recorded));
  return paths;
}

// Every file's digest in one pass: the budget takes them all.
constexpr DWORD kWholeTreeMegabytes = 1u << 20;

// The first pass over paths (no HeadCheck.dat yet) against the bare digest
// loop, warm as the pass finds the caches: the faster of one before and one
// after.
bool FirstContentPass(PassTimer& scanner, MonitorRun& run, const std::vector<std::string>& paths,
                      const char* what) {
  unsigned long long bytes = 0;
  BareDigestReads(paths, bytes);  // warm the caches
  double bare = BareDigestReads(paths, bytes);
  const Pass first = RunPass(scanner, run, false, true, kWholeTreeMegabytes);
  bare = std::min(bare, BareDigestReads(paths, bytes));
  if (!first.done) return false;
  const size_t digests = CurrentDigests(run.PathOf("HeadCheck.dat"));
  std::printf("first pass with digests over %zu %s (%.1f MB), no HeadCheck.dat: %.3f s, %zu digests kept\n",
              paths.size(), what, Megabytes(static_cast<double>(bytes)), first.seconds, digests);
  std::printf("bare loop of CreateFileA, ReadFile of 1 MiB blocks into BCrypt SHA-256, CloseHandle: %.3f s\n", bare);
  std::printf("ratio first pass / bare loop: %.2f (goal: at most 1.25)\n", first.seconds / bare);
  if (first.peakWorkingSet)
    std::printf("peak working set of the monitor in that pass: %.1f MB\n",
                Megabytes(static_cast<double>(first.peakWorkingSet)));
  if (digests != paths.size()) std::printf("not every file got its digest\n");
  return digests == paths.size();
}

void ContentPasses(PassTimer& scanner, const Options& options) {
  {
    MonitorRun run("QuellantBench.exe");
    FirstContentPass(scanner, run, MakeLargeTree(run, options.largeFiles), "files of 1 MiB");
  }
  MonitorRun run("QuellantBench.exe");
  const std::vector<std::string> paths = MakeRecordedTree(run, options.files, 100);
  if (!FirstContentPass(scanner, run, paths, "files of 10 bytes")) return;
  const std::string checks = run.PathOf("HeadCheck.dat");
  const long long checksBytes = FileSize(checks);
  // Both after the first pass, alternated, the best of three each. The
  // pass with contents off keeps the digests as they are.
  double later = 1e9, off = 1e9;
  for (int round = 0; round < 3; ++round) {
    const Pass without = RunPass(scanner, run, false, true, 0);
    const Pass with = RunPass(scanner, run, false, true, kWholeTreeMegabytes);
    if (!without.done || !with.done) return;
    off = std::min(off, without.seconds);
    later = std::min(later, with.seconds);
  }
  if (FileSize(checks) != checksBytes)
    std::printf("HeadCheck.dat changed in the later passes: %lld bytes, was %lld\n", FileSize(checks), checksBytes);
  std::printf("HeadCheck.dat with %d digests: %.1f MB\n", options.files, Megabytes(static_cast<double>(checksBytes)));
  std::printf("later pass with digests over the same files, nothing changed: %.3f s\n", later);
  std::printf("pass with QuelCompareFileContents 0 over the same files: %.3f s\n", off);
  std::printf("ratio later pass / pass with the setting 0: %.2f (goal: at most 1.1)\n", later / off);

  // Re-verification: nothing is due after the first pass, so both do the
  // pass's own work only (listing and bookkeeping); alternated, the best of
  // three each.
  double recheckOn = 1e9, recheckOff = 1e9;
  size_t peakOn = 0, peakOff = 0;
  for (int round = 0; round < 3; ++round) {
    const Pass without = RunPass(scanner, run, false, true, kWholeTreeMegabytes, 0);
    const Pass with = RunPass(scanner, run, false, true, kWholeTreeMegabytes, 7);
    if (!without.done || !with.done) return;
    recheckOff = std::min(recheckOff, without.seconds);
    recheckOn = std::min(recheckOn, with.seconds);
    peakOff = std::max(peakOff, without.peakWorkingSet);
    peakOn = std::max(peakOn, with.peakWorkingSet);
  }
  std::printf("later pass, nothing due, QuelContentRecheckDays 7: %.3f s; 0: %.3f s\n", recheckOn, recheckOff);
  std::printf("ratio re-verification on / off: %.2f (goal: at most 1.1)\n", recheckOn / recheckOff);
  if (peakOn && peakOff)
    std::printf("peak working set of the monitor: %.1f MB with re-verification on, %.1f MB off\n",
                Megabytes(static_cast<double>(peakOn)), Megabytes(static_cast<double>(peakOff)));
  // Every digest due: one pass at the default budget re-reads what it allows.
  const size_t aged = AgeLastReads(checks);
  const Pass due = RunPass(scanner, run, false, true, 256, 7);
  if (!due.done) return;
  const size_t reread = ReadSinceAged(checks);
  std::printf("every digest due (%zu), one pass with QuelContentMegabytesPerPass 256: %.3f s, %zu files re-read "
              "(%lld bytes of content)\n",
              aged, due.seconds, reread, static_cast<long long>(reread) * FileSize(paths.front()));
  if (due.peakWorkingSet)
    std::printf("peak working set of the monitor in that pass: %.1f MB\n", Megabytes(static_cast<double>(due.peakWorkingSet)));
}

// An alert waiting for 10 s: the monitor sleeps between messages.
void IdleAlert() {
  MonitorRun alertRun("QuellantBench.exe");
  const std::string grown = alertRun.PathOf("grown.exe");
  WriteFileBytes(grown, std::string(300, 'g'));
  alertRun.WriteFile("FileBase.dts", FormatFileBase(nullptr, "", ".exe;", "01.01.2026", {{grown, 100, ""}}));
  ClearMonitorSettings();
  SetMonitorSetting("FirstTime", 1);
  alertRun.Start();
  HWND alert = alertRun.WaitForAlert(60000);
  if (!alert) {
    std::printf("no alert appeared\n");
    return;
  }
  Sleep(500);  // let the window settle
  const double before = CpuSeconds(alertRun.Process());
  Sleep(10000);
  const double used = CpuSeconds(alertRun.Process()) - before;
  std::printf("CPU used while an alert waited 10 s: %.3f s (goal: under 0.05 s)\n", used);
  alertRun.AnswerAlert(alert, 0);
  alertRun.WaitExit(30000);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: monitor_pass_bench [pass|memory|walk|alone|heads|idle|contents ...] [--files N] [--alone N] "
                 "[--large N]\n");
    return 2;
  }
  PassTimer scanner;
  if (options.pass || options.memory || options.walk) GroupedPasses(scanner, options);
  if (options.alone) LonePasses(scanner, options);
  if (options.heads) HeadPasses(scanner, options);
  if (options.idle) IdleAlert();
  if (options.contents) ContentPasses(scanner, options);
  ClearMonitorSettings();
  return 0;
}
