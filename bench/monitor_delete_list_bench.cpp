// The delete-list box ticked in the new-files alert for many files: the
// pass adds each path the list lacks, with its size, and saves the list.
// Measured through ActOnNewFiles on real files (100 to a folder; the alert
// answered at once with "Close" and the box ticked; the list holds 1,000
// other paths beforehand), at three sizes to show how it grows, against the
// bare per-file loop of the same run (one FindFirstFileA each).
// And the delete list at every pass when its files cannot be deleted: N
// listed files (100 to a folder) whose failures are remembered, so each is
// found and left alone, against a bare walk of their folders, with the
// per-file look-ups (FileExists, DirectoryEntry) of the same files beside
// it, and where the time of a pass goes; the best of 3 each.
// Usage: monitor_delete_list_bench [ticked|failures ...] [--paths N] [--failures N]
//        (defaults 20000 and 40000)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "files/file_lookup.h"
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

// count files in folders of 100, the first quarter under folder's "q\",
// the rest under its "r\", each listed for deletion, with their failures
// remembered an hour before now.
DeleteList UndeletableFiles(const TempFolder& folder, int count, uint64_t now) {
  DeleteList list;
  DeleteFailures failures;
  for (const char* part : {"q", "r"}) CreateDirectoryA((folder / part).c_str(), nullptr);
  for (int i = 0; i < count; ++i) {
    const std::string dir = folder / (i < count / 4 ? "q" : "r") + "\\u" + std::to_string(i / 100) + "\\";
    if (i % 100 == 0) CreateDirectoryA(dir.c_str(), nullptr);
    const std::string path = dir + "Held " + std::to_string(i) + ".dll";
    WriteFileBytes(path, "x");
    AddToDeleteList(list, path, "", 1);
    const std::optional<FolderEntry> facts = SystemDataFiles().DirectoryEntry(path);
    if (facts) failures.push_back({path, facts->size, facts->lastWrite, now - 36000000000ull});
  }
  WriteFileBytes(folder / kDeleteFailuresFileName, FormatDeleteFailures(failures));
  return list;
}

// The best of 3 of f, in seconds.
template <typename F>
double Best(F f) {
  double best = 1e9;
  for (int round = 0; round < 3; ++round) {
    const double start = Now();
    f();
    best = std::min(best, Now() - start);
  }
  return best;
}

void RememberedFailures(int largest) {
  constexpr uint64_t kNow = 134100000000000000ull;
  TempFolder folder("failbench");
  const DeleteList all = UndeletableFiles(folder, largest, kNow);
  const std::string failuresFile = folder / kDeleteFailuresFileName;
  const std::string remembered = ReadFileBytes(failuresFile).value_or("");
  DataFiles& fs = SystemDataFiles();
  for (const bool quarter : {true, false}) {
    const DeleteList list(all.begin(), all.begin() + (quarter ? largest / 4 : largest));
    // Once: at 40,000 files it takes a minute under Wine.
    const double start = Now();
    size_t found = 0;
    for (const TDeleteFileList& e : list)
      if (fs.FileExists(e.FileName) && fs.DirectoryEntry(e.FileName)) ++found;
    const double perFile = Now() - start;
    size_t walked = 0;
    const double walk = Best([&] { BareWalk(quarter ? folder / "q\\" : folder.Path(), walked); });
    const double pass = Best([&] { DeleteListedFiles(list, folder.Path(), fs, kNow); });
    // Where the pass's time goes: the listings its look-ups make (as the
    // run makes them), then the failures file read and parsed, then
    // written out as text (what a pass compared with the file).
    const double listings = Best([&] {
      FileLookups lookups(fs);
      for (const TDeleteFileList& e : list) lookups.Expect(e.FileName);
      for (const TDeleteFileList& e : list) lookups.Look(e.FileName);
    });
    // The listings alone, one per folder, as the file layer makes them.
    std::vector<std::string> folders;
    for (const TDeleteFileList& e : list) {
      const std::string folderOf = e.FileName.substr(0, e.FileName.rfind('\\') + 1);
      if (folders.empty() || folders.back() != folderOf) folders.push_back(folderOf);
    }
    const double listingsAlone = Best([&] {
      std::vector<FolderEntry> entries;
      for (const std::string& f : folders) fs.ListFolder(f, entries);
    });
    size_t parsed = 0;
    const double parse = Best([&] {
      const std::optional<std::string> text = ReadWholeFile(fs, failuresFile);
      parsed = text ? ParseDeleteFailures(*text).size() : 0;
    });
    const DeleteFailures failures = ParseDeleteFailures(remembered);
    const double format = Best([&] { parsed += FormatDeleteFailures(failures).size() > 0 ? 0 : 1; });
    size_t left = 0;
    for (const TDeleteFileList& e : list) left += fs.FileExists(e.FileName) ? 1 : 0;
    std::printf("%6zu remembered failures: %.4f s per pass, %.2f us per entry; bare walk of their folders %.4f s "
                "(%zu files), ratio %.2f; per-file look-ups %.4f s%s\n",
                list.size(), pass, pass / list.size() * 1e6, walk, walked, pass / walk, perFile,
                left == list.size() ? "" : " (some listed file was deleted: not all were remembered)");
    std::printf("       of which: look-ups with their listings %.4f s (the %zu listings alone %.4f s); the delete "
                "list's own work %.4f s (the failures file read and parsed into texts alone %.4f s, %zu lines; "
                "formatted alone %.4f s)\n",
                listings, folders.size(), listingsAlone, pass - listings, parse, parsed, format);
    WriteFileBytes(failuresFile, remembered);
  }
  std::printf("goal: %d remembered failures in at most 0.2 s per pass\n", largest);
}

}  // namespace

int main(int argc, char** argv) {
  bool ticked = false, failures = false;
  int largest = 20000, failing = 40000;
  if (!ParseBenchArguments(argc, argv, {{"ticked", &ticked}, {"failures", &failures}},
                           {{"--paths", &largest}, {"--failures", &failing}})) {
    std::printf("usage: monitor_delete_list_bench [ticked|failures ...] [--paths N] [--failures N]\n");
    return 2;
  }
  if (failures) RememberedFailures(failing);
  if (!ticked) return 0;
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
