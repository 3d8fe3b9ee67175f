/*
 * Turns the recorded-files checks into decisions and alert texts. CompareFileSize picks a
 * SizeFinding from the recorded and current sizes under the settings, and each text function
 * builds "\r"-separated lines that start, through FileAndOwnerLines, with the path and the owning
 * program when there is one. FilesNotDeletedText alone joins with "\r\n".
 */
#include "pass/file_findings.h"

namespace {

// The first lines of a recorded file's finding: the path, then the program
// the file is listed under in the ignore list, when it is.
std::string FileAndOwnerLines(const std::string& path, const std::string& owner) {
  std::string lines = "File: " + path + "\r";
  if (!owner.empty()) lines += "File is from program with name:\r" + owner + "\r";
  return lines;
}

}  // namespace

SizeFinding CompareFileSize(const std::string& path, int64_t recorded, int64_t current,
                            const MonitorSettings& settings) {
  // With no path or no recorded size (-1), no size finding can be made.
  if (path.empty() || recorded < 0) return SizeFinding::None;
  // Growth is looked for only when the warnings are not limited to smaller files. With recorded
  // 100 and current 150 this gives Larger; with current 80 and neither limit set, the next check
  // gives Smaller.
  if (!settings.warnSmallerFilesOnly) {
    if (current < 0) return SizeFinding::None;
    if (current > recorded) return SizeFinding::Larger;
  }
  if (!settings.warnLargerFilesOnly && current < recorded) return SizeFinding::Smaller;
  return SizeFinding::None;
}

std::string FileChangeFindingText(SizeFinding finding, const std::string& path, const std::string& owner,
                                  int64_t current, int64_t recorded) {
  std::string text = FileAndOwnerLines(path, owner);
  text += "Has new size of " + std::to_string(current) + " bytes\r";
  // With current 150 and recorded 100 the text reads "...virus body size of 50 bytes". Every other
  // finding gets the smaller line.
  if (finding == SizeFinding::Larger)
    text += "Old size is " + std::to_string(recorded) + " bytes\rIt may have virus body size of " +
            std::to_string(current - recorded) + " bytes";
  else
    text += "It is smaller then file in database!";
  return text;
}

std::string DeletedFilesFindingText(const std::vector<std::string>& missingPaths) {
  std::string text;
  // The text starts with "\r" and is appended to the head, which already ends in "\r\r".
  for (const std::string& path : missingPaths) text += "\r" + path;
  return text;
}

namespace {

std::string SameSizeFindingText(const std::string& path, const std::string& owner, int64_t size, const char* what) {
  return FileAndOwnerLines(path, owner) + "Has the same size of " + std::to_string(size) + " bytes\r" + what;
}

constexpr char kContentDiffers[] = "Its content differs from the last check!";

}  // namespace

std::string HeadChangeFindingText(const std::string& path, const std::string& owner, int64_t size) {
  return SameSizeFindingText(path, owner, size, "Its first bytes differ from the database!");
}

std::string ContentChangeFindingText(const std::string& path, const std::string& owner, int64_t size,
                                     bool sizeRecorded) {
  // A recorded size that the file still has gives the same-size wording, as head findings do.
  if (sizeRecorded) return SameSizeFindingText(path, owner, size, kContentDiffers);
  // Nothing to compare the size with: say what it is, and where it is not.
  return FileAndOwnerLines(path, owner) + "Has a size of " + std::to_string(size) +
         " bytes, not recorded in the database\r" + kContentDiffers;
}

std::string FilesNotDeletedText(const std::vector<std::string>& left) {
  // A box of hundreds of lines would not fit the screen: the record keeps them all.
  constexpr size_t kShown = 10;
  // With 12 paths this gives "12 files could not be deleted:", then the first 10 paths, then "and
  // 2 more".
  std::string out = std::to_string(left.size()) + (left.size() == 1 ? " file" : " files") + " could not be deleted:";
  for (size_t i = 0; i < left.size() && i < kShown; ++i) out += "\r\n" + left[i];
  if (left.size() > kShown) out += "\r\nand " + std::to_string(left.size() - kShown) + " more";
  return out;
}

std::string UnreadableFileText(const std::string& path, int passes) {
  return "File: " + path + "\rIts changed content could not be read at " + std::to_string(passes) +
         " passes in a row";
}
