// Fixed ids of the monitor's windows and controls; the end-to-end tests
// drive the windows by these.
#pragma once

// Alert window "Quellant" (Form1).
enum AlertControlId : int {
  kMemo1 = 101,    // message, read-only multi-line edit
  kCb1 = 102,      // action list
  kButton1 = 103,  // "Ok"
  kButton2 = 104,  // "+" / "-"
  kC1 = 105,       // "Add files to delete files list."
  kLabel1 = 106,   // "Select action:"
  kBevel1 = 107,
};

// "Program name" dialog (pname).
enum ProgramNameControlId : int {
  kPnameLabel1 = 201,
  kPnameEdit1 = 202,
  kPnameButton1 = 203,
};

// Window classes, so tests can tell the two "Quellant"-related windows apart.
inline constexpr char kAlertWindowClass[] = "TQuellantForm1";
inline constexpr char kProgramNameWindowClass[] = "TQuellantPname";
// Message the tray icon reports mouse events with.
inline constexpr unsigned kTrayCallbackMessage = 0x8000 + 0x20;  // WM_APP + 0x20
// A deferred command, posted to the main window with the command in wParam.
inline constexpr unsigned kDeferredCommandMessage = 0x8000 + 0x21;
// A change watch was told of a change; wParam is the watch's number.
inline constexpr unsigned kChangeToldMessage = 0x8000 + 0x22;
// The scan timer's id: its ticks come as WM_TIMER with this wParam.
inline constexpr unsigned kQuellantTimId = 1;
