// Brings a running Prosk into a state worth a picture: starts copies of the
// test sleeper under the given names, refreshes the list and checks the
// line of the first name.
//   ProskShotDriver NAME.exe [MORE.exe...]
// The sleepers live 120 seconds, or until the prefix is shut down.
#include <cstdio>
#include <string>

#include "prosk_ids.h"
#include "test_env.h"
#include "ui_driver.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ProskShotDriver NAME.exe [MORE.exe...]\n");
    return 2;
  }
  HWND form = FindTopWindow(kProskCaption);
  if (!form) {
    std::fprintf(stderr, "no Prosk window\n");
    return 1;
  }
  char temp[MAX_PATH + 1];
  GetTempPathA(sizeof temp, temp);
  for (int i = 1; i < argc; ++i) {
    const std::string path = std::string(temp) + argv[i];
    CopyFileA((BinFolder() + "TestSleeper.exe").c_str(), path.c_str(), FALSE);
    ChildProcess child = StartProcess("\"" + path + "\" 120");
    if (!child.process) {
      std::fprintf(stderr, "cannot start %s\n", path.c_str());
      return 1;
    }
  }
  Sleep(500);
  PickMenuCommand(form, kRefresh1);
  HWND list = Control(form, kClist1);
  if (!WaitUntil([&] { return ListViewFind(list, argv[1]) >= 0; })) {
    std::fprintf(stderr, "%s not listed\n", argv[1]);
    return 1;
  }
  return ListViewSetChecked(list, ListViewFind(list, argv[1]), true) ? 0 : 1;
}
