// stdlaunch run as a process: the child's exit status passed on, its
// standard streams on the null device while the launcher's stay its own,
// and the programs it cannot start.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "programs/tests/ProgramRun.h"

namespace stdlaunch_test {

namespace {

struct Case {
  const char* name;
  std::vector<std::string> args;  // after the launcher's name; "@DIR@" stands for the test's directory
  std::string input;              // the launcher's standard input
  int exitCode;
  std::string err;                // the launcher's standard error; its standard output stays empty
  std::string marker;             // what the child leaves in @DIR@/marker, when it writes one
};

const Case cases[] = {
  {"ExitStatusPassedOn", {"/bin/sh", "-c", "exit 3"}, "", 3, "", ""},
  {"SuccessPassedOn", {"/bin/sh", "-c", "exit 0"}, "", 0, "", ""},
  {"ChildStreamsOnNullDevice",
   {"/bin/sh", "-c", "echo out; echo err >&2; cat > @DIR@/marker; echo \"[$?]\" >> @DIR@/marker"},
   "the launcher's own input\n", 0, "", "[0]\n"},
  {"SignalAsExitCode", {"/bin/sh", "-c", "kill -TERM $$"}, "", 143, "", ""},
  {"MissingProgram", {"/nonexistent/tool", "-k", "all"}, "", 127,
   "[2] Unable to start \n/nonexistent/tool -k all\n", ""},
  {"NoSearchPath", {"sh", "-c", "exit 0"}, "", 127, "[2] Unable to start \nsh -c exit 0\n", ""},
  {"NoProgram", {}, "", 127, "[22] Unable to start \n\n", ""},
  {"PathWithBlank", {"@DIR@/my tool", "one argument"}, "", 0, "", "one argument\n"},
};

// Failures name the case rather than dump its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class StdlaunchTest : public ::testing::TestWithParam<Case> {
 protected:
  std::string directory;

  void SetUp() override {
    char pattern[] = "/tmp/stdlaunch-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    // A program whose path holds a blank: it writes its one argument.
    std::string tool = directory + "/my tool";
    std::ofstream(tool) << "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/marker\"\n";
    ASSERT_EQ(chmod(tool.c_str(), 0700), 0);
  }
  void TearDown() override { std::filesystem::remove_all(directory); }

  std::string withDirectory(std::string text) const {
    for (size_t at; (at = text.find("@DIR@")) != std::string::npos;) text.replace(at, 5, directory);
    return text;
  }
};

TEST_P(StdlaunchTest, Runs) {
  const Case& c = GetParam();
  std::vector<std::string> argv = {"stdlaunch"};
  for (const std::string& arg : c.args) argv.push_back(withDirectory(arg));
  ProgramResult result = runProgram(STDLAUNCH_PROGRAM, argv, c.input);
  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, c.err);
  std::ifstream marker(directory + "/marker");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(marker), std::istreambuf_iterator<char>()), c.marker);
}

INSTANTIATE_TEST_SUITE_P(Cases, StdlaunchTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace stdlaunch_test
