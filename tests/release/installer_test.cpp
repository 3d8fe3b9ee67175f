// The release's MSI under Wine's msiexec, silently as a fleet installs it:
// into the scanner's folder, then one pass of the installed monitor, an
// upgrade, a refused downgrade and the uninstall. The packages are made by
// make_installers.cmake (this version and a higher one) before these run.
#include <gtest/gtest.h>
#include <windows.h>
// (after windows.h, which it needs)
#include <msi.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "handles.h"
#include "monitor_harness.h"
#include "scanner_standin_client.h"
#include "test_env.h"

namespace {

using Names = std::vector<std::string>;

// What administrators and their tools rely on, as literals.
const char kUpgradeCode[] = "{6F1C2B7E-4A53-4C1D-9E8B-2D5A7C3E9F10}";
const char kEventSourceKey[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Quellant";
const char kRememberedKey[] = "Software\\Velmoran\\Quellant suite";
const DWORD kInstallFailed = 1603;

// The one package make_installers.cmake left in release_installer\<which>.
std::string Package(const std::string& which) {
  const std::string folder = BinFolder() + "release_installer\\" + which + "\\";
  WIN32_FIND_DATAA found{};
  UniqueFindHandle find(FindFirstFileA((folder + "*.msi").c_str(), &found));
  return folder + (find ? found.cFileName : "missing.msi");
}

// msiexec's exit code (its own failure code when it did not end in time).
DWORD Msiexec(const std::string& arguments) {
  ChildProcess installer = StartProcess("msiexec " + arguments);
  if (!installer.process) return ERROR_INSTALL_FAILURE;
  const std::optional<DWORD> code = WaitExitCode(installer.process.Get(), 150000);
  if (!code) EndProcess(installer);
  return code.value_or(ERROR_INSTALL_FAILURE);
}

std::vector<std::string> InstalledProducts() {
  std::vector<std::string> products;
  char product[39];
  for (DWORD i = 0; MsiEnumRelatedProductsA(kUpgradeCode, 0, i, product) == ERROR_SUCCESS; ++i)
    products.push_back(product);
  return products;
}

// The version of each installed package of the suite.
Names InstalledVersions() {
  Names versions;
  for (const std::string& product : InstalledProducts()) {
    char version[64] = "";
    DWORD size = sizeof version;
    MsiGetProductInfoA(product.c_str(), INSTALLPROPERTY_VERSIONSTRING, version, &size);
    versions.push_back(version);
  }
  return versions;
}

// Removes what an earlier, failed run left installed.
void UninstallEverything() {
  for (const std::string& product : InstalledProducts()) Msiexec("/x " + product + " /qn");
}

struct RegistryText {
  DWORD type;
  std::string text;
  bool operator==(const RegistryText& o) const { return type == o.type && text == o.text; }
};
void PrintTo(const RegistryText& value, std::ostream* out) {
  *out << "type " << value.type << " \"" << value.text << "\"";
}

// A string value of HKEY_LOCAL_MACHINE, unexpanded (this 64-bit program reads
// the 64-bit view, where the package writes).
std::optional<RegistryText> MachineValue(const char* key, const char* name) {
  char text[1024] = "";
  DWORD size = sizeof text, type = 0;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, text,
                   &size) != ERROR_SUCCESS)
    return std::nullopt;
  return RegistryText{type, text};
}

bool MachineKeyExists(const char* key) {
  HKEY opened = nullptr;
  const LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | KEY_WOW64_64KEY, &opened);
  UniqueRegKey closer(opened);
  return status == ERROR_SUCCESS;
}

// The names of the files and folders in folder, sorted.
Names Contents(const std::string& folder) {
  Names names;
  WIN32_FIND_DATAA found{};
  UniqueFindHandle find(FindFirstFileA((folder + "*").c_str(), &found));
  if (!find) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(find.Get(), &found));
  std::sort(names.begin(), names.end());
  return names;
}

// The scanner's files and the monitor's own data in the scanner's folder
// before the suite is installed there: none of it is the package's.
const std::vector<std::pair<std::string, std::string>> kFolderData = {
    {"FileBase.dts", "[FilesData]\r\nNumberOfFiles=0\r\nDirs=\r\nExts=\r\nMade=test\r\n"},
    {"HeadCheck.dat", "Quellant HeadCheck 2\r\n"},
    {"FileIgnoreL.fil", "0\r\n"},
    {"RegIgnoreL.fil", "0\r\n"},
    {"FileDeleteL.fil", "0\r\n"},
    {"FileDeleteF.dat", ""},
    {"findings.jsonl", "{\"event\":\"finding\"}\n"},
};

class ReleaseInstallerTest : public testing::Test {
 protected:
  void SetUp() override {
    UninstallEverything();
    ClearMonitorSettings();
  }
  void TearDown() override {
    UninstallEverything();
    ClearMonitorSettings();
  }
};

// Without INSTALLDIR there is no scanner's folder to install into: the
// package says so and installs nothing.
TEST_F(ReleaseInstallerTest, RefusesToInstallWithoutTheScannersFolder) {
  EXPECT_EQ(Msiexec("/i \"" + Package("current") + "\" /qn"), kInstallFailed);
  EXPECT_EQ(InstalledVersions(), Names{});
  EXPECT_FALSE(MachineKeyExists(kEventSourceKey));
}

TEST_F(ReleaseInstallerTest, InstallsRunsUpgradesAndUninstallsInTheScannersFolder) {
  TempFolder scanner("scanner");
  const std::string folder = scanner.Path();
  for (const auto& [name, bytes] : kFolderData) ASSERT_TRUE(WriteFileBytes(folder + name, bytes));

  // Installed silently: the programs and README.txt beside the database, the
  // event source pointing at the installed Quellant.exe.
  ASSERT_EQ(Msiexec("/i \"" + Package("current") + "\" /qn INSTALLDIR=\"" + folder + "\""), 0u);
  EXPECT_EQ(InstalledVersions(), Names{SUITE_VERSION});
  const Names installed = {"FileBase.dts",  "FileDeleteF.dat", "FileDeleteL.fil", "FileIgnoreL.fil",
                           "HeadCheck.dat", "Ostrel.exe",      "Prosk.exe",       "Quellant.exe",
                           "README.txt",    "RegIgnoreL.fil",  "findings.jsonl"};
  EXPECT_EQ(Contents(folder), installed);
  for (const char* program : {"Quellant.exe", "Prosk.exe", "Ostrel.exe"})
    EXPECT_EQ(ReadFileBytes(folder + program), ReadFileBytes(BinFolder() + program)) << program;
  const std::string readme = ReadFileBytes(folder + "README.txt").value_or("");
  EXPECT_NE(readme.find("\r\n"), std::string::npos);
  for (size_t at = readme.find('\n'); at != std::string::npos; at = readme.find('\n', at + 1))
    ASSERT_TRUE(at > 0 && readme[at - 1] == '\r') << "a line of README.txt ends without CR LF at byte " << at;
  const RegistryText eventSource{REG_EXPAND_SZ, folder + "Quellant.exe"};
  EXPECT_EQ(MachineValue(kEventSourceKey, "EventMessageFile"), eventSource);

  // The installed monitor makes its pass in the scanner's folder.
  {
    SetMonitorSetting("ScanEvery", 600000);
    TempFolder logs("scanlog");
    StandInOptions options;
    options.answerWord = "waiting";
    options.answerReply = "startscan";
    ScannerStandIn standIn(logs / "scanner.log", options);
    ASSERT_TRUE(standIn.Running());
    ChildProcess monitor = StartProcess("\"" + folder + "Quellant.exe\"", folder);
    ASSERT_TRUE(monitor.process);
    const std::optional<DWORD> exit = WaitExitCode(monitor.process.Get(), 30000);
    if (!exit) EndProcess(monitor);
    EXPECT_EQ(exit, std::optional<DWORD>(0));
    EXPECT_EQ(standIn.Words(), (Names{"waiting", "waiting", "scanning", "scanstop", "closed"}));
  }

  // A higher version replaces it in place, finding the folder by itself.
  ASSERT_EQ(Msiexec("/i \"" + Package("higher") + "\" /qn"), 0u);
  EXPECT_EQ(InstalledVersions(), Names{SUITE_HIGHER_VERSION});
  EXPECT_EQ(Contents(folder), installed);
  EXPECT_EQ(MachineValue(kEventSourceKey, "EventMessageFile"), eventSource);

  // The older one is refused over it and changes nothing.
  EXPECT_EQ(Msiexec("/i \"" + Package("current") + "\" /qn INSTALLDIR=\"" + folder + "\""), kInstallFailed);
  EXPECT_EQ(InstalledVersions(), Names{SUITE_HIGHER_VERSION});
  EXPECT_EQ(Contents(folder), installed);

  // The uninstall takes exactly what the package brought.
  ASSERT_EQ(Msiexec("/x \"" + Package("higher") + "\" /qn"), 0u);
  EXPECT_EQ(InstalledVersions(), Names{});
  Names kept;
  for (const auto& [name, bytes] : kFolderData) {
    kept.push_back(name);
    EXPECT_EQ(ReadFileBytes(folder + name), std::optional<std::string>(bytes)) << name;
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(Contents(folder), kept);
  EXPECT_FALSE(MachineKeyExists(kEventSourceKey));
  EXPECT_FALSE(MachineKeyExists(kRememberedKey));
}

}  // namespace
