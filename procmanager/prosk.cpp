// Prosk: lists the running programs by executable file name and terminates
// the checked ones after confirmation.
#include <windows.h>

#include <commctrl.h>

#include "main_form.h"
#include "message_pump.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  TForm1 form;
  if (!form.Create()) return 1;
  form.Show(showCommand);
  return RunMessageLoop();
}
