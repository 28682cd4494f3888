// Where hive files are put, with which permissions, and how a hive file
// that does not parse is treated: reported on every read and write, and
// never replaced.
#include "platform/registry/HiveStore.h"

#include <sys/stat.h>

#include "platform/registry/HiveFormat.h"
#include "platform/registry/HiveLocation.h"
#include "platform/registry/Registry.h"
#include "platform/registry/tests/RegistryTestDirectory.h"

using namespace registry;

namespace {

mode_t permissions(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Sets or clears environment variables for one test and restores them.
class EnvironmentTest : public RegistryTestDirectory {
 protected:
  std::vector<std::pair<std::string, std::string>> saved;

  void setVariable(const char* name, const std::string& value) {
    const char* old = getenv(name);
    saved.emplace_back(name, old ? old : std::string("\x01"));
    if (value.empty()) unsetenv(name);
    else setenv(name, value.c_str(), 1);
  }
  void TearDown() override {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
      if (it->second == "\x01") unsetenv(it->first.c_str());
      else setenv(it->first.c_str(), it->second.c_str(), 1);
    RegistryTestDirectory::TearDown();
  }
};

TEST_F(EnvironmentTest, UserHiveIsPrivateInTheConfigurationDirectory) {
  setVariable("TARVO_REGISTRY_DIR", "");
  setVariable("XDG_CONFIG_HOME", directory + "/config");
  setVariable("TARVO_ROOT", directory + "/root");
  Key key = nullptr;
  ASSERT_EQ(createKey(HKEY_CURRENT_USER, "Environment", "", &key), success);
  closeKey(key);
  ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, "SOFTWARE", "", &key), success);
  closeKey(key);

  std::string user = directory + "/config/tarvo-registry";
  EXPECT_EQ(permissions(user), 0700u);
  EXPECT_EQ(permissions(user + "/HKEY_CURRENT_USER.hive"), 0600u);
  EXPECT_EQ(permissions(user + "/HKEY_CURRENT_USER.lock"), 0600u);
  EXPECT_EQ(permissions(directory + "/root/Registry/HKEY_LOCAL_MACHINE.hive"), 0644u);
  EXPECT_FALSE(std::filesystem::exists(user + "/HKEY_LOCAL_MACHINE.hive"));

  // A relative XDG_CONFIG_HOME is ignored in favour of ~/.config.
  setVariable("XDG_CONFIG_HOME", "relative");
  setVariable("HOME", directory + "/home");
  ASSERT_EQ(createKey(HKEY_CURRENT_USER, "Environment", "", &key), success);
  closeKey(key);
  EXPECT_TRUE(std::filesystem::exists(directory + "/home/.config/tarvo-registry/HKEY_CURRENT_USER.hive"));

  // Without TARVO_ROOT the machine hives live under the tree the library
  // lies in: here the build tree, whose Executables/ holds it.
  setVariable("TARVO_ROOT", "");
  HiveLocation location;
  ASSERT_TRUE(locateHive(Hive::localMachine, location));
  EXPECT_EQ(location.directory, std::string(TARVO_TEST_BUILD_DIR) + "/Registry");
}

class CorruptHiveTest : public RegistryTestDirectory {
 protected:
  std::string validHive() {
    HiveKey root;
    root.addSubkey("Software", "").setValue("Version", REG_SZ, std::string("1", 2));
    return encodeHive(root);
  }
};

TEST_F(CorruptHiveTest, ReadsReportAndWritesFailLeavingTheFileAsItIs) {
  std::string valid = validHive();
  std::string flipped = valid;
  flipped[valid.find("Version")] = 'W';
  const std::string corruptions[] = {
      "not a hive at all\n",
      valid.substr(0, valid.size() - 5),
      flipped,
      valid + "k 1 0 1\nx\n",
  };
  for (const auto& bytes : corruptions) {
    writeFile(hivePath(), bytes);
    Key key = nullptr;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(openKey(HKEY_CURRENT_USER, "Software", &key), registryCorrupt);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find(hivePath()), std::string::npos) << log;
    EXPECT_NE(log.find("1015"), std::string::npos) << log;

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(setValue(HKEY_CURRENT_USER, "x", REG_SZ, "", 1), registryCorrupt);
    EXPECT_EQ(createKey(HKEY_CURRENT_USER, "New", "", &key, nullptr), registryCorrupt);
    EXPECT_EQ(deleteKey(HKEY_CURRENT_USER, "Software"), registryCorrupt);
    log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
    EXPECT_EQ(readFile(hivePath()), bytes);
  }
}

TEST_F(CorruptHiveTest, AStaleReplacementFromADeadWriterIsIgnored) {
  writeFile(hivePath(), validHive());
  writeFile(directory + "/HKEY_CURRENT_USER.new", "half a hive");
  Key key = nullptr;
  ASSERT_EQ(openKey(HKEY_CURRENT_USER, "software", &key), success);
  ASSERT_EQ(setValue(key, "Version", REG_SZ, "2", 2), success);
  closeKey(key);
  EXPECT_FALSE(std::filesystem::exists(directory + "/HKEY_CURRENT_USER.new"));
  HiveKey root;
  ASSERT_EQ(readHive(Hive::currentUser, root), success);
  EXPECT_EQ(root.findSubkey("Software")->findValue("version")->data, std::string("2", 2));
}

}  // namespace
