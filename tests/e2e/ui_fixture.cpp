// A small program built on the window layer, for the tests of that layer
// and of the UI driver: a form from a table at 120 DPI, a timer, a tray
// icon, a worker thread that runs code on the main thread, and a wait for
// "Ok" that sleeps between messages. What happened goes to the file named
// on the command line.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <string>
#include <thread>

#include "form.h"
#include "message_pump.h"
#include "synchronize.h"
#include "tray_icon.h"
#include "ui_fixture_ids.h"
#include "window_timer.h"

namespace {

// The private message id given to the tray icon for its notifications; FixtureProc has no case for
// it, so such messages fall through to DefWindowProcA.
constexpr UINT kTrayMessage = WM_APP + 1;

// Each row gives id, class, text, style, a value left at 0, then left, top, width and height in
// the 120-DPI units named to CreateControls below; the layer test expects Ok's x of 201 to become
// MulDiv(201, 96, 120) = 161 on a 96-DPI screen.
const ControlSpec kControls[] = {
    {kMemo, "EDIT", "", WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0, 20, 20, 464, 100},
    {kCombo, "COMBOBOX", "", WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 236, 130, 251, 200},
    {kCheck, "BUTTON", "Check me", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 20, 130, 179, 21},
    {kList, WC_LISTVIEWA, "", WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_NOCOLUMNHEADER, 0, 20, 160, 300, 80},
    {kOk, "BUTTON", "Ok", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 201, 246, 92, 31},
    {kTicks, "STATIC", "0", 0, 0, 20, 250, 40, 16},
};

// State shared by WinMain and FixtureProc through the context pointer handed to CreateForm;
// WinMain reads it back after the wait loop to write the result file.
struct Fixture {
  int okClicks = 0;
  int ticks = 0;
  std::string answer = "none";
  // Null until WinMain creates the timer after the form exists, which is why WM_TIMER checks it
  // before use.
  WindowTimer* timer = nullptr;
};

LRESULT CALLBACK FixtureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The pointer passed as the third argument of CreateForm, as FormContextFromMessage returns it
  // for this window and message.
  auto* fixture = static_cast<Fixture*>(FormContextFromMessage(window, message, lParam));
  switch (message) {
    case WM_COMMAND:
      // Only BN_CLICKED from kOk counts, and a non-zero count is what ends WinMain's wait loop.
      if (LOWORD(wParam) == kOk && HIWORD(wParam) == BN_CLICKED) ++fixture->okClicks;
      // kAskCommand has no control in the table; the test sends it as a command. MessageBoxA runs
      // its own modal loop here, so answer changes only after the box closes, to "yes" for IDYES
      // and "no" for anything else.
      if (LOWORD(wParam) == kAskCommand)
        fixture->answer = MessageBoxA(window, "Proceed?", "Question", MB_YESNO | MB_ICONQUESTION) == IDYES ? "yes" : "no";
      return 0;
    case WM_TIMER:
      // The id check ignores WM_TIMER from any timer but this WindowTimer.
      if (fixture->timer && wParam == fixture->timer->Id()) {
        // The third tick switches the timer off, so ticks stops at 3, about 150 ms after the start
        // at 50 ms a tick.
        if (++fixture->ticks == 3) fixture->timer->SetEnabled(false);
        // The static control mirrors the count so a test can poll its text for "3".
        SetDlgItemInt(window, kTicks, static_cast<UINT>(fixture->ticks), FALSE);
      }
      return 0;
    case WM_CLOSE:
      return 0;  // only "Ok" ends the fixture
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  // The whole command line is the result path, taken as it is with no quote stripping; the test
  // passes the path unquoted.
  const std::string resultPath = commandLine ? commandLine : "";
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  // Exit codes 2 to 5 each mark one failing step; 2 is a failed setup of the cross-thread calls.
  if (!InitSynchronize()) return 2;

  Fixture fixture;
  // A client area of 495 by 284 in 120-DPI units; the layer test expects MulDiv(495, dpi, 120) by
  // MulDiv(284, dpi, 120).
  const FormSpec spec{"SuiteUiFixture", "UI Fixture", 495, 284, 120,
                      WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME, WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT,
                      "MS Sans Serif", 14, 1, true};
  HWND form = CreateForm(spec, FixtureProc, &fixture);
  if (!form || !CreateControls(form, kControls, 120)) return 3;
  AddDialogKeyForm(form);

  SetWindowTextA(GetDlgItem(form, kMemo), "line one\r\nline two");
  // Without CBS_SORT the items keep this order, so index 0 is "Close" (selected next) and index 2
  // is "Beta".
  for (const char* item : {"Close", "Alpha", "Beta"})
    SendDlgItemMessageA(form, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendDlgItemMessageA(form, kCombo, CB_SETCURSEL, 0, 0);
  HWND list = GetDlgItem(form, kList);
  // The checkbox style gives each row a state checkbox, read back below through
  // ListView_GetCheckState.
  ListView_SetExtendedListViewStyle(list, LVS_EX_CHECKBOXES);
  // A report-view list shows item text only in a column, so one width-only column is added; its
  // header is hidden by LVS_NOCOLUMNHEADER.
  LVCOLUMNA column{};
  column.mask = LVCF_WIDTH;
  column.cx = 200;
  SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
  const char* names[] = {"first.exe", "second.exe"};
  for (int i = 0; i < 2; ++i) {
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = const_cast<char*>(names[i]);
    SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  }

  WindowTimer timer(form, 7, 50);
  fixture.timer = &timer;
  timer.SetEnabled(true);
  TrayIcon tray(form, 1, kTrayMessage, LoadIconA(nullptr, IDI_APPLICATION));
  tray.SetHint("fixture");
  // Whether the icon could be shown is kept for the "tray=" line of the result.
  const bool trayShown = tray.SetVisible(true);

  // A worker hands work to the main thread and waits for it.
  DWORD syncThread = 0;
  // The worker blocks in Synchronize until the main thread runs the lambda, so syncThread ends up
  // holding the id of the thread that ran it, compared below for "sync=".
  std::thread worker([&] { Synchronize([&] { syncThread = GetCurrentThreadId(); }); });

  ShowWindow(form, SW_SHOW);
  // Each pass sleeps until messages arrive and dispatches them, which also serves the timer and
  // the worker's Synchronize request; a false return exits with code 4.
  while (fixture.okClicks == 0)
    if (!WaitAndProcessMessages()) return 4;
  // Joined only after the loop: the worker cannot return until the main thread has pumped its
  // request.
  worker.join();

  const HWND check = GetDlgItem(form, kCheck);
  std::string result;
  // Each result line is "key=value\n", the form the tests search for, e.g. "combo=2\n".
  result += "combo=" + std::to_string(SendDlgItemMessageA(form, kCombo, CB_GETCURSEL, 0, 0)) + "\n";
  result += "check=" + std::to_string(SendMessageA(check, BM_GETCHECK, 0, 0) == BST_CHECKED) + "\n";
  result += "listchecked=";
  for (int i = 0; i < 2; ++i)
    if (ListView_GetCheckState(list, i)) result += std::to_string(i);
  result += "\n";
  result += "answer=" + fixture.answer + "\n";
  result += "ticks=" + std::to_string(fixture.ticks) + "\n";
  result += std::string("sync=") + (syncThread == GetCurrentThreadId() ? "main" : "other") + "\n";
  result += "tray=" + std::to_string(trayShown) + "\n";
  // Binary mode writes "\n" as it is, matching the tests' find() on "\n"-ended lines.
  FILE* out = std::fopen(resultPath.c_str(), "wb");
  if (!out) return 5;
  std::fputs(result.c_str(), out);
  std::fclose(out);
  DestroyForm(form);
  return 0;
}
