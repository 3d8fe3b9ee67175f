// "Quellant.exe /quarantine": the quarantine's window and console commands.
// They run beside a working monitor: no semaphore, no window titled
// "Quellant", no scanner; the records go where the monitor's settings say.
#include "win/quarantine_program.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "ansi_text.h"
#include "form.h"
#include "pass/findings_record.h"
#include "process_utils.h"
#include "shown_name.h"
#include "utf16_text.h"
#include "win/monitor_app.h"
#include "win/quarantine_ids.h"
#include "win/quarantine_place.h"
#include "win/registry_keys.h"

namespace {

// Asks the first call for the length in UTF-16 units and lets the second fill a buffer of exactly
// that size. Empty text, and text the first call cannot convert (length 0), both give an empty
// string.
std::wstring WideFromUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

// wchar_t is 16 bits on Windows, so each UTF-16 unit, surrogates included, is copied one for one.
std::wstring WideOf(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// Reads the wide command line so names outside the ANSI code page survive, skips the first word
// (the program's path) and gives each other word as UTF-8; a line that cannot be split gives no
// arguments. CommandLineToArgvW returns one allocated block, which LocalFree releases.
std::vector<std::string> CommandLineArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!words) return arguments;
  for (int i = 1; i < count; ++i) {
    const std::wstring word = words[i];
    arguments.push_back(Utf8FromUtf16(std::u16string(word.begin(), word.end())));
  }
  LocalFree(words);
  return arguments;
}

// The registry as the item's view shows it; names by their exact spelling.
class WinQuarantineRegistry : public QuarantineRegistry {
 public:
  // Three answers: true, false, or nothing when existence cannot be told. A key that cannot be
  // opened for another reason than being absent, or a value that is neither plainly missing nor
  // readable, gives nothing.
  std::optional<bool> ValueExists(const QuarantineItem& value) override {
    UniqueRegKey key;
    const LONG opened = Open(value, KEY_QUERY_VALUE, key);
    if (opened == ERROR_FILE_NOT_FOUND) return false;  // no key, no value
    if (opened != ERROR_SUCCESS) return std::nullopt;
    const WideName name = WideOf(value.name);
    if (ValueMissingExactly(key.Get(), name)) return false;
    DWORD type = 0;
    std::string bytes;
    if (QueryValueExactly(key.Get(), name, type, bytes)) return true;
    return std::nullopt;
  }
  // RegCreateKeyExW makes the key path when it is absent, in the item's registry view. An unknown
  // root or a NUL in the path fails before any call, and UniqueRegKey closes the key on every
  // return.
  bool WriteValue(const QuarantineItem& value) override {
    const HKEY root = RootOf(value.root);
    const std::wstring path = WideOf(value.key);
    if (!root || path.find(L'\0') != std::wstring::npos) return false;
    HKEY created = nullptr;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | ViewOf(value), nullptr, &created,
                        nullptr) != ERROR_SUCCESS)
      return false;
    UniqueRegKey key(created);
    return SetValueExactly(key.Get(), WideOf(value.name), value.type, value.data);
  }

 private:
  // Only the full predefined names match; any other spelling gives null, which Open and WriteValue
  // treat as failure.
  static HKEY RootOf(const std::string& root) {
    if (root == "HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
    if (root == "HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
    if (root == "HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
    if (root == "HKEY_USERS") return HKEY_USERS;
    if (root == "HKEY_CURRENT_CONFIG") return HKEY_CURRENT_CONFIG;
    return nullptr;
  }
  // A view of 32 picks the 32-bit registry; every other value picks the 64-bit one.
  static REGSAM ViewOf(const QuarantineItem& value) { return value.view == 32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY; }
  // Returns the Win32 status rather than a bool, so ValueExists can tell an absent key (no value)
  // from a failure to open. The key is reset only on success.
  static LONG Open(const QuarantineItem& value, REGSAM access, UniqueRegKey& key) {
    const HKEY root = RootOf(value.root);
    const std::wstring path = WideOf(value.key);
    // A key path is opened by the wide API, which a NUL would cut short.
    if (!root || path.find(L'\0') != std::wstring::npos) return ERROR_INVALID_PARAMETER;
    HKEY opened = nullptr;
    const LONG status = RegOpenKeyExW(root, path.c_str(), 0, access | ViewOf(value), &opened);
    if (status == ERROR_SUCCESS) key.Reset(opened);
    return status;
  }
};

// ShownName gets a converter that returns a character's ANSI spelling only when the conversion is
// exact, and nothing otherwise, leaving those characters to ShownName.
std::string AnsiShown(const std::u16string& text) {
  return ShownName(text, [](const std::u16string& character) -> std::optional<std::string> {
    const AnsiText ansi = AnsiFromWide(std::wstring(character.begin(), character.end()));
    if (!ansi.exact) return std::nullopt;
    return ansi.text;
  });
}

// A restore or a removal for good, for the Event Log and the findings file.
void RecordDone(RecordKind kind, const QuarantineEntry& entry) {
  // An entry without an item, from an id not in the list, gives a record with only its id and the
  // reason "user".
  FindingRecord record;
  record.event = RecordEvent::Quarantine;
  record.kind = kind;
  record.quarantineId = entry.id;
  record.why = "user";
  if (entry.item && entry.item->kind == QuarantineKind::File) {
    const std::string shown = AnsiShown(entry.item->path);
    record.paths.push_back(shown);
    record.exactPaths.push_back(entry.item->path);
  } else if (entry.item) {
    record.root = entry.item->root;
    record.key = AnsiShown(entry.item->key);
    record.value = AnsiShown(entry.item->name);
    record.exactValue = entry.item->name;
  }
  WriteFindingRecord(record);
}

// Lists the whole quarantine on each call. An unknown id gives an entry with that id and no item,
// so the record still names the id.
QuarantineEntry EntryOf(QuarantinePlace& place, const std::string& id) {
  for (QuarantineEntry& entry : ListQuarantine(place.files, place.folder))
    if (entry.id == id) return entry;
  return QuarantineEntry{id, std::nullopt, 0};
}

// The entry is read before RestoreItem acts, so the record describes the item as it was. Only
// kQuarantineDone is recorded, and message is passed back either way for the caller to show.
QuarantineExit Restore(QuarantinePlace& place, const std::string& id, std::string& message) {
  const QuarantineEntry entry = EntryOf(place, id);
  WinQuarantineRegistry registry;
  const QuarantineExit exit = RestoreItem(place, registry, id, message);
  if (exit == kQuarantineDone) RecordDone(RecordKind::QuarantineRestored, entry);
  return exit;
}

// Same order as Restore; removal goes through the files and folder only, so no registry is built.
QuarantineExit Remove(QuarantinePlace& place, const std::string& id, std::string& message) {
  const QuarantineEntry entry = EntryOf(place, id);
  const QuarantineExit exit = RemoveItemForGood(place.files, place.folder, id, message);
  if (exit == kQuarantineDone) RecordDone(RecordKind::QuarantineRemoved, entry);
  return exit;
}

// The console's output: UTF-16 to a console, UTF-8 to a file or pipe.
class ConsoleText {
 public:
  // If either standard handle is unusable, attaches to the parent's console and opens CONOUT$ for
  // whichever is missing. Without a parent console, AttachConsole fails and writes to that handle
  // do nothing.
  ConsoleText() {
    out_ = Usable(GetStdHandle(STD_OUTPUT_HANDLE));
    error_ = Usable(GetStdHandle(STD_ERROR_HANDLE));
    // Started from a console, a windows program inherits no output: it
    // writes to its parent's console.
    if ((!out_ || !error_) && AttachConsole(ATTACH_PARENT_PROCESS)) {
      console_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
      if (console_ == INVALID_HANDLE_VALUE) console_ = nullptr;
      if (!out_) out_ = console_;
      if (!error_) error_ = console_;
    }
  }
  // Closes only the CONOUT$ handle this object opened, never the inherited standard handles.
  ~ConsoleText() {
    if (console_) CloseHandle(console_);
  }
  // A copy would close console_ a second time.
  ConsoleText(const ConsoleText&) = delete;
  ConsoleText& operator=(const ConsoleText&) = delete;
  void Out(const std::string& utf8) { Write(out_, utf8); }
  void Error(const std::string& utf8) { Write(error_, utf8); }

 private:
  // GetFileType gives FILE_TYPE_UNKNOWN for a handle that is neither a file, a pipe nor a console,
  // for example the empty handles of a program with no console and no redirection.
  static HANDLE Usable(HANDLE handle) {
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN ? handle : nullptr;
  }
  // A handle whose console mode can be read is a console: it gets UTF-16 through WriteConsoleW, so
  // any character shows whatever the code page. Other handles get the raw UTF-8 bytes. Both loops
  // write in parts, 8192 units or 64 KiB at a time, and move on by what was written; 20000 units
  // go as 8192, 8192 and 3616. An error or a write of zero stops the loop, which could otherwise
  // spin.
  static void Write(HANDLE handle, const std::string& utf8) {
    if (!handle) return;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
      std::wstring wide = WideFromUtf8(utf8);
      for (size_t at = 0; at < wide.size();) {
        DWORD written = 0;
        const DWORD part = static_cast<DWORD>(std::min<size_t>(wide.size() - at, 8192));
        if (!WriteConsoleW(handle, wide.data() + at, part, &written, nullptr) || written == 0) return;
        at += written;
      }
      return;
    }
    for (size_t at = 0; at < utf8.size();) {
      DWORD written = 0;
      const DWORD part = static_cast<DWORD>(std::min<size_t>(utf8.size() - at, 1 << 16));
      if (!WriteFile(handle, utf8.data() + at, part, &written, nullptr) || written == 0) return;
      at += written;
    }
  }
  HANDLE out_ = nullptr;
  HANDLE error_ = nullptr;
  HANDLE console_ = nullptr;
};

// Listing prints one line per entry and succeeds even when the quarantine is empty. Restore and
// delete print their message to output on success and to error otherwise, and return the
// QuarantineExit. Any other kind prints the usage text.
int RunConsole(const QuarantineCommand& command, QuarantinePlace& place) {
  ConsoleText console;
  std::string message;
  QuarantineExit exit = kQuarantineDone;
  switch (command.kind) {
    case QuarantineCommand::Kind::List:
      for (const QuarantineEntry& entry : ListQuarantine(place.files, place.folder))
        console.Out(QuarantineListLine(entry) + "\n");
      return kQuarantineDone;
    case QuarantineCommand::Kind::Restore:
      exit = Restore(place, command.id, message);
      break;
    case QuarantineCommand::Kind::Delete:
      exit = Remove(place, command.id, message);
      break;
    default:
      console.Error(kQuarantineUsageText);
      return kQuarantineUsage;
  }
  if (exit == kQuarantineDone)
    console.Out(message + "\n");
  else
    console.Error(message + "\n");
  return exit;
}

// The window.
constexpr int kDesignDpi = 96;
// Positions are in 96-dpi units on the 760-wide form: the list runs from 8 to 752, and the buttons
// end at 624 and 752, leaving an 8-unit margin on the right.
const ControlSpec kQuarantineControls[] = {
    {kQuarantineList, WC_LISTVIEWA, "",
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, 8, 8, 744, 272},
    {kQuarantineNote, "STATIC",
     "A restored file that is not in the database is reported by the next pass as a new file.",
     WS_VISIBLE | SS_LEFT, 0, 8, 288, 744, 18},
    {kQuarantineRestore, "BUTTON", "Restore", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 512, 316, 112, 28},
    {kQuarantineDelete, "BUTTON", "Delete for good", WS_VISIBLE | WS_TABSTOP, 0, 632, 316, 120, 28},
};

// entries mirrors the list's rows: each row's lParam is an index into it, and FillList rebuilds
// both together.
struct QuarantineWindow {
  QuarantinePlace* place = nullptr;
  HWND form = nullptr;
  std::vector<QuarantineEntry> entries;
};

HWND ListOf(HWND form) { return GetDlgItem(form, kQuarantineList); }

// The width is given at kDesignDpi and scaled to the screen's dpi by ScaleForDpi.
void AddColumn(HWND list, int index, const wchar_t* title, int width) {
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  column.pszText = const_cast<wchar_t*>(title);
  column.cx = ScaleForDpi(width, kDesignDpi);
  column.iSubItem = index;
  SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
}

// SendMessageW returns only once the control has copied the text, so the local buffer only needs
// to last for the call.
void SetCell(HWND list, int item, int subItem, const std::string& utf8) {
  std::wstring text = WideFromUtf8(utf8);
  LVITEMW cell{};
  cell.iSubItem = subItem;
  cell.pszText = &text[0];
  SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&cell));
}

// Clears every row and rereads the quarantine, so rows and entries stay in step after each action.
// A row whose insertion fails is skipped, but its entry keeps its index, so the other rows' lParam
// values still match.
void FillList(QuarantineWindow& window) {
  HWND list = ListOf(window.form);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  window.entries = ListQuarantine(window.place->files, window.place->folder);
  for (size_t i = 0; i < window.entries.size(); ++i) {
    const QuarantineRow row = QuarantineRowOf(window.entries[i]);
    std::wstring when = WideFromUtf8(row.when);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = static_cast<int>(i);
    item.pszText = &when[0];
    item.lParam = static_cast<LPARAM>(i);
    const int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (at < 0) continue;
    SetCell(list, at, 1, row.what);
    SetCell(list, at, 2, row.size);
    SetCell(list, at, 3, row.why);
  }
}

// The entry of the selected line; null when none is selected.
const QuarantineEntry* SelectedEntry(QuarantineWindow& window) {
  // Goes by the row's lParam rather than its position, and gives null for an index outside
  // entries.
  HWND list = ListOf(window.form);
  const int selected = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  if (selected < 0) return nullptr;
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = selected;
  if (!SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  const size_t index = static_cast<size_t>(item.lParam);
  return index < window.entries.size() ? &window.entries[index] : nullptr;
}

// The id is copied first: FillList replaces entries, which would leave the entry pointer dangling.
// The list is refreshed whatever the outcome, and a warning box shows only on failure.
void Act(QuarantineWindow& window, bool restore) {
  const QuarantineEntry* entry = SelectedEntry(window);
  if (!entry) return;
  const std::string id = entry->id;
  std::string message;
  const QuarantineExit exit =
      restore ? Restore(*window.place, id, message) : Remove(*window.place, id, message);
  FillList(window);
  if (exit != kQuarantineDone)
    MessageBoxW(window.form, WideFromUtf8(message).c_str(), WideFromUtf8(kQuarantineWindowCaption).c_str(),
                MB_OK | MB_ICONWARNING);
}

// The context can be null for messages that come before the form has it, so clicks are handled
// only once it is set. WM_DESTROY posts WM_QUIT, which ends the loop in RunWindow.
LRESULT CALLBACK QuarantineWindowProc(HWND form, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* window = static_cast<QuarantineWindow*>(FormContextFromMessage(form, message, lParam));
  switch (message) {
    case WM_COMMAND:
      if (window && HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == kQuarantineRestore) Act(*window, true);
        if (LOWORD(wParam) == kQuarantineDelete) Act(*window, false);
        return 0;
      }
      break;
    case WM_CLOSE:
      DestroyForm(form);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(form, message, wParam, lParam);
}

// The list-view class is registered before the controls are made. window lives on this stack
// frame, so the form must not outlive the loop below. Full-row selection lets a click on any cell
// select the line, and the columns total 740 units, inside the list's 744.
int RunWindow(QuarantinePlace& place) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  QuarantineWindow window;
  window.place = &place;
  FormSpec spec{kQuarantineWindowClass, kQuarantineWindowCaption, 760, 352, kDesignDpi,
                WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, "Tahoma", 13, 1, true};
  spec.unicode = true;
  window.form = CreateForm(spec, QuarantineWindowProc, &window);
  if (!window.form) return kQuarantineFailed;
  if (!CreateControls(window.form, kQuarantineControls, kDesignDpi)) {
    DestroyForm(window.form);
    return kQuarantineFailed;
  }
  HWND list = ListOf(window.form);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  AddColumn(list, 0, L"When", 166);
  AddColumn(list, 1, L"What", 300);
  AddColumn(list, 2, L"Size", 60);
  AddColumn(list, 3, L"Why", 214);
  FillList(window);
  ShowWindow(window.form, SW_SHOWNORMAL);
  MSG msg;
  // GetMessageW returns -1 on error and 0 on WM_QUIT, and both end the loop. IsDialogMessageW
  // gives Tab moves between the controls and Enter for the default Restore button.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(window.form, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return kQuarantineDone;
}

}  // namespace

// The words after the program's path are handed to ParseQuarantineCommand.
std::optional<QuarantineCommand> QuarantineCommandOfCommandLine() {
  return ParseQuarantineCommand(CommandLineArguments());
}

// The settings are read only to find the quarantine folder. When that folder cannot be resolved,
// the window form reports it in a message box and the console forms on standard error, and both
// return kQuarantineFailed.
int RunQuarantineCommand(const QuarantineCommand& command) {
  MonitorState& m = Monitor();
  m.programFolder = ProgramFolder();
  try {
    ReadSettings(m.settings);
  } catch (...) {
    // A setting of the wrong type: the defaults serve; the monitor says so when it starts.
  }
  std::optional<QuarantinePlace> place = SystemQuarantinePlace(m.settings.quarantineFolder);
  if (!place) {
    const char text[] = "The quarantine's folder has no path the system can reach.";
    if (command.kind == QuarantineCommand::Kind::Window)
      MessageBoxA(nullptr, text, kQuarantineWindowCaption, MB_OK | MB_ICONWARNING);
    else
      ConsoleText().Error(std::string(text) + "\n");
    return kQuarantineFailed;
  }
  if (command.kind == QuarantineCommand::Kind::Window) return RunWindow(*place);
  return RunConsole(command, *place);
}
