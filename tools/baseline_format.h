// Text of the files the scanner keeps, as the stand-in writes them.
#pragma once
#include <string>
#include <vector>

struct RegistryName {
  int root = 0;  // 0 HKCR, 1 HKCU, 2 HKLM, 3 HKU, 4 HKCC
  std::string path;
  std::string name;  // value name, or a key's free text in RegBase.rgk
};

struct BaselineFile {
  std::string path;
  long long size = 0;
  std::string head;  // the file's first bytes, as read
};

// "ROOT:PATH[:NAME]" with ROOT a digit 0..4. False on anything else.
bool ParseRegistryName(const std::string& text, RegistryName& out);

// Upper-case hexadecimal of each byte.
std::string HexOf(const std::string& bytes);

// Whole FileBase.dts text. Sizes that do not fit the signed 32-bit field
// are written as -1 (no size recorded). Heads shorter than 256 bytes give
// empty buffer lines.
std::string FormatFileBase(const std::vector<RegistryName>* registryValues, const std::string& folders,
                           const std::string& extensions, const std::string& date,
                           const std::vector<BaselineFile>& files);

// Whole RegBase.rgk text.
std::string FormatRegBase(const std::vector<RegistryName>& keys);
