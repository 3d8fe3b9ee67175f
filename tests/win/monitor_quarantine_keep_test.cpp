// The quarantine on real files: the exact calls by wide path (names no code
// page spells, paths past 260 characters), keeping a file through them, and
// where the quarantine lies.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/data_files.h"
#include "files/win/file_call_path.h"
#include "store/quarantine.h"
#include "test_env.h"
#include "win/quarantine_place.h"

namespace {

// Copies unit by unit. A wchar_t is one UTF-16 unit on Windows, so both directions keep every
// character.
std::u16string U16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }
std::wstring W(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// Uses the path exactly as given; callers pass the "\\?\" forms from Exact(). The handle is tested
// before WriteFile is called, and a short write counts as failure.
bool WriteWide(const std::wstring& path, const std::string& bytes) {
  UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
  DWORD written = 0;
  return file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

// Shares read and write, so it can read a file another handle holds. It returns nullopt only when
// the open fails. A read error ends the loop with the bytes read so far.
std::optional<std::string> ReadWide(const std::wstring& path) {
  UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  if (!file) return std::nullopt;
  std::string bytes;
  char block[65536];
  DWORD got = 0;
  while (ReadFile(file.Get(), block, sizeof block, &got, nullptr) && got) bytes.append(block, got);
  return bytes;
}

// Generates a repeatable byte pattern with a linear congruential step. The fixed seed 11 makes
// every call of the same size return the same bytes. Each byte is bits 16 to 23 of the state.
std::string Bytes(size_t size) {
  std::string out(size, '\0');
  uint32_t seed = 11;
  for (char& c : out) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return out;
}

// Each test gets a temporary folder. Exact() turns a name inside it into the "\\?\" form, and
// Place() puts the quarantine in its "Q" subfolder.
class QuarantineOnDisk : public testing::Test {
 protected:
  std::wstring Exact(const std::string& name) { return ExactFormOf(Wide(folder_ / name)); }
  // The clock returns a fixed value, and each draw returns the next count, 1, 2, 3 and so on, so
  // the quarantine's inputs are predictable.
  QuarantinePlace Place() {
    return QuarantinePlace{SystemDataFiles(), U16(Exact("Q")), [] { return 134419899120000000ull; },
                           [this] { return ++draws_; }};
  }
  TempFolder folder_{"quar"};
  // Shared by every place one test makes, so a second Place() continues the count instead of
  // starting again at 1.
  uint32_t draws_ = 0;
};

// Names outside the code page and a path past 260 characters are kept
// byte for byte, with their facts, and the original stays as it was.
TEST_F(QuarantineOnDisk, KeepsFilesByTheirExactPaths) {
  // 120 d's, then 120 e's below them. With the 40 f's and ".dll" of the third file, that path
  // passes 260 characters.
  const std::wstring deep = Exact(std::string(120, 'd')) + L"\\" + std::wstring(120, L'e');
  ASSERT_TRUE(CreateDirectoryW(Exact(std::string(120, 'd')).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
  const std::wstring paths[] = {Exact("plain.exe"), Exact("") + L"\u0422\u0435\u0441\u0442.exe",
                                deep + L"\\" + std::wstring(40, L'f') + L".dll"};
  for (const std::wstring& path : paths) {
    SCOPED_TRACE(path.size());
    // 3,145,733 bytes, slightly more than 3 MiB.
    const std::string original = Bytes(3 * 1024 * 1024 + 5);
    ASSERT_TRUE(WriteWide(path, original));
    // Read-only plus archive. The kept item must record these attributes.
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    WIN32_FILE_ATTRIBUTE_DATA facts{};
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &facts));
    QuarantinePlace place = Place();
    // 1 GiB of room, far more than the file needs.
    uint64_t room = uint64_t{1} << 30;
    const KeepResult kept = KeepFile(place, U16(path), "files-new", "Delete new files psihically", room);
    ASSERT_TRUE(kept.id) << kept.notKeptWhy;
    // Keeping copies the file, so the original reads back unchanged.
    EXPECT_EQ(ReadWide(path), original);
    // The stored copy is the id plus ".bin" in the quarantine folder.
    const std::optional<std::string> stored = ReadWide(W(place.folder) + L"\\" + std::wstring(kept.id->begin(), kept.id->end()) + L".bin");
    ASSERT_TRUE(stored);
    const std::optional<QuarantineHeaderFields> header = ParseQuarantineHeader(*stored);
    ASSERT_TRUE(header);
    // A header of kQuarantineHeaderSize bytes comes first, then the transformed content. Running
    // QuarantineTransform with the header's key from offset 0 restores it in place.
    std::string decoded = stored->substr(kQuarantineHeaderSize);
    QuarantineTransform(header->key, 0, &decoded[0], decoded.size());
    EXPECT_TRUE(decoded == original);
    bool listed = false;
    for (const QuarantineEntry& entry : ListQuarantine(SystemDataFiles(), place.folder)) {
      if (entry.id != *kept.id) continue;
      listed = true;
      ASSERT_TRUE(entry.item);
      EXPECT_EQ(entry.item->path, U16(path));
      EXPECT_EQ(entry.item->size, original.size());
      EXPECT_EQ(entry.item->sha256, DigestHex(Sha256Of(original)));
      EXPECT_EQ(entry.item->attributes, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
      EXPECT_EQ(entry.item->lastWriteTime,
                (uint64_t{facts.ftLastWriteTime.dwHighDateTime} << 32) | facts.ftLastWriteTime.dwLowDateTime);
      EXPECT_EQ(entry.item->creationTime,
                (uint64_t{facts.ftCreationTime.dwHighDateTime} << 32) | facts.ftCreationTime.dwLowDateTime);
    }
    EXPECT_TRUE(listed);
    EXPECT_TRUE(SystemDataFiles().RemoveExact(U16(path)));  // read-only cleared first
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    // Dropping the item here leaves the folder empty for the check after the loop.
    EXPECT_TRUE(DropItem(SystemDataFiles(), place.folder, *kept.id));
  }
  std::vector<std::u16string> names;
  EXPECT_EQ(SystemDataFiles().ListFilesExact(U16(Exact("Q")), names), ListStatus::Listed);
  EXPECT_TRUE(names.empty());
}

// A file another program holds open for writing is one no version of
// which can be read: it is not kept, and nothing of it stays.
TEST_F(QuarantineOnDisk, AFileHeldForWritingIsNotKept) {
  const std::wstring path = Exact("held.exe");
  ASSERT_TRUE(WriteWide(path, "held"));
  // This handle shares read, write and delete. So when KeepFile's open for reading fails, it is
  // KeepFile's own share mode that leaves out writers.
  UniqueFileHandle held(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  QuarantinePlace place = Place();
  uint64_t room = 1 << 20;
  const KeepResult kept = KeepFile(place, U16(path), "files-new", "Delete new files psihically", room);
  EXPECT_FALSE(kept.id);
  EXPECT_EQ(kept.notKeptWhy, "the file could not be opened for reading");
  std::vector<std::u16string> names;
  // The status is not checked. names stays empty whether the folder was never made or holds no
  // partial copy.
  SystemDataFiles().ListFilesExact(place.folder, names);
  EXPECT_TRUE(names.empty());
}

TEST_F(QuarantineOnDisk, TheExactCallsDoWhatTheySay) {
  DataFiles& files = SystemDataFiles();
  // Three levels, none of which exists yet, ending in a Cyrillic folder name.
  const std::u16string nested = U16(Exact("a")) + u"\\b\\\u0441";
  EXPECT_EQ(files.FactsExact(nested), std::nullopt);
  std::vector<std::u16string> names;
  EXPECT_EQ(files.ListFilesExact(nested, names), ListStatus::Missing);
  // Makes every missing level at once. The next call succeeds because the folder is already there.
  ASSERT_TRUE(files.MakeFoldersExact(nested));
  EXPECT_TRUE(files.MakeFoldersExact(nested));  // there already
  ASSERT_TRUE(files.FactsExact(nested));
  EXPECT_TRUE(files.FactsExact(nested)->folder);

  const std::u16string one = nested + u"\\\u0442.bin";
  const std::u16string two = nested + u"\\two.bin";
  std::unique_ptr<OutputFile> out = files.CreateNewExact(one);
  ASSERT_TRUE(out);
  EXPECT_EQ(files.CreateNewExact(one), nullptr);  // only where nothing has that name
  // Write appends at the current position. WriteAt(2, "ab") overwrites bytes 2 and 3 without
  // moving that position, so "!" lands after the 9: "0123456789" becomes "01ab456789", then
  // "01ab456789!", 11 bytes.
  EXPECT_TRUE(out->Write("0123456789"));
  EXPECT_TRUE(out->WriteAt(2, "ab"));
  EXPECT_TRUE(out->Write("!"));
  EXPECT_TRUE(out->Flush());
  EXPECT_TRUE(out->Close());
  EXPECT_EQ(ReadWide(W(one)), "01ab456789!");
  ASSERT_TRUE(WriteWide(W(two), "two"));
  EXPECT_FALSE(files.RenameExact(one, two));  // never over another
  EXPECT_EQ(ReadWide(W(two)), "two");

  ExactFileFacts set;
  set.attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
  // FILETIME units of 100 ns. The three times are 10000000 units apart, one second each.
  set.creationTime = 130000000000000000ull;
  set.lastAccessTime = 130000000010000000ull;
  set.lastWriteTime = 130000000020000000ull;
  ASSERT_TRUE(files.SetFactsExact(one, set));
  const std::optional<ExactFileFacts> got = files.FactsExact(one);
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->folder);
  EXPECT_EQ(got->size, 11u);
  // Wine reports every file as archived, and keeps no creation time.
  EXPECT_EQ(got->attributes & ~FILE_ATTRIBUTE_ARCHIVE, set.attributes);
  EXPECT_EQ(got->lastWriteTime, set.lastWriteTime);

  EXPECT_EQ(files.ListFilesExact(nested, names), ListStatus::Listed);
  std::sort(names.begin(), names.end());
  // Sorted by code unit: 't' (0x74) comes before U+0442.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"two.bin", u"\u0442.bin"}));

  const std::u16string three = nested + u"\\three.bin";
  // The rename succeeds where nothing has the new name, and the old name is then gone.
  ASSERT_TRUE(files.RenameExact(one, three));
  EXPECT_EQ(files.FactsExact(one), std::nullopt);
  std::unique_ptr<InputFile> in = files.OpenReadExact(three);
  ASSERT_TRUE(in);
  char buffer[32];
  // Read returns the 11 bytes the file holds, not the buffer's 32.
  EXPECT_EQ(in->Read(buffer, sizeof buffer), 11);
  // Closes the handle before the file is removed.
  in.reset();
  EXPECT_TRUE(files.RemoveExact(three));  // read-only: cleared first
  EXPECT_TRUE(files.RemoveExact(three));  // gone already: gone
  EXPECT_EQ(files.OpenReadExact(three), nullptr);
}

// A path the code page spells only by its short names is kept under its
// long names: it goes back under them.
TEST_F(QuarantineOnDisk, TheExactPathOfAShortNameIsTheLongOne) {
  const std::wstring folder = Exact("") + L"\u0422\u0435\u0441\u0442 folder";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  const std::wstring file = folder + L"\\\u0444\u0430\u0439\u043b.exe";
  ASSERT_TRUE(WriteWide(file, "short"));
  wchar_t shortPath[MAX_PATH * 2];
  // The result keeps the "\\?\" prefix of the input. n is its length without the terminator. A
  // value of MAX_PATH * 2 or more would mean the buffer was too small.
  const DWORD n = GetShortPathNameW(file.c_str(), shortPath, MAX_PATH * 2);
  ASSERT_GT(n, 0u);
  ASSERT_LT(n, DWORD{MAX_PATH * 2});
  std::wstring shortForm(shortPath, n);
  ASSERT_EQ(shortForm.compare(0, 4, L"\\\\?\\"), 0);
  const std::string ansi(shortForm.begin() + 4, shortForm.end());  // short names are ASCII
  ASSERT_EQ(ansi.find('?'), std::string::npos) << "no short names on this volume";
  // Resolves the ANSI short-name path to the long names in "\\?\" form, so the result must equal
  // the path the file was written by.
  const std::optional<std::u16string> exact = SystemDataFiles().ExactPathOf(ansi);
  ASSERT_TRUE(exact);
  EXPECT_EQ(W(*exact), file);
}

// The quarantine's folder: "Quarantine" in the program's folder, or the
// setting's (a relative one from the program's folder), in "\\?\" form
// without a trailing "\".
TEST(QuarantinePlaceTest, TheFolderComesFromTheSettingOrTheProgramsFolder) {
  // The program's folder in "\\?\" form. It must end in a backslash so the relative cases can
  // append to it.
  const std::u16string program = U16(ExactFormOf(Wide(BinFolder())));
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(program.back(), u'\\');
  // An empty setting gives Quarantine in the program's folder. Absolute settings lose any trailing
  // backslash. A UNC path becomes "\\?\UNC\" plus the server and share. A relative name is
  // appended to the program's folder.
  const struct {
    std::u16string setting;
    std::u16string folder;
  } cases[] = {
      {u"", program + u"Quarantine"},
      {u"C:\\Kept\\", u"\\\\?\\C:\\Kept"},
      {u"C:\\Kept\\\u0422", u"\\\\?\\C:\\Kept\\\u0422"},
      {u"\\\\server\\share\\kept", u"\\\\?\\UNC\\server\\share\\kept"},
      {u"Kept", program + u"Kept"},
  };
  for (const auto& c : cases) {
    const std::optional<std::u16string> folder = SystemQuarantineFolder(c.setting);
    ASSERT_TRUE(folder);
    EXPECT_EQ(W(*folder), W(c.folder));
  }
  // An empty setting gives the same folder that SystemQuarantineFolder gives.
  const std::optional<QuarantinePlace> place = SystemQuarantinePlace(u"");
  ASSERT_TRUE(place);
  EXPECT_EQ(W(place->folder), W(program + u"Quarantine"));
  // The system's clock (2020 onwards) and draws that differ.
  EXPECT_GT(place->now(), 132223104000000000ull);
  // One repeat among three draws could happen by chance, so only three equal draws fail the test.
  const uint32_t a = place->random(), b = place->random(), c = place->random();
  EXPECT_FALSE(a == b && b == c);
}

}  // namespace
