// UTF-16 text as Windows gives it, spelt for files and records that hold
// UTF-8.
#pragma once
#include <string>

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8FromUtf16(const std::u16string& text);
