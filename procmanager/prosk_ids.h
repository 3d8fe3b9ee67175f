// Fixed ids of Prosk's window: its caption, its list control and its menu
// commands, which tests and assistive tools use to find and drive them.
#pragma once

inline constexpr char kProskCaption[] = "Active process manager";
inline constexpr char kProskWindowClass[] = "TForm1";

enum ProskId : int {
  kClist1 = 100,
  kRefresh1 = 201,
  kTerminateselectedprocesses1 = 202,
  kClose1 = 203,
  kTerminateselectedprocesses2 = 211,  // the context menu's item
};
