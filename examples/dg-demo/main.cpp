// dg-demo: draws a window of a display group shown through associations
// and writes it as PNG, or shows it on the X display DISPLAY names.
//
//   dg-demo --png build/shots/table.png
//   dg-demo --picture table --live
//
// The pictures are listed in pictures.cpp ("table" the default). --png
// makes the file's missing directories. With --live the window takes the
// display's clicks and keys until it is closed. Exit status: 0 done, 1 the
// file could not be written or the display did not open or went away, 2
// bad arguments.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "examples/dg-demo/pictures.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWLiveDisplay.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSWindow.h"

// The window's delegate in a live run: its closing ends the run.
struct DGDemoDelegate : KSObject {
  KS_CLASS_FACE(DGDemoDelegate)
};

namespace {

void windowWillClose(DGDemoDelegate*, SEL, id) { KSApp->terminate(nil); }

std::string pictureNames() {
  std::string names;
  for (const dgdemo::Picture& p : dgdemo::pictures()) names += (names.empty() ? "" : "|") + std::string(p.name);
  return names;
}

int usage(const std::string& why) {
  fprintf(stderr, "dg-demo: %s\nusage: dg-demo [--picture %s] --png <file> | --live\n", why.c_str(),
          pictureNames().c_str());
  return 2;
}

// The directories above path, made when missing.
bool makeParents(const std::string& path) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    std::string dir = path.substr(0, at);
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

KS_CLASS_DEFINITION(DGDemoDelegate, KSObject);
KS_REGISTER_CLASS(DGDemoDelegate, {ks::method<windowWillClose>("windowWillClose:")});

int main(int argc, char** argv) {
  std::string name = dgdemo::pictures().front().name, png;
  bool live = false;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--picture") && i + 1 < argc)
      name = argv[++i];
    else if (!strcmp(argv[i], "--png") && i + 1 < argc)
      png = argv[++i];
    else if (!strcmp(argv[i], "--live"))
      live = true;
    else
      return usage(std::string("unknown argument ") + argv[i]);
  }
  if (png.empty() == !live) return usage("one of --png and --live is needed");
  const dgdemo::Picture* picture = nullptr;
  for (const dgdemo::Picture& p : dgdemo::pictures())
    if (name == p.name) picture = &p;
  if (!picture) return usage("no picture named " + name);

  ks::AutoreleasePool pool;
  if (live)
    KSUserDefaults::class_()->standardUserDefaults()->registerDefaults(
        KSDictionary::class_()->dictionaryWithObject_forKey(ks::str<"x11">(), ks::str<"GWBackend">()));
  KSApplication* app = KSApplication::class_()->sharedApplication();
  if (live && !gw::liveDisplayIsOpen()) {
    fprintf(stderr, "dg-demo: the live display did not open\n");
    return 1;
  }
  std::vector<id> keep;
  KSWindow* window = picture->make(keep);
  int status = 0;
  if (live) {
    DGDemoDelegate* delegate = ks::as<DGDemoDelegate>(DGDemoDelegate::class_()->alloc()->init());
    window->setDelegate(delegate);
    window->makeKeyAndOrderFront(nil);
    app->run();
    if (!gw::liveDisplayIsOpen() && !gw::liveDisplayLostReason().empty()) {
      fprintf(stderr, "dg-demo: the display went away: %s\n", gw::liveDisplayLostReason().c_str());
      status = 1;
    }
    window->setDelegate(nil);
    KSRelease(delegate);
  } else if (!makeParents(png) || !window->writePNGToFile(KSString::class_()->stringWithUTF8String(png.c_str()))) {
    fprintf(stderr, "dg-demo: could not write %s\n", png.c_str());
    status = 1;
  } else {
    printf("dg-demo: wrote %s\n", png.c_str());
  }
  KSRelease(window);
  for (id object : keep) KSRelease(object);
  if (live) gw::closeLiveDisplay();
  return status;
}
