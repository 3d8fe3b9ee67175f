/*
 * Turns registry names and scanned files into the CRLF-terminated text of the scanner's two data
 * files. FormatFileBase writes an optional [Registry] section, a [FilesData] header and one
 * bracketed section per file. FormatRegBase writes a count followed by three lines per key. Every
 * line goes through Line, and ParseRegistryName builds the RegistryName values that both formats
 * print.
 */
#include "baseline_format.h"

#include <cstdint>

namespace {

// Bytes per buffer line; a file needs a head of 2 × 128 = 256 bytes before Buffer1 and Buffer2 are
// filled.
constexpr size_t kHeadBlock = 128;

void Line(std::string& out, const std::string& text) {
  out += text;
  out += "\r\n";
}

}  // namespace

bool ParseRegistryName(const std::string& text, RegistryName& out) {
  // Only the first colon after the root splits path from name, so "2:Soft\A:x:y" gives path Soft\A
  // and name "x:y". "2::x" fails on its empty path, with out already partly written.
  if (text.size() < 2 || text[0] < '0' || text[0] > '4' || text[1] != ':') return false;
  out.root = text[0] - '0';
  const std::string rest = text.substr(2);
  const size_t colon = rest.find(':');
  out.path = rest.substr(0, colon);
  out.name = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
  return !out.path.empty();
}

std::string HexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string FormatFileBase(const std::vector<RegistryName>* registryValues, const std::string& folders,
                           const std::string& extensions, const std::string& date,
                           const std::vector<BaselineFile>& files) {
  std::string out;
  if (registryValues) {
    Line(out, "[Registry]");
    Line(out, "NumberOfRegs=" + std::to_string(registryValues->size()));
    for (const RegistryName& v : *registryValues) {
      Line(out, "HKey=" + std::to_string(v.root));
      Line(out, "Path=" + v.path);
      Line(out, "Value=" + v.name);
    }
  }
  Line(out, "[FilesData]");
  Line(out, "NumberOfFiles=" + std::to_string(files.size()));
  Line(out, "Dirs=" + folders);
  Line(out, "Exts=" + extensions);
  Line(out, "Made=ScannerStandIn " + date);
  for (const BaselineFile& f : files) {
    // A 3,000,000,000-byte file exceeds INT32_MAX and is written as FileSize=-1.
    const bool fits = f.size >= 0 && f.size <= INT32_MAX;
    const bool fullHead = f.head.size() >= 2 * kHeadBlock;
    Line(out, "[" + f.path + "]");
    Line(out, "FileName=" + f.path);
    Line(out, "FileSize=" + std::to_string(fits ? f.size : -1));
    Line(out, "FileDate=" + date);
    Line(out, "Infected=0");
    Line(out, "BufferSize=" + std::to_string(kHeadBlock));
    Line(out, "Buffer1=" + (fullHead ? HexOf(f.head.substr(0, kHeadBlock)) : std::string()));
    Line(out, "Buffer2=" + (fullHead ? HexOf(f.head.substr(kHeadBlock, kHeadBlock)) : std::string()));
  }
  return out;
}

std::string FormatRegBase(const std::vector<RegistryName>& keys) {
  std::string out;
  Line(out, std::to_string(keys.size()));
  for (const RegistryName& k : keys) {
    Line(out, std::to_string(k.root));
    Line(out, k.path);
    Line(out, k.name);
  }
  return out;
}
