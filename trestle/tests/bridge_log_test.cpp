// The bridge log: complaints once per type until a reset, the banner only
// before a line that follows it, the destinations a name chooses, and a
// log file that later runs append to.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSString.h"
#include "trestle/TrestleConfiguration.h"
#include "trestle/TrestleLog.h"
#include "trestle/tests/TrestleFixture.h"

namespace {

using JavaExceptionsLog = trestletest::BridgeTest;

TEST_F(JavaExceptionsLog, ATypedComplaintPrintsOncePerGroupUnderItsBanner) {
  LogCapture log;
  _BRIDGEResetComplaints(ks::stringFromText("while loading Sample"));
  _BRIDGEComplain(3, "obsolete call %s", "first");
  _BRIDGEComplain(3, "obsolete call %s", "second");
  _BRIDGEComplain(0, "warning %d", 1);
  _BRIDGEComplain(0, "warning %d", 2);
  _BRIDGEResetComplaints(nil);
  _BRIDGEComplain(3, "obsolete call %s", "third");
  std::vector<std::string> expected = {
      "Trestle: while loading Sample:", "obsolete call first", "warning 1", "warning 2",
      "Trestle: from user code:",       "obsolete call third",
  };
  EXPECT_EQ(log.captured, expected);
}

TEST_F(JavaExceptionsLog, ABannerWithoutALineAfterItIsNeverPrintedAndLinesAreNotFormatsAgain) {
  LogCapture log;
  _BRIDGEResetComplaints(ks::stringFromText("an empty group"));
  _BRIDGEResetComplaints(ks::stringFromText("the next group"));
  _BRIDGELog("%s", "100%s done %@");
  std::vector<std::string> expected = {"Trestle: the next group:", "100%s done %@"};
  EXPECT_EQ(log.captured, expected);
  _BRIDGEResetComplaints(nil);
  log.captured.clear();
  _BRIDGEResetComplaints(nil);
  EXPECT_TRUE(log.captured.empty());
  _BRIDGEResetComplaints(nil);  // leave no banner for other tests' lines
}

TEST_F(JavaExceptionsLog, ALogFileThatCannotBeOpenedLeavesTheSystemLogWithItsLine) {
  const char* savedName = BRIDGELogFileName;
  int savedFd = BRIDGELogFileFd;
  LogCapture log;
  BRIDGELogFileName = "/nonexistent-folder/bridge.log";
  ComplaintInitialization();
  EXPECT_EQ(BRIDGELogFileFd, -1);
  EXPECT_EQ(log.count("Trestle: can't open log file /nonexistent-folder/bridge.log: No such file or directory"), 1u);
  _BRIDGELog("after %d", 1);
  EXPECT_EQ(log.count("after 1"), 1u);
  BRIDGELogFileName = savedName;
  BRIDGELogFileFd = savedFd;
}

// In a child run with BRIDGELogFileName set in the environment.
TEST(JavaExceptionsLogChild, WritesALine) {
  if (!javavmtest::inChild()) GTEST_SKIP() << "runs in a child run";
  ASSERT_NE(trestletest::machine(), nullptr);
  _BRIDGELog("bridge line from %s", std::getenv("BRIDGE_LOG_RUN"));
}

std::string contents(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(JavaExceptionsLogDestinations, StderrGetsEachLineWithANewlineAndAFileIsAppendedAcrossRuns) {
  if (javavmtest::inChild()) GTEST_SKIP() << "starts the children";
  std::string output;
  ASSERT_TRUE(javavmtest::runChild("JavaExceptionsLogChild.WritesALine",
                                   {"BRIDGELogFileName=stderr", "BRIDGE_LOG_RUN=stderr"}, &output))
      << output;
  EXPECT_NE(output.find("bridge line from stderr\n"), std::string::npos) << output;

  char path[] = "/tmp/trestle-log.XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string old = "a line of an older run that is long enough to be overwritten\n";
  ASSERT_EQ(write(fd, old.data(), old.size()), static_cast<ssize_t>(old.size()));
  close(fd);
  for (const char* run : {"one", "two"})
    EXPECT_TRUE(javavmtest::runChild("JavaExceptionsLogChild.WritesALine",
                                     {std::string("BRIDGELogFileName=") + path, std::string("BRIDGE_LOG_RUN=") + run},
                                     &output))
        << output;
  EXPECT_EQ(contents(path), old + "bridge line from one\nbridge line from two\n");
  unlink(path);
}

}  // namespace
