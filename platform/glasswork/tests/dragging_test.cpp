// Drag and drop within the process: a scripted drag from a source view over
// a view registered for another type onto one registered for strings, the
// destination messages in order with one sequence number, a refused
// prepare sliding the image back, the operation as the source's mask met
// with the destination's answer, file names a destination refuses, a drag
// between two windows, a window as the destination, and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSDraggingInfo.h"
#include "platform/glasswork/KSPasteboard.h"
#include "platform/glasswork/tests/dragging_test_support.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

// A window that takes drags where no view of it does; it answers only
// entered, updated and perform, so prepare counts as YES.
struct GWDropWindow : KSWindow {
  KS_CLASS_FACE(GWDropWindow)
};

namespace {

unsigned windowEntered(GWDropWindow*, SEL, KSDraggingInfo*) {
  gwtest::hear("window entered");
  return KSDragOperationCopy;
}
unsigned windowUpdated(GWDropWindow*, SEL, KSDraggingInfo* info) {
  gwtest::hear("window updated " + std::to_string(std::lround(info->draggingLocation().x)) + "," +
               std::to_string(std::lround(info->draggingLocation().y)));
  return KSDragOperationCopy;
}
BOOL windowPerform(GWDropWindow*, SEL, KSDraggingInfo* info) {
  gwtest::hear("window perform " +
               std::string(info->draggingPasteboard()->stringForType(KSStringPboardType)->UTF8String()));
  return YES;
}

}  // namespace

KS_CLASS_DEFINITION(GWDropWindow, KSWindow);
KS_REGISTER_CLASS(GWDropWindow, {
                                    ks::method<windowEntered>("draggingEntered:"),
                                    ks::method<windowUpdated>("draggingUpdated:"),
                                    ks::method<windowPerform>("performDragOperation:"),
                                });

namespace {

using gw::ViewKey;
using gwtest::heard;
using gwtest::KitTest;

std::vector<int>& sequences() { return gwtest::dragSequences(); }

// One window: the source (tag 1) at the left, a view taking colours (tag
// 2) in the middle and one taking strings and file names (tag 3) at the
// right, with a gap between them.
class Dragging : public KitTest {
 protected:
  KSWindow* w = window("Drags", 400, 200);
  GWDragSource* source = nullptr;
  GWDropTarget* colours = nullptr;
  GWDropTarget* strings = nullptr;
  void SetUp() override {
    KitTest::SetUp();
    sequences().clear();
    w->setFrameOrigin(KSMakePoint(100, 100));
    w->makeKeyAndOrderFront(nil);
    source = ks::as<GWDragSource>(view(GWDragSource::class_(), w->contentView(), KSMakeRect(10, 10, 40, 40), 1));
    source->mask = KSDragOperationAll;
    colours = ks::as<GWDropTarget>(view(GWDropTarget::class_(), w->contentView(), KSMakeRect(100, 10, 100, 100), 2));
    colours->registerForDraggedTypes(KSArray::class_()->arrayWithObject(ks::str<"GWColor">()));
    colours->answer = KSDragOperationCopy;
    strings = ks::as<GWDropTarget>(view(GWDropTarget::class_(), w->contentView(), KSMakeRect(250, 10, 100, 100), 3));
    strings->registerForDraggedTypes(KSArray::class_()->arrayWithObjects(KSStringPboardType, KSFilenamesPboardType));
    strings->answer = KSDragOperationCopy;
  }
  // From 10,10 in the source (window 20,20; the image's corner is the
  // source's, screen 110,110) to window 300,50 in six moves: two over the
  // middle view, one over the gap, two over the strings view.
  void dragAcross() {
    gw::ScriptedDriver driver(application);
    driver.drag("Drags", {ViewKey::withTag(1)}, KSMakePoint(10, 10), KSMakePoint(290, 40), 6);
    gwtest::pump(nullptr, 0.05);
  }
};

TEST_F(Dragging, AStringGoesOntoTheViewThatTakesStringsPastOnesThatDoNot) {
  const std::vector<std::string> drop = {
      "3 entered", "3 updated", "3 prepare", "3 perform", "3 reads dragged text from 1 at 300,50", "3 conclude",
      "source ended 390,140 deposited",
  };
  struct Case {
    const char* what;
    std::vector<KSString*> middleTakes;  // the types the middle view registered for
    std::vector<std::string> middle;     // what the middle view hears
  };
  const Case cases[] = {
      {"registered for another type: never a destination", {ks::str<"GWColor">()}, {}},
      {"taking strings but answering no operation: left", {ks::str<"GWColor">(), KSStringPboardType},
       {"2 entered", "2 updated", "2 exited"}},
  };
  colours->answer = KSDragOperationNone;
  int previous = 0;
  for (const Case& c : cases) {
    colours->registerForDraggedTypes(
        KSArray::class_()->arrayWithObjects_count(reinterpret_cast<const id*>(c.middleTakes.data()),
                                                  static_cast<uint32_t>(c.middleTakes.size())));
    heard().clear();
    sequences().clear();
    dragAcross();
    std::vector<std::string> expected = {"source mask local", "source began 110,110"};
    expected.insert(expected.end(), c.middle.begin(), c.middle.end());
    expected.insert(expected.end(), drop.begin(), drop.end());
    EXPECT_EQ(heard(), expected) << c.what;
    ASSERT_FALSE(sequences().empty());
    EXPECT_EQ(std::set<int>(sequences().begin(), sequences().end()).size(), 1u) << "one number per session";
    if (previous) {
      EXPECT_EQ(sequences().front(), previous + 1) << "the next session has the next number";
    }
    previous = sequences().front();
  }
}

TEST_F(Dragging, ARefusedPrepareSlidesTheImageBack) {
  strings->refusesPrepare = YES;
  dragAcross();
  const std::vector<std::string> expected = {
      "source mask local", "source began 110,110", "3 entered", "3 updated", "3 prepare",
      "source ended 110,110 not deposited",
  };
  EXPECT_EQ(heard(), expected);
}

TEST_F(Dragging, TheOperationIsTheSourcesMaskMetWithTheDestinationsAnswer) {
  struct Case {
    unsigned mask, answer;
    bool deposited;
  };
  const Case cases[] = {
      {KSDragOperationCopy, KSDragOperationCopy, true},
      {KSDragOperationCopy, KSDragOperationLink, false},
      {KSDragOperationCopy | KSDragOperationLink, KSDragOperationLink | KSDragOperationGeneric, true},
      {KSDragOperationNone, KSDragOperationAll, false},
      {KSDragOperationAll, KSDragOperationNone, false},
  };
  for (const Case& c : cases) {
    source->mask = c.mask;
    strings->answer = c.answer;
    heard().clear();
    dragAcross();
    ASSERT_FALSE(heard().empty());
    std::string last = heard().back();
    EXPECT_EQ(last, c.deposited ? "source ended 390,140 deposited" : "source ended 110,110 not deposited")
        << c.mask << " met with " << c.answer;
    // No operation: the destination is left at the release, never asked to prepare.
    bool prepared = std::find(heard().begin(), heard().end(), "3 prepare") != heard().end();
    EXPECT_EQ(prepared, c.deposited) << c.mask << " met with " << c.answer;
  }
}

TEST_F(Dragging, ADestinationTakingOneFileRefusesTwo) {
  strings->takesOneFile = YES;
  struct Case {
    int files;
    std::vector<std::string> tail;  // the right view's messages and the source's end
  };
  const Case cases[] = {
      {2, {"3 entered", "3 updated", "3 exited", "source ended 110,110 not deposited"}},
      {1, {"3 entered", "3 updated", "3 prepare", "3 perform", "3 reads (\"/tmp/a b.png\") from 1 at 300,50",
           "3 conclude", "source ended 390,140 deposited"}},
  };
  for (const Case& c : cases) {
    source->files = c.files;
    heard().clear();
    dragAcross();
    ASSERT_GE(heard().size(), c.tail.size());
    EXPECT_EQ(std::vector<std::string>(heard().end() - c.tail.size(), heard().end()), c.tail) << c.files;
  }
}

TEST_F(Dragging, ADragCrossesIntoAnotherWindowOfTheProcess) {
  strings->unregisterDraggedTypes();
  KSWindow* other = window("Drop", 250, 200);
  other->setFrameOrigin(KSMakePoint(550, 100));
  other->orderFront(nil);
  GWDropTarget* target = ks::as<GWDropTarget>(view(GWDropTarget::class_(), other->contentView(),
                                                   KSMakeRect(0, 0, 250, 200), 4));
  target->registerForDraggedTypes(KSArray::class_()->arrayWithObject(KSStringPboardType));
  target->answer = KSDragOperationGeneric;
  gw::ScriptedDriver driver(application);
  // Screen 120,120 to 700,200 in five moves; the last two are over "Drop",
  // at its 34,184 and 150,100.
  driver.drag("Drags", {ViewKey::withTag(1)}, KSMakePoint(10, 10), KSMakePoint(590, 90), 5);
  gwtest::pump(nullptr, 0.05);
  const std::vector<std::string> expected = {
      "source mask local", "source began 110,110", "4 entered", "4 updated", "4 prepare", "4 perform",
      "4 reads dragged text from 1 at 150,100", "4 conclude", "source ended 690,190 deposited",
  };
  EXPECT_EQ(heard(), expected);
}

TEST_F(Dragging, AWindowTakesTheDragWhereNoViewOfItDoes) {
  strings->unregisterDraggedTypes();
  KSWindow* other = GWDropWindow::class_()->alloc()->initWithContentRect_styleMask_backing_defer(
      KSMakeRect(550, 100, 250, 200), KSTitledWindowMask, KSBackingStoreBuffered, NO);
  other->setTitle(ks::str<"Drop window">());
  made.push_back(other);
  view(KSView::class_(), other->contentView(), KSMakeRect(0, 0, 250, 200), 5);
  other->orderFront(nil);
  gw::ScriptedDriver driver(application);
  driver.drag("Drags", {ViewKey::withTag(1)}, KSMakePoint(10, 10), KSMakePoint(590, 90), 5);
  gwtest::pump(nullptr, 0.05);
  // Not registered yet: nobody takes it.
  EXPECT_EQ(heard(), (std::vector<std::string>{"source mask local", "source began 110,110",
                                               "source ended 110,110 not deposited"}));
  other->registerForDraggedTypes(KSArray::class_()->arrayWithObject(KSStringPboardType));
  heard().clear();
  driver.drag("Drags", {ViewKey::withTag(1)}, KSMakePoint(10, 10), KSMakePoint(590, 90), 5);
  gwtest::pump(nullptr, 0.05);
  const std::vector<std::string> expected = {
      "source mask local", "source began 110,110", "window entered", "window updated 150,100",
      "window perform dragged text", "source ended 690,190 deposited",
  };
  EXPECT_EQ(heard(), expected);
}

TEST_F(Dragging, BadInputIsRefused) {
  source->noImage = YES;
  dragAcross();
  EXPECT_EQ(gwtest::reported(), std::vector<std::string>{"KSInvalidArgumentException"}) << "a drag with no image";
  EXPECT_TRUE(std::find(heard().begin(), heard().end(), "3 entered") == heard().end());
  std::string name;
  KS_DURING
    strings->registerForDraggedTypes(nil);
  KS_HANDLER
    name = localException->name()->UTF8String();
  KS_ENDHANDLER
  EXPECT_EQ(name, "KSInvalidArgumentException");
  EXPECT_EQ(strings->registeredDraggedTypes()->count(), 2u) << "the refused registration changed nothing";
  strings->unregisterDraggedTypes();
  EXPECT_EQ(strings->registeredDraggedTypes()->count(), 0u);
}

}  // namespace
