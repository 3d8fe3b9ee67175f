/*
 * Maps a stored root key index to its predefined registry root, or to null when the index is out
 * of range.
 */
#include "files/win/root_key.h"

HKEY RootKeyHandle(int32_t index) {
  switch (index) {
    case 0:
      return HKEY_CLASSES_ROOT;
    case 1:
      return HKEY_CURRENT_USER;
    case 2:
      return HKEY_LOCAL_MACHINE;
    case 3:
      return HKEY_USERS;
    case 4:
      return HKEY_CURRENT_CONFIG;  // not HKEY_PERFORMANCE_DATA, which comes between
    // Any index outside 0..4, such as -1 or 5, gives null.
    default:
      return nullptr;
  }
}
