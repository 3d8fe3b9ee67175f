/*
 * Matches processes by exe text: it reads a bounded exe field, cuts the part after the last "\" or
 * ":", upper-cases ASCII letters, and applies the kill and priority name rules on top of these.
 */
#include "process_match.h"

#include <cstring>

#include "text_case.h"

std::string ExeTextOf(const char* exeField, size_t fieldSize) {
  // The field is read no further than its own size or 260 bytes, whichever is smaller. A field
  // with no NUL gives exactly that many bytes and nothing past them.
  const size_t limit = fieldSize < kMaxExeText ? fieldSize : kMaxExeText;
  const void* nul = std::memchr(exeField, '\0', limit);
  const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - exeField) : limit;
  return std::string(exeField, length);
}

std::string_view ExeFilePart(std::string_view exe) {
  const size_t cut = exe.find_last_of("\\:");
  return cut == std::string_view::npos ? exe : exe.substr(cut + 1);
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool KillNameMatches(std::string_view exeText, std::string_view name) {
  // A snapshot names a process that is still starting by nothing: an empty
  // name would end whatever starts at that moment.
  if (name.empty()) return false;
  const std::string wanted = AsciiUpper(name);
  // For example, exe text "C:\Tools\app.exe" matches the name "APP.EXE" through its file part. The
  // whole-text comparison also lets a name written as the full path match.
  return AsciiUpper(ExeFilePart(exeText)) == wanted || AsciiUpper(exeText) == wanted;
}

bool PriorityNameMatches(std::string_view exeText, std::string_view name) {
  return !name.empty() && LocaleEqualNoCase(exeText, name);
}

unsigned PriorityClassForLevel(int level) {
  switch (level) {
    case 0: return 0x40;   // IDLE_PRIORITY_CLASS
    case 1: return 0x20;   // NORMAL_PRIORITY_CLASS
    case 2: return 0x80;   // HIGH_PRIORITY_CLASS
    case 3: return 0x100;  // REALTIME_PRIORITY_CLASS
    default: return 0;
  }
}
