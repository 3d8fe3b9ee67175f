// Writes the scanner's data files from the machine's folders.
#pragma once
#include <string>
#include <vector>

#include "baseline_format.h"

struct BaselineRequest {
  std::string outPath;
  std::string folders;     // "C:\a\;C:\b\;"
  std::string extensions;  // ".exe;.dll;"
  bool withRegistry = true;
  std::vector<RegistryName> registryValues;
};

bool WriteBaseline(const BaselineRequest& request);
bool WriteRegBase(const std::string& outPath, const std::vector<RegistryName>& keys);
