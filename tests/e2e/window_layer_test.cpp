// The window layer and the UI driver, end to end: the fixture program is
// built on the layer, the test drives it through the driver.
#include <gtest/gtest.h>

#include "test_env.h"
#include "ui_driver.h"
#include "ui_fixture_ids.h"

namespace {

// Each test starts a fresh fixture process with its own temporary result path, and TearDown ends
// it, so no window state carries from one test to the next.
class WindowLayerTest : public testing::Test {
 protected:
  void SetUp() override {
    // The fixture takes its whole command line as the result path; only the program path is
    // quoted.
    child_ = StartProcess("\"" + BinFolder() + "UiFixture.exe\" " + resultPath_);
    ASSERT_TRUE(child_.process);
    // Matching the title and the child's pid keeps a window of another process from being picked.
    form_ = FindTopWindow("UI Fixture", child_.pid);
    ASSERT_NE(form_, nullptr);
    ASSERT_TRUE(WaitVisible(form_));
  }
  void TearDown() override { EndProcess(child_); }

  // Presses "Ok", waits for the exit code 0 and returns the result file.
  std::string Finish() {
    ClickButton(form_, kOk);
    // Up to 10 s; the fixture returns 0 only after writing the result file, so a 0 here means the
    // file is complete.
    const auto code = WaitExitCode(child_.process.Get(), 10000);
    EXPECT_EQ(code, std::optional<DWORD>(0));
    // A missing file yields "", so the callers' find() checks fail and print the empty result.
    return ReadFileBytes(resultPath_).value_or("");
  }

  // Declared before resultPath_ because members are initialized in declaration order and
  // resultPath_ is built from folder_.
  TempFolder folder_{"ui"};
  std::string resultPath_ = folder_ / "result.txt";
  ChildProcess child_;
  HWND form_ = nullptr;
};

// At 96 DPI the expected client size is MulDiv(495, 96, 120) = 396 by MulDiv(284, 96, 120) = 227,
// MulDiv rounding 227.2 down.
TEST_F(WindowLayerTest, ControlsAreCreatedFromTheTableAndScaled) {
  RECT client{};
  ASSERT_TRUE(GetClientRect(form_, &client));
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(client.right, MulDiv(495, dpi, 120));
  EXPECT_EQ(client.bottom, MulDiv(284, dpi, 120));

  RECT ok{};
  ASSERT_TRUE(GetWindowRect(Control(form_, kOk), &ok));
  // GetWindowRect gives screen coordinates, so the corner is turned into client ones before
  // comparing with the table's 201, 246.
  POINT topLeft{ok.left, ok.top};
  ScreenToClient(form_, &topLeft);
  EXPECT_EQ(topLeft.x, MulDiv(201, dpi, 120));
  EXPECT_EQ(topLeft.y, MulDiv(246, dpi, 120));
  EXPECT_EQ(ok.right - ok.left, MulDiv(92, dpi, 120));
  EXPECT_EQ(ControlText(form_, kOk), "Ok");
  EXPECT_EQ(ControlText(form_, kCheck), "Check me");
  EXPECT_EQ(EditLines(form_, kMemo), (std::vector<std::string>{"line one", "line two"}));
  EXPECT_EQ(WindowText(form_), "UI Fixture");
}

TEST_F(WindowLayerTest, DriverReadsAndSetsEveryKindOfControl) {
  EXPECT_EQ(ComboItems(form_, kCombo), (std::vector<std::string>{"Close", "Alpha", "Beta"}));
  EXPECT_EQ(ComboSelection(form_, kCombo), 0);
  // Index 2 is "Beta"; the fixture reports it back as "combo=2".
  ASSERT_TRUE(ComboSelect(form_, kCombo, 2));
  EXPECT_EQ(ComboSelection(form_, kCombo), 2);
  EXPECT_FALSE(IsChecked(form_, kCheck));
  SetChecked(form_, kCheck, true);
  EXPECT_TRUE(IsChecked(form_, kCheck));

  HWND list = Control(form_, kList);
  ASSERT_EQ(ListViewCount(list), 2);
  EXPECT_EQ(ListViewItemText(list, 0), "first.exe");
  EXPECT_EQ(ListViewFind(list, "second.exe"), 1);
  EXPECT_FALSE(ListViewChecked(list, 1));
  // Only row 1 is checked, which the fixture reports as "listchecked=1".
  ASSERT_TRUE(ListViewSetChecked(list, 1, true));
  EXPECT_TRUE(ListViewChecked(list, 1));
  EXPECT_FALSE(ListViewChecked(list, 0));

  // The question box is modal inside FixtureProc, so the answer is stored only once it closes;
  // waiting for the box to go keeps Finish from pressing Ok while it is still up.
  PickMenuCommand(form_, kAskCommand);
  HWND box = FindMessageBox("Question", child_.pid);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(MessageBoxText(box), "Proceed?");
  AnswerMessageBox(box, IDYES);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }));

  const std::string result = Finish();
  EXPECT_NE(result.find("combo=2\n"), std::string::npos) << result;
  EXPECT_NE(result.find("check=1\n"), std::string::npos) << result;
  EXPECT_NE(result.find("listchecked=1\n"), std::string::npos) << result;
  EXPECT_NE(result.find("answer=yes\n"), std::string::npos) << result;
}

TEST_F(WindowLayerTest, TimerTicksAndSynchronizeRunsOnTheMainThread) {
  // The fixture's timer ticks every 50 ms and stops after 3.
  ASSERT_TRUE(WaitUntil([&] { return ControlText(form_, kTicks) == "3"; }));
  const std::string result = Finish();
  EXPECT_NE(result.find("ticks=3\n"), std::string::npos) << result;
  // "sync=main" shows the worker's lambda ran on the thread that wrote the result, the fixture's
  // main thread.
  EXPECT_NE(result.find("sync=main\n"), std::string::npos) << result;
}

TEST(ProgramResources, ManifestVersionAndIconAreEmbedded) {
  const std::string exe = BinFolder() + "UiFixture.exe";
  // Loaded as a data file and image resource only, so resources can be read without running any of
  // the program's code.
  HMODULE module = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  // Resource id 1 of type 24; the checks below look for the common controls 6.0 dependency and a
  // dpiAware setting.
  HRSRC manifest = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
  ASSERT_NE(manifest, nullptr);
  const char* text = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
  const std::string manifestText(text, SizeofResource(module, manifest));
  EXPECT_NE(manifestText.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(manifestText.find("version=\"6.0.0.0\""), std::string::npos);
  EXPECT_NE(manifestText.find("<dpiAware"), std::string::npos);
  EXPECT_NE(FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(14)), nullptr);  // RT_GROUP_ICON
  FreeLibrary(module);

  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::string info(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoA(exe.c_str(), 0, size, info.data()));
  char* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\040904E4\\OriginalFilename",
                             reinterpret_cast<void**>(&value), &length));
  EXPECT_STREQ(value, "UiFixture.exe");
}

// Same flow as the yes case; IDNO is stored as "no", as any answer other than IDYES would be.
TEST_F(WindowLayerTest, MessageBoxAnsweredNo) {
  PickMenuCommand(form_, kAskCommand);
  HWND box = FindMessageBox("Question", child_.pid);
  ASSERT_NE(box, nullptr);
  AnswerMessageBox(box, IDNO);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
  EXPECT_NE(Finish().find("answer=no\n"), std::string::npos);
}

}  // namespace
