// The quarantine: what the monitor removes is kept first, so that it can be
// put back exactly. Items are stored as quarantine_item.h describes, one
// "<id>.json" (and for a file "<id>.bin") in the quarantine folder; a
// "*.part" name is an item still being written. Everything here reaches
// files by their exact wide paths (DataFiles' exact calls): a kept file may
// have a name no code page spells, or a path past 260 characters.
//
// Keeping a file, in this order, so that a crash at any moment leaves the
// original, or a verified item, or both:
//   1. "<id>.bin.part": header, then the original's bytes transformed, its
//      SHA-256 taken as they are read; written through;
//   2. read back: its digest must be the original's;
//   3. "<id>.json.part" written through; 4. ".bin.part" renamed ".bin";
//   5. ".json.part" renamed ".json": from here the item exists;
//   6. the caller deletes the original; if it is not gone, DropItem.
// A ".part" or a ".bin" without its ".json" is a leftover: the original was
// never deleted. CleanUpQuarantine removes them when a monitor starts.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/data_files.h"
#include "store/quarantine_item.h"

// Where items go, and what keeping them may take.
struct QuarantinePlace {
  DataFiles& files;
  std::u16string folder;  // exact path, without a trailing "\"
  // FILETIME now (100 ns since 1601, UTC) and a random draw, for ids and
  // "when"; tests give their own.
  std::function<uint64_t()> now;
  std::function<uint32_t()> random;
};

// The path of one of an item's files: folder, "\\", the id and suffix
// (".json", ".bin", ".json.part", ...).
std::u16string QuarantineItemPath(const std::u16string& folder, const std::string& id, const std::u16string& suffix);

// The whole of an item's metadata file by its exact path; nothing when it
// cannot be read, or holds more than metadata ever may.
std::optional<std::string> ReadQuarantineMetadataFile(DataFiles& files, const std::u16string& path);

// What keeping a file came to: the item's id, or why it was not kept (the
// record says so, and the file is then deleted as without a quarantine).
struct KeepResult {
  std::optional<std::string> id;
  std::string notKeptWhy;
};

// The bytes the items in the folder take (metadata and content).
uint64_t QuarantineBytesUsed(DataFiles& files, const std::u16string& folder);

// Keeps the file at path (exact) as a new item, verified, leaving the
// original as it is. roomLeft is what the items may still take
// (QuelQuarantineMegabytes less what they take); a file that does not fit
// is not kept, and what an item takes is taken off roomLeft. findingKind
// and action say why it was removed (RecordKindName, the choice's text).
KeepResult KeepFile(QuarantinePlace& place, const std::u16string& path, const std::string& findingKind,
                    const std::string& action, uint64_t& roomLeft);

// Keeps a registry value (item.kind RegistryValue, with root, view, key,
// name, type and data set; id and when are given here). The value's id, or
// nothing when the item could not be written.
std::optional<std::string> KeepValue(QuarantinePlace& place, QuarantineItem item);

// Removes an item (its metadata first, so that no item is ever listed
// without its content); true when nothing of it is left.
bool DropItem(DataFiles& files, const std::u16string& folder, const std::string& id);

// One item as listed: damaged when its metadata does not read, or a file's
// content is missing or its header does not match the metadata.
struct QuarantineEntry {
  std::string id;
  std::optional<QuarantineItem> item;  // nothing: damaged
  uint64_t bytes = 0;                  // what it takes on disk
};
// Every item, oldest first (by id); leftovers are not items.
std::vector<QuarantineEntry> ListQuarantine(DataFiles& files, const std::u16string& folder);

// The registry as restoring a value needs it.
class QuarantineRegistry {
 public:
  virtual ~QuarantineRegistry() = default;
  // Whether a value of exactly that name is there; nothing when the key
  // cannot be read.
  virtual std::optional<bool> ValueExists(const QuarantineItem& value) = 0;
  // Writes the value (creating its key where it is gone); true on success.
  virtual bool WriteValue(const QuarantineItem& value) = 0;
};

// Puts an item back and removes it from the quarantine. A file goes back
// at its exact path with its attributes and times, after its stored digest
// checked out (written beside it under a temporary name, then renamed, so
// nothing half stands at the path); refused when anything stands at the
// path. A value is written with its exact name, type and data; refused when
// a value of that name exists. message says what happened, for the window
// and the console.
QuarantineExit RestoreItem(QuarantinePlace& place, QuarantineRegistry& registry, const std::string& id,
                           std::string& message);

// What an item is, as the window, the console and the messages show it:
// the file's path, or the value with its key and view; a NUL or half of a
// surrogate pair written as \x{HHHH}.
std::string QuarantineWhat(const QuarantineItem& item);

// Removes an item for good; kQuarantineNoSuchItem when there is none.
QuarantineExit RemoveItemForGood(DataFiles& files, const std::u16string& folder, const std::string& id,
                                 std::string& message);

// When a monitor starts: removes leftovers of keepings cut short, then the
// items beyond the limits (QuarantineItemsBeyondLimits; damaged items count
// by their file time). The ids removed for good, for the records.
std::vector<std::string> CleanUpQuarantine(QuarantinePlace& place, uint32_t days, uint32_t megabytes);
