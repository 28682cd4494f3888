// dg-demo's table picture: five people of a display group in a table, rows
// 1 and 3 selected in the group and so highlighted in the table, read
// back pixel by pixel from the PNG the program writes; bad arguments and
// an unwritable file give their exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/glasswork/KSGraphicsContext.h"

namespace {

int run(const std::string& arguments) {
  std::string command = std::string(DG_DEMO_PROGRAM) + " " + arguments + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TableAssociationDemo, TheTablePictureShowsTheGroupsTwoSelectedRows) {
  // A directory the program makes itself.
  std::string path = std::string(DG_DEMO_OUTPUT) + "/table.png";
  remove(path.c_str());
  ASSERT_EQ(run("--png " + path), 0);
  // Window coordinates from the bottom left: the header 129 to 146, then
  // rows 19 apart from 127 down, row 0 (Ann) first.
  struct Sample {
    const char* where;
    int x, y;
    uint32_t argb;
  } samples[] = {
      {"row 1 (Bob), selected: the highlight", 100, 100, 0xff0a246au},
      {"row 3 (Dee), selected: the highlight", 100, 60, 0xff0a246au},
      {"row 0 (Ann), not selected", 100, 118, 0xffffffffu},
      {"row 2 (Cid), between the two, not selected", 100, 80, 0xffffffffu},
      {"row 4 (Eve), not selected", 100, 40, 0xffffffffu},
      {"the header's face", 100, 138, 0xffd4d0c8u},
      {"the header's line under it", 100, 128, 0xff555555u},
      {"the header's divider between Name and Age", 174, 138, 0xff555555u},
  };
  for (const Sample& s : samples) {
    uint32_t pixel = 0;
    ASSERT_TRUE(gw::pixelOfPNG(path.c_str(), s.x, s.y, &pixel)) << s.where;
    EXPECT_EQ(pixel, s.argb) << s.where << std::hex << " 0x" << pixel;
  }
}

TEST(TableAssociationDemo, BadArgumentsAndUnwritableFilesAreRefused) {
  struct Case {
    const char* arguments;
    int status;
  } cases[] = {
      {"", 2},
      {"--picture nothing --png /tmp/x.png", 2},
      {"--png", 2},
      {"--colour red", 2},
      {"--png /tmp/x.png --live", 2},
      {"--png /dev/null/table.png", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.arguments), c.status) << c.arguments;
}

}  // namespace
