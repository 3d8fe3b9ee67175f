// The delete-list box ticked in the new-files alert for many files: the
// pass adds each path the list lacks, with its size, and saves the list.
// Measured through ActOnNewFiles on real files (100 to a folder; the alert
// answered at once with "Close" and the box ticked; the list holds 1,000
// other paths beforehand), at three sizes to show how it grows, against the
// bare per-file loop of the same run (one FindFirstFileA each).
// Usage: monitor_delete_list_bench [largest]   (default 20000)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "pass/file_pass.h"
#include "test_env.h"

namespace {

class TickedBox : public PassSurface {
 public:
  Answer ShowAlert(const std::string&, const std::string&, int) override { return {0, true}; }
  void SetTrayHint(const std::string&) override {}
  std::string AskProgramName() override { return {}; }
  void ShowErrorBox(const std::string&) override {}
};

DeleteList Existing() {
  DeleteList list;
  for (int i = 0; i < 1000; ++i) AddToDeleteList(list, "C:\\Elsewhere\\d" + std::to_string(i) + ".exe", "", 1);
  return list;
}

// ActOnNewFiles with the box ticked, the best of 3; entries: the list's
// length after it.
double Ticked(const std::vector<FoundFile>& found, size_t& entries) {
  double best = 1e9;
  for (int round = 0; round < 3; ++round) {
    MonitorSettings settings;
    FileIgnoreList ignoreList;
    DeleteList deleteList = Existing();
    TickedBox surface;
    size_t savedBytes = 0;
    FilePass pass{SystemDataFiles(),
                  surface,
                  settings,
                  ignoreList,
                  deleteList,
                  "C:\\Q\\FileBase.dts",
                  "C:\\Q\\",
                  {},
                  [&](MonitorList) {
                    savedBytes = FormatDeleteList(deleteList).size();
                    return ListSave::Saved;
                  },
                  {},
                  [] { return std::string("15.12.2026"); },
                  {},
                  {},
                  {},
                  {},
                  {},
                  {}};
    const double start = Now();
    ActOnNewFiles(pass, found);
    const double seconds = Now() - start;
    if (seconds < best) best = seconds;
    entries = deleteList.size();
    if (savedBytes == 0) std::printf("(the list was not saved)\n");
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::atoi(argv[1]) : 20000;
  TempFolder folder("deletebench");
  std::vector<FoundFile> all;
  std::vector<std::string> paths;
  for (int i = 0; i < largest; ++i) {
    const std::string dir = folder / ("d" + std::to_string(i / 100)) + "\\";
    if (i % 100 == 0) CreateDirectoryA(dir.c_str(), nullptr);
    paths.push_back(dir + "New File " + std::to_string(i) + ".exe");
    WriteFileBytes(paths.back(), "x");
    all.push_back({paths.back(), 1});
  }
  for (const int count : {largest / 4, largest / 2, largest}) {
    const std::vector<FoundFile> found(all.begin(), all.begin() + count);
    const std::vector<std::string> some(paths.begin(), paths.begin() + count);
    BareLookups(some);  // warm the caches
    const double bare = BareLookups(some);
    size_t entries = 0;
    const double ticked = Ticked(found, entries);
    std::printf("%6d paths ticked: %.4f s (%zu entries), %.2f us per path; bare FindFirstFileA loop %.4f s; "
                "ratio %.2f\n",
                count, ticked, entries, ticked / count * 1e6, bare, ticked / bare);
  }
  std::printf("goal: %d paths in at most 0.2 s; cost per path about the same at every size\n", largest);
  return 0;
}
