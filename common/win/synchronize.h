// Lets a worker thread run a function on the main thread, between two of
// its window messages, and wait until the function has returned.
#pragma once
#include <functional>

// Call once on the main thread, after it can handle window messages.
bool InitSynchronize();

// Runs fn on the main thread and waits. Called on the main thread itself it
// runs fn at once. False when fn could not be handed over (no
// InitSynchronize, or the main thread's queue refused the message). An
// exception fn throws is thrown again here, on the calling thread.
bool Synchronize(const std::function<void()>& fn);
