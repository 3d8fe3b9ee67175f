// The delete-list box ticked in the new-files alert for many files: the
// pass adds each path the list lacks and saves the list. Measured through
// ActOnNewFiles (files held in memory, the alert answered at once with
// "Close" and the box ticked), against a bare baseline of the same run:
// the same paths appended to a list with no check and formatted once.
// The list holds 1,000 other paths beforehand.
// Usage: monitor_delete_list_bench [largest]   (default 20000)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "file_pass.h"
#include "memory_data_files.h"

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

struct Timing {
  double bare = 1e9, pass = 1e9;
  size_t entries = 0;
};

Timing Measure(int count) {
  MemoryDataFiles files;
  std::vector<FoundFile> found;
  for (int i = 0; i < count; ++i) {
    const std::string path = "C:\\Watched\\d" + std::to_string(i / 100) + "\\New File " + std::to_string(i) + ".exe";
    files.files[path] = "x";
    found.push_back({path, 1});
  }
  Timing best;
  for (int round = 0; round < 3; ++round) {
    DeleteList bareList = Existing();
    double start = Now();
    for (const FoundFile& file : found) AddToDeleteList(bareList, file.FileName, "", 1);
    const size_t bareBytes = FormatDeleteList(bareList).size();
    const double bare = Now() - start;

    MonitorSettings settings;
    FileIgnoreList ignoreList;
    DeleteList deleteList = Existing();
    TickedBox surface;
    size_t savedBytes = 0;
    FilePass pass{files,
                  surface,
                  settings,
                  ignoreList,
                  deleteList,
                  "C:\\Q\\FileBase.dts",
                  "C:\\Q\\",
                  {},
                  [&](MonitorList) { savedBytes = FormatDeleteList(deleteList).size(); },
                  {},
                  [] { return std::string("15.12.2026"); },
                  {},
                  {}};
    start = Now();
    ActOnNewFiles(pass, found);
    const double passed = Now() - start;
    if (savedBytes != bareBytes) std::printf("(the saved list differs from the bare one: %zu bytes against %zu)\n",
                                             savedBytes, bareBytes);
    if (bare < best.bare) best.bare = bare;
    if (passed < best.pass) best.pass = passed;
    best.entries = deleteList.size();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::atoi(argv[1]) : 20000;
  for (const int count : {largest / 4, largest / 2, largest}) {
    const Timing t = Measure(count);
    std::printf("%6d paths ticked: bare append %.4f s, new-files alert with the box %.4f s (%zu entries), "
                "ratio %.1f, %.2f us per path\n",
                count, t.bare, t.pass, t.entries, t.pass / t.bare, t.pass / count * 1e6);
  }
  std::printf("goal: %d paths in at most 0.2 s; cost per path about the same at every size\n", largest);
  return 0;
}
