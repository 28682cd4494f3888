// regkeydel run as a process over a registry store of each test's own: its
// argument checks, the deletion of a key tree, and its failures, each with
// its message and exit code and what is left in the store.
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry/Registry.h"
#include "platform/registry/tests/RegistryTestDirectory.h"
#include "programs/tests/ProgramRun.h"

namespace {

using registry::HKEY_CURRENT_USER;
using registry::HKEY_LOCAL_MACHINE;
using registry::Key;

const std::string longName(256, 'n');

// The machine hive every case starts from, and one key in the user's.
const std::vector<std::string> machineKeys = {
  "SOFTWARE\\Tarvo\\Old\\A\\A1",
  "SOFTWARE\\Tarvo\\Old\\A\\A2\\Deep",
  "SOFTWARE\\Tarvo\\Old\\B",
  "SOFTWARE\\Tarvo\\Sibling",
  "SOFTWARE\\Tarvo\\Long\\" + longName,
};
const std::vector<std::string> oldTree = {
  "SOFTWARE\\Tarvo\\Old",       "SOFTWARE\\Tarvo\\Old\\A", "SOFTWARE\\Tarvo\\Old\\A\\A1",
  "SOFTWARE\\Tarvo\\Old\\A\\A2", "SOFTWARE\\Tarvo\\Old\\A\\A2\\Deep", "SOFTWARE\\Tarvo\\Old\\B",
};
const std::vector<std::string> aroundOld = {"SOFTWARE", "SOFTWARE\\Tarvo", "SOFTWARE\\Tarvo\\Sibling"};

const char usage[] =
  "USAGE: regkeydel <toplevel key>      \"<backslash separated subkey path>\"\n"
  "  e.g. regkeydel HKEY_LOCAL_MACHINE  \"SOFTWARE\\Brisen\"\n"
  " NOTE: The indicated subkey may not contain subkeys.\n";

enum class Store {
  writable,
  unwritable,  // a directory stands where a change writes the replacement hive
  corrupt,     // every call on the machine hive fails and logs a line
};

struct Case {
  const char* name;
  std::vector<std::string> args;  // after the program's name
  Store store;
  int exitCode;
  std::string out;
  std::string err;  // "@DIR@" standing for the store's directory
  std::vector<std::string> kept;  // machine keys still there afterwards
  std::vector<std::string> gone;  // machine keys removed
};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Case cases[] = {
  {"NestedTreeDeleted", {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Tarvo\\Old"}, Store::writable, 0,
   "regkeydel deleted key: HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Old\n", "", aroundOld, oldTree},
  {"LeafDeleted", {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Tarvo\\Old\\B"}, Store::writable, 0,
   "regkeydel deleted key: HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Old\\B\n", "",
   {"SOFTWARE\\Tarvo\\Old", "SOFTWARE\\Tarvo\\Old\\A\\A2\\Deep"}, {"SOFTWARE\\Tarvo\\Old\\B"}},
  {"OtherHiveOnly", {"HKEY_CURRENT_USER", "Software\\Tarvo"}, Store::writable, 0,
   "regkeydel deleted key: HKEY_CURRENT_USER\\Software\\Tarvo\n", "", joined(aroundOld, oldTree), {}},
  {"LowerCaseTopLevel", {"hkey_local_machine", "SOFTWARE\\Tarvo\\Old"}, Store::writable, 1, "",
   "ERROR: regkeydel: Unknown top-level key: hkey_local_machine\n", oldTree, {}},
  {"OneArgument", {"HKEY_LOCAL_MACHINE"}, Store::writable, 1, "", usage, oldTree, {}},
  {"ThreeArguments", {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Tarvo\\Old", "extra"}, Store::writable, 1, "", usage,
   oldTree, {}},
  {"MissingPath", {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Tarvo\\Missing"}, Store::writable, 1, "",
   "ERROR: regkeydel: Failed to open key or subkey: HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Missing\n", oldTree, {}},
  {"SubkeyNameTooLong", {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Tarvo\\Long"}, Store::writable, 1, "",
   "ERROR: regkeydel: Some subkey name too long: HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Long\n",
   {"SOFTWARE\\Tarvo\\Long\\" + longName}, {}},
  {"UnwritableHive", {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Tarvo\\Old"}, Store::unwritable, 1, "",
   "Registry: @DIR@/HKEY_LOCAL_MACHINE.new: cannot remove a stale replacement (Is a directory); 1016\n"
   "ERROR: regkeydel: Failed to delete key or subkey: HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Old\n", oldTree, {}},
  {"EmptyPathRefused", {"HKEY_LOCAL_MACHINE", ""}, Store::writable, 1, "",
   "ERROR: regkeydel: Refusing to delete a top-level key: HKEY_LOCAL_MACHINE\\\n", joined(aroundOld, oldTree), {}},
  {"TopLevelKeyRefused", {"HKEY_LOCAL_MACHINE", "SOFTWARE"}, Store::writable, 1, "",
   "ERROR: regkeydel: Refusing to delete a top-level key: HKEY_LOCAL_MACHINE\\SOFTWARE\n",
   joined(aroundOld, oldTree), {}},
  // Refused before the store is reached: a corrupt hive would log a line of
  // its own on the first call.
  {"RefusedBeforeOpening", {"HKEY_LOCAL_MACHINE", ""}, Store::corrupt, 1, "",
   "ERROR: regkeydel: Refusing to delete a top-level key: HKEY_LOCAL_MACHINE\\\n", {}, {}},
  {"TopLevelRefusedBeforeOpening", {"HKEY_LOCAL_MACHINE", "SOFTWARE"}, Store::corrupt, 1, "",
   "ERROR: regkeydel: Refusing to delete a top-level key: HKEY_LOCAL_MACHINE\\SOFTWARE\n", {}, {}},
};

// Failures name the case rather than dump its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RegkeydelTest : public RegistryTestDirectory, public ::testing::WithParamInterface<Case> {
 protected:
  static void create(Key hive, const std::string& path) {
    Key key = nullptr;
    ASSERT_EQ(registry::createKey(hive, path, "", &key), 0u) << path;
    ASSERT_EQ(registry::setValue(key, "Version", registry::REG_SZ, "1", 2), 0u);
    registry::closeKey(key);
  }
  static bool exists(Key hive, const std::string& path) {
    Key key = nullptr;
    if (registry::openKey(hive, path, &key) != 0) return false;
    registry::closeKey(key);
    return true;
  }
};

TEST_P(RegkeydelTest, Runs) {
  const Case& c = GetParam();
  for (const std::string& path : machineKeys) create(HKEY_LOCAL_MACHINE, path);
  create(HKEY_CURRENT_USER, "Software\\Tarvo\\Old");
  if (c.store == Store::unwritable) {
    ASSERT_EQ(mkdir((directory + "/HKEY_LOCAL_MACHINE.new").c_str(), 0700), 0);
  }
  if (c.store == Store::corrupt) writeFile(hivePath("HKEY_LOCAL_MACHINE"), "not a hive\n");

  std::vector<std::string> argv = {"regkeydel"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  ProgramResult result = runProgram(REGKEYDEL_PROGRAM, argv);
  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(result.out, c.out);
  std::string err = c.err;
  if (size_t at = err.find("@DIR@"); at != std::string::npos) err.replace(at, 5, directory);
  EXPECT_EQ(result.err, err);

  if (c.store == Store::unwritable) {
    ASSERT_EQ(rmdir((directory + "/HKEY_LOCAL_MACHINE.new").c_str()), 0);
  }
  for (const std::string& path : c.kept) EXPECT_TRUE(exists(HKEY_LOCAL_MACHINE, path)) << path;
  for (const std::string& path : c.gone) EXPECT_FALSE(exists(HKEY_LOCAL_MACHINE, path)) << path;
  bool userKeyDeleted = c.args.size() == 2 && c.args[0] == "HKEY_CURRENT_USER" && c.exitCode == 0;
  EXPECT_EQ(exists(HKEY_CURRENT_USER, "Software\\Tarvo\\Old"), !userKeyDeleted);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegkeydelTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
