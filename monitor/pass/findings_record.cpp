/*
 * Turns a FindingRecord into the forms it is recorded in: a kind name, a numeric event id, an
 * event text with "\r\n" line ends, that text cut into parts under a length limit, a UTF-8 text
 * and one JSON line. RecordEventText builds the text according to the record's event (finding,
 * action or quarantine). RecordEventTexts and SplitEventText cut that text into parts.
 * RecordEventTextUtf8 and RecordJsonLine convert through a caller-given ANSI-to-UTF-8 function,
 * preferring a path's exact UTF-16 spelling where the record has one. ChoiceText names the alert
 * button a choice number stands for.
 */
#include "pass/findings_record.h"

#include <nlohmann/json.hpp>

// The empty string after the switch is reached only by a value outside the enumerators listed.
const char* RecordKindName(RecordKind kind) {
  switch (kind) {
    case RecordKind::FileChanged:
      return "file-changed";
    case RecordKind::FilesMissing:
      return "files-missing";
    case RecordKind::FilesNew:
      return "files-new";
    case RecordKind::RegistryValueNew:
      return "registry-value-new";
    case RecordKind::RegistryValueDeleted:
      return "registry-value-deleted";
    case RecordKind::FileUnreadable:
      return "file-unreadable";
    case RecordKind::FileQuarantined:
      return "file-quarantined";
    case RecordKind::ValueQuarantined:
      return "value-quarantined";
    case RecordKind::FileNotKept:
      return "file-not-kept";
    case RecordKind::QuarantineRestored:
      return "quarantine-restored";
    case RecordKind::QuarantineRemoved:
      return "quarantine-removed";
  }
  return "";
}

// Ids follow the enum's values: a finding gets 101 plus the kind, an action 201 plus the kind, so
// an action of the kind valued 2 gives 203; a quarantine record counts from FileQuarantined, so
// the kind two after it gives 403.
uint32_t RecordEventId(const FindingRecord& record) {
  if (record.event == RecordEvent::Quarantine)
    return 401 + static_cast<uint32_t>(record.kind) - static_cast<uint32_t>(RecordKind::FileQuarantined);
  const uint32_t base = record.event == RecordEvent::Finding ? 100 : 200;
  return base + 1 + static_cast<uint32_t>(record.kind);
}

namespace {

// Each '\r' becomes "\r\n", so lines ending in a bare '\r' get CRLF ends; every other character
// passes unchanged.
std::string CrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r')
      out += "\r\n";
    else
      out += c;
  }
  return out;
}

bool IsRegistry(RecordKind kind) { return kind == RecordKind::RegistryValueNew || kind == RecordKind::RegistryValueDeleted; }

// A quarantine record names a registry value when it has no path: a value
// kept, or an item of a value restored or removed.
bool NamesValue(const FindingRecord& record) {
  return IsRegistry(record.kind) || (record.event == RecordEvent::Quarantine && record.paths.empty());
}

// The first line of a quarantine record's event.
std::string QuarantineHead(const FindingRecord& record) {
  switch (record.kind) {
    case RecordKind::FileQuarantined:
    case RecordKind::ValueQuarantined:
      return "Kept in the quarantine as " + record.quarantineId + " (" + record.action + ")";
    case RecordKind::FileNotKept:
      return "Not kept in the quarantine (" + record.action + "): " + record.why;
    case RecordKind::QuarantineRestored:
      return "Restored from the quarantine: " + record.quarantineId;
    case RecordKind::QuarantineRemoved:
      return "Removed from the quarantine for good (" + record.why + "): " + record.quarantineId;
    default:
      return "";
  }
}

}  // namespace

std::string RecordEventText(const FindingRecord& record) {
  if (record.event == RecordEvent::Finding) return CrLf(record.text);
  if (record.event == RecordEvent::Quarantine) {
    std::string out = QuarantineHead(record);
    if (NamesValue(record)) {
      // A value record with neither key nor value gets only its head line.
      if (!record.key.empty() || !record.value.empty())
        out += "\r\n" + record.root + "\\" + record.key + "\r\n" + record.value;
    } else {
      for (const std::string& path : record.paths) out += "\r\n" + path;
    }
    return out;
  }
  // An action reads "action: result", followed by the registry location or one line per path.
  std::string out = record.action + ": " + record.result;
  if (IsRegistry(record.kind)) {
    out += "\r\n" + record.root + "\\" + record.key + "\r\n" + record.value;
  } else {
    for (const std::string& path : record.paths) out += "\r\n" + path;
  }
  return out;
}

std::vector<std::string> RecordEventTexts(const FindingRecord& record, size_t limit) {
  return SplitEventText(record, RecordEventText(record), limit);
}

std::vector<std::string> SplitEventText(const FindingRecord& record, const std::string& text, size_t limit) {
  // A text within the limit stays one part without any "(part k of n)" heading.
  if (text.size() <= limit) return {text};
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    const size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  std::string head;
  // An action's first line, cut to half the limit, becomes a head repeated at the start of every
  // part so that each part still names the action.
  if (record.event == RecordEvent::Action) {
    head = lines.front().substr(0, limit / 2) + " ";
    lines.erase(lines.begin());
  }
  // Room for the widest "(part k of n)" there can be, and its line end.
  const size_t widest = std::string("(part  of )\r\n").size() + 2 * std::to_string(text.size()).size();
  // With limit 1000, no head and that 1500-character text, room is 979; a limit too small for the
  // heading leaves room 1, cutting each line to one character.
  const size_t room = limit > head.size() + widest ? limit - head.size() - widest : 1;
  std::vector<std::string> bodies(1);
  for (const std::string& whole : lines) {
    const std::string line = whole.substr(0, room);
    const std::string& body = bodies.back();
    // A new body starts only after a non-empty one, so every body takes at least one line, each
    // already cut to room.
    if (!body.empty() && body.size() + 2 + line.size() > room) bodies.emplace_back();
    bodies.back() += (bodies.back().empty() ? "" : "\r\n") + line;
  }
  std::vector<std::string> parts;
  const std::string n = std::to_string(bodies.size());
  for (size_t k = 0; k < bodies.size(); ++k)
    parts.push_back(head + "(part " + std::to_string(k + 1) + " of " + n + ")\r\n" + bodies[k]);
  return parts;
}

namespace {

// The record's path at index in UTF-8: its exact spelling where it has one.
std::string PathUtf8(const FindingRecord& record, size_t index,
                     const std::function<std::string(const std::string&)>& ansiToUtf8) {
  // The exact UTF-16 spelling is used where given, otherwise the ANSI path is converted.
  if (index < record.exactPaths.size() && !record.exactPaths[index].empty())
    return Utf8FromUtf16(record.exactPaths[index]);
  return ansiToUtf8(record.paths[index]);
}

}  // namespace

std::string RecordEventTextUtf8(const FindingRecord& record,
                                const std::function<std::string(const std::string&)>& ansiToUtf8) {
  std::string text = ansiToUtf8(RecordEventText(record));
  // Each shown path put back in its exact spelling.
  for (size_t i = 0; i < record.paths.size() && i < record.exactPaths.size(); ++i) {
    if (record.exactPaths[i].empty()) continue;
    const std::string shown = ansiToUtf8(record.paths[i]);
    const std::string exact = Utf8FromUtf16(record.exactPaths[i]);
    // The search resumes after the inserted exact spelling, so text that spelling contains is not
    // replaced again.
    for (size_t at = text.find(shown); at != std::string::npos; at = text.find(shown, at + exact.size()))
      text.replace(at, shown.size(), exact);
  }
  return text;
}

std::string RecordJsonLine(const FindingRecord& record, const std::string& time, const std::string& host,
                           const std::function<std::string(const std::string&)>& ansiToUtf8) {
  // ordered_json keeps keys in insertion order, so every line starts with time, host, event and
  // kind.
  nlohmann::ordered_json j;
  j["time"] = time;
  j["host"] = host;
  j["event"] = record.event == RecordEvent::Finding ? "finding"
                : record.event == RecordEvent::Action ? "action"
                                                      : "quarantine";
  j["kind"] = RecordKindName(record.kind);
  if (record.event == RecordEvent::Quarantine) j["quarantineId"] = record.quarantineId;
  // Value records carry root, key and value; a single changed, unreadable or quarantined file gets
  // "path"; anything else gets a "paths" array, possibly empty.
  if (NamesValue(record)) {
    j["root"] = ansiToUtf8(record.root);
    j["key"] = ansiToUtf8(record.key);
    j["value"] = record.exactValue ? Utf8FromUtf16(*record.exactValue) : ansiToUtf8(record.value);
  } else if ((record.kind == RecordKind::FileChanged || record.kind == RecordKind::FileUnreadable ||
              record.event == RecordEvent::Quarantine) &&
             record.paths.size() == 1) {
    j["path"] = PathUtf8(record, 0, ansiToUtf8);
  } else {
    nlohmann::ordered_json paths = nlohmann::ordered_json::array();
    for (size_t i = 0; i < record.paths.size(); ++i) paths.push_back(PathUtf8(record, i, ansiToUtf8));
    j["paths"] = std::move(paths);
  }
  if (record.kind == RecordKind::FileChanged && record.event == RecordEvent::Finding) {
    // An unknown size is written as null rather than left out, so readers always find both keys.
    j["sizeRecorded"] = record.sizeRecorded ? nlohmann::ordered_json(*record.sizeRecorded) : nullptr;
    j["sizeNow"] = record.sizeNow ? nlohmann::ordered_json(*record.sizeNow) : nullptr;
    j["reason"] = record.reason;
  }
  if (record.event == RecordEvent::Action) {
    j["action"] = ansiToUtf8(record.action);
    j["result"] = ansiToUtf8(record.result);
  }
  if (record.event == RecordEvent::Quarantine) {
    if (!record.action.empty()) j["action"] = ansiToUtf8(record.action);
    if (!record.why.empty()) j["why"] = ansiToUtf8(record.why);
  }
  // Replace keeps a line written even when a text is not valid UTF-8.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string ChoiceText(const std::string& choices, int choice) {
  // A choice of 0 or less means the alert closed without one.
  if (choice <= 0) return "Close";
  size_t start = 0;
  // Choices are 1-based and separated by '\r': for "Delete\rIgnore", choice 2 gives "Ignore", and
  // choice 3 runs out of separators and gives "".
  for (int i = 1; i < choice; ++i) {
    const size_t cut = choices.find('\r', start);
    if (cut == std::string::npos) return "";
    start = cut + 1;
  }
  const size_t end = choices.find('\r', start);
  return choices.substr(start, end == std::string::npos ? std::string::npos : end - start);
}
