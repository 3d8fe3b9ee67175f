// Drives another process's windows the way a user would, for end-to-end
// tests under Wine. Controls are found by their fixed ids; menus are driven
// by command id (Wine cannot read another process's menus).
#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// Top-level window with exactly this caption (and class, when given), owned
// by process pid when pid is not 0. Waits up to timeoutMs; null if none.
HWND FindTopWindow(const std::string& caption, DWORD pid = 0, DWORD timeoutMs = 10000,
                   const char* className = nullptr);
// Waits until the window is visible (or gone); true when visible.
bool WaitVisible(HWND window, bool visible = true, DWORD timeoutMs = 10000);

std::string WindowText(HWND window);
HWND Control(HWND parent, int id);
std::string ControlText(HWND parent, int id);
void SetControlText(HWND parent, int id, const std::string& text);
// Lines of a multi-line EDIT.
std::vector<std::string> EditLines(HWND parent, int id);

std::vector<std::string> ComboItems(HWND parent, int id);
int ComboSelection(HWND parent, int id);
// Selects the entry and tells the parent, as a user's pick does.
bool ComboSelect(HWND parent, int id, int index);

bool IsChecked(HWND parent, int id);
// Clicks the check box when its state differs from `checked`.
void SetChecked(HWND parent, int id, bool checked);
// Clicks a push button (its parent gets BN_CLICKED).
void ClickButton(HWND parent, int id);

// Posts WM_COMMAND with a menu command id, as picking the item does.
void PickMenuCommand(HWND window, int commandId);

// A message box (dialog class "#32770") with this caption, of process pid.
HWND FindMessageBox(const std::string& caption, DWORD pid = 0, DWORD timeoutMs = 10000);
std::string MessageBoxText(HWND box);
// Presses the button with this id (IDOK, IDYES, IDNO, ...).
void AnswerMessageBox(HWND box, int buttonId);

// List views of another process: items are read through memory of that
// process, as the list-view messages require.
int ListViewCount(HWND listView);
std::string ListViewItemText(HWND listView, int item, int subItem = 0);
bool ListViewChecked(HWND listView, int item);
bool ListViewSetChecked(HWND listView, int item, bool checked);
// Index of the first item whose text is `text`, or -1.
int ListViewFind(HWND listView, const std::string& text);
// The item's text as the list view holds it (UTF-16), and the first item
// with exactly that text, or -1.
std::wstring ListViewItemTextW(HWND listView, int item, int subItem = 0);
int ListViewFindW(HWND listView, const std::wstring& text);
// Selects the item (and gives it the focus), as a click on it does.
bool ListViewSelect(HWND listView, int item);
