// Decisions and texts of the new-files check: which names have a watched
// extension, and the alert's texts.
#pragma once
#include <string>
#include <vector>

// The ";"-ended items of a watched extension list, locale lower-cased,
// worked out once per walk. An empty item stands for "no extension".
class WatchedExtensions {
 public:
  explicit WatchedExtensions(const std::string& extensions);
  // The file's extension is the part of its name from the last "." on, dot
  // included ("" without a "."), compared ignoring case.
  bool Matches(const std::string& fileName) const;

 private:
  std::vector<std::string> items_;
};

// The tray hint while the walk finds files: "3 new files has been found, ...".
std::string NewFilesFoundHint(size_t count);
std::string NewFilesAlertHint(size_t count);     // "You have 3 new file-s in your computer"
std::string NewFilesAlertMessage(const std::vector<std::string>& paths);
// All paths, each followed by ";", for one program's ignore entry.
std::string JoinedIgnoreItems(const std::vector<std::string>& paths);

inline constexpr char kNewFilesChoices[] =
    "Scan your computer now\rAdd new files to database\rDelete new files psihically\rAdd files to ignore "
    "list\rAdd files to program ignore list";
