// The alert window (Form1, also the monitor's main window: it receives the
// scanner's commands and the timer) and the "Program name" dialog.
#include <windows.h>

#include "pass/alert_layout.h"
#include "form.h"
#include "message_pump.h"
#include "win/monitor_app.h"
#include "win/monitor_ids.h"
#include "process_utils.h"

namespace {

// Laid out at 120 pixels per inch.
const ControlSpec kAlertControls[] = {
    // Created in tab order: Button1, cb1, Memo1, c1, Button2.
    {kButton1, "BUTTON", "Ok", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 201, 246, 92, 31},
    {kCb1, "COMBOBOX", "", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 236, 207, 251, 24 + 160},
    {kMemo1, "EDIT", "", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0, 20, 20, 464, 178},
    {kC1, "BUTTON", "Add files to delete files list.", WS_TABSTOP | BS_AUTOCHECKBOX, 0, 305, 260, 179, 21},
    {kButton2, "BUTTON", "+", WS_VISIBLE | WS_TABSTOP, 0, 453, 236, 33, 21},
    {kLabel1, "STATIC", "Select action:", WS_VISIBLE | SS_LEFTNOWORDWRAP, 0, 150, 210, 80, 16},
    // A separator: only the top edge of the bevel shows.
    {kBevel1, "STATIC", "", WS_VISIBLE | SS_ETCHEDHORZ, 0, -4, 202, 484, 2},
};

// Laid out at 96 pixels per inch.
const ControlSpec kProgramNameControls[] = {
    {kPnameLabel1, "STATIC", "Insert program name for selected files:", WS_VISIBLE | SS_LEFTNOWORDWRAP, 0, 13, 8, 178,
     13},
    {kPnameEdit1, "EDIT", "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 13, 24, 241, 21},
    {kPnameButton1, "BUTTON", "Ok", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 96, 56, 75, 25},
};

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME;
// Topmost keeps both windows above others, and WS_EX_CONTROLPARENT lets Tab move among their child
// controls.
constexpr DWORD kDialogExStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST | WS_EX_CONTROLPARENT;

// Stores the combo's selected index and the check box state. ShowAlert's loop ends once
// alertChoice is no longer -1.
void Button1Click() {  // "Ok"
  MonitorState& m = Monitor();
  HWND form = Ui().form;
  m.alertChoice = static_cast<int>(SendDlgItemMessageA(form, kCb1, CB_GETCURSEL, 0, 0));
  m.alertAddToDeleteList = IsDlgButtonChecked(form, kC1) == BST_CHECKED;
  ShowWindow(form, SW_HIDE);
}

// Toggles the check box. Hiding it also unchecks it and clears the stored answer, so a hidden box
// never adds files to the delete list.
void Button2Click() {  // "+" / "-"
  HWND form = Ui().form;
  HWND c1 = GetDlgItem(form, kC1);
  if (IsWindowVisible(c1)) {
    ShowWindow(c1, SW_HIDE);
    CheckDlgButton(form, kC1, BST_UNCHECKED);
    Monitor().alertAddToDeleteList = false;
    SetDlgItemTextA(form, kButton2, "+");
  } else {
    ShowWindow(c1, SW_SHOW);
    SetDlgItemTextA(form, kButton2, "-");
  }
}

LRESULT CALLBACK Form1Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // IDOK, which Enter brings, is taken as a click on Ok.
      if (HIWORD(wParam) == BN_CLICKED || HIWORD(wParam) == 0) {
        if (LOWORD(wParam) == kButton1 || LOWORD(wParam) == IDOK) RunMonitorHandler(Button1Click);
        if (LOWORD(wParam) == kButton2) RunMonitorHandler(Button2Click);
      }
      return 0;
    case WM_COPYDATA:
      // The COPYDATASTRUCT behind lParam is valid only while this message is handled, so it is
      // handled right here.
      RunMonitorHandler([&] { WMCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam)); });
      return 0;
    case kDeferredCommandMessage:
      // wParam carries the scanner command that was put off until now.
      RunMonitorHandler([&] { CarryOutScannerCommand(static_cast<ScannerCommand>(wParam)); });
      return 0;
    case WM_TIMER:
      // Only ticks of the monitor's own timer id count, and only while Ui().timer is set.
      if (Ui().timer && wParam == kQuellantTimId) RunMonitorHandler(QuellantTimTimer);
      return 0;
    case WM_CLOSE:          // FormCloseQuery: any close request ends the monitor
    case WM_QUERYENDSESSION:
      CloseMonitor();
      return 0;
    case WM_SETCURSOR:
      // The message memo shows the arrow, like the rest of the window.
      if (reinterpret_cast<HWND>(wParam) == GetDlgItem(window, kMemo1)) {
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        // Returning TRUE keeps DefWindowProc from setting the edit's own I-beam cursor.
        return TRUE;
      }
      break;
    case WM_CTLCOLORSTATIC:  // the read-only memo and the label: window colour
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
      // A read-only edit and a static control both send WM_CTLCOLORSTATIC, so this one brush
      // serves the memo and the label. A system colour brush needs no freeing.
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    default:
      if (message == kChangeToldMessage) {
        // wParam is the watch number that the key callback or the completion poster posted.
        ChangeTold(wParam);
        return 0;
      }
      if (message == kTrayCallbackMessage) {
        // Only the double-click is noted here; nothing else is done.
        if (TrayIcon::IsDoubleClick(lParam)) Monitor().trayIconDoubleClicked = true;  // Cool1DblClick
        return 0;
      }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK PnameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kPnameButton1 || LOWORD(wParam) == IDOK) {  // Button1Click
        // The name is cut to 1023 characters by the buffer's size.
        char text[1024] = "";
        GetDlgItemTextA(window, kPnameEdit1, text, sizeof text);
        Monitor().enteredProgramName = text;
        // Setting programNameDone ends AskProgramName's wait, with the name already stored.
        Monitor().programNameDone = true;
        ShowWindow(window, SW_HIDE);
      }
      return 0;
    case WM_CLOSE:  // FormClose: closing by the close box answers with no name
      // The name stays empty, as AskProgramName cleared it.
      Monitor().programNameDone = true;
      ShowWindow(window, SW_HIDE);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Joins the lines with CR LF, the line break a multi-line edit shows, with no break after the last
// line.
void SetMemoLines(HWND memo, const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\r\n";
    text += lines[i];
  }
  SetWindowTextA(memo, text.c_str());
}

}  // namespace

bool CreateMainForm() {
  const FormSpec spec{kAlertWindowClass, "Quellant", 495, 284, 120, kDialogStyle, kDialogExStyle,
                      "MS Sans Serif", 14, 1, true};
  HWND form = CreateForm(spec, Form1Proc, nullptr);
  if (!form) return false;
  Ui().form = form;
  // The table's positions, laid out at 120 DPI, are scaled to the screen.
  CreateControls(form, kAlertControls, 120);
  // The combo's item height of 16 at 120 DPI is scaled the same way.
  SendDlgItemMessageA(form, kCb1, CB_SETITEMHEIGHT, 0, ScaleForDpi(16, 120));
  FitLabelToText(GetDlgItem(form, kLabel1));
  // The close box is disabled; a close request still ends the monitor.
  EnableMenuItem(GetSystemMenu(form, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  AddDialogKeyForm(form);
  return true;
}

bool CreateProgramNameDialog() {
  const FormSpec spec{kProgramNameWindowClass, "Program name", 268, 87, 96, kDialogStyle, kDialogExStyle,
                      "MS Sans Serif", 11, 1, true};
  HWND dialog = CreateForm(spec, PnameProc, nullptr);
  if (!dialog) return false;
  Ui().pname = dialog;
  CreateControls(dialog, kProgramNameControls, 96);
  FitLabelToText(GetDlgItem(dialog, kPnameLabel1));
  AddDialogKeyForm(dialog);
  return true;
}

// Fills and shows the form, then pumps messages until Ok stores a choice. Returns the chosen
// index, or 0 when the message wait ends first, so an ended wait reads as the first entry.
int ShowAlert(const std::string& message, const std::string& choices, int defaultIndex) {
  MonitorState& m = Monitor();
  HWND form = Ui().form;
  // -1 means no answer yet, and the wait loop below watches for it to change.
  m.alertChoice = -1;
  SetMemoLines(GetDlgItem(form, kMemo1), AlertMemoLines(message));
  SendDlgItemMessageA(form, kCb1, CB_RESETCONTENT, 0, 0);
  for (const std::string& entry : AlertComboEntries(choices))
    SendDlgItemMessageA(form, kCb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  SetOwnPriorityClass(1);  // normal from the first alert on
  // A defaultIndex outside the entries leaves the combo with no selection.
  SendDlgItemMessageA(form, kCb1, CB_SETCURSEL, defaultIndex, 0);
  CenterOnScreen(form);
  ShowWindow(form, SW_SHOW);
  SetForegroundWindow(form);
  // Sleeps until a message comes; commands and timer ticks run meanwhile.
  while (m.alertChoice == -1 && WaitAndProcessMessages()) {
  }
  return m.alertChoice == -1 ? 0 : m.alertChoice;
}

std::string AskProgramName() {
  MonitorState& m = Monitor();
  // Reset before showing, so an earlier answer cannot end this wait at once.
  m.programNameDone = false;
  m.enteredProgramName.clear();
  HWND dialog = Ui().pname;
  // Without the dialog no name can be asked for, and the answer is empty.
  if (!dialog) return {};
  CenterOnScreen(dialog);
  ShowWindow(dialog, SW_SHOW);
  SetForegroundWindow(dialog);
  // Returns the typed name, which is empty after a close or when the message wait ends first.
  while (!m.programNameDone && WaitAndProcessMessages()) {
  }
  return m.enteredProgramName;
}

void SetTrayHint(const std::string& hint) {
  // With no tray icon the hint is dropped; otherwise setting the hint also shows the icon.
  if (!Ui().tray) return;
  Ui().tray->SetHint(hint);
  Ui().tray->SetVisible(true);
}
