// Decisions and alert texts of the recorded-files checks: a file whose size
// changed, and files that disappeared.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pass/settings.h"

enum class SizeFinding { None, Larger, Smaller };

// recorded: the database's size (-1 when none is recorded); current: the
// size on disk (-1 when the file was not found).
SizeFinding CompareFileSize(const std::string& path, int64_t recorded, int64_t current,
                            const MonitorSettings& settings);

// The finding's lines, joined with "\r"; owner is the program the file is
// listed under in the ignore list, or "".
std::string FileChangeFindingText(SizeFinding finding, const std::string& path, const std::string& owner,
                                  int64_t current, int64_t recorded);

// Each missing path preceded by "\r".
std::string DeletedFilesFindingText(const std::vector<std::string>& missingPaths);

// Alert heads, choices and tray hints.
inline constexpr char kSuspiciousFileHint[] = "You have some suspicious file-s in your computer";
inline constexpr char kSuspiciousFileHead[] =
    "You have some suspicious file-s in your computer that can be infected with virus, Please scan your disk now "
    "with Tarvisk scan tool for details.\r\r";
inline constexpr char kSuspiciousFileChoices[] =
    "Scan your computer now\rUpdate file\rDelete suspicious file from database\rDelete file psihically\rAdd file "
    "to ignore list";
inline constexpr char kDeletedFilesHint[] = "Some files has been deleted from your computer psyhically";
inline constexpr char kDeletedFilesHead[] =
    "Some files has been deleted from your computer psyhically.\rPlease scan your disk now with Tarvisk scan tool "
    "for details.\r\r";
inline constexpr char kDeletedFilesChoices[] = "Scan your computer now\rDelete files from database";

// Error boxes of the file actions.
inline constexpr char kCannotDeleteFileFromDatabase[] = "Cannot delete file from database!";
inline constexpr char kSomeFilesCannotBeDeleted[] = "Some files cannot be deleted from database!";
// Files deleting left on disk: how many, and the first of them, one a line.
std::string FilesNotDeletedText(const std::vector<std::string>& left);

// A file whose size is unchanged but whose first bytes differ from the
// database's copy; owner as for FileChangeFindingText.
std::string HeadChangeFindingText(const std::string& path, const std::string& owner, int64_t size);

// A file whose whole content differs from the digest taken at the last
// check; owner as for FileChangeFindingText. sizeRecorded: the database
// holds the size, which the file still has; a file of 2 GiB or more is
// recorded without one, and may have grown or shrunk since.
std::string ContentChangeFindingText(const std::string& path, const std::string& owner, int64_t size,
                                     bool sizeRecorded);

// A changed file whose content could not be read at passes in a row: a
// record, never an alert.
std::string UnreadableFileText(const std::string& path, int passes);
