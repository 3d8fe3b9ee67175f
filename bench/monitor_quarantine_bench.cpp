// Keeping files in the quarantine before they are deleted, against the bare
// work it cannot do without: a copy written through (FlushFileBuffers) and
// a SHA-256 (BCrypt) of the copy read back.
//   large: one file of --mib MiB (default 1024) kept (KeepFile) against the
//          bare copy + flush + digest of the copy, the best of --rounds (3).
//   many:  --files files (default 1000) of 64 KiB through "Delete new files
//          psihically" (ActOnNewFiles, choice 3, QuelQuarantine 1) against
//          the bare loop of the same copies, and the same action with
//          QuelQuarantine 0 beside it.
// Usage: monitor_quarantine_bench [large|many ...] [--mib N] [--files N] [--rounds N]
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "files/win/file_call_path.h"
#include "pass/file_pass.h"
#include "test_env.h"
#include "win/quarantine_place.h"

namespace {

// One MiB. It is the block size for both the test data and the bare copy. WriteBytes shrinks its
// buffer to the file size, so a 64 KiB file is written from a 64 KiB buffer.
constexpr size_t kBlock = size_t{1} << 20;

// Wide's result is copied unit by unit into char16_t. On Windows wchar_t is 16 bits wide, so every
// UTF-16 unit carries over unchanged.
std::u16string Wide16(const std::string& ansi) {
  const std::wstring wide = Wide(ansi);
  return std::u16string(wide.begin(), wide.end());
}

// Fills the file with bytes from a linear congruential generator started at seed, so the same seed
// gives the same content on every run. CREATE_ALWAYS replaces an existing file. The result is
// false if the open fails or a write comes up short, and a size of 0 leaves an empty file.
bool WriteBytes(const std::string& path, size_t size, uint32_t seed) {
  UniqueFileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!file) return false;
  std::string block(std::min(size, kBlock), '\0');
  for (size_t done = 0; done < size;) {
    for (char& c : block) {
      // The multiply and add wrap modulo 2^32 in uint32_t, and each byte is bits 16 to 23. For
      // example, seed 1 becomes 1103527590, and 1103527590 >> 16 is 16838, whose low byte is 198.
      seed = seed * 1103515245u + 12345u;
      c = static_cast<char>(seed >> 16);
    }
    // The last block may be short, but the buffer is refilled whole each time. For 1 MiB plus 100
    // bytes, the second write puts only 100 of the fresh bytes.
    const DWORD n = static_cast<DWORD>(std::min(block.size(), size - done));
    DWORD put = 0;
    if (!WriteFile(file.Get(), block.data(), n, &put, nullptr) || put != n) return false;
    done += n;
  }
  return true;
}

// The bare work: source copied to target in blocks of 1 MiB, written
// through, then the copy read back into a BCrypt SHA-256. False on a failure.
bool BareCopyFlushDigest(const std::string& source, const std::string& target, std::vector<char>& block) {
  {
    // The handles live in this inner scope, so the flushed target is closed before it is reopened
    // for reading below.
    UniqueFileHandle in(CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    // CREATE_NEW fails when the target already exists. That is why Large deletes copy.bin and Many
    // empties the copies folder before each bare run.
    UniqueFileHandle out(CreateFileA(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in || !out) return false;
    for (;;) {
      DWORD got = 0, put = 0;
      if (!ReadFile(in.Get(), block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) return false;
      if (got == 0) break;
      if (!WriteFile(out.Get(), block.data(), got, &put, nullptr) || put != got) return false;
    }
    // FlushFileBuffers is the write-through the header names. A failure here ends the function
    // before any hashing.
    if (!FlushFileBuffers(out.Get())) return false;
  }
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return false;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  UniqueFileHandle copy(CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  // From here every step is chained on ok. After the first failure the later calls are skipped,
  // but the hash and the provider are still released at the end.
  ok = ok && static_cast<bool>(copy);
  while (ok) {
    DWORD got = 0;
    if (!ReadFile(copy.Get(), block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) ok = false;
    if (got == 0) break;
    ok = ok && BCRYPT_SUCCESS(BCryptHashData(hash, reinterpret_cast<PUCHAR>(block.data()), got, 0));
  }
  // SHA-256 gives 32 bytes. The digest is not used; computing it is the work being timed.
  UCHAR digest[32];
  ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof digest, 0));
  if (hash) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return ok;
}

// Deletes only the plain files directly inside folder and leaves subfolders alone. A missing
// folder makes FindFirstFileA fail, and the function returns without doing anything.
void EmptyFolder(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((folder + "\\" + found.cFileName).c_str());
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

// Passes the path through ExactFormOf, then hands the result to KeepFile as char16_t units in the
// same way as Wide16.
std::u16string Exact(const std::string& path) {
  const std::wstring exact = ExactFormOf(Wide(path));
  return std::u16string(exact.begin(), exact.end());
}

// Each round times the bare copy, flush and digest against one KeepFile of the same original, and
// keeps the smaller time of each. Starting both at 1e9 means the first round always sets them.
void Large(int mib, int rounds) {
  TempFolder folder("qbench");
  const std::string original = folder / "large.bin";
  const size_t size = static_cast<size_t>(mib) << 20;
  if (!WriteBytes(original, size, 1)) {
    std::printf("large: the file could not be written\n");
    return;
  }
  std::vector<char> block(kBlock);
  double bare = 1e9, kept = 1e9;
  for (int round = 0; round < rounds; ++round) {
    const std::string copy = folder / "copy.bin";
    // The copy is deleted before and after each timed bare run, so CREATE_NEW succeeds and the
    // copy does not sit on disk while the file is kept.
    DeleteFileA(copy.c_str());
    double start = Now();
    if (!BareCopyFlushDigest(original, copy, block)) std::printf("large: the bare copy failed\n");
    bare = std::min(bare, Now() - start);
    DeleteFileA(copy.c_str());

    const std::string quarantine = folder / "Quarantine";
    // The quarantine is emptied before each round, so every KeepFile starts from an empty folder.
    EmptyFolder(quarantine);
    std::optional<QuarantinePlace> place = SystemQuarantinePlace(Wide16(quarantine));
    // room is set again to 2^40 before each KeepFile call.
    uint64_t room = uint64_t{1} << 40;
    start = Now();
    const KeepResult result = KeepFile(*place, Exact(original), "files-new", "Delete new files psihically", room);
    kept = std::min(kept, Now() - start);
    // An empty result.id means the file was not kept, and notKeptWhy is printed instead.
    if (!result.id) std::printf("large: not kept: %s\n", result.notKeptWhy.c_str());
  }
  EmptyFolder(folder / "Quarantine");
  std::printf("large: %d MiB kept %.3f s, bare copy+flush+SHA-256 %.3f s, ratio %.2f (best of %d)\n", mib, kept,
              bare, kept / bare, rounds);
}

// A surface for running the pass with no user present. Every alert is answered with choice 3,
// hints and the program name are ignored, and error boxes are printed, cut to 80 characters.
class DeleteChoice : public PassSurface {
 public:
  Answer ShowAlert(const std::string&, const std::string&, int) override { return {3, false}; }
  void SetTrayHint(const std::string&) override {}
  std::string AskProgramName() override { return {}; }
  void ShowErrorBox(const std::string& text) override { std::printf("box: %s\n", text.substr(0, 80).c_str()); }
};

// ActOnNewFiles with "Delete new files psihically" over fresh files, in seconds.
double DeleteNewFiles(const std::string& folder, int files, bool quarantine, const std::string& quarantineFolder) {
  // The files are f0.exe, f1.exe and so on, 64 KiB each, seeded by their index. This matches the
  // bare loop in Many, so both sides handle the same bytes.
  std::vector<FoundFile> found;
  for (int i = 0; i < files; ++i) {
    const std::string path = folder + "\\f" + std::to_string(i) + ".exe";
    WriteBytes(path, 64 * 1024, static_cast<uint32_t>(i));
    found.push_back({path, 64 * 1024, {}});
  }
  MonitorSettings settings;
  settings.quarantine = quarantine;
  settings.quarantineMegabytes = 1 << 20;
  FileIgnoreList ignoreList;
  DeleteList deleteList;
  DeleteChoice surface;
  FilePass pass{SystemDataFiles(), surface, settings, ignoreList, deleteList, "C:\\Q\\FileBase.dts", folder + "\\",
                {}, {}, {}, [] { return std::string("15.12.2026"); }, {}, {}, {}, {}, {}, {}};
  // The lambda captures quarantineFolder by reference. pass does not outlive this call, so the
  // reference stays valid.
  pass.quarantinePlace = [&] { return SystemQuarantinePlace(Wide16(quarantineFolder)); };
  // Only ActOnNewFiles is timed; writing the files and building the pass are not.
  const double start = Now();
  ActOnNewFiles(pass, found);
  return Now() - start;
}

// Each round runs the bare copy loop, then the pass with the quarantine, then the pass without it.
// The best of each over all rounds is reported.
void Many(int files, int rounds) {
  TempFolder root("qbench");
  const std::string folder = root / "new";
  const std::string copies = root / "copies";
  const std::string quarantine = root / "Quarantine";
  CreateDirectoryA(folder.c_str(), nullptr);
  CreateDirectoryA(copies.c_str(), nullptr);
  std::vector<char> block(kBlock);
  double bare = 1e9, kept = 1e9, plain = 1e9;
  for (int round = 0; round < rounds; ++round) {
    // The bare loop over the same files.
    for (int i = 0; i < files; ++i) WriteBytes(folder + "\\f" + std::to_string(i) + ".exe", 64 * 1024, i);
    EmptyFolder(copies);
    double start = Now();
    for (int i = 0; i < files; ++i) {
      const std::string name = "\\f" + std::to_string(i) + ".exe";
      if (!BareCopyFlushDigest(folder + name, copies + name, block)) std::printf("many: a bare copy failed\n");
    }
    bare = std::min(bare, Now() - start);
    // The new-files folder and the quarantine are emptied, so the timed pass with the quarantine
    // sees only its own freshly written files and an empty quarantine.
    EmptyFolder(folder);
    EmptyFolder(quarantine);
    kept = std::min(kept, DeleteNewFiles(folder, files, true, quarantine));
    plain = std::min(plain, DeleteNewFiles(folder, files, false, quarantine));
  }
  EmptyFolder(copies);
  EmptyFolder(quarantine);
  std::printf(
      "many: %d files of 64 KiB deleted with the quarantine %.3f s, bare copy+flush+SHA-256 loop %.3f s, ratio "
      "%.2f; without the quarantine %.3f s (best of %d)\n",
      files, kept, bare, kept / bare, plain, rounds);
}

}  // namespace

// The defaults are 1024 MiB, 1000 files and 3 rounds. When both modes are chosen, large runs
// before many. Bad arguments print the usage and return 2.
int main(int argc, char** argv) {
  bool large = false, many = false;
  int mib = 1024, files = 1000, rounds = 3;
  if (!ParseBenchArguments(argc, argv, {{"large", &large}, {"many", &many}},
                           {{"--mib", &mib}, {"--files", &files}, {"--rounds", &rounds}})) {
    std::printf("usage: monitor_quarantine_bench [large|many ...] [--mib N] [--files N] [--rounds N]\n");
    return 2;
  }
  if (large) Large(mib, rounds);
  if (many) Many(files, rounds);
  return 0;
}
