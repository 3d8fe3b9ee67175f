// The one command Ostrel obeys, in the word channel's WM_COPYDATA form.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr char kTerminateCommand[] = "terminate";

// True for dwData 0 and the text "terminate", exactly: the data read up to
// its first NUL, never past cbData nor beyond 99 characters.
bool IsTerminateCommand(std::uintptr_t dwData, const void* data, size_t cbData);
