// The workspace: a file opened with the viewer the defaults name for its
// extension, its name one argument whatever it holds (recorded by the
// launch hook, and once through a real program that writes down what it
// got), programs found in Executables before PATH, and the refusals that
// answer NO with a log line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "keelson/collections/KSDictionary.h"
#include "keelson/files/KSUserDirectories.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSWorkspace.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

namespace {

using gwtest::s;

void writeFile(const std::string& path, const std::string& text, mode_t mode) {
  std::ofstream(path) << text;
  chmod(path.c_str(), mode);
}

// A directory with the file "x y;z.png", notes.qqq, and bin/ holding the
// viewer gw-test-viewer (it writes its argument count and arguments, one
// a line, to the file its environment names) and a gw-shot of its own;
// bin/ goes first on PATH and the defaults name the viewer for png.
class Workspace : public gwtest::KitTest {
 protected:
  std::string dir, oldPath;
  struct Launch {
    std::string program;
    std::vector<std::string> arguments;
  };
  std::vector<Launch> launched;
  KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
  KSWorkspace* workspace = KSWorkspace::class_()->sharedWorkspace();

  void SetUp() override {
    KitTest::SetUp();
    char made[] = "/tmp/gw-workspace-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    dir = made;
    ASSERT_EQ(mkdir((dir + "/bin").c_str(), 0755), 0);
    writeFile(dir + "/x y;z.png", "picture", 0644);
    writeFile(dir + "/notes.qqq", "notes", 0644);
    writeFile(dir + "/bin/gw-test-viewer", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$GW_VIEWER_OUT\"\n", 0755);
    writeFile(dir + "/bin/gw-shot", "#!/bin/sh\nexit 0\n", 0755);
    const char* path = std::getenv("PATH");
    oldPath = path ? path : "";
    setenv("PATH", (dir + "/bin:" + oldPath).c_str(), 1);
    setenv("GW_VIEWER_OUT", (dir + "/viewer.out").c_str(), 1);
    defaults->setObject_forKey(
        KSDictionary::class_()->dictionaryWithObjectsAndKeys(s("gw-test-viewer"), s("png"), s("gw-no-such-viewer"),
                                                             s("gone")),
        ks::str<"KSWorkspaceViewers">());
    gw::setLaunchHook([this](const std::string& program, const std::vector<std::string>& arguments) {
      launched.push_back({program, arguments});
      return true;
    });
  }
  void TearDown() override {
    gw::setLaunchHook(nullptr);
    defaults->removeObjectForKey(ks::str<"KSWorkspaceViewers">());
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("GW_VIEWER_OUT");
    for (const char* f : {"/x y;z.png", "/notes.qqq", "/bin/gw-test-viewer", "/bin/gw-shot", "/viewer.out",
                          "/picture.gone"})
      unlink((dir + f).c_str());
    rmdir((dir + "/bin").c_str());
    rmdir(dir.c_str());
    KitTest::TearDown();
  }
};

TEST_F(Workspace, OpeningAFileStartsItsViewerWithThePathAsOneArgument) {
  std::string file = dir + "/x y;z.png";
  ASSERT_TRUE(workspace->openFile(s(file)));
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0].program, dir + "/bin/gw-test-viewer");
  EXPECT_EQ(launched[0].arguments, std::vector<std::string>{file});
  // A program named, and one started with nothing to open.
  ASSERT_TRUE(workspace->openFile_withApplication(s(file), s("gw-test-viewer")));
  ASSERT_TRUE(workspace->launchApplication(s("gw-test-viewer")));
  ASSERT_EQ(launched.size(), 3u);
  EXPECT_EQ(launched[1].arguments, std::vector<std::string>{file});
  EXPECT_TRUE(launched[2].arguments.empty());
}

TEST_F(Workspace, TheInstallationsExecutablesComeBeforePath) {
  std::string installed = std::string(KSTarvoRootDirectory()->UTF8String()) + "/Executables/gw-shot";
  if (access(installed.c_str(), X_OK) != 0) GTEST_FAIL() << "the build has no " << installed;
  ASSERT_TRUE(workspace->launchApplication(s("gw-shot")));
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0].program, installed) << "not the gw-shot first on PATH";
}

TEST_F(Workspace, FailuresAnswerNoWithALogLine) {
  writeFile(dir + "/picture.gone", "x", 0644);
  struct Case {
    const char* what;
    std::function<BOOL()> open;
    const char* logged;
  };
  const Case cases[] = {
      {"an extension no viewer is named for", [&] { return workspace->openFile(s(dir + "/notes.qqq")); },
       "no viewer for the extension \"qqq\""},
      {"a viewer that is not there", [&] { return workspace->openFile(s(dir + "/picture.gone")); },
       "no program \"gw-no-such-viewer\""},
      {"a program that is not there", [&] { return workspace->launchApplication(s("gw-no-such-program")); },
       "no program \"gw-no-such-program\""},
      {"a file that is not there", [&] { return workspace->openFile(s(dir + "/missing.png")); }, "no file"},
      {"a nil path", [&] { return workspace->openFile(nil); }, "no file to open"},
      {"a nil program name", [&] { return workspace->launchApplication(nil); }, "no program named"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    BOOL opened = c.open();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(opened) << c.what;
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << ": " << log;
  }
  EXPECT_TRUE(launched.empty());
  // A hook that starts nothing answers NO too.
  gw::setLaunchHook([](const std::string&, const std::vector<std::string>&) { return false; });
  testing::internal::CaptureStderr();
  EXPECT_FALSE(workspace->openFile(s(dir + "/x y;z.png")));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("did not start"), std::string::npos);
}

TEST_F(Workspace, ARealViewerGetsTheNameAsOneArgumentWithoutAShell) {
  gw::setLaunchHook(nullptr);
  std::string file = dir + "/x y;z.png";
  ASSERT_TRUE(workspace->openFile(s(file)));
  // The viewer runs on its own; its output comes within a bounded wait.
  std::string out;
  for (int i = 0; i < 200 && out.find('\n', out.find('\n') + 1) == std::string::npos; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(dir + "/viewer.out");
    std::stringstream text;
    text << in.rdbuf();
    out = text.str();
  }
  EXPECT_EQ(out, "1\n" + file + "\n");
}

}  // namespace
