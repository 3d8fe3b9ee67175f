/*
 * Cuts received WM_COPYDATA bytes at the first NUL within the smaller of cbData and maxChars. For
 * example, "ab\0cd" with cbData 5 gives "ab", and 200 bytes with no NUL give the first 99 by
 * default.
 */
#include "scanner_link.h"

#include <cstring>

std::string CopyDataText(const void* data, size_t cbData, size_t maxChars) {
  if (!data || cbData == 0) return {};
  const size_t limit = cbData < maxChars ? cbData : maxChars;
  const char* text = static_cast<const char*>(data);
  const void* nul = std::memchr(text, '\0', limit);
  return std::string(text, nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : limit);
}
