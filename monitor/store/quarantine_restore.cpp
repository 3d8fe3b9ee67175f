// Putting items back, and removing them for good (quarantine.h).
#include <memory>
#include <optional>
#include <string>

#include "files/sha256.h"
#include "shown_name.h"
#include "store/quarantine.h"
#include "utf16_text.h"

namespace {

std::u16string WideOf(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Where a restore writes the file before it takes its name: beside it, so
// that the rename stays on one volume, and named after the item, so that a
// leftover of a restore cut short is known as ours.
std::u16string RestoringPathFor(const std::u16string& path, const std::string& id) {
  return path + u"." + WideOf(id) + u".restoring";
}

std::optional<std::u16string> ParentOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u'\\');
  if (slash == std::u16string::npos || slash == 0) return std::nullopt;
  return path.substr(0, slash);
}

// Names as the window and the console show them: a NUL, or half of a
// surrogate pair, written as \x{HHHH}.
std::string Shown(const std::u16string& name) {
  return ShownName(name, [](const std::u16string& character) -> std::optional<std::string> {
    if (character.size() == 1 && character[0] >= 0xD800 && character[0] <= 0xDFFF) return std::nullopt;
    return Utf8FromUtf16(character);
  });
}

enum class ContentRun { Matches, Damaged, WriteFailed };

// Reads the stored content of item through its header, giving the
// original's bytes to out (when there is one) and checking their size and
// SHA-256 against the metadata.
ContentRun RunStoredContent(DataFiles& files, const std::u16string& stored, const QuarantineItem& item,
                            OutputFile* out) {
  std::unique_ptr<InputFile> in = files.OpenReadExact(stored);
  if (!in) return ContentRun::Damaged;
  std::string header(kQuarantineHeaderSize, '\0');
  size_t have = 0;
  while (have < header.size()) {
    const long long got = in->Read(&header[have], header.size() - have);
    if (got <= 0) return ContentRun::Damaged;
    have += static_cast<size_t>(got);
  }
  const std::optional<QuarantineHeaderFields> fields = ParseQuarantineHeader(header);
  if (!fields || fields->size != item.size) return ContentRun::Damaged;
  Sha256 digest;
  std::string block(kContentBlockSize, '\0');
  uint64_t offset = 0;
  for (;;) {
    const long long got = in->Read(&block[0], block.size());
    if (got < 0) return ContentRun::Damaged;
    if (got == 0) break;
    const size_t size = static_cast<size_t>(got);
    if (offset + size > item.size) return ContentRun::Damaged;
    QuarantineTransform(fields->key, offset, &block[0], size);
    digest.Update(block.data(), size);
    if (out && !out->Write(std::string_view(block.data(), size))) return ContentRun::WriteFailed;
    offset += size;
  }
  if (offset != item.size || DigestHex(digest.Finish()) != item.sha256) return ContentRun::Damaged;
  return ContentRun::Matches;
}

QuarantineExit Refuse(QuarantineExit exit, std::string text, std::string& message) {
  message = std::move(text);
  return exit;
}

QuarantineExit Restored(DataFiles& files, const std::u16string& folder, const QuarantineItem& item,
                        std::string& message) {
  message = "Restored " + QuarantineWhat(item) + ".";
  // The item stays listed when it cannot be removed: what it held is back,
  // and a second restore is refused since something stands there now.
  if (!DropItem(files, folder, item.id))
    message += " The item " + item.id + " could not be removed from the quarantine.";
  return kQuarantineDone;
}

QuarantineExit RestoreFile(QuarantinePlace& place, const QuarantineItem& item, std::string& message) {
  DataFiles& files = place.files;
  const std::string what = QuarantineWhat(item);
  if (files.FactsExact(item.path))
    return Refuse(kQuarantineTargetExists, "Not restored: something stands at " + what + " now.", message);
  const std::u16string stored = QuarantineItemPath(place.folder, item.id, u".bin");
  const std::string damaged = "Not restored: the item " + item.id + " is damaged (its content does not match).";
  if (RunStoredContent(files, stored, item, nullptr) != ContentRun::Matches)
    return Refuse(kQuarantineDamaged, damaged, message);

  if (const std::optional<std::u16string> parent = ParentOf(item.path)) {
    if (!files.FactsExact(*parent) && !files.MakeFoldersExact(*parent))
      return Refuse(kQuarantineFailed, "Not restored: the folder of " + what + " could not be made.", message);
  }
  const std::u16string restoring = RestoringPathFor(item.path, item.id);
  // Only a restore of this item cut short leaves a file of that name.
  if (files.FactsExact(restoring)) files.RemoveExact(restoring);
  std::unique_ptr<OutputFile> out = files.CreateNewExact(restoring);
  if (!out) return Refuse(kQuarantineFailed, "Not restored: " + what + " could not be written.", message);
  // The content is checked again as it is written: what takes the name is
  // what was checked, even if the stored copy changed in between.
  const ContentRun run = RunStoredContent(files, stored, item, out.get());
  const bool written = run == ContentRun::Matches && out->Flush();
  const bool closed = out->Close();
  out.reset();
  if (run == ContentRun::Damaged) {
    files.RemoveExact(restoring);
    return Refuse(kQuarantineDamaged, damaged, message);
  }
  ExactFileFacts facts;
  facts.size = item.size;
  facts.attributes = item.attributes;
  facts.creationTime = item.creationTime;
  facts.lastAccessTime = item.lastAccessTime;
  facts.lastWriteTime = item.lastWriteTime;
  if (!written || !closed || !files.SetFactsExact(restoring, facts)) {
    files.RemoveExact(restoring);
    return Refuse(kQuarantineFailed, "Not restored: " + what + " could not be written.", message);
  }
  if (!files.RenameExact(restoring, item.path)) {
    files.RemoveExact(restoring);
    if (files.FactsExact(item.path))
      return Refuse(kQuarantineTargetExists, "Not restored: something stands at " + what + " now.", message);
    return Refuse(kQuarantineFailed, "Not restored: " + what + " could not take its name.", message);
  }
  return Restored(files, place.folder, item, message);
}

QuarantineExit RestoreValue(QuarantinePlace& place, QuarantineRegistry& registry, const QuarantineItem& item,
                            std::string& message) {
  const std::string what = QuarantineWhat(item);
  const std::optional<bool> exists = registry.ValueExists(item);
  if (!exists) return Refuse(kQuarantineFailed, "Not restored: the key of " + what + " cannot be read.", message);
  if (*exists) return Refuse(kQuarantineTargetExists, "Not restored: " + what + " exists already.", message);
  if (!registry.WriteValue(item))
    return Refuse(kQuarantineFailed, "Not restored: " + what + " could not be written.", message);
  return Restored(place.files, place.folder, item, message);
}

// Whether an item of that id is there (damaged or not): its metadata is.
bool ItemIsThere(DataFiles& files, const std::u16string& folder, const std::string& id) {
  if (!IsQuarantineId(id)) return false;
  const std::optional<ExactFileFacts> facts = files.FactsExact(QuarantineItemPath(folder, id, u".json"));
  return facts && !facts->folder;
}

}  // namespace

std::string QuarantineWhat(const QuarantineItem& item) {
  if (item.kind == QuarantineKind::File) {
    // Paths are kept in their "\\?\" form; people know them without it.
    const std::u16string unc = u"\\\\?\\UNC\\", verbatim = u"\\\\?\\";
    if (item.path.compare(0, unc.size(), unc) == 0) return Shown(u"\\\\" + item.path.substr(unc.size()));
    if (item.path.compare(0, verbatim.size(), verbatim) == 0) return Shown(item.path.substr(verbatim.size()));
    return Shown(item.path);
  }
  return "the value \"" + Shown(item.name) + "\" of " + item.root + "\\" + Shown(item.key) + " (" +
         std::to_string(item.view) + "-bit view)";
}

QuarantineExit RestoreItem(QuarantinePlace& place, QuarantineRegistry& registry, const std::string& id,
                           std::string& message) {
  if (!ItemIsThere(place.files, place.folder, id))
    return Refuse(kQuarantineNoSuchItem, "The quarantine holds no item \"" + id + "\".", message);
  const std::optional<std::string> json = ReadQuarantineMetadataFile(place.files, QuarantineItemPath(place.folder, id, u".json"));
  if (!json) return Refuse(kQuarantineFailed, "Not restored: the item " + id + " cannot be read.", message);
  const std::optional<QuarantineItem> item = ParseQuarantineMetadata(*json);
  if (!item || item->id != id)
    return Refuse(kQuarantineDamaged, "Not restored: the item " + id + " is damaged (its metadata does not read).",
                  message);
  if (item->kind == QuarantineKind::File) return RestoreFile(place, *item, message);
  return RestoreValue(place, registry, *item, message);
}

QuarantineExit RemoveItemForGood(DataFiles& files, const std::u16string& folder, const std::string& id,
                                 std::string& message) {
  if (!ItemIsThere(files, folder, id))
    return Refuse(kQuarantineNoSuchItem, "The quarantine holds no item \"" + id + "\".", message);
  if (!DropItem(files, folder, id))
    return Refuse(kQuarantineFailed, "The item " + id + " could not be removed.", message);
  message = "Removed the item " + id + " for good.";
  return kQuarantineDone;
}
