#include "main_form.h"

#include <windowsx.h>

#include <map>

#include "form.h"
#include "handler_guard.h"
#include "process_utils.h"
#include "prosk_ids.h"
#include "termination_order.h"

namespace {

constexpr int kDesignDpi = 96;
// Outer size and place of the window at the design resolution.
constexpr int kLeft = 267, kTop = 277, kWidth = 540, kHeight = 284;
constexpr int kItemHeight = 16;

const char kTerminateText[] = "Terminate selected processes";
const char kQuestionText[] = "Do you wan't to terminate selected processes?";

}  // namespace

TForm1::~TForm1() {
  if (form_) DestroyForm(form_);
  if (popupMenu1_) DestroyMenu(popupMenu1_);
  if (smallIcons_) ImageList_Destroy(smallIcons_);
}

bool TForm1::Create() {
  const FormSpec spec{kProskWindowClass, kProskCaption, kWidth, kHeight, kDesignDpi,
                      WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, "MS Sans Serif", 13, 1, false};
  form_ = CreateForm(spec, WindowProc, this);
  if (!form_ || !CreateMenus() || !CreateList()) return false;
  SetWindowPos(form_, nullptr, ScaleForDpi(kLeft, kDesignDpi), ScaleForDpi(kTop, kDesignDpi),
               ScaleForDpi(kWidth, kDesignDpi), ScaleForDpi(kHeight, kDesignDpi), SWP_NOZORDER | SWP_NOACTIVATE);
  LayOutList();
  return true;
}

bool TForm1::CreateMenus() {
  HMENU mainMenu1 = CreateMenu();
  if (!mainMenu1) return false;
  AppendMenuA(mainMenu1, MF_STRING, kRefresh1, "Refresh");
  AppendMenuA(mainMenu1, MF_STRING, kTerminateselectedprocesses1, kTerminateText);
  AppendMenuA(mainMenu1, MF_STRING, kClose1, "Close");
  if (!SetMenu(form_, mainMenu1)) {  // the window owns its menu from here on
    DestroyMenu(mainMenu1);
    return false;
  }
  popupMenu1_ = CreatePopupMenu();
  if (!popupMenu1_) return false;
  return AppendMenuA(popupMenu1_, MF_STRING, kTerminateselectedprocesses2, kTerminateText) != FALSE;
}

bool TForm1::CreateList() {
  const ControlSpec spec{kClist1, WC_LISTVIEWA, "",
                         WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL |
                             LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS,
                         WS_EX_CLIENTEDGE, 0, 0, kWidth, kHeight};
  if (!CreateControls(form_, &spec, 1, kDesignDpi)) return false;
  clist1_ = GetDlgItem(form_, kClist1);
  ListView_SetExtendedListViewStyle(clist1_, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  LVCOLUMNA column{};
  column.mask = LVCF_WIDTH;
  column.cx = ScaleForDpi(kWidth, kDesignDpi);
  if (SendMessageA(clist1_, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column)) != 0) return false;
  // Icons a line high set the item height.
  const int iconSize = ScaleForDpi(kItemHeight, kDesignDpi);
  smallIcons_ = ImageList_Create(iconSize, iconSize, ILC_COLOR32 | ILC_MASK, 16, 16);
  if (smallIcons_) ListView_SetImageList(clist1_, smallIcons_, LVSIL_SMALL);
  SetFocus(clist1_);
  return true;
}

void TForm1::LayOutList() {
  RECT client{};
  if (!GetClientRect(form_, &client)) return;
  MoveWindow(clist1_, 0, 0, client.right, client.bottom, TRUE);
  // The one column spans the list, less a vertical scroll bar if any.
  RECT inner{};
  if (GetClientRect(clist1_, &inner)) ListView_SetColumnWidth(clist1_, 0, inner.right);
}

void TForm1::Show(int showCommand) {
  ShowWindow(form_, showCommand);
  UpdateWindow(form_);
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<TForm1*>(FormContextFromMessage(window, message, lParam));
  if (!self || !self->form_) return DefWindowProcA(window, message, wParam, lParam);
  return self->HandleMessage(message, wParam, lParam);
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const auto show = [this](const std::string& text) { ShowException(text); };
  switch (message) {
    case WM_SHOWWINDOW:
      if (wParam) RunHandler([this] { FormShow(); }, show);
      break;
    case WM_SIZE:
      LayOutList();
      return 0;
    case WM_SETFOCUS:
      SetFocus(clist1_);
      return 0;
    case WM_COMMAND:
      if (lParam == 0) {  // menus and accelerators, not control notifications
        const int id = LOWORD(wParam);
        RunHandler([this, id] { OnCommand(id); }, show);
        return 0;
      }
      break;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->hwndFrom == clist1_ && header->code == LVN_KEYDOWN)
        OnListKey(reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey);
      break;
    }
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wParam) == clist1_) {
        OnContextMenu(lParam);
        return 0;
      }
      break;
    case WM_CLOSE: {
      DestroyForm(form_);
      form_ = nullptr;
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(form_, message, wParam, lParam);
}

void TForm1::OnCommand(int id) {
  switch (id) {
    case kRefresh1: Refresh1Click(); break;
    case kTerminateselectedprocesses1:
    case kTerminateselectedprocesses2: Terminateselectedprocesses1Click(); break;
    case kClose1: Close1Click(); break;
  }
}

void TForm1::OnListKey(WORD key) {
  // Posted, so the list finishes its own key handling before it is refilled
  // or a box is shown.
  if (key == VK_F5) PostMessageA(form_, WM_COMMAND, MAKEWPARAM(kRefresh1, 1), 0);
  if (key == VK_DELETE) PostMessageA(form_, WM_COMMAND, MAKEWPARAM(kTerminateselectedprocesses1, 1), 0);
}

void TForm1::OnContextMenu(LPARAM lParam) {
  POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (lParam == -1) {  // from the keyboard: at the selected line, else the list's corner
    at = POINT{0, 0};
    const int line = ListView_GetNextItem(clist1_, -1, LVNI_SELECTED);
    RECT bounds{};
    if (line >= 0 && ListView_GetItemRect(clist1_, line, &bounds, LVIR_LABEL)) at = POINT{bounds.left, bounds.bottom};
    ClientToScreen(clist1_, &at);
  }
  TrackPopupMenu(popupMenu1_, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, form_, nullptr);
}

void TForm1::ShowException(const std::string& message) {
  MessageBoxA(form_, message.c_str(), kProskCaption, MB_OK | MB_ICONERROR);
}

void TForm1::FormShow() { Refresh1Click(); }

void TForm1::Refresh1Click() {
  Proc1.Refresh();
  const SortedProcessList& processes = Proc1.ProcessList();
  SendMessageA(clist1_, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(clist1_);
  if (smallIcons_) ImageList_RemoveAll(smallIcons_);
  std::map<HICON, int> imageOfIcon;  // records of one executable share an icon
  // Lines without an icon of their own show the plain program icon, so the
  // names stay in one column.
  HICON plainIcon = LoadIconA(nullptr, IDI_APPLICATION);
  for (size_t i = 0; i < processes.Count(); ++i) {
    const TProcessInfo& record = processes.Record(i);
    int image = I_IMAGENONE;
    HICON icon = record.Icon ? IconHandle(record.Icon) : plainIcon;
    if (icon && smallIcons_) {
      auto found = imageOfIcon.find(icon);
      if (found == imageOfIcon.end()) found = imageOfIcon.emplace(icon, ImageList_AddIcon(smallIcons_, icon)).first;
      if (found->second >= 0) image = found->second;
    }
    // The list view keeps Unicode text: the name goes in as Windows spells it.
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    item.iItem = static_cast<int>(i);
    item.pszText = const_cast<wchar_t*>(processes.Name(i).c_str());
    item.lParam = static_cast<LPARAM>(i);  // the entry, whose processes the line stands for
    item.iImage = image;
    SendMessageW(clist1_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  if (ListView_GetItemCount(clist1_) > 0)
    ListView_SetItemState(clist1_, 0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
  SendMessageA(clist1_, WM_SETREDRAW, TRUE, 0);
  LayOutList();
  InvalidateRect(clist1_, nullptr, TRUE);
}

void TForm1::Terminateselectedprocesses1Click() {
  // No owner window; task-modal keeps the list from changing under the box.
  if (MessageBoxA(nullptr, kQuestionText, "Question", MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL) != IDYES) return;
  // Exactly the processes gathered for the checked lines at the last
  // refresh, each only while it is still that process; the result is not
  // looked at (the refresh shows what is left).
  std::vector<ProcessIdentity> checked;
  const SortedProcessList& processes = Proc1.ProcessList();
  for (size_t entry : CheckedEntries())
    for (const ProcessIdentity& process : processes.Processes(entry)) checked.push_back(process);
  for (const ProcessIdentity& process : TerminationOrder(checked, GetCurrentProcessId()))
    TerminateSameProcess(process.processId, process.creationTime);
  Refresh1Click();
}

void TForm1::Close1Click() { SendMessageA(form_, WM_CLOSE, 0, 0); }

std::vector<size_t> TForm1::CheckedEntries() const {
  std::vector<size_t> entries;
  const size_t count = Proc1.ProcessList().Count();
  for (int line = 0, lines = ListView_GetItemCount(clist1_); line < lines; ++line) {
    if (!ListView_GetCheckState(clist1_, line)) continue;
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = line;
    if (!SendMessageW(clist1_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) continue;
    const auto entry = static_cast<size_t>(item.lParam);
    if (entry < count) entries.push_back(entry);
  }
  return entries;
}
