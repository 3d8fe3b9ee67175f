#include "pass/findings_record.h"

#include <nlohmann/json.hpp>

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
  }
  return "";
}

uint32_t RecordEventId(const FindingRecord& record) {
  const uint32_t base = record.event == RecordEvent::Finding ? 100 : 200;
  return base + 1 + static_cast<uint32_t>(record.kind);
}

namespace {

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

}  // namespace

std::string RecordEventText(const FindingRecord& record) {
  if (record.event == RecordEvent::Finding) return CrLf(record.text);
  std::string out = record.action + ": " + record.result;
  if (IsRegistry(record.kind)) {
    out += "\r\n" + record.root + "\\" + record.key + "\r\n" + record.value;
  } else {
    for (const std::string& path : record.paths) out += "\r\n" + path;
  }
  return out;
}

std::string RecordJsonLine(const FindingRecord& record, const std::string& time, const std::string& host,
                           const std::function<std::string(const std::string&)>& ansiToUtf8) {
  nlohmann::ordered_json j;
  j["time"] = time;
  j["host"] = host;
  j["event"] = record.event == RecordEvent::Finding ? "finding" : "action";
  j["kind"] = RecordKindName(record.kind);
  if (IsRegistry(record.kind)) {
    j["root"] = ansiToUtf8(record.root);
    j["key"] = ansiToUtf8(record.key);
    j["value"] = record.exactValue ? Utf8FromUtf16(*record.exactValue) : ansiToUtf8(record.value);
  } else if (record.kind == RecordKind::FileChanged && record.paths.size() == 1) {
    j["path"] = ansiToUtf8(record.paths.front());
  } else {
    nlohmann::ordered_json paths = nlohmann::ordered_json::array();
    for (const std::string& path : record.paths) paths.push_back(ansiToUtf8(path));
    j["paths"] = std::move(paths);
  }
  if (record.kind == RecordKind::FileChanged && record.event == RecordEvent::Finding) {
    j["sizeRecorded"] = record.sizeRecorded ? nlohmann::ordered_json(*record.sizeRecorded) : nullptr;
    j["sizeNow"] = record.sizeNow ? nlohmann::ordered_json(*record.sizeNow) : nullptr;
    j["reason"] = record.reason;
  }
  if (record.event == RecordEvent::Action) {
    j["action"] = ansiToUtf8(record.action);
    j["result"] = ansiToUtf8(record.result);
  }
  // Replace keeps a line written even when a text is not valid UTF-8.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string ChoiceText(const std::string& choices, int choice) {
  if (choice <= 0) return "Close";
  size_t start = 0;
  for (int i = 1; i < choice; ++i) {
    const size_t cut = choices.find('\r', start);
    if (cut == std::string::npos) return "";
    start = cut + 1;
  }
  const size_t end = choices.find('\r', start);
  return choices.substr(start, end == std::string::npos ? std::string::npos : end - start);
}
