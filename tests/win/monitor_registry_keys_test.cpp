// The registry calls on exact names against Wine's registry: names with a
// NUL are listed whole, and opening, reading, testing and deleting by them
// reach that key or value and not the one their first part names.
#include <gtest/gtest.h>
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "win/registry_keys.h"

namespace {

using namespace std::string_literals;

using NtCreateKeyFunction = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, ULONG, PUNICODE_STRING, ULONG,
                                             PULONG);
using NtSetValueKeyFunction = NTSTATUS(NTAPI*)(HANDLE, PUNICODE_STRING, ULONG, ULONG, PVOID, ULONG);
using NtDeleteKeyFunction = NTSTATUS(NTAPI*)(HANDLE);

// Fetches an ntdll export by name, cast to the given function pointer type; the lookup is repeated
// on every call.
template <typename Function>
Function Ntdll(const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), name)));
}

// Borrows the string's buffer without copying, so the string must outlive the result. Length
// counts bytes and no terminator, so an embedded NUL stays inside the name: L"Tool\0evil" gives
// Length 18.
UNICODE_STRING Counted(const std::wstring& name) {
  UNICODE_STRING counted;
  counted.Length = counted.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  counted.Buffer = const_cast<wchar_t*>(name.data());
  return counted;
}

class RegistryKeysTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs of this test on separate base keys.
    path_ = L"Software\\QuellantTest\\r" + std::to_wstring(GetCurrentProcessId());
    HKEY key = nullptr;
    // Not volatile: a volatile parent would refuse the lasting keys that
    // other tests make beside this one.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    base_.Reset(key);
  }
  void TearDown() override {
    // Keys made from counted names are deleted through their own handles before the tree under
    // path_ is removed by name.
    for (HANDLE key : made_) {
      Ntdll<NtDeleteKeyFunction>("NtDeleteKey")(key);
      CloseHandle(key);
    }
    base_.Reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\QuellantTest");  // only when empty
  }

  // A sub-key of the base made through its counted name.
  HANDLE MakeKey(const std::wstring& name) {
    UNICODE_STRING counted = Counted(name);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &counted, OBJ_CASE_INSENSITIVE, base_.Get(), nullptr);
    HANDLE key = nullptr;
    // Volatile children are allowed under the lasting base; a status of 0 is success.
    EXPECT_EQ(Ntdll<NtCreateKeyFunction>("NtCreateKey")(&key, KEY_ALL_ACCESS, &attributes, 0, nullptr,
                                                        REG_OPTION_VOLATILE, nullptr),
              0);
    // Recorded even when the create failed, so TearDown also meets a null handle.
    made_.push_back(key);
    return key;
  }
  static void SetValue(HANDLE key, const std::wstring& name, const std::wstring& text) {
    UNICODE_STRING counted = Counted(name);
    // The size counts the terminating NUL, so "legit" is stored as 12 bytes.
    EXPECT_EQ(Ntdll<NtSetValueKeyFunction>("NtSetValueKey")(key, &counted, 0, REG_SZ, const_cast<wchar_t*>(text.c_str()),
                                                           static_cast<ULONG>((text.size() + 1) * sizeof(wchar_t))),
              0);
  }
  // In name order: the registry's own order is its business.
  static std::vector<std::wstring> ValueNames(HKEY key) {
    RegistryNames names;
    std::vector<std::wstring> all;
    WideName name;
    // Stops at the first index that RegistryNames rejects; name is overwritten at each index.
    for (DWORD i = 0; names.Value(key, i, name); ++i) all.push_back(name);
    std::sort(all.begin(), all.end());
    return all;
  }
  static std::wstring TextOf(HKEY key, const std::wstring& name) {
    DWORD type = 0;
    std::string bytes;
    // Any failure or non-string type gives a text that no expected value equals.
    if (!QueryValueExactly(key, name, type, bytes) || type != REG_SZ) return L"(unreadable)";
    // An odd trailing byte is dropped. Cutting at the first NUL removes the stored terminator: 12
    // bytes become "legit\0", then "legit".
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    return text.substr(0, text.find(L'\0'));
  }

  std::wstring path_;
  UniqueRegKey base_;
  std::vector<HANDLE> made_;
};

TEST_F(RegistryKeysTest, ValuesAreListedReadTestedAndDeletedByTheirExactNames) {
  // The s suffix keeps everything after the NUL; a plain literal would end at "Tool".
  const std::wstring hidden = L"Tool\0evil"s;
  const std::wstring longName(3000, L'n');  // listed whole, and the names after it
  SetValue(base_.Get(), L"Tool", L"legit");
  SetValue(base_.Get(), hidden, L"evil");
  SetValue(base_.Get(), longName, L"long");
  SetValue(base_.Get(), L"after", L"x");
  // Sorted order puts "Tool" before its longer form "Tool\0evil", and uppercase 'T' before
  // "after", which comes before the run of 'n'.
  EXPECT_EQ(ValueNames(base_.Get()), (std::vector<std::wstring>{L"Tool", hidden, L"after", longName}));

  EXPECT_EQ(TextOf(base_.Get(), hidden), L"evil");
  EXPECT_EQ(TextOf(base_.Get(), L"Tool"), L"legit");
  EXPECT_FALSE(ValueMissingExactly(base_.Get(), hidden));
  EXPECT_FALSE(ValueMissingExactly(base_.Get(), longName));
  // A name that only shares the "Tool" prefix counts as missing, even though "Tool" exists.
  EXPECT_TRUE(ValueMissingExactly(base_.Get(), L"Tool\0other"s));

  EXPECT_TRUE(DeleteValueExactly(base_.Get(), hidden));
  EXPECT_EQ(ValueNames(base_.Get()), (std::vector<std::wstring>{L"Tool", L"after", longName}));
  EXPECT_TRUE(ValueMissingExactly(base_.Get(), hidden));
  // A second delete of the same name reports false.
  EXPECT_FALSE(DeleteValueExactly(base_.Get(), hidden));
}

TEST_F(RegistryKeysTest, ASubKeyWithANulIsListedAndOpenedAsItself) {
  const std::wstring hidden = L"Sub\0x"s;
  SetValue(MakeKey(L"Sub"), L"plain", L"1");
  // Two siblings that a NUL-terminated name would both spell "Sub".
  SetValue(MakeKey(hidden), L"inside", L"2");

  RegistryNames names;
  std::vector<std::wstring> listed;
  WideName name;
  for (DWORD i = 0; names.SubKey(base_.Get(), i, name); ++i) listed.push_back(name);
  // Compared unsorted, so this relies on the registry listing "Sub" before "Sub\0x".
  EXPECT_EQ(listed, (std::vector<std::wstring>{L"Sub", hidden}));

  UniqueRegKey key;
  ASSERT_EQ(OpenSubKeyExactly(base_.Get(), hidden, KEY_READ, key), KeyStatus::Opened);
  EXPECT_EQ(ValueNames(key.Get()), std::vector<std::wstring>{L"inside"});
  ASSERT_EQ(OpenSubKeyExactly(base_.Get(), L"Sub", KEY_READ, key), KeyStatus::Opened);
  EXPECT_EQ(ValueNames(key.Get()), std::vector<std::wstring>{L"plain"});
  // "Sub" exists, but a name that merely starts with it is reported Missing.
  EXPECT_EQ(OpenSubKeyExactly(base_.Get(), L"Sub\0y"s, KEY_READ, key), KeyStatus::Missing);
}

}  // namespace
