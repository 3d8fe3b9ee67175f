// The three list files: the first byte picks the list, the rest is the
// file. Whatever loads must come back unchanged from a save and a load.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/delete_list.h"
#include "store/file_ignore_list.h"
#include "store/reg_ignore_list.h"

bool operator==(const TFileIgnoreList& a, const TFileIgnoreList& b) {
  return a.Files == b.Files && a.ProgramName == b.ProgramName && a.FileSize == b.FileSize &&
         a.ExtraNumber == b.ExtraNumber && a.ExtraText == b.ExtraText && a.NewFile == b.NewFile &&
         a.PartialMatch == b.PartialMatch;
}
bool operator==(const TRegIgnoreList& a, const TRegIgnoreList& b) {
  return a.RootKey == b.RootKey && a.KeyPath == b.KeyPath && a.ValueName == b.ValueName &&
         a.ExtraText == b.ExtraText && a.ValueText == b.ValueText && a.NewValue == b.NewValue;
}
bool operator==(const TDeleteFileList& a, const TDeleteFileList& b) {
  return a.FileName == b.FileName && a.FileSize == b.FileSize && a.ExtraText == b.ExtraText;
}

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

template <typename List, typename Parse, typename Format>
void RoundTrip(std::string_view text, Parse parse, Format format) {
  List list;
  if (!parse(list, text)) return;
  List again;
  Check(parse(again, format(list)));
  Check(again == list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      RoundTrip<FileIgnoreList>(text, ParseFileIgnoreList, FormatFileIgnoreList);
      FileIgnoreList list;
      ParseFileIgnoreList(list, text);
      // The prepared index answers as the list's rule, also for the
      // list's own items taken as paths.
      const FileIgnoreIndex index(list);
      std::vector<std::string> paths = {"C:\\A\\x.exe", "C:\\A", ""};
      for (const TFileIgnoreList& e : list) {
        paths.push_back(e.Files.substr(0, e.Files.find(';')));
        paths.push_back(e.Files.substr(e.Files.size() / 2));
      }
      for (const std::string& path : paths)
        for (const char* program : {"", "Folder"}) Check(index.IsIgnored(program, path) == IsFileIgnored(list, program, path));
      ProgramNameOfFile(list, "C:\\A\\x.exe");
      break;
    }
    case 1:
      RoundTrip<RegIgnoreList>(text, ParseRegIgnoreList, FormatRegIgnoreList);
      break;
    default:
      RoundTrip<DeleteList>(text, ParseDeleteList, FormatDeleteList);
      break;
  }
  return 0;
}
