#include "ui_driver.h"

#include <commctrl.h>

#include "handles.h"
#include "test_env.h"

namespace {

struct FindRequest {
  const std::string* caption;
  DWORD pid;
  const char* className;
  HWND found;
};

// The caption as the system keeps it, without sending the window a message:
// a window whose thread is busy must not stall the search. Room for one
// character more than `caption`, so a longer caption never matches.
std::string StoredCaption(HWND window, const std::string& caption) {
  std::wstring text(caption.size() + 2, L'\0');
  const int length = InternalGetWindowText(window, text.data(), static_cast<int>(text.size()));
  if (length <= 0) return {};
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text.c_str(), length, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), length, narrow.data(), bytes, nullptr, nullptr);
  return narrow;
}

BOOL CALLBACK MatchTopWindow(HWND window, LPARAM lParam) {
  auto* request = reinterpret_cast<FindRequest*>(lParam);
  if (request->pid) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != request->pid) return TRUE;
  }
  if (request->className) {
    char cls[256];
    if (!GetClassNameA(window, cls, sizeof cls) || lstrcmpA(cls, request->className) != 0) return TRUE;
  }
  if (StoredCaption(window, *request->caption) != *request->caption) return TRUE;
  request->found = window;
  return FALSE;
}

// Memory in another process for the list-view messages that take pointers.
class RemoteBuffer {
 public:
  RemoteBuffer(HWND window, size_t size) : size_(size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    process_.Reset(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid));
    if (process_)
      address_ = VirtualAllocEx(process_.Get(), nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~RemoteBuffer() {
    if (address_) VirtualFreeEx(process_.Get(), address_, 0, MEM_RELEASE);
  }
  bool Valid() const { return address_ != nullptr; }
  char* Address() const { return static_cast<char*>(address_); }
  bool Write(size_t offset, const void* data, size_t size) {
    return WriteProcessMemory(process_.Get(), Address() + offset, data, size, nullptr);
  }
  bool Read(size_t offset, void* data, size_t size) {
    return ReadProcessMemory(process_.Get(), Address() + offset, data, size, nullptr);
  }

 private:
  UniqueHandle process_;
  void* address_ = nullptr;
  size_t size_;
};

}  // namespace

HWND FindTopWindow(const std::string& caption, DWORD pid, DWORD timeoutMs, const char* className) {
  FindRequest request{&caption, pid, className, nullptr};
  WaitUntil(
      [&] {
        EnumWindows(MatchTopWindow, reinterpret_cast<LPARAM>(&request));
        return request.found != nullptr;
      },
      timeoutMs);
  return request.found;
}

bool WaitVisible(HWND window, bool visible, DWORD timeoutMs) {
  WaitUntil([&] { return !IsWindow(window) || (IsWindowVisible(window) != FALSE) == visible; }, timeoutMs);
  return IsWindow(window) && IsWindowVisible(window);
}

namespace {

// Texts are read with the wide messages, which Wine marshals between
// processes faithfully (the ANSI ones may come back as UTF-16 or longer
// than the text), then turned into the ANSI code page. Each buffer is sized
// from the length the control reports: Wine copies the whole buffer between
// the processes, and a request of tens of kilobytes can fail under load
// ("wine client error: partial write") and kill the process that answers.
std::string FromWide(const std::wstring& wide) {
  const size_t length = wcsnlen(wide.c_str(), wide.size());
  if (length == 0) return {};
  const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(length), text.data(), bytes, nullptr, nullptr);
  return text;
}

// Room for the reported length, its NUL and a small margin for a text that
// grows between the two messages.
constexpr size_t kTextMargin = 16;
std::wstring WideBuffer(LRESULT length) {
  return std::wstring(static_cast<size_t>(length > 0 ? length : 0) + 1 + kTextMargin, L'\0');
}

}  // namespace

std::string WindowText(HWND window) {
  std::wstring text = WideBuffer(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
  SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  return FromWide(text);
}

HWND Control(HWND parent, int id) { return GetDlgItem(parent, id); }

std::string ControlText(HWND parent, int id) { return WindowText(Control(parent, id)); }

void SetControlText(HWND parent, int id, const std::string& text) {
  SendMessageA(Control(parent, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::vector<std::string> EditLines(HWND parent, int id) {
  HWND edit = Control(parent, id);
  std::vector<std::string> lines;
  const LRESULT count = SendMessageA(edit, EM_GETLINECOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    // EM_LINELENGTH takes the index of a character of the line.
    const LRESULT first = SendMessageW(edit, EM_LINEINDEX, i, 0);
    std::wstring line = WideBuffer(first < 0 ? 0 : SendMessageW(edit, EM_LINELENGTH, first, 0));
    // EM_GETLINE reads the buffer size from its first word.
    line[0] = static_cast<wchar_t>(line.size() - 1);
    const LRESULT got = SendMessageW(edit, EM_GETLINE, i, reinterpret_cast<LPARAM>(line.data()));
    line.resize(static_cast<size_t>(got > 0 ? got : 0));
    lines.push_back(FromWide(line));
  }
  return lines;
}

std::vector<std::string> ComboItems(HWND parent, int id) {
  HWND combo = Control(parent, id);
  std::vector<std::string> items;
  const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    std::wstring item = WideBuffer(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0));
    SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
    items.push_back(FromWide(item));
  }
  return items;
}

int ComboSelection(HWND parent, int id) {
  return static_cast<int>(SendMessageA(Control(parent, id), CB_GETCURSEL, 0, 0));
}

bool ComboSelect(HWND parent, int id, int index) {
  HWND combo = Control(parent, id);
  if (SendMessageA(combo, CB_SETCURSEL, index, 0) != index) return false;
  SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  return true;
}

bool IsChecked(HWND parent, int id) {
  return SendMessageA(Control(parent, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void SetChecked(HWND parent, int id, bool checked) {
  if (IsChecked(parent, id) != checked) ClickButton(parent, id);
}

void ClickButton(HWND parent, int id) { SendMessageA(Control(parent, id), BM_CLICK, 0, 0); }

void PickMenuCommand(HWND window, int commandId) { PostMessageA(window, WM_COMMAND, MAKEWPARAM(commandId, 0), 0); }

HWND FindMessageBox(const std::string& caption, DWORD pid, DWORD timeoutMs) {
  return FindTopWindow(caption, pid, timeoutMs, "#32770");
}

std::string MessageBoxText(HWND box) {
  // The text of a message box is its static control with id 0xFFFF.
  return WindowText(GetDlgItem(box, 0xFFFF));
}

void AnswerMessageBox(HWND box, int buttonId) {
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, buttonId)));
}

int ListViewCount(HWND listView) { return static_cast<int>(SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0)); }

std::string ListViewItemText(HWND listView, int item, int subItem) {
  // A list view reports no text length: the buffer grows until the text
  // copied no longer fills it.
  for (size_t size = 64; size <= 32768; size *= 2) {
    RemoteBuffer remote(listView, sizeof(LVITEMA) + size);
    if (!remote.Valid()) return {};
    LVITEMA lvi{};
    lvi.iSubItem = subItem;
    lvi.cchTextMax = static_cast<int>(size);
    lvi.pszText = remote.Address() + sizeof(LVITEMA);
    if (!remote.Write(0, &lvi, sizeof lvi)) return {};
    const LRESULT copied = SendMessageA(listView, LVM_GETITEMTEXTA, item, reinterpret_cast<LPARAM>(remote.Address()));
    if (copied >= 0 && static_cast<size_t>(copied) + 1 >= size) continue;
    std::string text(size, '\0');
    if (!remote.Read(sizeof(LVITEMA), text.data(), size)) return {};
    text.resize(strnlen(text.c_str(), size));
    return text;
  }
  return {};
}

std::wstring ListViewItemTextW(HWND listView, int item, int subItem) {
  for (size_t size = 64; size <= 16384; size *= 2) {
    const size_t bytes = size * sizeof(wchar_t);
    RemoteBuffer remote(listView, sizeof(LVITEMW) + bytes);
    if (!remote.Valid()) return {};
    LVITEMW lvi{};
    lvi.iSubItem = subItem;
    lvi.cchTextMax = static_cast<int>(size);
    lvi.pszText = reinterpret_cast<wchar_t*>(remote.Address() + sizeof(LVITEMW));
    if (!remote.Write(0, &lvi, sizeof lvi)) return {};
    const LRESULT copied = SendMessageW(listView, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(remote.Address()));
    if (copied >= 0 && static_cast<size_t>(copied) + 1 >= size) continue;
    std::wstring text(size, L'\0');
    if (!remote.Read(sizeof(LVITEMW), text.data(), bytes)) return {};
    text.resize(wcsnlen(text.c_str(), size));
    return text;
  }
  return {};
}

int ListViewFindW(HWND listView, const std::wstring& text) {
  const int count = ListViewCount(listView);
  for (int i = 0; i < count; ++i)
    if (ListViewItemTextW(listView, i) == text) return i;
  return -1;
}

bool ListViewChecked(HWND listView, int item) {
  const LRESULT state = SendMessageA(listView, LVM_GETITEMSTATE, item, LVIS_STATEIMAGEMASK);
  return ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;
}

bool ListViewSetChecked(HWND listView, int item, bool checked) {
  RemoteBuffer remote(listView, sizeof(LVITEMA));
  if (!remote.Valid()) return false;
  LVITEMA lvi{};
  lvi.stateMask = LVIS_STATEIMAGEMASK;
  lvi.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
  if (!remote.Write(0, &lvi, sizeof lvi)) return false;
  return SendMessageA(listView, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(remote.Address())) != 0;
}

bool ListViewSelect(HWND listView, int item) {
  RemoteBuffer remote(listView, sizeof(LVITEMA));
  if (!remote.Valid()) return false;
  LVITEMA lvi{};
  lvi.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  lvi.state = LVIS_SELECTED | LVIS_FOCUSED;
  if (!remote.Write(0, &lvi, sizeof lvi)) return false;
  return SendMessageA(listView, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(remote.Address())) != 0;
}

int ListViewFind(HWND listView, const std::string& text) {
  const int count = ListViewCount(listView);
  for (int i = 0; i < count; ++i)
    if (ListViewItemText(listView, i) == text) return i;
  return -1;
}
