// What the file and registry checks share when they report: the word to the
// scanner, the record of a finding or action, and the error box. Pass is
// FilePass or RegistryPass (sendToScanner, record, surface).
#pragma once
#include <string>
#include <vector>

#include "pass/findings_record.h"
#include "pass/monitor_lists.h"

inline constexpr char kNotDelivered[] = "The scanner did not take the word";

template <typename Pass>
bool Send(Pass& pass, const char* word) {
  return pass.sendToScanner && pass.sendToScanner(word);
}

template <typename Pass>
void Record(Pass& pass, const FindingRecord& record) {
  if (!pass.record) return;
  try {
    pass.record(record);
  } catch (...) {
    // A record that cannot be written stops nothing.
  }
}

template <typename Pass>
void RecordAction(Pass& pass, FindingRecord record, const std::string& action, const std::string& result) {
  record.event = RecordEvent::Action;
  record.action = action;
  record.result = result;
  Record(pass, record);
}

// The box for files of an alert the ANSI files cannot hold, one a line
// after the reason.
inline std::string CannotWriteFilesText(const std::string& fileName, const std::vector<std::string>& paths) {
  std::string text = "These files cannot be written to " + fileName +
                     ": their names hold characters the code page cannot spell.";
  for (const std::string& path : paths) text += "\r\n" + path;
  return text;
}

// The error box, and the action's result it stands for.
template <typename Pass>
void Fail(Pass& pass, const std::string& box, std::string& result) {
  pass.surface.ShowErrorBox(box);
  result = box;
}

// Saves a list the action changed; a list not saved fails the action with
// the box that says why.
template <typename Pass>
void SaveList(Pass& pass, MonitorList list, std::string& result) {
  if (!pass.saveList) return;
  const ListSave save = pass.saveList(list);
  if (save == ListSave::Refused)
    Fail(pass, CannotSaveListText(MonitorListFileName(list)), result);
  else if (save == ListSave::Failed)
    Fail(pass, CannotWriteListText(MonitorListFileName(list)), result);
}
