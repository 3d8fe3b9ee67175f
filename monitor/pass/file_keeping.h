// Files the monitor removes go to the quarantine first (QuelQuarantine):
// each is kept, verified, and only then deleted; one that stays after its
// deletion takes its item with it. What one action may keep is worked out
// once for all its files.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "pass/findings_record.h"
#include "store/delete_list.h"
#include "store/quarantine.h"

// The delete list's runs have no finding: this stands for one in the items.
inline constexpr char kDeleteListFindingKind[] = "delete-list";
inline constexpr char kDeleteListAction[] = "Delete list";

struct FileKeeping {
  // Its files are those the deletions go through; nothing when the
  // quarantine's folder could not be had (files are then deleted unkept).
  std::optional<QuarantinePlace> place;
  uint32_t megabytes = 0;  // QuelQuarantineMegabytes
  std::string findingKind;  // RecordKindName of the finding, or kDeleteListFindingKind
  std::string action;       // the choice's text, or kDeleteListAction
  RecordSink record;        // FileQuarantined and FileNotKept
  // The room left for this action's items, taken when the first file is
  // kept: one look at the quarantine however many files go.
  std::optional<uint64_t> roomLeft;
};

// Keeps the file at path (exactPath where the path is only shown; else its
// ANSI path's exact form), then runs deleteFile. Kept and gone: a
// FileQuarantined record. Kept and not gone: the item is dropped again.
// Not kept (no room, not readable): deleted all the same, and once it is
// gone a FileNotKept record says why.
FileDeletion KeepThenDelete(FileKeeping& keeping, const std::string& path, const std::u16string& exactPath,
                            const std::function<FileDeletion()>& deleteFile);
