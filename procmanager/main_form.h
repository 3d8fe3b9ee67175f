// Prosk's main window: the checked list of running executables, its menus
// and the handlers behind them.
#pragma once
#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "find_proc.h"

class TForm1 {
 public:
  TForm1() = default;
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // Creates the window hidden, with its menus and clist1. False on failure.
  bool Create();
  // Shows the window; FormShow fills the list.
  void Show(int showCommand);
  HWND Handle() const { return form_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  bool CreateMenus();
  bool CreateList();
  void LayOutList();
  void OnCommand(int id);
  void OnListKey(WORD key);
  void OnContextMenu(LPARAM lParam);
  void ShowException(const std::string& message);

  void FormShow();
  void Refresh1Click();
  void Terminateselectedprocesses1Click();
  void Close1Click();

  // The list entries of the checked lines, in line order.
  std::vector<size_t> CheckedEntries() const;

  HWND form_ = nullptr;
  HWND clist1_ = nullptr;
  HMENU popupMenu1_ = nullptr;
  HIMAGELIST smallIcons_ = nullptr;
  TProcList Proc1;
};
