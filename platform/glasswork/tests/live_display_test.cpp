// The live display under an Xvfb server the suite starts itself: what the
// display shows is the image backend's picture, clicks, keys and drags
// sent through the display (XTEST) reach the kit's views (a drag session
// among them, from one window into another), the window
// manager's requests reach the windows, frames turn over between the two
// screens, and a display that goes away ends the run with a reason.
//
// Every wait for input from the display is bounded: a scripted driver with
// an empty script answers the kit's waits, so an event that never comes
// raises KSScriptedDriverException and fails the case. Waits for what the
// display does to windows (mapping, moves) poll with a time limit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSTime.h"
#include "keelson/text/KSConstantString.h"
#include "platform/glasswork/GWLiveDisplay.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSButton.h"
#include "platform/glasswork/KSDraggingInfo.h"
#include "platform/glasswork/KSGraphicsContext.h"
#include "platform/glasswork/KSMatrix.h"
#include "platform/glasswork/KSPasteboard.h"
#include "platform/glasswork/KSPopUpButton.h"
#include "platform/glasswork/KSClipView.h"
#include "platform/glasswork/KSScrollView.h"
#include "platform/glasswork/KSTableView.h"
#include "platform/glasswork/KSSavePanel.h"
#include "platform/glasswork/KSScreen.h"
#include "platform/glasswork/KSTextField.h"
#include "platform/glasswork/demos/GWDemos.h"
#include "platform/glasswork/tests/dragging_test_support.h"
#include "platform/glasswork/tests/glasswork_test_support.h"
#include "platform/glasswork/tests/live_display_support.h"

// Stops an Xvfb server from inside a running loop.
struct GWServerStopper : KSObject {
  KS_CLASS_FACE(GWServerStopper)
  gwtest::Xvfb* server;
};

// A window delegate whose windowShouldClose: asks a question in a modal
// run, answered by a click on the display.
struct GWCloseAsker : KSObject {
  KS_CLASS_FACE(GWCloseAsker)
  KSWindow* question;
  gwtest::DisplayUser* user;
  int x, y;  // where the answer is clicked, on the root window
};

// Clicks the second item of a pop-up list once the display shows the list.
struct GWListClicker : KSObject {
  KS_CLASS_FACE(GWListClicker)
  gwtest::DisplayUser* user;
};

// Types "Main" into a save panel's name field and clicks OK, through the
// display, once the display shows the panel.
struct GWPanelPerson : KSObject {
  KS_CLASS_FACE(GWPanelPerson)
  KSSavePanel* panel;
  gwtest::DisplayUser* user;
};

namespace {

void stopServer(GWServerStopper* self, SEL, id) { kill(self->server->pid(), SIGTERM); }

KSArray* trackingMode() { return KSArray::class_()->arrayWithObject(KSEventTrackingRunLoopMode); }

void clickSecondItem(GWListClicker* self, SEL _cmd, id) {
  KSWindow* list = nil;
  KSArray* windows = KSApp->windows();
  for (uint32_t i = 0; i < windows->count(); i++) {
    KSWindow* w = ks::as<KSWindow>(windows->objectAtIndex(i));
    if (w->isVisible() && w->styleMask() == KSBorderlessWindowMask) list = w;
  }
  if (!list || !gw::isShownOnDisplay(list)) {
    self->performSelector_withObject_afterDelay_inModes(_cmd, nil, 0.02, trackingMode());
    return;
  }
  // Items are 20 points high from the top: the second one's middle.
  gw::DisplayFrame f = gw::displayFrameOf(list->frame(), 1024);
  self->user->click(f.x + f.width / 2, f.y + 30);
}

KSArray* modalMode() { return KSArray::class_()->arrayWithObject(KSModalPanelRunLoopMode); }

// The middle of a view of the panel, on the root window.
void rootMiddle(KSView* view, int* x, int* y) {
  KSRect b = view->bounds();
  KSPoint p = view->convertPoint_toView(KSMakePoint(b.size.width / 2, b.size.height / 2), nil);
  gw::DisplayFrame f = gw::displayFrameOf(view->window()->frame(), 1024);
  *x = f.x + static_cast<int>(std::floor(p.x));
  *y = f.y + f.height - 1 - static_cast<int>(std::floor(p.y));
}

void usePanel(GWPanelPerson* self, SEL _cmd, id) {
  if (!gw::isShownOnDisplay(self->panel)) {
    self->performSelector_withObject_afterDelay_inModes(_cmd, nil, 0.02, modalMode());
    return;
  }
  int x, y;
  rootMiddle(self->panel->_nameField, &x, &y);
  self->user->click(x, y);
  self->user->type("Main");
  rootMiddle(self->panel->_okButton, &x, &y);
  self->user->click(x, y);
}

void clickAnswer(GWCloseAsker* self, SEL _cmd, id) {
  // Clicked once the display shows the question.
  if (!gw::isShownOnDisplay(self->question)) {
    self->performSelector_withObject_afterDelay_inModes(_cmd, nil, 0.02, modalMode());
    return;
  }
  self->user->click(self->x, self->y);
}

BOOL askBeforeClosing(GWCloseAsker* self, SEL, id) {
  self->performSelector_withObject_afterDelay_inModes(ks::sel<"clickAnswer:">(), nil, 0.02, modalMode());
  int answer = KSApp->runModalForWindow(self->question);
  self->question->orderOut(nil);
  gwtest::hear("asked, answered " + std::to_string(answer));
  return answer == 1;
}

constexpr float screenHeight = 1024;

class LiveDisplay : public gwtest::KitTest {
 protected:
  static gwtest::Xvfb* server;
  static std::string serverFailure;

  static void SetUpTestSuite() {
    server = new gwtest::Xvfb;
    if (!server->start(&serverFailure) && serverFailure.empty()) serverFailure = "Xvfb did not start";
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  void SetUp() override {
    KitTest::SetUp();
    // A missing server fails the suite: skipping would pass it unseen.
    ASSERT_EQ(serverFailure, "");
    std::string why;
    ASSERT_TRUE(gw::openLiveDisplay(server->name().c_str(), &why)) << why;
    ASSERT_TRUE(user.connect(server->name(), &why)) << why;
    driver = std::make_unique<gw::ScriptedDriver>(application);
    driver->setWaitBound(5);
  }

  void TearDown() override {
    driver.reset();
    KitTest::TearDown();
    gw::closeLiveDisplay();
    user.disconnect();
  }

  // The window ordered in and key, once the display shows it whole.
  void show(KSWindow* w) {
    w->makeKeyAndOrderFront(nil);
    ASSERT_TRUE(pumpUntil([&] { return gw::isShownOnDisplay(w); })) << "the display never showed the window";
  }

  // Sends events for at most seconds, until done.
  bool pumpUntil(const std::function<bool()>& done, double seconds = 5, KSString* mode = KSDefaultRunLoopMode) {
    double end = _KSCurrentTime() + seconds;
    while (!done() && _KSCurrentTime() < end) {
      ks::AutoreleasePool inner;
      KSEvent* e = application->nextEventMatchingMask_untilDate_inMode_dequeue(
          KSAnyEventMask, KSDate::class_()->dateWithTimeIntervalSinceNow(0.05), mode, YES);
      if (e) application->sendEvent(e);
    }
    return done();
  }

  // Waits for events with no time limit of its own (the driver's bound
  // ends a wait that gets none) and sends them until done; answers the
  // exception a wait raised, or "".
  std::string awaitInput(const std::function<bool()>& done) {
    return gwtest::raisedBy([&] {
      double end = _KSCurrentTime() + 20;
      while (!done() && _KSCurrentTime() < end) {
        ks::AutoreleasePool inner;
        KSEvent* e = application->nextEventMatchingMask_untilDate_inMode_dequeue(
            KSAnyEventMask, KSDate::class_()->distantFuture(), KSDefaultRunLoopMode, YES);
        if (e) application->sendEvent(e);
      }
    });
  }

  KSWindow* demo() {
    KSWindow* w = gw::demo::controlsWindow();
    made.push_back(w);
    return w;
  }
  KSWindow* tableDemo() {
    KSWindow* w = gw::demo::tableWindow();
    made.push_back(w);
    return w;
  }
  static KSScrollView* scrollOf(KSWindow* tableDemo) {
    return ks::as<KSScrollView>(tableDemo->contentView()->subviews()->objectAtIndex(0));
  }
  static KSTableView* tableOf(KSWindow* tableDemo) { return ks::as<KSTableView>(scrollOf(tableDemo)->documentView()); }
  // The middle of a row's first cell, in the window's coordinates.
  static KSPoint rowPoint(KSTableView* table, int row) {
    KSRect f = table->frameOfCellAtColumn_row(0, row);
    return table->convertPoint_toView(KSMakePoint(f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2), nil);
  }

  // Where a point of the window (its coordinates, a whole pixel) is on the
  // display's root window.
  static void rootPoint(KSWindow* w, KSPoint p, int* x, int* y) {
    gw::DisplayFrame f = gw::displayFrameOf(w->frame(), screenHeight);
    *x = f.x + static_cast<int>(std::floor(p.x));
    *y = f.y + f.height - 1 - static_cast<int>(std::floor(p.y));
  }
  void clickAt(KSWindow* w, KSPoint p) {
    int x, y;
    rootPoint(w, p, &x, &y);
    user.click(x, y);
  }

  static bool heardLine(const std::string& line) {
    for (const std::string& h : gwtest::heard())
      if (h == line) return true;
    return false;
  }

  gwtest::DisplayUser user;
  std::unique_ptr<gw::ScriptedDriver> driver;
};

gwtest::Xvfb* LiveDisplay::server = nullptr;
std::string LiveDisplay::serverFailure;

// The two pictures, of one size, agree at every sampled pixel of a grid 7
// pixels apart; the samples must meet several colours, or the grid would
// prove nothing.
void expectSamePictures(const std::string& displayed, const std::string& image) {
  std::vector<uint32_t> shown, drawn;
  int width = 0, height = 0, drawnWidth = 0, drawnHeight = 0;
  ASSERT_TRUE(gw::pixelsOfPNG(displayed.c_str(), &shown, &width, &height)) << displayed;
  ASSERT_TRUE(gw::pixelsOfPNG(image.c_str(), &drawn, &drawnWidth, &drawnHeight)) << image;
  ASSERT_EQ(width, drawnWidth);
  ASSERT_EQ(height, drawnHeight);
  int differing = 0;
  std::set<uint32_t> colours;
  std::string first;
  for (int y = 0; y < height; y += 7)
    for (int x = 0; x < width; x += 7) {
      size_t at = static_cast<size_t>(y) * width + x;
      colours.insert(drawn[at]);
      if (shown[at] != drawn[at] && differing++ == 0) {
        std::ostringstream where;
        where << x << "," << height - 1 - y << ": display 0x" << std::hex << shown[at] << ", image 0x" << drawn[at];
        first = where.str();
      }
    }
  EXPECT_EQ(differing, 0) << "first at " << first;
  EXPECT_GE(colours.size(), 4u) << "the grid met too few colours";
}

TEST_F(LiveDisplay, TheDisplayShowsTheImageBackendsPictureBeforeAndAfterAScriptedChange) {
  KSWindow* w = demo();
  show(w);
  std::string displayed = gwtest::outputPath("live-controls.png"), image = gwtest::outputPath("image-controls.png");
  ASSERT_TRUE(gw::writeDisplayedPNG(w, displayed));
  ASSERT_TRUE(w->writePNGToFile(KSString::class_()->stringWithUTF8String(image.c_str())));
  expectSamePictures(displayed, image);
  uint32_t mark = 0;
  ASSERT_TRUE(gw::pixelOfPNG(displayed.c_str(), 147, 32, &mark));
  EXPECT_EQ(mark, 0xff000000u) << "the checked box's mark, on the display";

  // The check box is clicked off and the third radio button on, by script.
  KSView* content = w->contentView();
  KSButton* check = ks::as<KSButton>(content->subviews()->objectAtIndex(1));
  KSMatrix* radios = ks::as<KSMatrix>(content->subviews()->objectAtIndex(3));
  KSPoint third = KSMakePoint(160, 10);
  driver->click("Controls", {gw::ViewKey::atIndex(1)}).click("Controls", {gw::ViewKey::atIndex(3)}, &third);
  gwtest::pump();
  ASSERT_EQ(check->state(), KSOffState);
  ASSERT_EQ(radios->selectedColumn(), 2);
  std::string changed = gwtest::outputPath("live-controls-changed.png"),
              changedImage = gwtest::outputPath("image-controls-changed.png");
  ASSERT_TRUE(gw::writeDisplayedPNG(w, changed));
  ASSERT_TRUE(w->writePNGToFile(KSString::class_()->stringWithUTF8String(changedImage.c_str())));
  expectSamePictures(changed, changedImage);
  ASSERT_TRUE(gw::pixelOfPNG(changed.c_str(), 147, 32, &mark));
  EXPECT_EQ(mark, 0xffffffffu) << "the box, unchecked, on the display";
}

TEST_F(LiveDisplay, TheTableDemoOnTheDisplayIsTheImageBackendsPicture) {
  KSWindow* w = tableDemo();
  show(w);
  std::string displayed = gwtest::outputPath("live-table.png"), image = gwtest::outputPath("image-table.png");
  ASSERT_TRUE(gw::writeDisplayedPNG(w, displayed));
  ASSERT_TRUE(w->writePNGToFile(KSString::class_()->stringWithUTF8String(image.c_str())));
  expectSamePictures(displayed, image);
}

TEST_F(LiveDisplay, ADragAcrossTableRowsSelectsThemWithOneNotice) {
  KSWindow* w = tableDemo();
  KSTableView* table = tableOf(w);
  GWNoticeRecorder* noticed = gwtest::recorder();
  gwtest::observe(noticed, KSTableViewSelectionDidChangeNotification, table);
  show(w);
  int x, y;
  rootPoint(w, rowPoint(table, 4), &x, &y);
  user.moveTo(x, y);
  user.press(1);
  for (int row : {5, 6, 7}) {
    rootPoint(w, rowPoint(table, row), &x, &y);
    user.moveTo(x, y);
  }
  user.release(1);
  EXPECT_EQ(awaitInput([] { return heardLine("KSTableViewSelectionDidChangeNotification"); }), "");
  gwtest::pump(nullptr, 0.1);
  std::string selected;
  for (int row = 0; row < table->numberOfRows(); row++)
    if (table->isRowSelected(row)) selected += (selected.empty() ? "" : " ") + std::to_string(row);
  EXPECT_EQ(selected, "4 5 6 7");
  EXPECT_EQ(gwtest::heard(), std::vector<std::string>{"KSTableViewSelectionDidChangeNotification"});
}

TEST_F(LiveDisplay, WheelStepsScrollTheEnclosingScrollView) {
  KSWindow* w = tableDemo();
  KSClipView* clip = scrollOf(w)->contentView();
  show(w);
  int x, y;
  rootPoint(w, rowPoint(tableOf(w), 3), &x, &y);
  user.moveTo(x, y);
  auto step = [&](int button) {
    user.press(button);
    user.release(button);
  };
  auto scrolledTo = [&](float top) { return pumpUntil([&] { return clip->bounds().origin.y == top; }); };
  step(5);
  step(5);
  EXPECT_TRUE(scrolledTo(20)) << "two steps down, 10 points each: " << clip->bounds().origin.y;
  step(4);
  EXPECT_TRUE(scrolledTo(10)) << clip->bounds().origin.y;
  step(4);
  step(4);
  EXPECT_TRUE(scrolledTo(0)) << "the top is as far as it goes: " << clip->bounds().origin.y;
  // Outside the scroll view a step scrolls nothing.
  rootPoint(w, KSMakePoint(5, 5), &x, &y);
  user.moveTo(x, y);
  step(5);
  rootPoint(w, rowPoint(tableOf(w), 3), &x, &y);
  user.moveTo(x, y);
  step(5);
  EXPECT_TRUE(scrolledTo(10)) << clip->bounds().origin.y;
}

TEST_F(LiveDisplay, AClickThroughTheDisplayRunsAButtonsAction) {
  KSWindow* w = demo();
  KSButton* push = ks::as<KSButton>(w->contentView()->subviews()->objectAtIndex(0));
  push->setTarget(gwtest::actionTarget("push"));
  push->setAction(ks::sel<"clicked:">());
  show(w);
  clickAt(w, KSMakePoint(70, 32));
  std::string expected = "push clicked " + std::to_string(push->tag());
  EXPECT_EQ(awaitInput([&] { return heardLine(expected); }), "");
  EXPECT_EQ(gwtest::heard(), std::vector<std::string>{expected});
}

TEST_F(LiveDisplay, APopUpListOnTheDisplayTakesTheChoice) {
  KSWindow* w = demo();
  KSPopUpButton* popUp = ks::as<KSPopUpButton>(w->contentView()->subviews()->objectAtIndex(6));
  show(w);
  GWListClicker* clicker = GWListClicker::class_()->alloc()->init()->autorelease();
  clicker->user = &user;
  clicker->performSelector_withObject_afterDelay_inModes(ks::sel<"clickSecondItem:">(), nil, 0.02, trackingMode());
  clickAt(w, KSMakePoint(95, 152));
  EXPECT_EQ(awaitInput([&] { return popUp->indexOfSelectedItem() == 1; }), "");
  EXPECT_STREQ(popUp->titleOfSelectedItem()->UTF8String(), "Second");
}

TEST_F(LiveDisplay, TextTypedThroughTheDisplayBecomesAFieldsValue) {
  KSWindow* w = demo();
  KSTextField* field = ks::as<KSTextField>(w->contentView()->subviews()->objectAtIndex(4));
  show(w);
  // Made first responder, the field selects its text, which typing replaces.
  ASSERT_TRUE(w->makeFirstResponder(field));
  user.type("Ab", "Return");
  EXPECT_EQ(awaitInput([&] { return std::string(field->stringValue()->UTF8String()) == "Ab"; }), "");
  EXPECT_STREQ(field->stringValue()->UTF8String(), "Ab");
}

TEST_F(LiveDisplay, AViewsTrackingLoopSeesTheDisplaysDragPointsInOrder) {
  KSWindow* w = window("Tracking", 200, 100);
  auto* probe = ks::as<GWProbeView>(view(GWProbeView::class_(), w->contentView(), KSMakeRect(0, 0, 200, 100), 7));
  probe->tracks = YES;
  show(w);
  int x, y;
  rootPoint(w, KSMakePoint(10, 50), &x, &y);
  user.moveTo(x, y);
  user.press(1);
  for (int step : {40, 80, 120}) user.moveTo(x - 10 + step, y);
  user.release(1);
  EXPECT_EQ(awaitInput([&] { return heardLine("7 track up 120,50"); }), "");
  EXPECT_EQ(gwtest::heard(), (std::vector<std::string>{"7 mouseDown 1 10,50", "7 track drag 40,50",
                                                       "7 track drag 80,50", "7 track drag 120,50",
                                                       "7 track up 120,50"}));
}

TEST_F(LiveDisplay, ADragThroughTheDisplayCrossesIntoAnotherWindow) {
  gwtest::dragSequences().clear();
  KSWindow* from = window("Drag from", 200, 100);
  from->setFrameOrigin(KSMakePoint(100, 600));
  auto* source = ks::as<GWDragSource>(view(GWDragSource::class_(), from->contentView(), KSMakeRect(0, 0, 200, 100), 1));
  source->mask = KSDragOperationAll;
  KSWindow* onto = window("Drop onto", 200, 200);
  onto->setFrameOrigin(KSMakePoint(500, 500));
  auto* target = ks::as<GWDropTarget>(view(GWDropTarget::class_(), onto->contentView(), KSMakeRect(0, 0, 200, 200), 4));
  target->registerForDraggedTypes(KSArray::class_()->arrayWithObject(KSStringPboardType));
  target->answer = KSDragOperationCopy;
  show(onto);
  show(from);
  int x, y, toX, toY;
  rootPoint(from, KSMakePoint(20, 50), &x, &y);
  rootPoint(onto, KSMakePoint(100, 100), &toX, &toY);
  user.moveTo(x, y);
  user.press(1);
  // Over the gap between the windows, then twice over the drop window.
  user.moveTo((x + toX) / 2, y);
  user.moveTo(toX - 50, toY);
  user.moveTo(toX, toY);
  user.release(1);
  auto ended = [] { return !gwtest::heard().empty() && gwtest::heard().back().rfind("source ended", 0) == 0; };
  EXPECT_EQ(awaitInput(ended), "");
  std::vector<std::string> destination;
  for (const std::string& h : gwtest::heard())
    if (h.rfind("4 ", 0) == 0) destination.push_back(h);
  EXPECT_EQ(destination, (std::vector<std::string>{"4 entered", "4 updated", "4 prepare", "4 perform",
                                                   "4 reads dragged text from 1 at 100,100", "4 conclude"}));
  ASSERT_FALSE(gwtest::heard().empty());
  EXPECT_EQ(gwtest::heard().back().substr(gwtest::heard().back().size() - 10), " deposited");
  EXPECT_EQ(std::set<int>(gwtest::dragSequences().begin(), gwtest::dragSequences().end()).size(), 1u);
}

TEST_F(LiveDisplay, ASavePanelOnTheDisplayTakesTheNameAPersonTypes) {
  char made[] = "/tmp/gw-live-panel-XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  std::string dir = made;
  KSSavePanel* panel = KSSavePanel::class_()->savePanel();
  panel->setRequiredFileType(ks::str<"nib">());
  GWPanelPerson* person = GWPanelPerson::class_()->alloc()->init()->autorelease();
  person->panel = panel;
  person->user = &user;
  person->performSelector_withObject_afterDelay_inModes(ks::sel<"usePanel:">(), nil, 0.02, modalMode());
  int answer = panel->runModalForDirectory_file(KSString::class_()->stringWithUTF8String(dir.c_str()), nil);
  rmdir(dir.c_str());
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(std::string(panel->filename() ? panel->filename()->UTF8String() : "(nil)"), dir + "/Main.nib");
}

TEST_F(LiveDisplay, ClickCountsComeFromTheServersTimeStamps) {
  KSWindow* w = window("Clicks", 200, 100);
  view(GWProbeView::class_(), w->contentView(), KSMakeRect(0, 0, 200, 100), 5);
  show(w);
  int x, y;
  rootPoint(w, KSMakePoint(20, 20), &x, &y);
  user.moveTo(x, y);
  // Two presses 0.1 s apart, then one the server holds back 0.7 s, all
  // read by the kit at once a second later: only the server's times tell
  // the third from a triple click.
  user.press(1);
  user.release(1);
  user.press(1, 100);
  user.release(1);
  user.press(1, 700);
  user.release(1);
  usleep(1000000);
  EXPECT_EQ(awaitInput([] { return gwtest::heard().size() == 6; }), "");
  EXPECT_EQ(gwtest::heard(), (std::vector<std::string>{"5 mouseDown 1 20,20", "5 mouseUp 20,20", "5 mouseDown 2 20,20",
                                                       "5 mouseUp 20,20", "5 mouseDown 1 20,20", "5 mouseUp 20,20"}));
}

TEST_F(LiveDisplay, TheWindowManagersCloseRequestAsksTheDelegate) {
  KSWindow* w = window("Closing", 200, 100);
  GWNoticeRecorder* delegate = gwtest::recorder();
  w->setDelegate(delegate);
  show(w);
  uint32_t id = gw::displayWindowOf(w);
  uint32_t beeps = KSBeepCount();
  user.askToClose(id);
  ASSERT_TRUE(pumpUntil([] { return heardLine("windowShouldClose"); }));
  EXPECT_TRUE(w->isVisible()) << "a no keeps the window";
  EXPECT_EQ(KSBeepCount(), beeps + 1);
  user.sync();
  EXPECT_TRUE(user.isViewable(id));

  gwtest::heard().clear();
  delegate->allowsClose = YES;
  user.askToClose(id);
  ASSERT_TRUE(pumpUntil([&] { return !w->isVisible(); }));
  EXPECT_TRUE(pumpUntil([&] {
    user.sync();
    return !user.isViewable(id);
  })) << "the closed window is still on the display";
  w->setDelegate(nil);
}

TEST_F(LiveDisplay, ACloseRequestsQuestionTakesItsAnswerFromTheDisplay) {
  KSWindow* w = window("Closing", 200, 100);
  KSWindow* question = panel("Question", 100, 50);
  KSView* content = question->contentView();
  auto* answer = ks::as<GWProbeView>(view(GWProbeView::class_(), content, KSMakeRect(0, 0, 100, 50), 3));
  answer->stopsModal = YES;
  answer->stopCode = 1;
  GWCloseAsker* asker = GWCloseAsker::class_()->alloc()->init()->autorelease();
  asker->question = question;
  asker->user = &user;
  rootPoint(question, KSMakePoint(50, 25), &asker->x, &asker->y);
  w->setDelegate(asker);
  show(w);
  user.askToClose(gw::displayWindowOf(w));
  EXPECT_TRUE(pumpUntil([&] { return !w->isVisible(); }));
  // The release comes after the run its press ended, as without a display.
  EXPECT_EQ(gwtest::heard(), (std::vector<std::string>{"3 mouseDown 1 50,25", "asked, answered 1", "3 mouseUp 50,25"}));
  EXPECT_EQ(gwtest::reported(), std::vector<std::string>{});
  w->setDelegate(nil);
}

TEST_F(LiveDisplay, MovesAndResizesByTheDisplaySetTheFrameAndPostTheirNotices) {
  KSWindow* w = window("Moving", 200, 100);
  GWNoticeRecorder* noticed = gwtest::recorder();
  gwtest::observe(noticed, KSWindowDidMoveNotification, w);
  gwtest::observe(noticed, KSWindowDidResizeNotification, w);
  show(w);
  user.moveWindow(gw::displayWindowOf(w), 300, 200);
  ASSERT_TRUE(pumpUntil([] { return heardLine("KSWindowDidMoveNotification Moving"); }));
  EXPECT_TRUE(KSEqualRects(w->frame(), KSMakeRect(300, 724, 200, 100))) << KSStringFromRect(w->frame())->UTF8String();

  user.resizeWindow(gw::displayWindowOf(w), 250, 120);
  ASSERT_TRUE(pumpUntil([] { return heardLine("KSWindowDidResizeNotification Moving"); }));
  // X keeps the top left corner where it was; the kit's origin, at the bottom
  // left, moves with the new height, so the resize also posts a move.
  EXPECT_TRUE(KSEqualRects(w->frame(), KSMakeRect(300, 704, 250, 120))) << KSStringFromRect(w->frame())->UTF8String();
  EXPECT_EQ(gwtest::heard(), (std::vector<std::string>{"KSWindowDidMoveNotification Moving",
                                                       "KSWindowDidMoveNotification Moving",
                                                       "KSWindowDidResizeNotification Moving"}));
  EXPECT_TRUE(KSEqualSizes(w->graphicsContext()->size(), KSMakeSize(250, 120)));
}

TEST_F(LiveDisplay, TitlesLevelsAndTheOrderGoToTheDisplay) {
  KSWindow* normal = window("Normal", 100, 100);
  KSWindow* floating = panel("Floating", 100, 100);
  floating->setLevel(KSFloatingWindowLevel);
  // A pop-up list's kind of window: borderless, floating.
  KSWindow* list = KSWindow::class_()->alloc()->initWithContentRect_styleMask_backing_defer(
      KSMakeRect(300, 300, 80, 40), KSBorderlessWindowMask, KSBackingStoreBuffered, NO);
  made.push_back(list);
  list->setLevel(KSFloatingWindowLevel);
  show(floating);
  show(list);
  show(normal);
  uint32_t n = gw::displayWindowOf(normal), f = gw::displayWindowOf(floating), l = gw::displayWindowOf(list);
  // Of the windows, bottom up, as the display stacks them.
  auto order = [&] {
    user.sync();
    std::vector<uint32_t> ours;
    for (uint32_t w : user.stacking())
      if (w == n || w == f || w == l) ours.push_back(w);
    return ours;
  };
  EXPECT_TRUE(pumpUntil([&] { return order() == std::vector<uint32_t>{n, f, l}; }))
      << "the normal window, ordered front last, stays below the floating ones";
  EXPECT_TRUE(user.isOverrideRedirect(l));
  EXPECT_FALSE(user.isOverrideRedirect(n));
  EXPECT_EQ(user.titleOf(n), "Normal");

  normal->setTitle(ks::str<"Renamed">());
  normal->setLevel(KSModalPanelWindowLevel);
  EXPECT_TRUE(pumpUntil([&] { return order() == std::vector<uint32_t>{f, l, n}; }));
  EXPECT_EQ(user.titleOf(n), "Renamed");
  floating->orderFront(nil);
  EXPECT_TRUE(pumpUntil([&] { return order() == std::vector<uint32_t>{l, f, n}; }));
}

TEST_F(LiveDisplay, TheDisplaysFocusMakesTheKeyWindowButNotAwayFromAModalRun) {
  KSWindow* first = window("First", 200, 100);
  KSWindow* second = window("Second", 200, 100);
  second->setFrameOrigin(KSMakePoint(400, 100));
  show(first);
  show(second);
  uint32_t firstId = gw::displayWindowOf(first), secondId = gw::displayWindowOf(second);
  ASSERT_TRUE(pumpUntil([&] { return user.focusedWindow() == secondId; })) << "the key window has the display's focus";
  user.focus(firstId);
  EXPECT_TRUE(pumpUntil([&] { return first->isKeyWindow(); }));

  KSModalSession session = application->beginModalSessionForWindow(second);
  ASSERT_TRUE(pumpUntil([&] { return user.focusedWindow() == secondId; }, 5, KSModalPanelRunLoopMode));
  user.focus(firstId);
  EXPECT_TRUE(pumpUntil([&] { return user.focusedWindow() == secondId; }, 5, KSModalPanelRunLoopMode))
      << "the modal run's window takes the focus back";
  EXPECT_TRUE(second->isKeyWindow());
  application->endModalSession(session);
  EXPECT_TRUE(first->isKeyWindow()) << "key again when the session ends";
}

TEST_F(LiveDisplay, FramesTurnOverBetweenTheKitsScreenAndTheDisplays) {
  struct Case {
    const char* what;
    KSRect kit;
    gw::DisplayFrame display;
    KSRect back;
  } cases[] = {
      {"a window", KSMakeRect(100, 100, 360, 420), {100, 504, 360, 420}, KSMakeRect(100, 100, 360, 420)},
      {"the whole screen", KSMakeRect(0, 0, 1280, 1024), {0, 0, 1280, 1024}, KSMakeRect(0, 0, 1280, 1024)},
      {"at the top", KSMakeRect(0, 1004, 200, 20), {0, 0, 200, 20}, KSMakeRect(0, 1004, 200, 20)},
      {"past the bottom left", KSMakeRect(-50, -30, 100, 60), {-50, 994, 100, 60}, KSMakeRect(-50, -30, 100, 60)},
      {"above the top", KSMakeRect(10, 1100, 30, 30), {10, -106, 30, 30}, KSMakeRect(10, 1100, 30, 30)},
      {"a fraction of a point", KSMakeRect(10.4f, 20, 99.5f, 50), {10, 954, 100, 50}, KSMakeRect(10, 20, 100, 50)},
      {"no size: one pixel below the top", KSMakeRect(10, 10, 0, 0), {10, 1014, 1, 1}, KSMakeRect(10, 9, 1, 1)},
  };
  for (const Case& c : cases) {
    gw::DisplayFrame d = gw::displayFrameOf(c.kit, screenHeight);
    EXPECT_EQ(d.x, c.display.x) << c.what;
    EXPECT_EQ(d.y, c.display.y) << c.what;
    EXPECT_EQ(d.width, c.display.width) << c.what;
    EXPECT_EQ(d.height, c.display.height) << c.what;
    EXPECT_TRUE(KSEqualRects(gw::kitFrameOf(d, screenHeight), c.back)) << c.what;
  }
  // The main screen took the display's size.
  EXPECT_TRUE(KSEqualRects(KSScreen::class_()->mainScreen()->frame(), KSMakeRect(0, 0, 1280, 1024)));
}

TEST_F(LiveDisplay, ADisplayGoingAwayEndsTheRunWithALoggedReason) {
  gwtest::Xvfb doomed;
  std::string why;
  ASSERT_TRUE(doomed.start(&why)) << why;
  ASSERT_TRUE(gw::openLiveDisplay(doomed.name().c_str(), &why)) << why;
  KSWindow* w = window("Doomed", 200, 100);
  show(w);
  static std::vector<std::string>* lines;
  std::vector<std::string> logged;
  lines = &logged;
  KSLogCStringFunction saved = _KSLogCStringFunction();
  _KSSetLogCStringFunction([](const char* text, uint32_t length, BOOL) { lines->emplace_back(text, length); });
  GWServerStopper* stopper = GWServerStopper::class_()->alloc()->init()->autorelease();
  stopper->server = &doomed;
  stopper->performSelector_withObject_afterDelay_inModes(ks::sel<"stopServer:">(), nil, 0.2,
                                                         KSArray::class_()->arrayWithObject(KSDefaultRunLoopMode));
  std::string raised = gwtest::raisedBy([&] { application->run(); });
  _KSSetLogCStringFunction(saved);
  EXPECT_EQ(raised, "") << "the run waited past the driver's bound";
  EXPECT_FALSE(gw::liveDisplayIsOpen());
  EXPECT_EQ(gw::liveDisplayLostReason(), "the connection broke");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("The X display \"" + doomed.name() + "\" went away (the connection broke)"),
            std::string::npos)
      << logged[0];
  EXPECT_TRUE(w->isVisible()) << "the window stays the kit's";
}

TEST_F(LiveDisplay, ADisplayGoneBeforeADrawingIsCopiedIsLostTheSameWay) {
  gwtest::Xvfb doomed;
  std::string why;
  ASSERT_TRUE(doomed.start(&why)) << why;
  ASSERT_TRUE(gw::openLiveDisplay(doomed.name().c_str(), &why)) << why;
  KSWindow* w = window("Doomed", 400, 300);
  show(w);
  doomed.stop();
  // Drawn and copied before anything is read from the gone server: the
  // copy's request finds the connection broken.
  w->display();
  EXPECT_FALSE(gw::writeDisplayedPNG(w, gwtest::outputPath("gone.png")));
  EXPECT_FALSE(gw::liveDisplayIsOpen());
  EXPECT_EQ(gw::liveDisplayLostReason(), "the connection broke");
}

// Runs a command; errors gets the lines it wrote on standard error, less
// the leak checker's report of its suppressions.
int runProgram(const std::string& command, std::string* errors) {
  std::string errorFile = gwtest::outputPath("gw-live-errors.txt");
  int status = std::system((command + " >/dev/null 2>" + errorFile).c_str());
  std::ifstream in(errorFile);
  errors->clear();
  for (std::string line; std::getline(in, line) && line.rfind("-----", 0) != 0;) *errors += line + "\n";
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// gw-live: its screenshot against gw-shot's picture of the same demo, its
// demo staying until the window manager closes it, and its refusals.
TEST_F(LiveDisplay, TheGwLiveProgram) {
  std::string errors;
  for (const char* demo : {"table", "controls"}) {
    // live.png, the table's, is the picture for a person to look at.
    std::string live = gwtest::outputPath(std::string(demo) == "table" ? "live.png" : "live-controls-program.png");
    std::string shot = gwtest::outputPath(std::string("shot-") + demo + ".png");
    remove(live.c_str());
    std::string command = "DISPLAY=" + server->name() + " " + GW_LIVE_PROGRAM + " --demo " + demo;
    ASSERT_EQ(runProgram(command + " --screenshot " + live, &errors), 0) << errors;
    ASSERT_EQ(runProgram(std::string(GW_SHOT_PROGRAM) + " --demo " + demo + " --png " + shot, &errors), 0) << errors;
    expectSamePictures(live, shot);
  }

  // Without --screenshot the demo stays until the window manager closes it.
  pid_t shown = fork();
  if (shown == 0) {
    setenv("DISPLAY", server->name().c_str(), 1);
    execl(GW_LIVE_PROGRAM, GW_LIVE_PROGRAM, "--demo", "controls", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(shown, 0);
  uint32_t demoWindow = 0;
  for (int i = 0; i < 200 && !demoWindow; i++) {
    for (uint32_t w : user.stacking())
      if (user.titleOf(w) == "Controls" && user.isViewable(w)) demoWindow = w;
    if (!demoWindow) usleep(50000);
  }
  EXPECT_NE(demoWindow, 0u) << "gw-live's window never showed";
  if (demoWindow) user.askToClose(demoWindow);
  int status = -1;
  for (int i = 0; i < 200 && waitpid(shown, &status, WNOHANG) == 0; i++) usleep(50000);
  if (!WIFEXITED(status)) {
    kill(shown, SIGKILL);
    waitpid(shown, &status, 0);
    ADD_FAILURE() << "gw-live did not end when its window was closed";
  } else {
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  // A display that does not open is one line; so is a file not written.
  struct Refusal {
    const char* command;
    int status;
    const char* says;  // the whole of standard error, or its first line with the usage after it
    bool usage;
  } refusals[] = {
      {"DISPLAY=:4090 %s --demo controls", 1,
       "Glasswork: cannot open the X display \":4090\": no server answers there\n", false},
      {"DISPLAY= %s --demo controls", 1, "Glasswork: cannot open the X display: DISPLAY is not set\n", false},
      {"DISPLAY=%d %s --demo nothing", 2, "gw-live: no demo named nothing\n", true},
      {"DISPLAY=%d %s -GWBackend sideways --demo controls", 1,
       "Glasswork: the user default GWBackend is \"sideways\"; the kit's backends are \"image\" and \"x11\"\n", false},
      {"DISPLAY=%d %s -GWBackend image --demo controls", 1,
       "gw-live: the user default GWBackend does not name the live display (x11)\n", false},
      {"DISPLAY=%d %s --demo controls --screenshot /nonexistent/directory/live.png", 1,
       "gw-live: could not write /nonexistent/directory/live.png\n", false},
  };
  for (const Refusal& r : refusals) {
    std::string command = r.command;
    for (std::string::size_type at; (at = command.find("%s")) != std::string::npos;)
      command.replace(at, 2, GW_LIVE_PROGRAM);
    for (std::string::size_type at; (at = command.find("%d")) != std::string::npos;)
      command.replace(at, 2, server->name());
    EXPECT_EQ(runProgram(command, &errors), r.status) << command;
    EXPECT_EQ(r.usage ? errors.substr(0, errors.find('\n') + 1) : errors, r.says) << command;
  }
}

}  // namespace

KS_CLASS_DEFINITION(GWListClicker, KSObject);
KS_REGISTER_CLASS(GWListClicker, {ks::method<clickSecondItem>("clickSecondItem:")});
KS_CLASS_DEFINITION(GWPanelPerson, KSObject);
KS_REGISTER_CLASS(GWPanelPerson, {ks::method<usePanel>("usePanel:")});
KS_CLASS_DEFINITION(GWCloseAsker, KSObject);
KS_REGISTER_CLASS(GWCloseAsker,
                  {ks::method<clickAnswer>("clickAnswer:"), ks::method<askBeforeClosing>("windowShouldClose:")});
KS_CLASS_DEFINITION(GWServerStopper, KSObject);
KS_REGISTER_CLASS(GWServerStopper, {ks::method<stopServer>("stopServer:")});
