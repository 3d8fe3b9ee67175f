/*
 * Gates list saves on the load outcome: a missing file counts as loaded, while a failed load makes
 * SaveLoadedList return Refused without calling save.
 */
#include "store/list_load.h"

ListLoad LoadListFile(DataFiles& fs, const std::string& path, const std::function<bool(const std::string&)>& load) {
  if (!fs.FileExists(path)) return ListLoad::Loaded;
  return load(path) ? ListLoad::Loaded : ListLoad::NotLoaded;
}

ListSave SaveLoadedList(ListLoad load, const std::function<bool()>& save) {
  if (load != ListLoad::Loaded) return ListSave::Refused;
  return save() ? ListSave::Saved : ListSave::Failed;
}

std::string CannotSaveListText(const std::string& fileName) {
  return "Cannot save " + fileName + ": the file could not be read.";
}

std::string CannotWriteListText(const std::string& fileName) {
  return "Cannot save " + fileName + ": the file could not be written.";
}
