// Which watched folders a pass walks. Every file must be met at most once
// per pass: the walk takes a met file's record out of the database list, so
// meeting it again would call a recorded file new.
#pragma once
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The folders walked so far in one pass, in comparable form (locale
// lower-cased, without trailing "\").
class WalkedFolders {
 public:
  // folder is the same as, or lies inside, a folder added before.
  bool Covers(std::string_view folder) const;
  void Add(std::string_view folder);
  bool Empty() const { return keys_.empty(); }

 private:
  std::unordered_set<std::string> keys_;
};

// The ";"-ended items of the watched folder list that a pass walks, in list
// order and spelled as listed. Left out: blank items (an empty folder would
// walk the root of the current drive) and items that are the same as, or
// lie inside, an item before them.
std::vector<std::string> FoldersToWalk(const std::string& watchedFolders);
