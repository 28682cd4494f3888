// rootsetup run as a process over a registry store of each test's own: the
// root and the temporary directory it reads, how it expands and completes
// them, what it writes where and with which type, and what it refuses.
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry/Registry.h"
#include "platform/registry/tests/RegistryTestDirectory.h"
#include "programs/tests/ProgramRun.h"

namespace rootsetup_test {

namespace {

using registry::HKEY_CURRENT_USER;
using registry::HKEY_LOCAL_MACHINE;
using registry::Key;

const char machineEnvironment[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
const char configuration[] = "SOFTWARE\\Tarvo\\Velora\\Configuration";
const char readFailure[] = "Failed to read TARVO_ROOT key in registry database\n";
const char bothWriteFailures[] =
  "Failed to write TEMP key in registry database\nFailed to write TARVO_ROOT key in registry database\n";

std::string home() {
  const char* value = std::getenv("HOME");
  return value ? value : "";
}

struct Case {
  const char* name;
  std::optional<std::string> root;  // the stored bytes of TARVO_ROOT, none for a missing value
  std::string temp;                 // TEMP, stored with its terminating zero
  std::vector<std::pair<const char*, std::string>> environment;  // set for the run
  bool productKey;                  // "SOFTWARE\Tarvo" exists
  int exitCode;
  std::string err;
  std::string writtenRoot;          // what is recorded; "" when nothing may be written
  std::string writtenTemp;
};

std::string text(const std::string& s) { return s + std::string(1, '\0'); }

const std::string longValue(300, 'v');
const std::string rootOf259 = "/" + std::string(258, 'r');
const std::string rootOf260 = "/" + std::string(259, 'r');

std::vector<Case> cases() {
  return {
    {"BareDriveGetsSlash", text("C:"), text("/tmp"), {}, true, 0, "", "C:/", "/tmp"},
    {"PathKept", text("C:\\Apps"), text("/tmp"), {}, true, 0, "", "C:\\Apps", "/tmp"},
    {"VariablesExpanded", text("%HOME%/x"), text("%HOME%/Temp"), {}, true, 0, "", home() + "/x", home() + "/Temp"},
    {"UnsetVariableKept", text("%ROOTSETUP_UNSET%/x"), text("/tmp"), {}, true, 0, "", "%ROOTSETUP_UNSET%/x", "/tmp"},
    {"ValueExpandedInTurn", text("%ROOTSETUP_OUTER%"), text("/tmp"), {{"ROOTSETUP_OUTER", "%HOME%/o"}}, true, 0, "",
     home() + "/o", "/tmp"},
    {"ExpansionTooLongKept", text("/opt/%ROOTSETUP_LONG%"), text("/tmp"), {{"ROOTSETUP_LONG", longValue}}, true, 0,
     "", "/opt/%ROOTSETUP_LONG%", "/tmp"},
    {"SelfNamingVariableEnds", text("%ROOTSETUP_SELF%"), text("/tmp"), {{"ROOTSETUP_SELF", "%ROOTSETUP_SELF%"}},
     true, 0, "", "%ROOTSETUP_SELF%", "/tmp"},
    {"LongestRootWhole", text(rootOf259), text("/tmp"), {}, true, 0, "", rootOf259, "/tmp"},
    {"RootWithoutZero", std::string("/opt/t"), text("/tmp"), {}, true, 0, "", "/opt/t", "/tmp"},
    {"MissingTempEmpty", text("/opt/t"), "", {}, true, 0, "", "/opt/t", ""},
    {"ProductKeyMissing", text("/opt/t"), text("/tmp"), {}, false, 1, bothWriteFailures, "", ""},
    {"MissingRootRefused", std::nullopt, text("/tmp"), {}, true, 1, readFailure, "", ""},
    {"EmptyRootRefused", text(""), text("/tmp"), {}, true, 1, readFailure, "", ""},
    {"EmptyExpansionRefused", text("%ROOTSETUP_EMPTY%"), text("/tmp"), {{"ROOTSETUP_EMPTY", ""}}, true, 1,
     readFailure, "", ""},
    {"CutRootRefused", text(rootOf260), text("/tmp"), {}, true, 1, readFailure, "", ""},
    {"CutRootWithoutZeroRefused", rootOf260, text("/tmp"), {}, true, 1, readFailure, "", ""},
  };
}

// Failures name the case rather than dump its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RootsetupTest : public RegistryTestDirectory, public ::testing::WithParamInterface<Case> {
 protected:
  void TearDown() override {
    for (const auto& [name, value] : GetParam().environment) unsetenv(name);
    RegistryTestDirectory::TearDown();
  }
  static void store(Key hive, const char* path, const char* name, const std::string& bytes) {
    Key key = nullptr;
    ASSERT_EQ(registry::createKey(hive, path, "", &key), 0u);
    ASSERT_EQ(registry::setValue(key, name, registry::REG_EXPAND_SZ, bytes.data(), uint32_t(bytes.size())), 0u);
    registry::closeKey(key);
  }
  // The type and bytes of a value, or nothing when the key or value is missing.
  static std::optional<std::pair<uint32_t, std::string>> value(const char* path, const char* name) {
    Key key = nullptr;
    if (registry::openKey(HKEY_LOCAL_MACHINE, path, &key) != 0) return std::nullopt;
    uint32_t type = 0, size = 0;
    std::optional<std::pair<uint32_t, std::string>> found;
    if (registry::queryValue(key, name, &type, nullptr, &size) == 0) {
      std::string bytes(size, '\0');
      if (registry::queryValue(key, name, &type, bytes.data(), &size) == 0) found.emplace(type, bytes);
    }
    registry::closeKey(key);
    return found;
  }
  static bool exists(Key hive, const char* path) {
    Key key = nullptr;
    if (registry::openKey(hive, path, &key) != 0) return false;
    registry::closeKey(key);
    return true;
  }
};

TEST_P(RootsetupTest, Runs) {
  const Case& c = GetParam();
  unsetenv("ROOTSETUP_UNSET");
  for (const auto& [name, value] : c.environment) setenv(name, value.c_str(), 1);
  if (c.root) store(HKEY_LOCAL_MACHINE, machineEnvironment, "TARVO_ROOT", *c.root);
  else store(HKEY_LOCAL_MACHINE, machineEnvironment, "OTHER", text("x"));
  if (!c.temp.empty()) store(HKEY_CURRENT_USER, "Environment", "TEMP", c.temp);
  if (c.productKey) {
    Key key = nullptr;
    ASSERT_EQ(registry::createKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvo", "", &key), 0u);
    registry::closeKey(key);
  }

  ProgramResult result = runProgram(ROOTSETUP_PROGRAM, {"rootsetup"});
  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, c.err);

  using Stored = std::optional<std::pair<uint32_t, std::string>>;
  if (c.exitCode == 0) {
    EXPECT_EQ(value(configuration, "TARVO_ROOT"), Stored({registry::REG_EXPAND_SZ, text(c.writtenRoot)}));
    EXPECT_EQ(value(configuration, "TEMP"), Stored({registry::REG_EXPAND_SZ, text(c.writtenTemp)}));
    EXPECT_EQ(value(machineEnvironment, "TARVO_ROOT"), Stored({registry::REG_SZ, text(c.writtenRoot)}));
  } else {
    // Nothing written: no configuration key, the machine's root as it was.
    EXPECT_FALSE(exists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvo\\Velora"));
    EXPECT_EQ(value(machineEnvironment, "TARVO_ROOT"),
              c.root ? Stored({registry::REG_EXPAND_SZ, *c.root}) : Stored());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RootsetupTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace rootsetup_test
