// Scoped owners of Win32 handles, so no return path leaks one.
#pragma once
#include <windows.h>

#include <utility>

// Owns one handle and closes it through Traits::Close when destroyed or reset; copying is
// forbidden, so only one owner closes it.
template <typename Traits>
class UniqueWinHandle {
 public:
  using Handle = typename Traits::Handle;
  UniqueWinHandle() = default;
  explicit UniqueWinHandle(Handle h) : h_(h) {}
  ~UniqueWinHandle() { Reset(); }
  UniqueWinHandle(const UniqueWinHandle&) = delete;
  UniqueWinHandle& operator=(const UniqueWinHandle&) = delete;
  // The source is left invalid, so only the new owner closes the handle.
  UniqueWinHandle(UniqueWinHandle&& o) noexcept : h_(std::exchange(o.h_, Traits::Invalid())) {}
  UniqueWinHandle& operator=(UniqueWinHandle&& o) noexcept {
    // A self-move would otherwise close the handle it keeps.
    if (this != &o) {
      Reset();
      h_ = std::exchange(o.h_, Traits::Invalid());
    }
    return *this;
  }

  Handle Get() const { return h_; }
  bool Valid() const { return h_ != Traits::Invalid(); }
  explicit operator bool() const { return Valid(); }
  // Hands the handle to the caller without closing it, leaving this owner invalid.
  Handle Release() { return std::exchange(h_, Traits::Invalid()); }
  // Closes a valid current handle, then takes h; with the default argument it just closes.
  void Reset(Handle h = Traits::Invalid()) {
    if (Valid()) Traits::Close(h_);
    h_ = h;
  }

 private:
  Handle h_ = Traits::Invalid();
};

// Handles that are null when absent (processes, threads, events, semaphores).
struct KernelHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { CloseHandle(h); }
};
// Handles that are INVALID_HANDLE_VALUE when absent (files, snapshots).
struct FileHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { CloseHandle(h); }
};
// FindFirstFile handles: INVALID_HANDLE_VALUE when absent, closed with FindClose rather than
// CloseHandle.
struct FindHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { FindClose(h); }
};
// Registry keys: null when absent, closed with RegCloseKey.
struct RegKeyTraits {
  using Handle = HKEY;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { RegCloseKey(h); }
};

using UniqueHandle = UniqueWinHandle<KernelHandleTraits>;
using UniqueFileHandle = UniqueWinHandle<FileHandleTraits>;
using UniqueFindHandle = UniqueWinHandle<FindHandleTraits>;
using UniqueRegKey = UniqueWinHandle<RegKeyTraits>;
