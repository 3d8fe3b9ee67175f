// The new-files walk with its look-ups against a bare FindFirstFileA walk of
// the same tree, in the same run, at three sizes to show how it grows.
// Each tree has 100 files a folder; half of the files are in the database.
// Usage: monitor_new_files_bench [largest]   (default 100000)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "new_file_walk.h"
#include "test_env.h"

namespace {

size_t BareWalk(const std::string& dir) {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((dir + "*.*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return 0;
  size_t files = 0;
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (entry.cFileName[0] != '.') files += BareWalk(dir + entry.cFileName + "\\");
    } else {
      ++files;
    }
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  return files;
}

struct Timing {
  double bare, walk;
  size_t found;
};

Timing Measure(const std::string& root, const std::vector<std::string>& known) {
  Timing best{1e9, 1e9, 0};
  const WatchedExtensions extensions(".exe;.dll;");
  for (int round = 0; round < 3; ++round) {
    double start = Now();
    BareWalk(root);
    const double bare = Now() - start;

    FileDatabaseList list;
    for (const std::string& path : known) AddToFileDatabaseList(list, path);
    FileIgnoreList ignore;
    std::vector<FoundFile> found;
    NewFileWalk walk{extensions, list, &ignore, found, [] { return false; }, nullptr, {}};
    start = Now();
    FindNewFiles(root, "*.*", walk);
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
  }
  std::printf("goal: ratio at most 1.5, cost per file about the same at every size\n");
  return 0;
}
