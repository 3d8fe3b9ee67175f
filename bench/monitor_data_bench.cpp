// Benchmark of the monitor's data files, run under Wine:
//   MonitorDataBench [folder]
// Builds a FileBase.dts of 100,000 entries (about 70 MB) in folder (default:
// a new folder under the temporary folder, removed afterwards) and prints:
//   - DeleteFileFromDatabase time / a plain copy of the same file (a read
//     and write loop; CopyFileA is printed beside it), and the
//     process's peak working set after it;
//   - adding 1,000 files in one action / a plain copy;
//   - IsInFileDatabaseList and RemoveFromFileDatabaseList: time per call
//     with 100,000 paths / time per call with 1,000 paths.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "store/file_database.h"
#include "store/file_database_list.h"
#include "files/data_files.h"
#include "store/text_lines.h"
#include "text_case.h"

namespace {

constexpr int kEntries = 100000;
constexpr int kBatch = 1000;
constexpr int kRounds = 5;

double Now() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::string PathOf(int i) { return "C:\\Program Files\\Vendor " + std::to_string(i % 97) + "\\bin\\file" + std::to_string(i) + ".exe"; }

std::string Hex256(int seed) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex(256, '0');
  for (int i = 0; i < 256; ++i) hex[i] = kDigits[(seed * 31 + i * 7) & 15];
  return hex;
}

bool WriteDatabase(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::string chunk = "[Registry]\r\nNumberOfRegs=1\r\nHKey=2\r\nPath=Software\\Run\r\nValue=Tool\r\n[FilesData]\r\n"
                      "NumberOfFiles=" + std::to_string(kEntries) +
                      "\r\nDirs=C:\\Program Files\\;\r\nExts=.exe;.dll;\r\nMade=bench\r\n";
  bool ok = true;
  for (int i = 0; i < kEntries && ok; ++i) {
    NewDatabaseFile entry{PathOf(i), "12.03.2024", 100000 + i, 128, Hex256(i), Hex256(i + 1)};
    chunk += FormatFileEntry(entry);
    if (chunk.size() > (1 << 20) || i + 1 == kEntries) {
      DWORD put = 0;
      ok = WriteFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &put, nullptr) && put == chunk.size();
      chunk.clear();
    }
  }
  CloseHandle(file);
  return ok;
}

double FileMegabytes(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<double>(data.nFileSizeHigh) * 4294967296.0 + data.nFileSizeLow) / 1e6;
}

size_t PeakWorkingSetMb() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PeakWorkingSetSize / (1024 * 1024);
}

// The baseline: read the file and write it out again, 1 MiB at a time;
// with flush, the copy is also put on disk before it counts as done, as
// every rewrite of the database is.
double CopyLoopSeconds(const std::string& from, const std::string& to, bool flush = false) {
  const double start = Now();
  HANDLE in = CreateFileA(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE out = CreateFileA(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::vector<char> buffer(1 << 20);
  DWORD got = 0;
  bool ok = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE;
  while (ok && ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got) {
    DWORD put = 0;
    ok = WriteFile(out, buffer.data(), got, &put, nullptr) && put == got;
  }
  if (ok && flush) ok = FlushFileBuffers(out) != 0;
  CloseHandle(in);
  CloseHandle(out);
  return ok ? Now() - start : 1e9;
}

double CopyFileSeconds(const std::string& from, const std::string& to) {
  const double start = Now();
  return CopyFileA(from.c_str(), to.c_str(), FALSE) ? Now() - start : 1e9;
}

// Seconds per call of lookUp over calls paths, on a list of size paths.
template <typename Setup, typename Call>
double PerCall(int size, int calls, Setup setup, Call call) {
  FileDatabaseList list;
  for (int i = 0; i < size; ++i) AddToFileDatabaseList(list, PathOf(i));
  setup(list);
  const double start = Now();
  for (int i = 0; i < calls; ++i) call(list, i);
  return (Now() - start) / calls;
}

}  // namespace

int main(int argc, char** argv) {
  char tempRoot[MAX_PATH];
  GetTempPathA(MAX_PATH, tempRoot);
  const bool ownFolder = argc < 2;
  std::string folder = ownFolder ? std::string(tempRoot) + "qdata_bench_" + std::to_string(GetCurrentProcessId()) : argv[1];
  if (folder.back() != '\\') folder += '\\';
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string db = folder + "FileBase.dts";
  const std::string copy = folder + "copy.dts";

  if (!WriteDatabase(db)) {
    std::fprintf(stderr, "cannot write %s\n", db.c_str());
    return 1;
  }
  std::printf("database: %d entries, %.1f MB; peak working set before: %zu MB\n", kEntries, FileMegabytes(db),
              PeakWorkingSetMb());

  // Rounds alternate the baseline and the operation; the best of each is
  // compared, which keeps other load on the machine out of the ratio.
  double copySeconds = 1e9, copyFileSeconds = 1e9, flushedSeconds = 1e9, deleteSeconds = 1e9;
  bool deleted = true;
  for (int r = 0; r < kRounds; ++r) {
    copySeconds = std::min(copySeconds, CopyLoopSeconds(db, copy));
    copyFileSeconds = std::min(copyFileSeconds, CopyFileSeconds(db, copy));
    flushedSeconds = std::min(flushedSeconds, CopyLoopSeconds(db, copy, true));
    const double start = Now();
    deleted = DeleteFileFromDatabase(db, PathOf(kEntries / 2 + r)) && deleted;
    deleteSeconds = std::min(deleteSeconds, Now() - start);
  }
  DeleteFileA(copy.c_str());
  const size_t peakAfterDelete = PeakWorkingSetMb();
  std::printf("plain copy (read and write loop): %.3f s; CopyFileA: %.3f s; copy flushed to disk: %.3f s\n",
              copySeconds, copyFileSeconds, flushedSeconds);
  std::printf("DeleteFileFromDatabase: %.3f s (%s); peak working set: %zu MB (limit 32)\n", deleteSeconds,
              deleted ? "ok" : "FAILED", peakAfterDelete);
  std::printf("RATIO delete/copy: %.2f (limit 2.00); against CopyFileA %.2f; against the flushed copy %.2f\n",
              deleteSeconds / copySeconds, deleteSeconds / copyFileSeconds, deleteSeconds / flushedSeconds);

  std::vector<NewDatabaseFile> batch;
  for (int i = 0; i < kBatch; ++i)
    batch.push_back(NewDatabaseFile{"C:\\New\\file" + std::to_string(i) + ".exe", "12.03.2024", 4096 + i, 128,
                                    Hex256(i), Hex256(i + 2)});
  double addSeconds = 1e9;
  bool added = true;
  for (int r = 0; r < kRounds; ++r) {
    // Each round adds the batch once more; the count is raised by 1,000 each time.
    const double start = Now();
    added = AddFilesToDatabase(db, batch) && added;
    addSeconds = std::min(addSeconds, Now() - start);
  }
  std::printf("adding %d files in one action: %.3f s (%s)\n", kBatch, addSeconds, added ? "ok" : "FAILED");
  std::printf("RATIO add %d/copy: %.2f (limit 3.00); against CopyFileA %.2f; against the flushed copy %.2f\n", kBatch,
              addSeconds / copySeconds, addSeconds / copyFileSeconds, addSeconds / flushedSeconds);

  const int calls = 100000;
  auto none = [](FileDatabaseList&) {};
  auto lookUp = [](FileDatabaseList& list, int i) {
    volatile bool found = IsInFileDatabaseList(list, PathOf(i % 1000));
    (void)found;
  };
  const double lookUpLarge = PerCall(kEntries, calls, none, lookUp);
  const double lookUpSmall = PerCall(1000, calls, none, lookUp);
  std::printf("IsInFileDatabaseList: %.3f us per call with %d paths, %.3f us with 1000\n", lookUpLarge * 1e6, kEntries,
              lookUpSmall * 1e6);
  std::printf("RATIO look-up 100000/1000: %.2f (constant: about 1)\n", lookUpLarge / lookUpSmall);
  {
    // For scale: the linear search that lower-cases both sides of every
    // comparison, over the same 100,000 paths (paths near the end).
    std::vector<std::string> paths;
    for (int i = 0; i < kEntries; ++i) paths.push_back(PathOf(i));
    const int linearCalls = 20;
    const double start = Now();
    for (int c = 0; c < linearCalls; ++c) {
      const std::string wanted = LocaleLower(PathOf(kEntries - 1 - c));
      [[maybe_unused]] volatile bool found = false;
      for (const std::string& p : paths)
        if (LocaleLower(p) == wanted) {
          found = true;
          break;
        }
    }
    std::printf("linear search for comparison: %.1f us per call with %d paths\n",
                (Now() - start) / linearCalls * 1e6, kEntries);
  }

  // Remove every path, last added first (the worst case for a linear search
  // from the front); the small lists are done 100 times over, so both sides
  // make 100,000 calls.
  auto removeAll = [](int size, int lists) {
    double seconds = 0;
    for (int l = 0; l < lists; ++l) {
      FileDatabaseList list;
      for (int i = 0; i < size; ++i) AddToFileDatabaseList(list, PathOf(i));
      const double start = Now();
      for (int i = size - 1; i >= 0; --i) RemoveFromFileDatabaseList(list, PathOf(i));
      seconds += Now() - start;
    }
    return seconds / (static_cast<double>(size) * lists);
  };
  const double removalLarge = removeAll(kEntries, 1);
  const double removalSmall = removeAll(1000, 100);
  std::printf("RemoveFromFileDatabaseList: %.3f us per call with %d paths, %.3f us with 1000\n", removalLarge * 1e6,
              kEntries, removalSmall * 1e6);
  std::printf("RATIO removal 100000/1000: %.2f (constant: about 1)\n", removalLarge / removalSmall);

  // A database saved with LF line ends is one long line to the reader: its
  // time must grow with the size, not with its square.
  auto readLfOnly = [&](size_t megabytes) {
    const std::string path = folder + "lf.dts";
    std::string block;
    while (block.size() < (1u << 20)) block += "C:\\Program Files\\Vendor\\bin\\file.exe\n";
    block.resize(1u << 20);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    for (size_t i = 0; i < megabytes; ++i) {
      DWORD put = 0;
      WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &put, nullptr);
    }
    CloseHandle(file);
    double best = 1e9;
    for (int r = 0; r < 3; ++r) {
      const double start = Now();
      DatabaseLineReader reader(SystemDataFiles(), path);
      std::string line;
      while (reader.ReadLine(line)) {
      }
      best = std::min(best, Now() - start);
    }
    DeleteFileA(path.c_str());
    return best;
  };
  const double lf16 = readLfOnly(16);
  const double lf64 = readLfOnly(64);
  std::printf("reading a database with LF line ends: 16 MB %.3f s, 64 MB %.3f s\n", lf16, lf64);
  std::printf("RATIO LF read 64 MB/16 MB: %.2f (limit 5.00; linear: 4)\n", lf64 / lf16);

  DeleteFileA(db.c_str());
  if (ownFolder) RemoveDirectoryA(folder.c_str());
  return deleted && added ? 0 : 1;
}
