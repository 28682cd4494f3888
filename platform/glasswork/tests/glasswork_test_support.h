// What the kit's tests share: the test application (KSApp for the whole
// program), which records the exceptions reportException: receives, and a
// fixture that gives each test a fresh set of windows and an autorelease
// pool, and leaves no driver, modal session or queued event behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSView.h"
#include "platform/glasswork/KSWindow.h"

struct GWTestApplication : KSApplication {
  KS_CLASS_FACE(GWTestApplication)
};

struct KSFont;

namespace gwtest {

// Names of the exceptions reportException: received, oldest first.
std::vector<std::string>& reported();
// The application, an instance of GWTestApplication.
KSApplication* app();

class KitTest : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  KSApplication* application = app();
  std::vector<KSWindow*> made;

  void SetUp() override;
  void TearDown() override;
  // A window (released by TearDown) of the content size, titled.
  KSWindow* window(const char* title, float width, float height, int backing = KSBackingStoreBuffered);
  KSWindow* panel(const char* title, float width, float height);
  // A view of class cls (a KSView subclass) with frame, added to parent.
  KSView* view(Class cls, KSView* parent, KSRect frame, int tag = -1);
  KSEvent* mouse(int type, KSWindow* window, KSPoint where, double time, int clickCount = 0);
  KSEvent* key(int type, KSWindow* window, const char* characters);
};

}  // namespace gwtest

// A view that records what reaches it and behaves as its fields say.
struct GWProbeView : KSView {
  KS_CLASS_FACE(GWProbeView)
  BOOL flipped;
  BOOL takesFirstResponder;
  BOOL handlesKeys;
  BOOL takesFirstMouse;
  BOOL delaysOrdering;
  BOOL preventsOrdering;  // sends preventWindowOrdering from mouseDown:
  BOOL needsKeyPanel;
  BOOL raisesOnPress;
  BOOL hitsItself;  // hitTest: answers the view itself over its subviews
  BOOL tracks;      // mouseDown: runs its own loop over mask 68
  BOOL stopsModal;  // mouseDown: stops the modal run with stopCode
  int stopCode;
  BOOL performsLater;  // mouseDown: queues performedLater: with no delay
  BOOL hearsMoves;     // notes viewWillMoveToWindow: and viewWillMoveToSuperview:
};

// A flipped probe view.
struct GWFlippedView : GWProbeView {
  KS_CLASS_FACE(GWFlippedView)
};

namespace gwtest {

// What reached probes, oldest first: "<tag> <selector> ..." lines.
std::vector<std::string>& heard();
void hear(const std::string& line);

}  // namespace gwtest

namespace gwtest {
// Sends every event the application fetches in mode until none comes for
// quiet seconds.
void pump(KSString* mode = nullptr, double quiet = 0.2);
}  // namespace gwtest

// Notes each notification it observes as "<name> <title of the window>" (or
// just the name), and answers the delegate questions as its fields say.
struct GWNoticeRecorder : KSObject {
  KS_CLASS_FACE(GWNoticeRecorder)
  BOOL allowsClose;
  int terminateRefusals;  // answers NO to applicationShouldTerminate: this many times
};

namespace gwtest {
GWNoticeRecorder* recorder();
// recorder observes name from object (any object when nil).
void observe(GWNoticeRecorder* recorder, KSString* name, id object);
}  // namespace gwtest

// Hears the action clicked: as "<name> clicked <tag of the sender>"; a
// GWClickView (a probe view, so it can be first responder) does the same
// with its tag as the name.
struct GWClickTarget : KSObject {
  KS_CLASS_FACE(GWClickTarget)
  const char* name;
};
struct GWClickView : GWProbeView {
  KS_CLASS_FACE(GWClickView)
};

namespace gwtest {
GWClickTarget* actionTarget(const char* name);
}  // namespace gwtest

namespace gwtest {

// The string's UTF-8 text, or "(nil)" for none.
std::string utf8(KSString* s);
// A string of the UTF-8 text.
KSString* s(const std::string& text);
// The font of that name and size.
KSFont* font(const char* name, float size);
// The object's description, or "nil" for none.
std::string describe(id v);

// Runs body and answers the name of the exception it raised, or "".
template <class F>
std::string raisedBy(F body) {
  std::string name;
  KS_DURING
    body();
  KS_HANDLER
    name = localException->name()->UTF8String();
  KS_ENDHANDLER
  return name;
}

// The path of the file name in the tests' output directory, made when
// missing, where the pictures a person may look at are kept.
std::string outputPath(const std::string& name);

// A pixel a picture must show: where, in words, its place, and its colour
// as 0xAARRGGBB.
struct PixelSample {
  const char* where;
  int x, y;
  uint32_t argb;
};
// Expects each sample in the PNG file at path.
void expectPixels(const std::string& path, const std::vector<PixelSample>& samples);

}  // namespace gwtest
