/*
 * Provides the watched-extension test that the new-file walk applies to each name, and builds the
 * tray hints and alert text of the new-files check from counts and paths.
 */
#include "pass/new_files.h"

#include "delimited.h"
#include "text_case.h"

WatchedExtensions::WatchedExtensions(const std::string& extensions) {
  for (const std::string& item : DelimitedItems(extensions, ";")) items_.push_back(LocaleLower(item));
}

bool WatchedExtensions::Matches(const std::string& fileName) const {
  // With no items nothing matches, not even a name without a dot.
  if (items_.empty()) return false;
  // The last dot decides: "a.tar.GZ" gives ".gz", so items must carry their dot. "README" gives
  // "", which only an empty item matches.
  const size_t dot = fileName.rfind('.');
  const std::string ext = LocaleLower(dot == std::string::npos ? std::string() : fileName.substr(dot));
  for (const std::string& item : items_)
    if (ext == item) return true;
  return false;
}

std::string NewFilesFoundHint(size_t count) {
  return std::to_string(count) + " new files has been found, please wait for notification";
}

std::string NewFilesAlertHint(size_t count) { return "You have " + std::to_string(count) + " new file-s in your computer"; }

std::string NewFilesAlertMessage(const std::vector<std::string>& paths) {
  std::string text = NewFilesAlertHint(paths.size()) +
                     ".\rPlease scan your disk now with Tarvisk scan tool for details.\r\r";
  for (const std::string& path : paths) text += "\r" + path;
  return text;
}

std::string JoinedIgnoreItems(const std::vector<std::string>& paths) {
  std::string text;
  // Every path ends in ";", the last one too: {"a", "b"} gives "a;b;", and no paths give "".
  for (const std::string& path : paths) text += path + ";";
  return text;
}
