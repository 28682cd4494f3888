// The registry operations over a small tree: their result codes, name
// matching without regard to case, odd key names, and values read back byte
// for byte after a fresh read of the hive file.
#include "platform/registry/Registry.h"

#include <filesystem>
#include <set>

#include "platform/registry/tests/RegistryTestDirectory.h"

using namespace registry;

namespace {

class RegistryTest : public RegistryTestDirectory {
 protected:
  Key create(Key parent, std::string_view path, std::string_view keyClass = "", bool* created = nullptr) {
    Key key = nullptr;
    EXPECT_EQ(createKey(parent, path, keyClass, &key, created), success) << path;
    return key;
  }
  static std::vector<std::string> subkeyNames(Key key) {
    std::vector<std::string> names;
    char name[512];
    for (uint32_t i = 0;; i++) {
      uint32_t size = sizeof name;
      uint32_t status = enumerateKey(key, i, name, &size);
      if (status == noMoreItems) break;
      EXPECT_EQ(status, success);
      if (status != success) break;
      names.emplace_back(name, size);
    }
    return names;
  }
  static std::string valueOf(Key key, std::string_view name, uint32_t* type = nullptr) {
    uint32_t size = 0;
    EXPECT_EQ(queryValue(key, name, nullptr, nullptr, &size), success) << name;
    std::string data(size, '\0');
    EXPECT_EQ(queryValue(key, name, type, data.data(), &size), success) << name;
    data.resize(size);
    return data;
  }
};

TEST_F(RegistryTest, SmallTreeAnswersTheRegistryCodes) {
  bool created = false;
  Key master = create(HKEY_CURRENT_USER, "Software\\Brisen\\UserDefaults", "User Defaults", &created);
  EXPECT_TRUE(created);
  Key again = create(HKEY_CURRENT_USER, "Software\\Brisen\\UserDefaults", "Other", &created);
  EXPECT_FALSE(created);
  closeKey(again);
  Key domain = create(master, "KSGlobalDomain");
  ASSERT_EQ(setValue(master, "Version", REG_SZ, "1", 2), success);
  ASSERT_EQ(setValue(master, "Language", REG_SZ, "English", 8), success);

  KeyInfo info;
  ASSERT_EQ(queryKeyInfo(master, &info), success);
  EXPECT_EQ(info.keyClass, "User Defaults");  // the second create did not change it
  EXPECT_EQ(info.subkeyCount, 1u);
  EXPECT_EQ(info.longestSubkeyName, 14u);
  EXPECT_EQ(info.valueCount, 2u);
  EXPECT_EQ(info.longestValueName, 8u);
  EXPECT_EQ(info.longestValueData, 8u);

  // Size first, then data; a buffer one byte short answers 234 and the size.
  uint32_t type = 0, size = 0;
  ASSERT_EQ(queryValue(master, "Language", &type, nullptr, &size), success);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 8u);
  char data[16] = "untouched";
  size = 7;
  EXPECT_EQ(queryValue(master, "Language", &type, data, &size), moreData);
  EXPECT_EQ(size, 8u);
  EXPECT_STREQ(data, "untouched");
  EXPECT_EQ(queryValue(master, "Language", &type, data, &size), success);
  EXPECT_STREQ(data, "English");

  // Enumeration by index ends with 259; a name buffer one byte short is 234.
  char name[32];
  uint32_t nameSize = sizeof name, dataSize = sizeof data;
  EXPECT_EQ(enumerateValue(master, 0, name, &nameSize, &type, data, &dataSize), success);
  EXPECT_EQ(std::string(name, nameSize), "Version");
  EXPECT_EQ(std::string(data, dataSize), std::string("1", 2));
  nameSize = 8, dataSize = sizeof data;
  EXPECT_EQ(enumerateValue(master, 1, name, &nameSize, &type, data, &dataSize), moreData);
  EXPECT_EQ(nameSize, 9u);
  EXPECT_EQ(dataSize, 8u);
  nameSize = sizeof name, dataSize = sizeof data;
  EXPECT_EQ(enumerateValue(master, 2, name, &nameSize, &type, data, &dataSize), noMoreItems);
  nameSize = 14;
  EXPECT_EQ(enumerateKey(master, 0, name, &nameSize), moreData);
  EXPECT_EQ(nameSize, 15u);
  EXPECT_EQ(enumerateKey(master, 1, name, &nameSize), noMoreItems);

  // 2 for what is missing; 5 for a key that has subkeys.
  Key missing = nullptr;
  EXPECT_EQ(openKey(master, "NoSuchDomain", &missing), notFound);
  EXPECT_EQ(queryValue(master, "NoSuchValue", &type, nullptr, &size), notFound);
  EXPECT_EQ(deleteValue(master, "Language"), success);
  EXPECT_EQ(deleteValue(master, "Language"), notFound);
  EXPECT_EQ(deleteKey(HKEY_CURRENT_USER, "Software\\Brisen"), accessDenied);
  EXPECT_EQ(deleteKey(master, "NoSuchDomain"), notFound);
  EXPECT_EQ(deleteKey(master, "KSGlobalDomain"), success);
  EXPECT_EQ(flushKey(master), success);

  // A handle whose key has gone answers 1018.
  EXPECT_EQ(setValue(domain, "x", REG_SZ, "", 1), keyDeleted);
  EXPECT_EQ(closeKey(domain), success);
  EXPECT_EQ(deleteKey(HKEY_CURRENT_USER, "Software\\Brisen\\UserDefaults"), success);
  EXPECT_EQ(queryKeyInfo(master, &info), keyDeleted);
  closeKey(master);
}

TEST_F(RegistryTest, NamesMatchAnyCaseAndKeepTheFirstSpelling) {
  closeKey(create(HKEY_CURRENT_USER, "Software\\Brisen"));
  Key lower = nullptr;
  ASSERT_EQ(openKey(HKEY_CURRENT_USER, "software\\brisen", &lower), success);
  bool created = true;
  closeKey(create(HKEY_CURRENT_USER, "SOFTWARE\\BRISEN", "", &created));
  EXPECT_FALSE(created);
  EXPECT_EQ(subkeyNames(HKEY_CURRENT_USER), std::vector<std::string>{"Software"});
  Key software = create(HKEY_CURRENT_USER, "software");
  EXPECT_EQ(subkeyNames(software), std::vector<std::string>{"Brisen"});

  ASSERT_EQ(setValue(lower, "Version", REG_SZ, "1", 2), success);
  ASSERT_EQ(setValue(lower, "VERSION", REG_SZ, "2", 2), success);
  char name[16];
  uint32_t nameSize = sizeof name;
  ASSERT_EQ(enumerateValue(lower, 0, name, &nameSize, nullptr, nullptr, nullptr), success);
  EXPECT_STREQ(name, "Version");
  EXPECT_EQ(valueOf(lower, "version"), std::string("2", 2));
  EXPECT_EQ(enumerateValue(lower, 1, name, &nameSize, nullptr, nullptr, nullptr), noMoreItems);

  // Only ASCII letters fold; other bytes compare exactly.
  closeKey(create(lower, "\xC3\x84pfel"));  // "Äpfel"
  Key key = nullptr;
  EXPECT_EQ(openKey(lower, "\xC3\xA4pfel", &key), notFound);
  EXPECT_EQ(openKey(lower, "\xC3\x84PFEL", &key), success);
  closeKey(key);
  closeKey(software);
  closeKey(lower);
}

TEST_F(RegistryTest, OddKeyNamesRoundTripAndStayInsideTheHive) {
  const std::vector<std::string> names = {
      "a/b", "..", "../../escape", " leading and trailing ", "/etc/passwd", "\xE6\x97\xA5\xE6\x9C\xAC", ".", "*?<>|\"",
  };
  Key parent = create(HKEY_CURRENT_USER, "Odd");
  for (const auto& name : names) closeKey(create(parent, name));
  EXPECT_EQ(subkeyNames(parent), names);
  for (const auto& name : names) {
    Key key = nullptr;
    EXPECT_EQ(openKey(parent, name, &key), success) << name;
    EXPECT_EQ(setValue(key, name, REG_SZ, name.c_str(), static_cast<uint32_t>(name.size() + 1)), success);
    EXPECT_EQ(valueOf(key, name), name + '\0');
    closeKey(key);
  }
  closeKey(parent);

  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) files.insert(entry.path().string());
  EXPECT_EQ(files, (std::set<std::string>{hivePath(), directory + "/HKEY_CURRENT_USER.lock"}));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(directory).parent_path() / "escape"));
}

TEST_F(RegistryTest, ValuesReadBackByteForByte) {
  std::string binary;
  for (int i = 0; i < 256; i++) binary += static_cast<char>(i);
  const struct {
    const char* name;
    uint32_t type;
    std::string data;
  } cases[] = {
      {"TEMP", REG_EXPAND_SZ, std::string("%USERPROFILE%\\Temp\0", 19)},
      {"Blob", REG_BINARY, binary + "\n\r\nk 0 0 0\ne 00000000\n"},
      {"", REG_SZ, std::string("default\0", 8)},
      {"Empty", REG_BINARY, ""},
      {"Odd type", 0xFFFFFFFFu, std::string("\0\0\xFF", 3)},
  };
  Key key = create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvo\\Velora\\Configuration");
  for (const auto& c : cases)
    ASSERT_EQ(setValue(key, c.name, c.type, c.data.data(), static_cast<uint32_t>(c.data.size())), success) << c.name;
  closeKey(key);
  ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvo\\Velora\\Configuration", &key), success);
  for (const auto& c : cases) {
    uint32_t type = 0;
    EXPECT_EQ(valueOf(key, c.name, &type), c.data) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
  }
  closeKey(key);
}

TEST_F(RegistryTest, ReplaceValuesSwapsAllValuesAtOnce) {
  Key key = create(HKEY_CURRENT_USER, "Domain");
  ASSERT_EQ(setValue(key, "old", REG_SZ, "1", 2), success);
  ASSERT_EQ(replaceValues(key, {{"Name", REG_SZ, "a"}, {"other", REG_BINARY, "b"}, {"NAME", REG_SZ, "c"}}), success);
  KeyInfo info;
  ASSERT_EQ(queryKeyInfo(key, &info), success);
  EXPECT_EQ(info.valueCount, 2u);
  char name[16];
  uint32_t nameSize = sizeof name;
  ASSERT_EQ(enumerateValue(key, 0, name, &nameSize, nullptr, nullptr, nullptr), success);
  EXPECT_STREQ(name, "Name");
  EXPECT_EQ(valueOf(key, "name"), "c");
  uint32_t size = 0;
  EXPECT_EQ(queryValue(key, "old", nullptr, nullptr, &size), notFound);
  ASSERT_EQ(replaceValues(key, {}), success);
  ASSERT_EQ(queryKeyInfo(key, &info), success);
  EXPECT_EQ(info.valueCount, 0u);
  closeKey(key);
}

TEST_F(RegistryTest, MalformedCallsAreRefused) {
  Key key = nullptr;
  for (const char* path : {"a\\\\b", "\\a", "a\\", "\\"})
    EXPECT_EQ(createKey(HKEY_CURRENT_USER, path, "", &key, nullptr), invalidParameter) << path;
  EXPECT_EQ(createKey(HKEY_CURRENT_USER, std::string_view("a\0b", 3), "", &key, nullptr), invalidParameter);
  EXPECT_EQ(setValue(HKEY_CURRENT_USER, std::string_view("a\0b", 3), REG_SZ, "", 1), invalidParameter);
  EXPECT_EQ(openKey(nullptr, "a", &key), invalidHandle);
  EXPECT_EQ(deleteKey(HKEY_CURRENT_USER, ""), invalidParameter);
  EXPECT_FALSE(std::filesystem::exists(hivePath()));
  // The root of a hive is always there and open.
  EXPECT_EQ(openKey(HKEY_USERS, "", &key), success);
  closeKey(key);
  EXPECT_EQ(closeKey(HKEY_USERS), success);
  EXPECT_EQ(flushKey(HKEY_USERS), success);
}

}  // namespace
