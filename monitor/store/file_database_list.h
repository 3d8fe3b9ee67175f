// FileDatabaseList: the paths of the database's entries in file order,
// read by the scan pass and looked up and thinned out by the new-file walk.
// Beside the ordered records sits an index on the locale lower-cased path,
// so a look-up or removal costs the same however long the list is, with
// the results of a linear search from the first record (the first match is
// removed first). A removed record keeps its place, empty, until Clear.
// A path's key stays in the index once it was removed or met, with no
// positions left, so the walk can tell a path it has met before.
// The shell holds one value for the program's life.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// One record; only FileName is ever set or read.
struct TFileList {
  std::string FileName;
  uint8_t Flag = 0;
  int32_t Number = 0;
  std::string Text;
};

// What the new-file walk learns when it meets a file.
enum class FileMeeting {
  Recorded,     // a record of the path was there and has left the list
  NotRecorded,  // met for the first time, and no record holds it
  MetBefore,    // met earlier in this pass, so already handled
};

class FileDatabaseList {
 public:
  void Clear();
  size_t Count() const { return live_; }
  // Room for count records, so a large database is not rehashed as it loads.
  void Reserve(size_t count);
  // The live records' paths, in order.
  std::vector<std::string> Paths() const;

 private:
  friend void AddToFileDatabaseList(FileDatabaseList& list, const std::string& fileName);
  friend bool IsInFileDatabaseList(const FileDatabaseList& list, const std::string& fileName);
  friend bool RemoveFromFileDatabaseList(FileDatabaseList& list, const std::string& fileName);
  friend FileMeeting MeetInFileDatabaseList(FileDatabaseList& list, const std::string& fileName);

  std::vector<TFileList> records_;
  std::vector<bool> removed_;
  // lower-cased path -> positions of its live records, in order; a path
  // the walk has met stays, with no positions left
  std::unordered_map<std::string, std::vector<size_t>> index_;
  size_t live_ = 0;
};

void AddToFileDatabaseList(FileDatabaseList& list, const std::string& fileName);
// A record's path equals fileName after locale lower-casing of both.
bool IsInFileDatabaseList(const FileDatabaseList& list, const std::string& fileName);
// Removes the first such record; true when one was removed.
bool RemoveFromFileDatabaseList(FileDatabaseList& list, const std::string& fileName);
// The walk meets fileName, in one look-up: while a record of it is left,
// the first one leaves the list (Recorded); otherwise NotRecorded the first
// time and MetBefore after. A folder can list one name twice, in letter
// cases it tells apart, and the first meeting has taken the record out.
FileMeeting MeetInFileDatabaseList(FileDatabaseList& list, const std::string& fileName);
