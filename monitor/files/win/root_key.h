// Registry roots of the stored root key indexes.
#pragma once
#include <windows.h>

#include <cstdint>

// HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS and
// HKEY_CURRENT_CONFIG for 0..4. Null for any other index: callers treat
// such a key like one that cannot be opened.
HKEY RootKeyHandle(int32_t index);
