// The least of a form library the programs need: a top-level window and its
// child controls created from tables of positions given at a design
// resolution and scaled to the screen's DPI.
#pragma once
#include <windows.h>

#include <cstddef>

struct FormSpec {
  const char* className;
  const char* caption;
  int clientWidth;   // at designDpi
  int clientHeight;  // at designDpi
  int designDpi;     // pixels per inch the sizes were laid out at
  DWORD style;
  DWORD exStyle;
  const char* fontName;
  int fontPixelHeight;  // at designDpi
  int iconResourceId;   // 0 for the default application icon
  bool centerOnScreen;
  // A Unicode window (a wide class, created with CreateWindowExW), whose
  // controls are Unicode too: they show any name the system gives.
  bool unicode = false;
};

struct ControlSpec {
  int id;
  const char* className;
  const char* text;
  DWORD style;  // WS_CHILD is always added
  DWORD exStyle;
  int left, top, width, height;  // at the form's design DPI
};

// Pixels per inch of the screen (96 when it cannot be read).
int ScreenDpi();
// value laid out at designDpi, in screen pixels.
int ScaleForDpi(int value, int designDpi);

// Creates the form hidden. Its window procedure gets `context` back through
// FormContext. The font is created at the scaled size and set on the form;
// DestroyForm releases it. Null on failure (GetLastError tells why).
HWND CreateForm(const FormSpec& spec, WNDPROC windowProc, void* context);
void DestroyForm(HWND form);

// Stores the context passed to CreateForm; call from the window procedure.
// Returns the stored context on every message.
void* FormContextFromMessage(HWND window, UINT message, LPARAM lParam);

// Creates the controls of the table on the form with the form's font (wide
// controls on a Unicode form).
// False when any control could not be created.
bool CreateControls(HWND form, const ControlSpec* specs, size_t count, int designDpi);
template <size_t N>
bool CreateControls(HWND form, const ControlSpec (&specs)[N], int designDpi) {
  return CreateControls(form, specs, N, designDpi);
}

// Widens (never narrows) a label to its text in its font, as auto-sized
// labels do: fonts differ between systems, and a clipped label loses words.
void FitLabelToText(HWND label);

// Places the window at the centre of the primary work area.
void CenterOnScreen(HWND window);
