/*
 * Creates top-level forms and their child controls from spec tables, in the ANSI or wide API as
 * the spec asks, with every design-DPI size scaled to the screen's DPI. CreateForm registers the
 * class once and sizes the frame so that the client area matches the scaled spec. It also creates
 * a font and keeps it in a window property. CreateControls reads that property to give each
 * control the same font, and DestroyForm removes and deletes it once the window is gone. The
 * context given to CreateForm reaches the window procedure through GWLP_USERDATA.
 */
#include "form.h"

#include <string>

namespace {

// Window property holding the HFONT that CreateForm made; CreateControls reads it and DestroyForm
// takes it back to delete it.
const char kFontProperty[] = "SuiteFormFont";

// The tables' texts are ANSI; a Unicode window takes them widened.
std::wstring WideOfAnsi(const char* text) {
  if (!text || !*text) return std::wstring();
  // With -1 the length counts the terminator: "OK" gives 3, and the resize below cuts it to 2
  // characters.
  const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], length);
  wide.resize(static_cast<size_t>(length) - 1);
  return wide;
}

bool RegisterWideFormClass(const FormSpec& spec, WNDPROC windowProc, HINSTANCE instance) {
  const std::wstring className = WideOfAnsi(spec.className);
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  // A class already registered by an earlier form is reused, so repeated forms of one class
  // succeed.
  if (GetClassInfoExW(instance, className.c_str(), &existing)) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.lpszClassName = className.c_str();
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  // Without a resource id the system's default application icon is loaded shared from a null
  // instance, as IDI_APPLICATION in the ANSI branch; the program's own icon is loaded unshared.
  const LPCWSTR icon = spec.iconResourceId ? MAKEINTRESOURCEW(spec.iconResourceId) : MAKEINTRESOURCEW(32512);
  const HINSTANCE iconSource = spec.iconResourceId ? instance : nullptr;
  wc.hIcon = static_cast<HICON>(LoadImageW(iconSource, icon, IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                           GetSystemMetrics(SM_CYICON), spec.iconResourceId ? 0 : LR_SHARED));
  wc.hIconSm = static_cast<HICON>(LoadImageW(iconSource, icon, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), spec.iconResourceId ? 0 : LR_SHARED));
  return RegisterClassExW(&wc) != 0;
}

bool RegisterFormClass(const FormSpec& spec, WNDPROC windowProc, HINSTANCE instance) {
  // A Unicode spec takes the wide path throughout; the ANSI path below mirrors it.
  if (spec.unicode) return RegisterWideFormClass(spec, windowProc, instance);
  WNDCLASSEXA existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExA(instance, spec.className, &existing)) return true;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.lpszClassName = spec.className;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  const LPCSTR icon = spec.iconResourceId ? MAKEINTRESOURCEA(spec.iconResourceId) : IDI_APPLICATION;
  const HINSTANCE iconSource = spec.iconResourceId ? instance : nullptr;
  wc.hIcon = static_cast<HICON>(LoadImageA(iconSource, icon, IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                           GetSystemMetrics(SM_CYICON), spec.iconResourceId ? 0 : LR_SHARED));
  wc.hIconSm = static_cast<HICON>(LoadImageA(iconSource, icon, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), spec.iconResourceId ? 0 : LR_SHARED));
  return RegisterClassExA(&wc) != 0;
}

}  // namespace

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  // 96 is the fallback when no screen DC or no positive value is had.
  if (!screen) return 96;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// MulDiv rounds: 200 laid out at 96 on a 144-dpi screen gives 300; the screen is queried on every
// call.
int ScaleForDpi(int value, int designDpi) { return MulDiv(value, ScreenDpi(), designDpi); }

void CenterOnScreen(HWND window) {
  RECT work{};
  // The work area leaves out the taskbar; the whole primary screen stands in when it cannot be
  // read.
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0))
    work = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT frame{};
  if (!GetWindowRect(window, &frame)) return;
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // Example: a work area 0 to 1920 wide and a 600-wide window give left 660.
  SetWindowPos(window, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND CreateForm(const FormSpec& spec, WNDPROC windowProc, void* context) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (!RegisterFormClass(spec, windowProc, instance)) return nullptr;

  // The scaled client size is grown by AdjustWindowRectEx to the outer frame, so that the client
  // area itself has the designed size.
  RECT frame{0, 0, ScaleForDpi(spec.clientWidth, spec.designDpi), ScaleForDpi(spec.clientHeight, spec.designDpi)};
  AdjustWindowRectEx(&frame, spec.style, FALSE, spec.exStyle);
  // context rides as the create parameter and is picked up by FormContextFromMessage on
  // WM_NCCREATE.
  HWND form = spec.unicode
                  ? CreateWindowExW(spec.exStyle, WideOfAnsi(spec.className).c_str(), WideOfAnsi(spec.caption).c_str(),
                                    spec.style, CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                    frame.bottom - frame.top, nullptr, nullptr, instance, context)
                  : CreateWindowExA(spec.exStyle, spec.className, spec.caption, spec.style, CW_USEDEFAULT,
                                    CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                    nullptr, instance, context);
  if (!form) return nullptr;

  if (spec.fontName) {
    // A negative height asks for the character height in pixels, not the cell height.
    HFONT font = CreateFontA(-ScaleForDpi(spec.fontPixelHeight, spec.designDpi), 0, 0, 0, FW_NORMAL, FALSE,
                             FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, spec.fontName);
    if (font) {
      // Stored before WM_SETFONT so that CreateControls finds it; when creation fails, the form
      // keeps the system font.
      SetPropA(form, kFontProperty, font);
      SendMessageA(form, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
  }
  if (spec.centerOnScreen) CenterOnScreen(form);
  return form;
}

void FitLabelToText(HWND label) {
  char text[512];
  const int length = GetWindowTextA(label, text, sizeof text);
  HDC dc = GetDC(label);
  if (!dc) return;
  // The label's own font is selected so the extent matches what the label draws; the old object
  // goes back before the DC is released.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(label, WM_GETFONT, 0, 0)));
  SIZE extent{};
  const BOOL measured = GetTextExtentPoint32A(dc, text, length, &extent);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  RECT frame{};
  if (!measured || !GetWindowRect(label, &frame)) return;
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // Only widens: the width grows to the text and the height to the taller of the two, with the
  // position kept by SWP_NOMOVE.
  if (extent.cx > width)
    SetWindowPos(label, nullptr, 0, 0, extent.cx, height > extent.cy ? height : extent.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void DestroyForm(HWND form) {
  // The property is taken off first and the font is deleted only after the window and its children
  // are destroyed, so no live control holds a deleted font.
  HFONT font = static_cast<HFONT>(RemovePropA(form, kFontProperty));
  DestroyWindow(form);
  if (font) DeleteObject(font);
}

void* FormContextFromMessage(HWND window, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    void* context = reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(context));
    return context;
  }
  // Messages before WM_NCCREATE find no stored value and get null.
  return reinterpret_cast<void*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

bool CreateControls(HWND form, const ControlSpec* specs, size_t count, int designDpi) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  HFONT font = static_cast<HFONT>(GetPropA(form, kFontProperty));
  // Controls follow the form's own character set, so a Unicode form gets wide controls.
  const bool wide = IsWindowUnicode(form) != FALSE;
  bool allCreated = true;
  for (size_t i = 0; i < count; ++i) {
    const ControlSpec& c = specs[i];
    const int left = ScaleForDpi(c.left, designDpi), top = ScaleForDpi(c.top, designDpi);
    const int width = ScaleForDpi(c.width, designDpi), height = ScaleForDpi(c.height, designDpi);
    const HMENU id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id));
    HWND control = wide ? CreateWindowExW(c.exStyle, WideOfAnsi(c.className).c_str(), WideOfAnsi(c.text).c_str(),
                                          c.style | WS_CHILD, left, top, width, height, form, id, instance, nullptr)
                        : CreateWindowExA(c.exStyle, c.className, c.text, c.style | WS_CHILD, left, top, width,
                                          height, form, id, instance, nullptr);
    if (!control) {
      allCreated = false;
      // A failed control does not stop the rest; the result reports it.
      continue;
    }
    if (font) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  return allCreated;
}
