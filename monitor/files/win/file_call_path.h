// The wide path a Win32 file call is given for a path the files spell in
// ANSI: the plain path while the system takes it as written, past the
// plain-path limit its "\\?\" form, which the system takes at any length.
#pragma once
#include <string>

std::wstring FileCallPath(const std::string& path);
