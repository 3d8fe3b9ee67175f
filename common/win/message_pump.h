// Message handling outside the main loop: the waits of alerts and dialogs
// and long walks keep the program responsive through these.
#pragma once
#include <windows.h>

// Forms whose keyboard navigation (Tab, Enter, Esc) goes through
// IsDialogMessage in every pump below.
void AddDialogKeyForm(HWND form);

// Handles every message waiting now and returns. False when WM_QUIT was
// taken (it is posted again for the outer loop).
bool ProcessMessages();

// Sleeps without using the CPU until a message arrives, then handles
// everything waiting. False on WM_QUIT, as ProcessMessages.
bool WaitAndProcessMessages();

// The program's main loop; returns WM_QUIT's exit code.
int RunMessageLoop();
