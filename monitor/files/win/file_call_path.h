// The wide path a Win32 file call is given for a path the files spell in
// ANSI: the plain path while the system takes it as written, past the
// plain-path limit its "\\?\" form, which the system takes at any length.
#pragma once
#include <string>

std::wstring FileCallPath(const std::string& path);

// The "\\?\" form of a full path the system resolves as a plain one (a
// path in that form as it is), for the exact calls: they take it at any
// length and as it stands. Empty when it has none (relative, a device).
std::wstring ExactFormOf(const std::wstring& path);

// A path reached through short (8.3) names spelt with the long names they
// stand for (what is kept must go back under its own name); as it is when
// it holds no "~" (no short name) or is not there.
std::wstring LongFormOf(const std::wstring& path);
