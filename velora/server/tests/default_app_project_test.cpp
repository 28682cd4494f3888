// An application started in its project directory under a name holding
// "VLDefaultApp" loads the frameworks its "FY.project" names before it
// runs; under another name it does not look. A copy of VLTestApplication
// of each name is started (the program's path is the resolved one, so a
// link would keep the original name), and its handler "class" says whether
// the framework's class is known.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "velora/server/tests/nginx_test_support.h"
#include "velora/server/tests/process_test_support.h"
#include "velora/server/tests/socket_test_support.h"

namespace {

namespace fs = std::filesystem;

class VLDefaultAppProject : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    char pattern[] = "/tmp/vlprojectXXXXXX";
    dir = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir); }

  // The answer of "class/TestOVAdaptor" from the program started as name in the project directory.
  std::string classAnswer(const std::string& name) {
    fs::path link = dir / name;
    fs::copy_file(VL_TEST_APPLICATION, link);
    fs::permissions(link, fs::perms::owner_exec, fs::perm_options::add);
    int port = vltest::freePort();
    fs::path before = fs::current_path();
    fs::current_path(dir / "Shop");
    pid_t pid = vltest::startProgram({link.string(), "-VLPort", std::to_string(port)}, (dir / (name + ".out")).string());
    fs::current_path(before);
    std::string answer;
    if (pid > 0 && vltest::acceptsWithin(port, 20000)) {
      int s = vltest::connectTo(port);
      vltest::sendAll(s, "GET /cgi-bin/Velora.exe/" + name + ".vla/class/TestOVAdaptor HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
      std::string got = vltest::receive(s, "", 10000);
      close(s);
      size_t at = got.find("class ");
      answer = at == std::string::npos ? got : got.substr(at, got.find('\n', at) - at);
    } else {
      answer = "did not start: " + vltest::fileText((dir / (name + ".out")).string());
    }
    if (pid > 0) {
      kill(pid, SIGKILL);
      vltest::waitProgram(pid, nullptr, 5000);
    }
    return answer;
  }
};

TEST_F(VLDefaultAppProject, LoadsTheFrameworksItsProjectNamesOnlyUnderThatName) {
  if (!vltest::haveProgram(VL_TEST_APPLICATION)) GTEST_SKIP() << "no test application";
  fs::create_directories(dir / "Shop");
  std::ofstream(dir / "Shop" / "FY.project")
      << "{ PROJECTNAME = Shop; FILESTABLE = { FRAMEWORKS = ( TestOVAdaptor.framework );"
      << " FRAMEWORKSEARCH = ( \"" << fs::canonical(VL_TEST_FRAMEWORKS_DIR).string() << "\" ); }; }\n";
  struct Case {
    const char* name;
    const char* answer;
  } cases[] = {
      {"VLDefaultApp", "class TestOVAdaptor: loaded"},
      {"ShopApp", "class TestOVAdaptor: absent"},
  };
  for (const Case& c : cases) EXPECT_EQ(classAnswer(c.name), c.answer) << c.name;
}

}  // namespace
