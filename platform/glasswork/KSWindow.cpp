// The methods of KSWindow. A window is listed by the application from init
// to dealloc; visible windows are ordered by level, then by when each was
// last ordered front. A press goes to the view hitTest: finds, and the
// drags and release of that press to the same view; keys go to the first
// responder.
#include "platform/glasswork/KSWindow.h"

#include <cmath>

#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSTime.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWDelegateNotices.h"
#include "platform/glasswork/GWLiveDisplay.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSGraphicsContext.h"
#include "platform/glasswork/KSMenu.h"
#include "platform/glasswork/KSPanel.h"
#include "platform/glasswork/KSScreen.h"
#include "platform/glasswork/KSText.h"
#include "platform/glasswork/KSView.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(KSWindowDidBecomeKeyNotification);
KS_DEFINE_CONSTANT_STRING(KSWindowDidResignKeyNotification);
KS_DEFINE_CONSTANT_STRING(KSWindowDidBecomeMainNotification);
KS_DEFINE_CONSTANT_STRING(KSWindowDidResignMainNotification);
KS_DEFINE_CONSTANT_STRING(KSWindowWillCloseNotification);
KS_DEFINE_CONSTANT_STRING(KSWindowDidResizeNotification);
KS_DEFINE_CONSTANT_STRING(KSWindowDidMoveNotification);
KS_DEFINE_CONSTANT_STRING(KSWindowDidUpdateNotification);
}

namespace {

KSNotificationCenter* center() { return KSNotificationCenter::class_()->defaultCenter(); }
void post(KSString* name, KSWindow* window) { center()->postNotificationName_object(name, window); }

int nextWindowNumber = 1;

void makeBacking(KSWindow* self) {
  KSGraphicsContext* old = self->_context;
  KSSize size = self->_frame.size;
  self->_context = (self->_backing == KSBackingStoreRecording
                        ? KSGraphicsContext::class_()->recordingContextWithSize(size)
                        : KSGraphicsContext::class_()->imageContextWithSize(size))
                       ->retain();
  KSRelease(old);
}

id initWindow(KSWindow* self, SEL _cmd, KSRect rect, uint32_t style, int backing, BOOL) {
  self = ks::sendSuper<KSWindow*>(&KSWindow::_obrt_class, self, ks::sel<"init">());
  if (!self) return nil;
  if (!(rect.size.width >= 0 && rect.size.height >= 0)) {
    KSRelease(self);
    ks::raise(KSInvalidArgumentException, "%s: negative size %gx%g", sel_getName(_cmd),
              static_cast<double>(rect.size.width), static_cast<double>(rect.size.height));
  }
  self->_frame = rect;
  self->_styleMask = style;
  self->_backing = backing;
  self->_windowNumber = nextWindowNumber++;
  self->_title = ks::str<"Window">()->retain();
  self->_firstResponder = self;
  self->_backgroundColor = KSColor::class_()->windowBackgroundColor()->retain();
  KSApplication::class_()->sharedApplication();
  gw::addWindow(KSApp, self);
  makeBacking(self);
  KSView* content = KSView::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, rect.size.width, rect.size.height));
  self->setContentView(content);
  KSRelease(content);
  return self;
}

id init(KSWindow* self, SEL) {
  return self->initWithContentRect_styleMask_backing_defer(KSMakeRect(0, 0, 0, 0), KSTitledWindowMask,
                                                           KSBackingStoreBuffered, NO);
}

void dealloc(KSWindow* self, SEL _cmd) {
  gw::live::windowGone(self);
  gw::removeWindow(KSApp, self);
  if (self->_delegate) center()->removeObserver_name_object(self->_delegate, nil, self);
  if (KSView* content = self->_contentView) {
    content->_nextResponder = nil;
    content->viewWillMoveToWindow(nil);
    gw::setWindowOfTree(content, nil);
  }
  KSRelease(self->_contentView);
  KSRelease(self->_title);
  KSRelease(self->_context);
  KSRelease(self->_autosaveName);
  KSRelease(self->_backgroundColor);
  KSRelease(self->_fieldEditor);
  KSRelease(self->_draggedTypes);
  ks::sendSuper<void>(&KSWindow::_obrt_class, self, _cmd);
}

// ---- Content, frame, title.

id contentView(KSWindow* self, SEL) { return self->_contentView; }

void setContentView(KSWindow* self, SEL _cmd, KSView* view) {
  if (!view) ks::raise(KSInvalidArgumentException, "%s: nil view", sel_getName(_cmd));
  if (view == self->_contentView) return;
  view->retain();
  if (view->_superview) view->removeFromSuperview();
  if (KSView* old = self->_contentView) {
    if (KSView* first = ks::asIfInstance<KSView>(self->_firstResponder); first && first->isDescendantOf(old))
      self->_firstResponder = self;
    old->viewWillMoveToWindow(nil);
    gw::setWindowOfTree(old, nil);
    old->_nextResponder = nil;
    KSRelease(old);
  }
  view->viewWillMoveToWindow(self);
  self->_contentView = view;
  view->setFrame(KSMakeRect(0, 0, self->_frame.size.width, self->_frame.size.height));
  view->_nextResponder = self;
  gw::setWindowOfTree(view, self);
  view->setNeedsDisplay(YES);
}

KSRect frame(KSWindow* self, SEL) { return self->_frame; }

void saveAutosave(KSWindow* self) {
  if (self->_autosaveName) self->saveFrameUsingName(self->_autosaveName);
}

void setFrameDisplay(KSWindow* self, SEL _cmd, KSRect frame, BOOL display) {
  if (!(frame.size.width >= 0 && frame.size.height >= 0))
    ks::raise(KSInvalidArgumentException, "%s: negative size %gx%g", sel_getName(_cmd),
              static_cast<double>(frame.size.width), static_cast<double>(frame.size.height));
  KSRect old = self->_frame;
  self->_frame = frame;
  bool resized = !KSEqualSizes(old.size, frame.size);
  if (resized) {
    makeBacking(self);
    self->_contentView->setFrameSize(frame.size);
  }
  if (!KSEqualRects(old, frame)) gw::live::windowFrameChanged(self);
  if (!KSEqualPoints(old.origin, frame.origin)) post(KSWindowDidMoveNotification, self);
  if (resized) post(KSWindowDidResizeNotification, self);
  if (!KSEqualRects(old, frame)) saveAutosave(self);
  if (display && self->_visible) self->display();
}

void setFrameOrigin(KSWindow* self, SEL, KSPoint origin) {
  KSRect f = self->_frame;
  f.origin = origin;
  self->setFrame_display(f, NO);
}

void setFrameTopLeftPoint(KSWindow* self, SEL, KSPoint p) {
  self->setFrameOrigin(KSMakePoint(p.x, p.y - self->_frame.size.height));
}

id title(KSWindow* self, SEL) { return self->_title; }

void setTitle(KSWindow* self, SEL, KSString* title) {
  KSString* old = self->_title;
  self->_title = title ? title->copy() : ks::str<"">()->retain();
  KSRelease(old);
  gw::live::windowTitleChanged(self);
}

int windowNumber(KSWindow* self, SEL) { return self->_windowNumber; }
uint32_t styleMask(KSWindow* self, SEL) { return self->_styleMask; }
int level(KSWindow* self, SEL) { return self->_level; }
void setLevel(KSWindow* self, SEL, int level) {
  self->_level = level;
  gw::live::windowLevelChanged(self);
}
id delegate(KSWindow* self, SEL) { return self->_delegate; }

void setDelegate(KSWindow* self, SEL, id delegate) {
  static const gw::DelegateNotice notices[] = {
      {KSWindowDidBecomeKeyNotification, ks::sel<"windowDidBecomeKey:">()},
      {KSWindowDidResignKeyNotification, ks::sel<"windowDidResignKey:">()},
      {KSWindowDidBecomeMainNotification, ks::sel<"windowDidBecomeMain:">()},
      {KSWindowDidResignMainNotification, ks::sel<"windowDidResignMain:">()},
      {KSWindowWillCloseNotification, ks::sel<"windowWillClose:">()},
      {KSWindowDidResizeNotification, ks::sel<"windowDidResize:">()},
      {KSWindowDidMoveNotification, ks::sel<"windowDidMove:">()},
      {KSWindowDidUpdateNotification, ks::sel<"windowDidUpdate:">()},
  };
  gw::observeAsDelegate(self, self->_delegate, delegate, notices);
  self->_delegate = delegate;
}

// ---- Ordering, key and main.

BOOL isVisible(KSWindow* self, SEL) { return self->_visible; }

void orderFront(KSWindow* self, SEL, id) {
  self->_visible = YES;
  self->_orderStamp = _KSCurrentTime();
  if (self->_viewsNeedDisplay) self->displayIfNeeded();
  gw::live::windowOrderedIn(self);
}

void orderOut(KSWindow* self, SEL, id) {
  if (!self->_visible) return;
  self->_visible = NO;
  gw::live::windowOrderedOut(self);
  if (KSApp && KSApp->_keyWindow == self) gw::setKeyWindow(KSApp, nil);
  if (KSApp && KSApp->_mainWindow == self) gw::setMainWindow(KSApp, nil);
}

void makeKeyAndOrderFront(KSWindow* self, SEL, id sender) {
  self->orderFront(sender);
  self->makeKeyWindow();
  if (self->canBecomeMainWindow()) self->makeMainWindow();
}

void makeKeyWindow(KSWindow* self, SEL) {
  if (self->canBecomeKeyWindow()) gw::setKeyWindow(KSApp, self);
}

void makeMainWindow(KSWindow* self, SEL) {
  if (self->canBecomeMainWindow()) gw::setMainWindow(KSApp, self);
}

BOOL isKeyWindow(KSWindow* self, SEL) { return KSApp && KSApp->_keyWindow == self ? YES : NO; }
BOOL isMainWindow(KSWindow* self, SEL) { return KSApp && KSApp->_mainWindow == self ? YES : NO; }
BOOL yes(KSWindow*, SEL) { return YES; }
BOOL no(KSWindow*, SEL) { return NO; }
void becomeKey(KSWindow* self, SEL) { post(KSWindowDidBecomeKeyNotification, self); }
void resignKey(KSWindow* self, SEL) { post(KSWindowDidResignKeyNotification, self); }
void becomeMain(KSWindow* self, SEL) { post(KSWindowDidBecomeMainNotification, self); }
void resignMain(KSWindow* self, SEL) { post(KSWindowDidResignMainNotification, self); }

// ---- First responder.

id firstResponder(KSWindow* self, SEL) { return self->_firstResponder; }

BOOL makeFirstResponder(KSWindow* self, SEL, KSResponder* responder) {
  if (responder == self->_firstResponder) return YES;
  // Only the window or a view of its own can be its first responder.
  KSView* view = ks::asIfInstance<KSView>(responder);
  if (responder && responder != self && (!view || view->_window != self)) return NO;
  if (self->_firstResponder && self->_firstResponder != self && !self->_firstResponder->resignFirstResponder())
    return NO;
  self->_firstResponder = self;
  if (!responder || responder == self) return YES;
  if (!responder->acceptsFirstResponder() || !responder->becomeFirstResponder()) return NO;
  // A responder may hand the part on as it takes it (a text field to the
  // field editor): that choice stands.
  if (self->_firstResponder == self) self->_firstResponder = responder;
  return YES;
}

void endEditingFor(KSWindow* self, SEL, id) {
  if (self->_firstResponder != self) {
    KSResponder* first = self->_firstResponder;
    self->_firstResponder = self;
    first->resignFirstResponder();
  }
}

void selectNextKeyView(KSWindow* self, SEL, id) {
  KSView* from = ks::asIfInstance<KSView>(self->_firstResponder);
  if (!from) from = self->_contentView;
  if (KSView* next = from->nextValidKeyView()) self->makeFirstResponder(next);
}

// ---- Closing and placing.

void performClose(KSWindow* self, SEL, id sender) {
  SEL shouldClose = ks::sel<"windowShouldClose:">();
  if (self->_delegate && ks::rootFace(self->_delegate)->respondsToSelector(shouldClose) &&
      !ks::send<BOOL>(self->_delegate, shouldClose, self)) {
    KSBeep();
    return;
  }
  if (self->respondsToSelector(shouldClose) && !ks::send<BOOL>(self, shouldClose, sender)) {
    KSBeep();
    return;
  }
  self->close();
}

void closeWindow(KSWindow* self, SEL) {
  self->retain();
  post(KSWindowWillCloseNotification, self);
  self->orderOut(nil);
  KSRelease(self);
}

KSRect screenFrame() { return KSScreen::class_()->mainScreen()->visibleFrame(); }

void centerWindow(KSWindow* self, SEL) {
  KSRect s = screenFrame();
  self->setFrameOrigin(KSMakePoint(std::floor(s.origin.x + (s.size.width - self->_frame.size.width) / 2),
                                   std::floor(s.origin.y + (s.size.height - self->_frame.size.height) / 2)));
}

KSPoint cascade(KSWindow* self, SEL, KSPoint p) {
  if (p.x != 0 || p.y != 0) self->setFrameTopLeftPoint(p);
  KSRect f = self->_frame;
  return KSMakePoint(f.origin.x + 20, f.origin.y + f.size.height - 20);
}

KSString* defaultsKey(KSString* name) { return ks::format("KSWindow Frame %@", name); }

BOOL setAutosaveName(KSWindow* self, SEL, KSString* name) {
  KSString* old = self->_autosaveName;
  self->_autosaveName = name && name->length() ? name->copy() : nil;
  KSRelease(old);
  if (!self->_autosaveName) return YES;
  if (!self->setFrameUsingName(self->_autosaveName)) self->saveFrameUsingName(self->_autosaveName);
  return YES;
}

id autosaveName(KSWindow* self, SEL) { return self->_autosaveName ? self->_autosaveName : ks::str<"">(); }

void saveFrame(KSWindow* self, SEL, KSString* name) {
  if (!name) return;
  KSUserDefaults::class_()->standardUserDefaults()->setObject_forKey(KSStringFromRect(self->_frame),
                                                                     defaultsKey(name));
}

BOOL setFrameUsingName(KSWindow* self, SEL, KSString* name) {
  if (!name) return NO;
  KSString* saved = KSUserDefaults::class_()->standardUserDefaults()->stringForKey(defaultsKey(name));
  if (!saved) return NO;
  KSRect r = KSRectFromString(saved);
  // A stored text that is no rectangle of a window leaves the frame be.
  if (!(r.size.width > 0 && r.size.height > 0)) return NO;
  KSString* keep = self->_autosaveName;
  self->_autosaveName = nil;
  self->setFrame_display(r, YES);
  self->_autosaveName = keep;
  return YES;
}

void setDocumentEdited(KSWindow* self, SEL, BOOL flag) { self->_documentEdited = flag; }
BOOL isDocumentEdited(KSWindow* self, SEL) { return self->_documentEdited; }

// ---- Events.

id nextEvent(KSWindow*, SEL, uint32_t mask) {
  return KSApp->nextEventMatchingMask_untilDate_inMode_dequeue(mask, KSDate::class_()->distantFuture(),
                                                               KSEventTrackingRunLoopMode, YES);
}

id nextEventFull(KSWindow*, SEL, uint32_t mask, KSDate* date, KSString* mode, BOOL dequeue) {
  return KSApp->nextEventMatchingMask_untilDate_inMode_dequeue(mask, date, mode, dequeue);
}

// A press: the first click of a window that is not key only activates it
// unless the view accepts first mouse; a panel that becomes key only if
// needed asks the view.
void pressIn(KSWindow* self, KSEvent* event, bool right) {
  KSView* view = self->_contentView->hitTest(event->locationInWindow());
  if (!view) return;
  bool delay = view->shouldDelayWindowOrderingForEvent(event);
  bool wasKey = self->isKeyWindow();
  if (!wasKey && self->canBecomeKeyWindow()) {
    KSPanel* panel = ks::asIfInstance<KSPanel>(self);
    if (!panel || !panel->_becomesKeyOnlyIfNeeded || view->needsPanelToBecomeKey()) self->makeKeyWindow();
    if (self->canBecomeMainWindow()) self->makeMainWindow();
  }
  if (!delay) self->orderFront(nil);
  self->_mouseDownView = nil;
  if (!wasKey && !view->acceptsFirstMouse(event)) return;
  if (view != self->_firstResponder && view->acceptsFirstResponder()) self->makeFirstResponder(view);
  self->_mouseDownView = view;
  KSApp->_preventOrdering = NO;
  if (right)
    view->rightMouseDown(event);
  else
    view->mouseDown(event);
  if (delay && !KSApp->_preventOrdering) self->orderFront(nil);
  KSApp->_preventOrdering = NO;
}

// The view that took the press; none when the press only activated the
// window (or its view has left it), so the release is dropped too.
KSView* pressedView(KSWindow* self, KSEvent*) {
  KSView* view = self->_mouseDownView;
  return view && view->_window == self ? view : nil;
}

void sendEvent(KSWindow* self, SEL, KSEvent* event) {
  switch (event->type()) {
    case KSLeftMouseDown: pressIn(self, event, false); break;
    case KSRightMouseDown: pressIn(self, event, true); break;
    case KSLeftMouseUp:
      if (KSView* v = pressedView(self, event)) v->mouseUp(event);
      self->_mouseDownView = nil;
      break;
    case KSRightMouseUp:
      if (KSView* v = pressedView(self, event)) v->rightMouseUp(event);
      self->_mouseDownView = nil;
      break;
    case KSLeftMouseDragged:
      if (KSView* v = pressedView(self, event)) v->mouseDragged(event);
      break;
    case KSRightMouseDragged:
      if (KSView* v = pressedView(self, event)) v->rightMouseDragged(event);
      break;
    case KSMouseMoved: self->_firstResponder->mouseMoved(event); break;
    case KSKeyDown:
      // Key equivalents go first, to the views in order.
      if ((event->modifierFlags() & KSCommandKeyMask) &&
          ((self->_contentView && self->_contentView->performKeyEquivalent(event)) ||
           (KSApp->mainMenu() && KSApp->mainMenu()->performKeyEquivalent(event))))
        break;
      self->_firstResponder->keyDown(event);
      break;
    case KSKeyUp: self->_firstResponder->keyUp(event); break;
    case KSFlagsChanged: self->_firstResponder->flagsChanged(event); break;
    default: break;
  }
}

void update(KSWindow* self, SEL) {
  if (self->_visible) post(KSWindowDidUpdateNotification, self);
}

// ---- Drawing.

id graphicsContext(KSWindow* self, SEL) { return self->_context; }
id backgroundColor(KSWindow* self, SEL) { return self->_backgroundColor; }

void setBackgroundColor(KSWindow* self, SEL, KSColor* color) {
  KSColor* old = self->_backgroundColor;
  self->_backgroundColor = color ? color->retain() : nil;
  KSRelease(old);
}

void display(KSWindow* self, SEL) {
  KSRect all = KSMakeRect(0, 0, self->_frame.size.width, self->_frame.size.height);
  if (self->_backgroundColor) {
    gw::focus(self->_context, gw::Transform{}, all, "KSWindow");
    self->_backgroundColor->set();
    KSRectFill(all);
    gw::unfocus();
  }
  self->_contentView->display();
  self->_viewsNeedDisplay = NO;
}

void displayIfNeeded(KSWindow* self, SEL) {
  if (!self->_viewsNeedDisplay) return;
  self->_contentView->displayIfNeeded();
  self->_viewsNeedDisplay = NO;
}

BOOL writePNG(KSWindow* self, SEL, KSString* path) {
  self->display();
  return self->_context->writePNGToFile(path);
}

KSString* description(KSWindow* self, SEL) {
  return ks::format("<%s %d \"%@\">", class_getName(self->isa), self->_windowNumber, self->_title);
}

// ---- KSPanel.

BOOL becomesKeyOnlyIfNeeded(KSPanel* self, SEL) { return self->_becomesKeyOnlyIfNeeded; }
void setBecomesKeyOnlyIfNeeded(KSPanel* self, SEL, BOOL flag) { self->_becomesKeyOnlyIfNeeded = flag; }
BOOL isFloatingPanel(KSPanel* self, SEL) { return self->_level >= KSFloatingWindowLevel ? YES : NO; }
void setFloatingPanel(KSPanel* self, SEL, BOOL flag) {
  self->_level = flag ? KSFloatingWindowLevel : KSNormalWindowLevel;
  gw::live::windowLevelChanged(self);
}
BOOL worksWhenModal(KSPanel* self, SEL) { return self->_worksWhenModal; }
void setWorksWhenModal(KSPanel* self, SEL, BOOL flag) { self->_worksWhenModal = flag; }

}  // namespace

KS_CLASS_DEFINITION(KSWindow, KSResponder);
KS_REGISTER_CLASS(KSWindow, {
                                ks::method<initWindow>("initWithContentRect:styleMask:backing:defer:"),
                                ks::method<init>("init"),
                                ks::method<dealloc>("dealloc"),
                                ks::method<contentView>("contentView"),
                                ks::method<setContentView>("setContentView:"),
                                ks::method<frame>("frame"),
                                ks::method<setFrameDisplay>("setFrame:display:"),
                                ks::method<setFrameOrigin>("setFrameOrigin:"),
                                ks::method<setFrameTopLeftPoint>("setFrameTopLeftPoint:"),
                                ks::method<title>("title"),
                                ks::method<setTitle>("setTitle:"),
                                ks::method<windowNumber>("windowNumber"),
                                ks::method<styleMask>("styleMask"),
                                ks::method<level>("level"),
                                ks::method<setLevel>("setLevel:"),
                                ks::method<delegate>("delegate"),
                                ks::method<setDelegate>("setDelegate:"),
                                ks::method<isVisible>("isVisible"),
                                ks::method<orderFront>("orderFront:"),
                                ks::method<orderOut>("orderOut:"),
                                ks::method<makeKeyAndOrderFront>("makeKeyAndOrderFront:"),
                                ks::method<makeKeyWindow>("makeKeyWindow"),
                                ks::method<makeMainWindow>("makeMainWindow"),
                                ks::method<isKeyWindow>("isKeyWindow"),
                                ks::method<isMainWindow>("isMainWindow"),
                                ks::method<yes>("canBecomeKeyWindow"),
                                ks::method<yes>("canBecomeMainWindow"),
                                ks::method<becomeKey>("becomeKeyWindow"),
                                ks::method<resignKey>("resignKeyWindow"),
                                ks::method<becomeMain>("becomeMainWindow"),
                                ks::method<resignMain>("resignMainWindow"),
                                ks::method<firstResponder>("firstResponder"),
                                ks::method<makeFirstResponder>("makeFirstResponder:"),
                                ks::method<endEditingFor>("endEditingFor:"),
                                ks::method<selectNextKeyView>("selectNextKeyView:"),
                                ks::method<performClose>("performClose:"),
                                ks::method<closeWindow>("close"),
                                ks::method<centerWindow>("center"),
                                ks::method<cascade>("cascadeTopLeftFromPoint:"),
                                ks::method<setAutosaveName>("setFrameAutosaveName:"),
                                ks::method<autosaveName>("frameAutosaveName"),
                                ks::method<saveFrame>("saveFrameUsingName:"),
                                ks::method<setFrameUsingName>("setFrameUsingName:"),
                                ks::method<setDocumentEdited>("setDocumentEdited:"),
                                ks::method<isDocumentEdited>("isDocumentEdited"),
                                ks::method<nextEvent>("nextEventMatchingMask:"),
                                ks::method<nextEventFull>("nextEventMatchingMask:untilDate:inMode:dequeue:"),
                                ks::method<sendEvent>("sendEvent:"),
                                ks::method<update>("update"),
                                ks::method<graphicsContext>("graphicsContext"),
                                ks::method<backgroundColor>("backgroundColor"),
                                ks::method<setBackgroundColor>("setBackgroundColor:"),
                                ks::method<display>("display"),
                                ks::method<displayIfNeeded>("displayIfNeeded"),
                                ks::method<writePNG>("writePNGToFile:"),
                                ks::method<description>("description"),
                            });

KS_CLASS_DEFINITION(KSPanel, KSWindow);
KS_REGISTER_CLASS(KSPanel, {
                               ks::method<no>("canBecomeMainWindow"),
                               ks::method<becomesKeyOnlyIfNeeded>("becomesKeyOnlyIfNeeded"),
                               ks::method<setBecomesKeyOnlyIfNeeded>("setBecomesKeyOnlyIfNeeded:"),
                               ks::method<isFloatingPanel>("isFloatingPanel"),
                               ks::method<setFloatingPanel>("setFloatingPanel:"),
                               ks::method<worksWhenModal>("worksWhenModal"),
                               ks::method<setWorksWhenModal>("setWorksWhenModal:"),
                           });
