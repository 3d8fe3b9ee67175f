// Stand-in for the Tarvisk scanner, for tests, demos and users without it.
// It plays the scanner's part of the monitor's contract: the presence
// semaphore, the window that receives the monitor's words, commands sent to
// the monitor, and the FileBase.dts / RegBase.rgk files the scanner keeps.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "baseline_writer.h"
#include "handles.h"
#include "scanner_link.h"
#include "scanner_title.h"

namespace {

const char kUsage[] =
    "ScannerStandIn: plays the Tarvisk scanner's part for the Quellant suite.\n"
    "\n"
    "  ScannerStandIn serve --log FILE [--title TEXT] [--no-window] [--no-semaphore]\n"
    "                       [--lifetime SECONDS] [--answer WORD REPLY]\n"
    "                       [--stall-after WORD] [--answer-every WORD REPLY]\n"
    "                       [--after WORD REPLY] [--after-by-title WORD REPLY]\n"
    "                       [--rewrite-on WORD FILE SOURCE]\n"
    "                       [--replace-on WORD FILE SOURCE]\n"
    "      Holds the semaphore \"Tarvisk.exe\" and shows a hidden top-level window\n"
    "      titled TEXT (default: the monitor's ScannerTitle setting, else \"Tarvisk\").\n"
    "      Every WM_COPYDATA it receives is appended to FILE as one line:\n"
    "        dwData=<n> cbData=<n> text=<bytes up to the first NUL within cbData>\n"
    "      (bytes outside printable ASCII and \"\\\" are written as \\xNN; \"<null>\" for\n"
    "      no data). Ends on WM_CLOSE or after SECONDS (default 600).\n"
    "      --answer: the first time WORD arrives, sends REPLY back to the sender's\n"
    "      window (the message's wParam) from inside the handler, before returning.\n"
    "      --stall-after: the first time WORD arrives, stops handling messages once\n"
    "      the handler has returned, as a busy scanner does (after 5 s the system\n"
    "      counts it as hung), until another program sends it a message.\n"
    "      --answer-every: as --answer, every time WORD arrives.\n"
    "      --after: the first time WORD arrives, sends REPLY back to the sender's\n"
    "      window once the handler has returned (the sender goes on meanwhile).\n"
    "      --after-by-title: as --after, but REPLY goes to the window titled\n"
    "      \"Quellant\" then, as \"send\" finds it (none there: nothing is sent).\n"
    "      --rewrite-on: the first time WORD arrives, FILE takes SOURCE's content,\n"
    "      written in place, from inside the handler, before returning.\n"
    "      --replace-on: as --rewrite-on, but the content goes to a new file that\n"
    "      is renamed over FILE, as a scanner that replaces its database does.\n"

    "\n"
    "  ScannerStandIn send WORD [--to TITLE] [--dwdata N] [--cbdata N] [--null-data]\n"
    "      Sends WORD as WM_COPYDATA to the top-level window titled TITLE (default\n"
    "      \"Quellant\"). cbData defaults to the word's length + 1 (its NUL); any\n"
    "      value may be given to send malformed messages. Exit code 0 when sent,\n"
    "      2 when no such window exists.\n"
    "\n"
    "  ScannerStandIn baseline --out FILE --folders \"C:\\a\\;C:\\b\\;\" --extensions \".exe;.dll;\"\n"
    "                          [--reg ROOT:KEYPATH:VALUENAME]... [--no-registry]\n"
    "      Writes a FileBase.dts with one entry for every file with a listed\n"
    "      extension under the folders (sub-folders too, not those whose name\n"
    "      starts with \".\", no links followed). The registry section holds the\n"
    "      --reg values (ROOT is 0..4); --no-registry leaves the section out.\n"
    "\n"
    "  ScannerStandIn regbase --out FILE [--key ROOT:KEYPATH[:TEXT]]...\n"
    "      Writes a RegBase.rgk listing the watched keys.\n"
    "\n"
    "Exit codes: 0 success, 1 bad arguments or a file that cannot be written,\n"
    "2 no window to send to.\n";

// ---- serve ----

std::string g_logPath;

// What serve does beyond logging, each once, on the first arrival of a word.
struct ServeReactions {
  // An empty word disables its reaction. React clears the one-time words on their first match, but
  // it never clears answerEveryWord.
  std::string answerWord, answerReply;
  std::string stallWord;
  std::string answerEveryWord, answerEveryReply;
  std::string afterWord, afterReply;
  // Chooses, when the posted reply is handled, between the sender's window and a fresh lookup by
  // the monitor's title.
  bool afterByTitle = false;
  std::string rewriteWord, rewriteFile, rewriteSource;
  bool rewriteByRename = false;
};
ServeReactions g_reactions;
// Posted to the window itself, so the stall begins only after the WM_COPYDATA handler returns and
// the sender's SendMessage has completed.
constexpr UINT kStallMessage = WM_APP + 1;
constexpr UINT kAfterMessage = WM_APP + 2;  // wParam: the window to send afterReply to

// Printable ASCII other than the backslash passes through; every other byte becomes \xNN. So "a\b"
// is logged as a\x5Cb, and a received CR or LF cannot split a log line.
std::string EscapeLogText(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string ReceivedText(const COPYDATASTRUCT& cds) { return CopyDataText(cds.lpData, cds.cbData, cds.cbData); }

// With lpData null only "<null>" is written. If the log cannot be opened, the line is lost and the
// message is still answered TRUE.
void AppendLogLine(const COPYDATASTRUCT& cds) {
  std::string line = "dwData=" + std::to_string(cds.dwData) + " cbData=" + std::to_string(cds.cbData) +
                     " text=" + (cds.lpData ? EscapeLogText(ReceivedText(cds)) : "<null>") + "\r\n";
  // Opened per line so a reader always sees complete lines.
  UniqueFileHandle log(CreateFileA(g_logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!log) return;
  DWORD written = 0;
  WriteFile(log.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// Sends a word the way the monitor and the scanner do: dwData 0, the word
// and its NUL.
void SendWord(HWND to, HWND from, const std::string& word) {
  // dwData stays 0 from the zero-initialisation. wParam carries our window so that the receiver
  // can reply to it.
  COPYDATASTRUCT cds{};
  cds.cbData = static_cast<DWORD>(word.size() + 1);
  cds.lpData = const_cast<char*>(word.c_str());
  // SendMessageA returns only after the receiver's handler does, so a reply sent from inside our
  // own handler nests within the sender's original call.
  SendMessageA(to, WM_COPYDATA, reinterpret_cast<WPARAM>(from), reinterpret_cast<LPARAM>(&cds));
}

// Reads 64 KiB at a time until ReadFile returns no bytes or fails. It returns nullopt only when
// the file cannot be opened, so an empty file gives an empty string.
std::optional<std::string> ReadWhole(const std::string& path) {
  UniqueFileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  return bytes;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  UniqueFileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

// FILE takes SOURCE's content, in place or through a new file renamed over it.
void Rewrite(const ServeReactions& r) {
  const std::optional<std::string> bytes = ReadWhole(r.rewriteSource);
  // A SOURCE that cannot be opened leaves FILE untouched.
  if (!bytes) return;
  if (!r.rewriteByRename) {
    WriteWhole(r.rewriteFile, *bytes);
    return;
  }
  // FILE's name ends up on a new file instead of the old file being overwritten. If FILE.new
  // cannot be written, FILE stays as it was.
  const std::string fresh = r.rewriteFile + ".new";
  if (WriteWhole(fresh, *bytes)) MoveFileExA(fresh.c_str(), r.rewriteFile.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// One word can trigger several reactions, in this order: answer-every, after, rewrite, answer,
// stall. The rewrite comes before the --answer reply, so whoever receives that reply already finds
// FILE rewritten. A null sender, such as the send command's wParam 0, gets no reply but still uses
// up the one-time words.
void React(HWND window, HWND sender, const std::string& word) {
  ServeReactions& r = g_reactions;
  if (!r.answerEveryWord.empty() && word == r.answerEveryWord && sender) SendWord(sender, window, r.answerEveryReply);
  if (!r.afterWord.empty() && word == r.afterWord) {
    // Cleared before posting, so the reaction fires once even when no sender window was given.
    r.afterWord.clear();
    if (sender) PostMessageA(window, kAfterMessage, reinterpret_cast<WPARAM>(sender), 0);
  }
  if (!r.rewriteWord.empty() && word == r.rewriteWord) {
    r.rewriteWord.clear();
    Rewrite(r);
  }
  if (!r.answerWord.empty() && word == r.answerWord) {
    r.answerWord.clear();
    if (sender) SendWord(sender, window, r.answerReply);
  }
  if (!r.stallWord.empty() && word == r.stallWord) {
    r.stallWord.clear();
    PostMessageA(window, kStallMessage, 0, 0);
  }
}

LRESULT CALLBACK StandInWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COPYDATA:
      // A null lParam is neither logged nor reacted to, yet the message is still reported as
      // handled.
      if (lParam) {
        const auto& cds = *reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        AppendLogLine(cds);
        if (cds.lpData) React(window, reinterpret_cast<HWND>(wParam), ReceivedText(cds));
      }
      return TRUE;
    case kAfterMessage: {
      // By title, the target is looked up when this posted message runs, not when the word
      // arrived. If no window has that title, nothing is sent.
      const HWND to = g_reactions.afterByTitle ? FindWindowA(nullptr, kMonitorWindowTitle) : reinterpret_cast<HWND>(wParam);
      if (to) SendWord(to, window, g_reactions.afterReply);
      return 0;
    }
    // The mask tests both the bits added since the last check (low word) and those currently
    // queued (high word), so a sent message that is already waiting also ends the loop.
    case kStallMessage:
      // Only looks whether a sent message waits; taking or waiting for
      // messages would end the hung state.
      while (!(GetQueueStatus(QS_SENDMESSAGE) & (QS_SENDMESSAGE | (QS_SENDMESSAGE << 16)))) Sleep(20);
      return 0;
    // Destroying the window leads through WM_DESTROY to WM_QUIT, which ends the GetMessageA loop
    // in Serve with exit code 0.
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    // Only timer 1 is ever set, so any WM_TIMER ends the run by the same destroy path as WM_CLOSE.
    case WM_TIMER:
      DestroyWindow(window);  // lifetime is over
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// The semaphore is only created and held open, never released, so the named semaphore stays open
// for as long as Serve runs. Its handle closes when Serve returns.
int Serve(const std::string& logPath, std::string title, bool withWindow, bool withSemaphore, long lifetime) {
  g_logPath = logPath;
  if (title.empty()) title = ScannerTitleSetting();
  UniqueHandle semaphore;
  // If another process already created the semaphore, the call opens that one. A failure leaves
  // the handle empty and serving goes on.
  if (withSemaphore) semaphore.Reset(CreateSemaphoreA(nullptr, 0, 1, kScannerSemaphoreName));
  // A lifetime of zero or less falls back to 600 s; a lifetime of 30 gives a 30,000 ms timer.
  const UINT lifetimeMs = static_cast<UINT>(lifetime > 0 ? lifetime : 600) * 1000;
  // Without a window, the process only sleeps out its lifetime while holding the semaphore, so
  // nothing can receive WM_COPYDATA.
  if (!withWindow) {
    Sleep(lifetimeMs);
    return 0;
  }
  WNDCLASSA wc{};
  wc.lpfnWndProc = StandInWindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "TarviskStandIn";
  if (!RegisterClassA(&wc)) return 1;
  // The window is never shown, so it stays hidden; FindWindowA still finds hidden top-level
  // windows by title.
  HWND window = CreateWindowExA(0, wc.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 300, 100, nullptr, nullptr, wc.hInstance, nullptr);
  if (!window) return 1;
  SetTimer(window, 1, lifetimeMs, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}

// ---- send ----

int Send(const std::string& word, const std::string& to, long dwData, long cbData, bool nullData) {
  HWND target = FindWindowA(nullptr, to.c_str());
  if (!target) return 2;
  // A cbData of -1 means the word and its NUL. With --cbdata 10 and the word "hi", the payload
  // grows to 10 bytes, zeros after "hi". With --cbdata 1, only the "h" byte is sent, without the
  // NUL.
  std::string payload = word;
  payload.push_back('\0');
  // Room for a cbData larger than the word: the receiver may read that far.
  if (cbData > 0 && static_cast<size_t>(cbData) > payload.size()) payload.resize(static_cast<size_t>(cbData), '\0');
  COPYDATASTRUCT cds{};
  cds.dwData = static_cast<ULONG_PTR>(dwData);
  cds.cbData = cbData >= 0 ? static_cast<DWORD>(cbData) : static_cast<DWORD>(word.size() + 1);
  // --null-data keeps cbData as computed but passes no data, which exercises the receiver's null
  // check.
  cds.lpData = nullData ? nullptr : payload.data();
  SendMessageA(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  return 0;
}

// ---- arguments ----

struct Args {
  // Take requires More() to be true. TakeValue checks this itself and returns false at the end of
  // the list.
  std::vector<std::string> items;
  size_t next = 0;
  bool More() const { return next < items.size(); }
  const std::string& Take() { return items[next++]; }
  bool TakeValue(std::string& out) {
    if (!More()) return false;
    out = Take();
    return true;
  }
};

// ok is and-ed, so an earlier failure sticks. "12x" and "" both fail, while the partial value 12
// or 0 is still returned for the caller to discard.
long ToLong(const std::string& text, bool& ok) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  ok = ok && !text.empty() && end && *end == '\0';
  return value;
}

int BadArguments(const std::string& what) {
  std::fprintf(stderr, "ScannerStandIn: %s (see --help)\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  for (int i = 1; i < argc; ++i) args.items.emplace_back(argv[i]);
  // Explicit help exits 0; no arguments at all prints the same text but exits 1.
  if (!args.More() || args.items[0] == "--help" || args.items[0] == "-h" || args.items[0] == "/?") {
    std::fputs(kUsage, stdout);
    return args.More() ? 0 : 1;
  }
  const std::string command = args.Take();
  bool ok = true;

  if (command == "serve") {
    std::string log, title;
    bool window = true, semaphore = true;
    long lifetime = 600;
    // Parsing stops at the first missing or bad value; an unknown option returns at once.
    while (ok && args.More()) {
      const std::string option = args.Take();
      std::string value;
      // In the --lifetime branch, the comma operator first sets ok from TakeValue. ToLong then
      // keeps ok false when the value was missing, because the empty text fails as well.
      if (option == "--log") ok = args.TakeValue(log);
      else if (option == "--title") ok = args.TakeValue(title);
      else if (option == "--no-window") window = false;
      else if (option == "--no-semaphore") semaphore = false;
      else if (option == "--lifetime") ok = args.TakeValue(value), lifetime = ToLong(value, ok);
      else if (option == "--answer")
        ok = args.TakeValue(g_reactions.answerWord) && args.TakeValue(g_reactions.answerReply);
      else if (option == "--stall-after") ok = args.TakeValue(g_reactions.stallWord);
      else if (option == "--answer-every")
        ok = args.TakeValue(g_reactions.answerEveryWord) && args.TakeValue(g_reactions.answerEveryReply);
      else if (option == "--after" || option == "--after-by-title") {
        // --after and --after-by-title share one set of fields, so whichever of them is given last
        // decides the word, the reply and the target.
        g_reactions.afterByTitle = option == "--after-by-title";
        ok = args.TakeValue(g_reactions.afterWord) && args.TakeValue(g_reactions.afterReply);
      }
      else if (option == "--rewrite-on" || option == "--replace-on") {
        // Likewise, whichever of --rewrite-on and --replace-on is given last decides both the
        // files and whether a rename is used.
        g_reactions.rewriteByRename = option == "--replace-on";
        ok = args.TakeValue(g_reactions.rewriteWord) && args.TakeValue(g_reactions.rewriteFile) &&
             args.TakeValue(g_reactions.rewriteSource);
      }
      else return BadArguments("unknown option " + option);
    }
    if (!ok || log.empty()) return BadArguments("serve needs --log FILE");
    return Serve(log, title, window, semaphore, lifetime);
  }

  if (command == "send") {
    if (!args.More()) return BadArguments("send needs a word");
    const std::string word = args.Take();
    std::string to = kMonitorWindowTitle;
    // A cbData of -1 stands for the word's length plus its NUL, and it is the only negative value
    // the check below accepts.
    long dwData = 0, cbData = -1;
    bool nullData = false;
    while (ok && args.More()) {
      const std::string option = args.Take();
      std::string value;
      if (option == "--to") ok = args.TakeValue(to);
      else if (option == "--dwdata") ok = args.TakeValue(value), dwData = ToLong(value, ok);
      else if (option == "--cbdata") ok = args.TakeValue(value), cbData = ToLong(value, ok);
      else if (option == "--null-data") nullData = true;
      else return BadArguments("unknown option " + option);
    }
    if (!ok || cbData < -1 || dwData < 0) return BadArguments("bad number");
    return Send(word, to, dwData, cbData, nullData);
  }

  if (command == "baseline") {
    BaselineRequest request;
    while (ok && args.More()) {
      const std::string option = args.Take();
      std::string value;
      if (option == "--out") ok = args.TakeValue(request.outPath);
      else if (option == "--folders") ok = args.TakeValue(request.folders);
      else if (option == "--extensions") ok = args.TakeValue(request.extensions);
      else if (option == "--no-registry") request.withRegistry = false;
      else if (option == "--reg") {
        RegistryName name;
        ok = args.TakeValue(value) && ParseRegistryName(value, name);
        // The name is pushed even when parsing failed. ok is then false, so the loop stops and the
        // check below rejects the command before anything is written.
        request.registryValues.push_back(name);
      } else return BadArguments("unknown option " + option);
    }
    if (!ok || request.outPath.empty()) return BadArguments("baseline needs --out FILE and valid --reg values");
    // Exit 1 when the output file cannot be opened or fully written.
    return WriteBaseline(request) ? 0 : 1;
  }

  if (command == "regbase") {
    std::string out;
    std::vector<RegistryName> keys;
    while (ok && args.More()) {
      const std::string option = args.Take();
      std::string value;
      if (option == "--out") ok = args.TakeValue(out);
      else if (option == "--key") {
        RegistryName key;
        ok = args.TakeValue(value) && ParseRegistryName(value, key);
        // As with --reg, a failed parse stops the loop, and the command is rejected before
        // RegBase.rgk is written.
        keys.push_back(key);
      } else return BadArguments("unknown option " + option);
    }
    if (!ok || out.empty()) return BadArguments("regbase needs --out FILE and valid --key values");
    return WriteRegBase(out, keys) ? 0 : 1;
  }

  return BadArguments("unknown command " + command);
}
