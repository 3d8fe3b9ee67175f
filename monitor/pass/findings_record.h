// One record per finding of a pass and per action carried out on one, for
// the Event Log and the JSON-lines file an administrator collects. The pass
// builds records; the platform writes them, and a record that cannot be
// written stops nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "utf16_text.h"

// FileUnreadable is recorded as a finding but never opens an alert.
enum class RecordKind {
  FileChanged,
  FilesMissing,
  FilesNew,
  RegistryValueNew,
  RegistryValueDeleted,
  FileUnreadable,
  // What the quarantine did (RecordEvent::Quarantine): a file or a value
  // kept before its removal, a file removed without being kept (why says
  // why), an item put back, an item removed for good.
  FileQuarantined,
  ValueQuarantined,
  FileNotKept,
  QuarantineRestored,
  QuarantineRemoved,
};
enum class RecordEvent { Finding, Action, Quarantine };

struct FindingRecord {
  RecordEvent event = RecordEvent::Finding;
  RecordKind kind = RecordKind::FileChanged;
  // Files, in the alert's order (ANSI, as the files spell them).
  std::vector<std::string> paths;
  // Per path, where the path is only shown ("\x{HHHH}" for what the code
  // page cannot spell): the system's exact spelling. Empty otherwise.
  std::vector<std::u16string> exactPaths;
  // A registry value: the root as the alert names it, the key path (ANSI)
  // and the value's name: exact when the registry gave it, else ANSI.
  std::string root;
  std::string key;
  std::string value;
  std::optional<std::u16string> exactValue;
  // A changed file.
  std::optional<int64_t> sizeRecorded;
  std::optional<int64_t> sizeNow;
  std::string reason;  // "size", "head" or "content"
  // An action: the choice's text as the list shows it, and "done" or the
  // text of the error box shown.
  std::string action;
  std::string result;
  // The finding's lines as the alert shows them, joined with "\r".
  std::string text;
  // The quarantine: the item's id, and why a file was not kept or an item
  // removed for good ("limits", or the user's choice).
  std::string quarantineId;
  std::string why;
};

using RecordSink = std::function<void(const FindingRecord&)>;

// "file-changed", "files-missing", ...
const char* RecordKindName(RecordKind kind);

// The Event Log's event id: a finding of each kind, and an action on each.
uint32_t RecordEventId(const FindingRecord& record);

// The event's text: the finding's lines ("\r\n" between them), or
// "<action>: <result>" followed by the subject.
std::string RecordEventText(const FindingRecord& record);

// ReportEventW refuses a string longer than this many characters.
constexpr size_t kEventTextLimit = 31839;

// The texts of the record's events: RecordEventText alone when it fits in
// limit bytes (and so in as many UTF-16 characters), else parts of it, each
// within limit, that split a long list at line ends: each part starts with
// "(part k of n)", an action's with its first line and " (part k of n)".
// A single line too long for a part is cut.
std::vector<std::string> RecordEventTexts(const FindingRecord& record, size_t limit = kEventTextLimit);
// The same split of a text of the record's (RecordEventTextUtf8: its bytes
// are never fewer than its UTF-16 characters).
std::vector<std::string> SplitEventText(const FindingRecord& record, const std::string& text,
                                        size_t limit = kEventTextLimit);

// RecordEventText in UTF-8, each path in its exact spelling where it has
// one; ansiToUtf8 converts the ANSI texts from the code page.
std::string RecordEventTextUtf8(const FindingRecord& record,
                                const std::function<std::string(const std::string&)>& ansiToUtf8);

// The JSON object on one line (no line end), UTF-8. ansiToUtf8 converts the
// ANSI texts from the code page; time is UTC ISO 8601 ending in "Z", host
// already UTF-8.
std::string RecordJsonLine(const FindingRecord& record, const std::string& time, const std::string& host,
                           const std::function<std::string(const std::string&)>& ansiToUtf8);

// The choice at a 1-based index of a "\r"-separated list; "Close" for 0.
std::string ChoiceText(const std::string& choices, int choice);

// The event id of the one error event a monitor writes when the JSON-lines
// file cannot be written.
constexpr uint32_t kFindingsFileUnwritableEventId = 301;

// The JSON-lines file is renamed to its name + ".1" before a write when it
// holds this much or more.
constexpr uint64_t kFindingsLogLimit = 16ull << 20;
inline bool RotateFindingsLogBefore(uint64_t currentSize) { return currentSize >= kFindingsLogLimit; }
