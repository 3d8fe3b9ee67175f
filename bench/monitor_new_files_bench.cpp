// The new-files walk with its look-ups against a bare walk of
// the same tree, in the same run, at three sizes to show how it grows.
// Each tree has 100 files a folder; half of the files are in the database.
// Usage: monitor_new_files_bench [largest]   (default 100000)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "pass/new_file_walk.h"
#include "test_env.h"

namespace {

struct Timing {
  double bare, walk;
  size_t found;
};

Timing Measure(const std::string& root, const std::vector<std::string>& known, const FileIgnoreList& ignoreList = {}) {
  Timing best{1e9, 1e9, 0};
  const WatchedExtensions extensions(".exe;.dll;");
  const FileIgnoreIndex ignore(ignoreList);
  for (int round = 0; round < 3; ++round) {
    size_t files = 0;
    const double bare = BareWalk(root, files);

    FileDatabaseList list;
    for (const std::string& path : known) AddToFileDatabaseList(list, path);
    std::vector<FoundFile> found;
    FileLookups listings(SystemDataFiles());
    NewFileWalk walk{extensions, list, &ignore, listings, found, [] { return false; }, nullptr, {}};
    const double start = Now();
    FindNewFiles(root, walk);
    const double walked = Now() - start;
    if (bare < best.bare) best.bare = bare;
    if (walked < best.walk) best.walk = walked;
    best.found = found.size();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::atoi(argv[1]) : 100000;
  TempFolder folder("newbench");
  for (const int files : {largest / 4, largest / 2, largest}) {
    const std::string root = folder / ("t" + std::to_string(files)) + "\\";
    CreateDirectoryA(root.c_str(), nullptr);
    std::vector<std::string> known;
    for (int i = 0; i < files; ++i) {
      const std::string dir = root + "d" + std::to_string(i / 100) + "\\";
      if (i % 100 == 0) CreateDirectoryA(dir.c_str(), nullptr);
      const std::string path = dir + "f" + std::to_string(i) + (i % 3 ? ".exe" : ".dll");
      WriteFileBytes(path, "x");
      if (i % 2 == 0) known.push_back(path);
    }
    const Timing t = Measure(root, known);
    std::printf("%6d files, %5zu known: bare walk %.3f s, walk with look-ups %.3f s (%zu new), ratio %.2f, "
                "%.2f us per file\n",
                files, known.size(), t.bare, t.walk, t.found, t.walk / t.bare, t.walk / files * 1e6);
    if (files == largest) {
      // 10,000 ignore items (exact paths and folders, none of them met) must
      // not make the look-ups of each unknown file cost more.
      FileIgnoreList ignore;
      for (int e = 0; e < 100; ++e) {
        std::string items;
        for (int i = 0; i < 100; ++i) items += "C:\\Elsewhere\\p" + std::to_string(e) + "\\f" + std::to_string(i) + ".exe;";
        AddFileIgnore(ignore, e % 10 ? "Program " + std::to_string(e) : "Folder", items, "", 0, 0, true, false);
      }
      const Timing ignored = Measure(root, known, ignore);
      std::printf("%6d files with 10,000 ignore items: walk %.3f s (%zu new), ratio to the empty list %.2f "
                  "(goal at most 1.2)\n",
                  files, ignored.walk, ignored.found, ignored.walk / t.walk);
    }
  }
  std::printf("goal: ratio at most 1.5, cost per file about the same at every size\n");
  return 0;
}
