// gw-shot: draws one of the kit's demo windows and writes it as PNG.
//
//   gw-shot --demo controls --png build/shots/controls.png
//
// The "controls" demo is a window of every control the kit has, "table" a
// scrolled table, at fixed places (listed in demos/GWDemos.cpp), so a test
// can sample its pixels. Exit
// status: 0 written, 1 the file could not be written, 2 bad arguments.
#include <cstdio>
#include <cstring>
#include <string>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSWindow.h"
#include "platform/glasswork/demos/GWDemos.h"

namespace {

int usage(const char* why) {
  fprintf(stderr, "gw-shot: %s\nusage: gw-shot --demo controls|table --png <file>\n", why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string demo, png;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--demo") && i + 1 < argc)
      demo = argv[++i];
    else if (!strcmp(argv[i], "--png") && i + 1 < argc)
      png = argv[++i];
    else
      return usage((std::string("unknown argument ") + argv[i]).c_str());
  }
  if (demo.empty() || png.empty()) return usage("--demo and --png are both needed");
  if (demo != "controls" && demo != "table") return usage(("no demo named " + demo).c_str());
  ks::AutoreleasePool pool;
  KSApplication::class_()->sharedApplication();
  KSWindow* w = demo == "table" ? gw::demo::tableWindow() : gw::demo::controlsWindow();
  BOOL written = w->writePNGToFile(KSString::class_()->stringWithUTF8String(png.c_str()));
  KSRelease(w);
  if (!written) {
    fprintf(stderr, "gw-shot: could not write %s\n", png.c_str());
    return 1;
  }
  printf("gw-shot: wrote %s\n", png.c_str());
  return 0;
}
