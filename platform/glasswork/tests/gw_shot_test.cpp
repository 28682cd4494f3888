// gw-shot: the controls demo written as PNG shows a push button's face, a
// field's border, a checked box's mark and an on button pressed in, pixel
// by pixel; bad arguments and an unwritable file give their exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/glasswork/KSGraphicsContext.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

namespace {

int run(const std::string& arguments) {
  std::string command = std::string(GW_SHOT_PROGRAM) + " " + arguments + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GwShot, TheControlsDemoShowsEachControlByItsPixels) {
  std::string path = gwtest::outputPath("controls.png");
  remove(path.c_str());
  ASSERT_EQ(run("--demo controls --png " + path), 0);
  std::vector<gwtest::PixelSample> samples = {
      {"a push button's face", 23, 30, 0xffd4d0c8u},
      {"a push button's frame", 20, 20, 0xff000000u},
      {"a field's border", 20, 100, 0xff555555u},
      {"a field's background", 23, 104, 0xffffffffu},
      {"a checked box's mark", 147, 32, 0xff000000u},
      {"inside the checked box, round the mark", 142, 32, 0xffffffffu},
      {"an on button pressed in", 253, 30, 0xffaaaaaau},
      {"the window", 5, 5, 0xffd4d0c8u},
      {"an image view's photo frame, in a box", 37, 317, 0xff000000u},
      {"the image view's image", 57, 337, 0xff0000ffu},
  };
  gwtest::expectPixels(path, samples);
}

TEST(GwShot, BadArgumentsAndUnwritableFilesAreRefused) {
  struct Case {
    const char* arguments;
    int status;
  } cases[] = {
      {"", 2},
      {"--demo controls", 2},
      {"--demo nothing --png /tmp/x.png", 2},
      {"--colour red", 2},
      {"--demo controls --png /nonexistent/directory/controls.png", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.arguments), c.status) << c.arguments;
}

}  // namespace
