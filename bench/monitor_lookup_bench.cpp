// Look-ups of recorded files by listing against the bare per-file loop
// (one FindFirstFileA per file) over the same files, in the same run:
// many files in few folders, where one listing a folder should win, and
// one file a folder, where the listing must cost nothing. The per-file rule
// as the check applies it today (existence, then size) is shown too.
// Usage: monitor_lookup_bench [files] [single]   (default 100000 10000)
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "files/data_files.h"
#include "files/file_lookup.h"
#include "files/file_size.h"
#include "test_env.h"

namespace {

// What the check does per entry: existence, and the size of a file that is.
double PerFileRule(const std::vector<std::string>& paths) {
  const double start = Now();
  size_t found = 0;
  for (const std::string& path : paths)
    if (SystemDataFiles().FileExists(path) && GetSizeOfFile(path) >= 0) ++found;
  const double seconds = Now() - start;
  if (found != paths.size()) std::printf("  per-file rule found %zu of %zu\n", found, paths.size());
  return seconds;
}

double ByListing(const std::vector<std::string>& paths, bool expectFirst, LookupCounts& counts) {
  const double start = Now();
  FileLookups lookups(SystemDataFiles());
  if (expectFirst)
    for (const std::string& path : paths) lookups.Expect(path);
  size_t found = 0;
  for (const std::string& path : paths)
    if (lookups.FileExists(path) && lookups.SizeOfFile(path) >= 0) ++found;
  const double seconds = Now() - start;
  counts = lookups.Counts();
  if (found != paths.size()) std::printf("  listing found %zu of %zu\n", found, paths.size());
  return seconds;
}

std::vector<std::string> MakeTree(const std::string& root, int files, int perFolder) {
  CreateDirectoryA(root.c_str(), nullptr);
  std::vector<std::string> paths;
  for (int i = 0; i < files; ++i) {
    const std::string folder = root + "\\d" + std::to_string(i / perFolder);
    if (i % perFolder == 0) CreateDirectoryA(folder.c_str(), nullptr);
    paths.push_back(folder + "\\f" + std::to_string(i) + ".exe");
    WriteFileBytes(paths.back(), "0123456789");
  }
  return paths;
}

void Measure(const char* title, const std::vector<std::string>& paths, const char* goal) {
  BareLookups(paths);  // warm the caches as a pass finds them
  double bare = 1e9, listing = 1e9, lazy = 1e9;
  LookupCounts counts, lazyCounts;
  for (int round = 0; round < 2; ++round) {
    const double b = BareLookups(paths);
    const double l = ByListing(paths, true, counts);
    const double z = ByListing(paths, false, lazyCounts);
    if (b < bare) bare = b;
    if (l < listing) listing = l;
    if (z < lazy) lazy = z;
  }
  const double rule = PerFileRule(paths);
  std::printf("%s (%zu files)\n", title, paths.size());
  std::printf("  bare FindFirstFileA loop:            %8.3f s\n", bare);
  std::printf("  per-file rule (exists, then size):   %8.3f s  ratio %.2f\n", rule, rule / bare);
  std::printf("  by listing, folders counted first:   %8.3f s  ratio %.2f  (%zu listings, %zu answers from them, "
              "%zu per file)\n",
              listing, listing / bare, counts.listings, counts.listingAnswers, counts.perFileAnswers);
  std::printf("  by listing, second name lists:       %8.3f s  ratio %.2f  (%zu listings, %zu answers from them, "
              "%zu per file)\n",
              lazy, lazy / bare, lazyCounts.listings, lazyCounts.listingAnswers, lazyCounts.perFileAnswers);
  std::printf("  goal: by listing at most %s the bare loop\n", goal);
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int single = argc > 2 ? std::atoi(argv[2]) : 10000;
  TempFolder folder("lookupbench");
  std::printf("creating %d files in folders of 100 and %d files alone in their folders...\n", files, single);
  const std::vector<std::string> grouped = MakeTree(folder / "grouped", files, 100);
  const std::vector<std::string> alone = MakeTree(folder / "alone", single, 1);
  Measure("100 files a folder", grouped, "0.3x");
  Measure("one file a folder", alone, "1.1x");
  PROCESS_MEMORY_COUNTERS memory{};
  if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory))
    std::printf("peak working set of the benchmark: %.1f MB\n", memory.PeakWorkingSetSize / 1048576.0);
  return 0;
}
