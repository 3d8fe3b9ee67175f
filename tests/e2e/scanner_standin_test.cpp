// The scanner stand-in: the chain the monitor's tests stand on.
#include <gtest/gtest.h>

#include "scanner_link.h"
#include "scanner_standin_client.h"
#include "test_env.h"
#include "ui_driver.h"

namespace {

// Sends a word the way the monitor does: dwData 0, the word and its NUL.
bool SendWord(HWND to, const std::string& word, ULONG_PTR dwData = 0, DWORD cbData = 0, bool nullData = false,
              HWND from = nullptr) {
  // cbData defaults to the word's length plus its NUL, so "waiting" goes out as 8; a nonzero
  // cbData overrides it, and nullData sends a null lpData, as the malformed-message tests need.
  COPYDATASTRUCT cds{};
  cds.dwData = dwData;
  cds.cbData = cbData ? cbData : static_cast<DWORD>(word.size() + 1);
  cds.lpData = nullData ? nullptr : const_cast<char*>(word.c_str());
  // The sender goes in wParam so an answer can come back to it; SendMessageA blocks until the
  // receiver has handled the message.
  SendMessageA(to, WM_COPYDATA, reinterpret_cast<WPARAM>(from), reinterpret_cast<LPARAM>(&cds));
  return true;
}

// A window of the test's thread that keeps the words sent to it; they
// arrive while the thread itself waits in a send.
std::vector<std::string> g_heard;
LRESULT CALLBACK ListenerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // cbData minus one drops the trailing NUL; a cbData of 0 gives an empty word.
    g_heard.emplace_back(static_cast<const char*>(cds->lpData), cds->cbData ? cds->cbData - 1 : 0);
    return TRUE;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class StandInTest : public testing::Test {
 protected:
  TempFolder folder_{"standin"};
  // log_ is built from folder_, so folder_ must stay declared first for the members to initialize
  // in that order.
  std::string log_ = folder_ / "scanner.log";
};

TEST_F(StandInTest, LogsTheWordsItReceives) {
  ScannerStandIn scanner(log_, {"TarviskSmoke", true});
  ASSERT_TRUE(scanner.Running());
  // The window carries the first option as its title, and this lookup finds it by title alone.
  HWND window = FindWindowA(nullptr, "TarviskSmoke");
  ASSERT_EQ(window, scanner.Window());
  SendWord(window, "waiting");
  SendWord(window, "scanning");
  // The log is written by another process, so the test waits for both lines before reading them.
  ASSERT_TRUE(scanner.WaitForLines(2));
  EXPECT_EQ(scanner.Lines(),
            (std::vector<std::string>{"dwData=0 cbData=8 text=waiting", "dwData=0 cbData=9 text=scanning"}));
}

TEST_F(StandInTest, LogsMalformedMessagesSafely) {
  ScannerStandIn scanner(log_, {"TarviskOdd", true});
  ASSERT_TRUE(scanner.Running());
  SendWord(scanner.Window(), "terminate", 1);
  SendWord(scanner.Window(), "terminate", 0, 4);
  SendWord(scanner.Window(), "x", 0, 2, true);
  SendWord(scanner.Window(), "a\\b\x01", 0);
  ASSERT_TRUE(scanner.WaitForLines(4));
  const auto lines = scanner.Lines();
  ASSERT_EQ(lines.size(), 4u);
  // cbData 10 is the nine letters of "terminate" plus NUL; the next line shows cbData 4 cutting
  // the text to four bytes.
  EXPECT_EQ(lines[0], "dwData=1 cbData=10 text=terminate");
  EXPECT_EQ(lines[1], "dwData=0 cbData=4 text=term");
  // Wine hands a null lpData over with cbData 0; the text is what matters.
  EXPECT_TRUE(EndsWith(lines[2], " text=<null>")) << lines[2];
  // Four characters plus NUL give cbData 5; the backslash and the control byte are both logged as
  // \x escapes.
  EXPECT_EQ(lines[3], "dwData=0 cbData=5 text=a\\x5Cb\\x01");
}

TEST_F(StandInTest, HoldsTheScannerSemaphoreWhileItRuns) {
  {
    ScannerStandIn scanner(log_, {"", true});
    ASSERT_TRUE(scanner.Running());
    // Opening by name succeeds only while some process still has the semaphore open.
    HANDLE semaphore = OpenSemaphoreA(SYNCHRONIZE, FALSE, kScannerSemaphoreName);
    EXPECT_NE(semaphore, nullptr);
    if (semaphore) CloseHandle(semaphore);
  }
  // After the scope closes, the test waits until opening fails, that is, until no handle to the
  // semaphore remains.
  EXPECT_TRUE(WaitUntil([] {
    HANDLE semaphore = OpenSemaphoreA(SYNCHRONIZE, FALSE, kScannerSemaphoreName);
    if (semaphore) CloseHandle(semaphore);
    return semaphore == nullptr;
  }));
}

TEST_F(StandInTest, SendReachesAWindowByTitleAndReportsAMissingOne) {
  // The stand-in's own window plays the receiver here.
  ScannerStandIn receiver(log_, {"QuellantProbe", true});
  ASSERT_TRUE(receiver.Running());
  EXPECT_EQ(RunStandIn("send scanstop --to QuellantProbe"), 0);
  EXPECT_EQ(RunStandIn("send terminate --to QuellantProbe --dwdata 1 --cbdata 4"), 0);
  EXPECT_EQ(RunStandIn("send x --to QuellantProbe --null-data"), 0);
  ASSERT_TRUE(receiver.WaitForLines(3));
  const auto lines = receiver.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "dwData=0 cbData=9 text=scanstop");
  EXPECT_EQ(lines[1], "dwData=1 cbData=4 text=term");
  EXPECT_TRUE(EndsWith(lines[2], " text=<null>")) << lines[2];
  // The expected exit codes are 2 when no window has the title and 1 for a send with no word.
  EXPECT_EQ(RunStandIn("send terminate --to NoSuchWindowTitle"), 2);
  EXPECT_EQ(RunStandIn("send"), 1);
}

TEST_F(StandInTest, AnswersTheFirstArrivalOfAWordFromInsideItsHandler) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = ListenerProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "StandInTestListener";
  RegisterClassA(&wc);
  // A message-only window is never shown, yet it receives the messages sent to this thread.
  HWND listener = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(listener, nullptr);
  StandInOptions options("TarviskAnswering", true);
  options.answerWord = "waiting";
  options.answerReply = "startscan";
  ScannerStandIn scanner(log_, options);
  ASSERT_TRUE(scanner.Running());
  g_heard.clear();
  // "scanning" is not the answer word, so nothing comes back.
  SendWord(scanner.Window(), "scanning", 0, 0, false, listener);
  SendWord(scanner.Window(), "waiting", 0, 0, false, listener);
  // While this thread waits in its own send, messages sent to it are dispatched, so the reply
  // lands in g_heard before SendWord returns.
  EXPECT_EQ(g_heard, std::vector<std::string>{"startscan"}) << "answered before the send returned";
  SendWord(scanner.Window(), "waiting", 0, 0, false, listener);
  EXPECT_EQ(g_heard.size(), 1u) << "only the first arrival is answered";
  DestroyWindow(listener);
}

// --answer-every answers each arrival from inside the handler; --after
// answers once the handler has returned; --rewrite-on gives the file its
// new content before the handler returns.
TEST_F(StandInTest, AnswersEveryArrivalRepliesAfterItsHandlerAndRewritesAFileOnAWord) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = ListenerProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "StandInTestListener2";
  RegisterClassA(&wc);
  // The class needs a name of its own because the first test's class may still be registered in
  // this process.
  HWND listener = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(listener, nullptr);
  const std::string file = folder_ / "FileBase.dts";
  const std::string source = folder_ / "new.dts";
  ASSERT_TRUE(WriteFileBytes(file, "old content"));
  ASSERT_TRUE(WriteFileBytes(source, "new"));
  StandInOptions options("TarviskReacting", true);
  options.answerEveryWord = "waiting";
  options.answerEveryReply = "startscan";
  options.afterWord = "scanning";
  options.afterReply = "scanstop";
  options.rewriteWord = "palert";
  options.rewriteFile = file;
  options.rewriteSource = source;
  ScannerStandIn scanner(log_, options);
  ASSERT_TRUE(scanner.Running());
  g_heard.clear();
  // With answerEveryWord, each arrival gets its own reply from inside the handler.
  SendWord(scanner.Window(), "waiting", 0, 0, false, listener);
  SendWord(scanner.Window(), "waiting", 0, 0, false, listener);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"startscan", "startscan"})) << "each answered before the send returned";

  g_heard.clear();
  // The after reply is sent once the handler has returned, so this send comes back before it.
  SendWord(scanner.Window(), "scanning", 0, 0, false, listener);
  EXPECT_TRUE(g_heard.empty()) << "not from inside the handler";
  MSG msg;
  // Nothing else pumps this thread, so the loop dispatches messages until the late reply has been
  // heard.
  EXPECT_TRUE(WaitUntil([&] {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);  // takes sent messages too
    return !g_heard.empty();
  }));
  EXPECT_EQ(g_heard, std::vector<std::string>{"scanstop"});

  SendWord(scanner.Window(), "palert", 0, 0, false, listener);
  // The rewrite happens inside the handler, so the file already reads "new" when the send returns.
  EXPECT_EQ(ReadFileBytes(file).value_or(""), "new") << "written before the send returned";
  DestroyWindow(listener);
}

TEST_F(StandInTest, StallsUntilAMessageIsSentToIt) {
  StandInOptions options("TarviskStalling", true);
  options.stallWord = "waiting";
  ScannerStandIn scanner(log_, options);
  ASSERT_TRUE(scanner.Running());
  SendWord(scanner.Window(), "waiting");
  // The window counts as hung only after it has stopped taking messages for a while, hence the 20
  // s wait.
  ASSERT_TRUE(WaitUntil([&] { return IsHungAppWindow(scanner.Window()) != FALSE; }, 20000));
  SendWord(scanner.Window(), "closed");  // returns once the stand-in handled it
  EXPECT_EQ(scanner.Lines(),
            (std::vector<std::string>{"dwData=0 cbData=8 text=waiting", "dwData=0 cbData=7 text=closed"}));
  EXPECT_FALSE(IsHungAppWindow(scanner.Window()));
}

TEST_F(StandInTest, WritesABaselineOfTheWatchedFolders) {
  const std::string watched = folder_ / "watched";
  ASSERT_TRUE(CreateDirectoryA(watched.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((watched + "\\sub").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((watched + "\\.hidden").c_str(), nullptr));
  // Only .exe and .dll files outside .hidden should be listed: a.exe (300 bytes) and sub\b.DLL (4
  // bytes), whose upper-case extension still matches.
  ASSERT_TRUE(WriteFileBytes(watched + "\\a.exe", std::string(300, 'A')));
  ASSERT_TRUE(WriteFileBytes(watched + "\\sub\\b.DLL", "tiny"));
  ASSERT_TRUE(WriteFileBytes(watched + "\\sub\\c.txt", "not watched"));
  ASSERT_TRUE(WriteFileBytes(watched + "\\.hidden\\d.exe", "skipped"));
  const std::string db = folder_ / "FileBase.dts";
  // --reg takes a key as number, path and value name joined by colons, as the expected [Registry]
  // lines show.
  ASSERT_EQ(RunStandIn("baseline --out \"" + db + "\" --folders \"" + watched + "\\;\" --extensions \".exe;.dll;\" "
                       "--reg \"1:Software\\Demo:Run\""),
            0);
  const std::string text = ReadFileBytes(db).value_or("");
  // An rfind from position 0 that matches at 0 tests the prefix: the registry section comes first,
  // then the file header counting two files.
  EXPECT_EQ(text.rfind("[Registry]\r\nNumberOfRegs=1\r\nHKey=1\r\nPath=Software\\Demo\r\nValue=Run\r\n"
                       "[FilesData]\r\nNumberOfFiles=2\r\nDirs=" + watched + "\\;\r\nExts=.exe;.dll;\r\n",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("FileName=" + watched + "\\a.exe\r\nFileSize=300\r\n"), std::string::npos);
  EXPECT_NE(text.find("FileName=" + watched + "\\sub\\b.DLL\r\nFileSize=4\r\n"), std::string::npos);
  EXPECT_NE(text.find("Buffer1=414141"), std::string::npos);
  // Neither c.txt, filtered out by extension, nor d.exe, which lies under .hidden, may appear.
  EXPECT_EQ(text.find("c.txt"), std::string::npos);
  EXPECT_EQ(text.find("d.exe"), std::string::npos);

  const std::string rgk = folder_ / "RegBase.rgk";
  ASSERT_EQ(RunStandIn("regbase --out \"" + rgk + "\" --key \"2:Software\\Watched:note\""), 0);
  // The regbase file holds a count of 1, then the key's number, path and value name, each on its
  // own line.
  EXPECT_EQ(ReadFileBytes(rgk), std::optional<std::string>("1\r\n2\r\nSoftware\\Watched\r\nnote\r\n"));
}

}  // namespace
