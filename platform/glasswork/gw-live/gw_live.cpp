// gw-live: shows one of the kit's demo windows on the X display DISPLAY
// names (the kit's live display, docs/glasswork.md).
//
//   gw-live --demo controls
//   gw-live --demo table --screenshot build/shots/live.png
//
// The demo window takes the display's clicks and keys until it is closed
// (the window manager's close button), and the program ends then. With
// --screenshot it reads the window's pixels back from the display once the
// window was drawn whole, writes them as PNG and ends. Exit status: 0 done,
// 1 the display did not open or went away, the window was not shown in 10
// seconds or the file could not be written, 2 bad arguments. A pair
// "-Name value" is a user default of the argument domain, so
// "-GWBackend image" takes the live display away (and is refused).
#include <cstdio>
#include <cstring>
#include <string>

#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSTime.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWLiveDisplay.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSWindow.h"
#include "platform/glasswork/demos/GWDemos.h"

// The demo window's delegate: its closing ends the run.
struct GWLiveDemoDelegate : KSObject {
  KS_CLASS_FACE(GWLiveDemoDelegate)
};

namespace {

void windowWillClose(GWLiveDemoDelegate*, SEL, id) { KSApp->terminate(nil); }

int usage(const char* why) {
  fprintf(stderr, "gw-live: %s\nusage: gw-live --demo controls|table [--screenshot <file>]\n", why);
  return 2;
}

// Runs the loop until the window is on the display and drawn whole, for
// at most seconds.
bool waitUntilShown(KSApplication* app, KSWindow* window, double seconds) {
  double end = _KSCurrentTime() + seconds;
  while (!gw::isShownOnDisplay(window) && gw::liveDisplayIsOpen() && _KSCurrentTime() < end) {
    ks::AutoreleasePool pool;
    KSEvent* e = app->nextEventMatchingMask_untilDate_inMode_dequeue(
        KSAnyEventMask, KSDate::class_()->dateWithTimeIntervalSinceNow(0.05), KSDefaultRunLoopMode, YES);
    if (e) app->sendEvent(e);
  }
  return gw::isShownOnDisplay(window);
}

}  // namespace

KS_CLASS_DEFINITION(GWLiveDemoDelegate, KSObject);
KS_REGISTER_CLASS(GWLiveDemoDelegate, {ks::method<windowWillClose>("windowWillClose:")});

int main(int argc, char** argv) {
  std::string demo, screenshot;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--demo") && i + 1 < argc)
      demo = argv[++i];
    else if (!strcmp(argv[i], "--screenshot") && i + 1 < argc)
      screenshot = argv[++i];
    else if (argv[i][0] == '-' && argv[i][1] != '-' && i + 1 < argc)
      i++;  // a user default, read by the defaults
    else
      return usage((std::string("unknown argument ") + argv[i]).c_str());
  }
  if (demo.empty()) return usage("--demo is needed");
  if (demo != "controls" && demo != "table") return usage(("no demo named " + demo).c_str());
  ks::AutoreleasePool pool;
  // The live display is this program's backend; making the application
  // opens it (or ends the program with the reason).
  KSUserDefaults::class_()->standardUserDefaults()->registerDefaults(
      KSDictionary::class_()->dictionaryWithObject_forKey(ks::str<"x11">(), ks::str<"GWBackend">()));
  KSApplication* app = KSApplication::class_()->sharedApplication();
  if (!gw::liveDisplayIsOpen()) {
    fprintf(stderr, "gw-live: the user default GWBackend does not name the live display (x11)\n");
    return 1;
  }
  KSWindow* window = demo == "table" ? gw::demo::tableWindow() : gw::demo::controlsWindow();
  GWLiveDemoDelegate* delegate = ks::as<GWLiveDemoDelegate>(GWLiveDemoDelegate::class_()->alloc()->init());
  window->setDelegate(delegate);
  window->makeKeyAndOrderFront(nil);
  int status = 0;
  if (!screenshot.empty()) {
    if (!waitUntilShown(app, window, 10)) {
      fprintf(stderr, "gw-live: the window was not shown on the display within 10 seconds\n");
      status = 1;
    } else if (!gw::writeDisplayedPNG(window, screenshot)) {
      fprintf(stderr, "gw-live: could not write %s\n", screenshot.c_str());
      status = 1;
    } else {
      printf("gw-live: wrote %s\n", screenshot.c_str());
    }
  } else {
    app->run();
  }
  if (!gw::liveDisplayIsOpen() && !gw::liveDisplayLostReason().empty()) {
    fprintf(stderr, "gw-live: the display went away: %s\n", gw::liveDisplayLostReason().c_str());
    status = 1;
  }
  window->setDelegate(nil);
  KSRelease(window);
  KSRelease(delegate);
  gw::closeLiveDisplay();
  return status;
}
