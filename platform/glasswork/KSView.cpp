// The methods of KSView. The map from a view's coordinates to its
// superview's is fixed by frame, bounds and the two views' flipping (a
// view flipped against its superview turns over within its frame); the
// window's base coordinates count as unflipped. Drawing goes superview
// first, then each subview over the part of the rectangle it covers.
#include "platform/glasswork/KSView.h"

#include <cmath>
#include <vector>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSWindow.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(KSViewFrameDidChangeNotification);
KS_DEFINE_CONSTANT_STRING(KSViewBoundsDidChangeNotification);
}

namespace gw {

namespace {

// The map from view's coordinates to its superview's.
Transform local(KSView* v) {
  KSRect f = v->_frame, b = v->_bounds;
  double sx = b.size.width > 0 ? f.size.width / b.size.width : 1;
  double sy = b.size.height > 0 ? f.size.height / b.size.height : 1;
  BOOL parentFlipped = v->_superview ? v->_superview->isFlipped() : NO;
  Transform t;
  t.a = sx;
  t.tx = f.origin.x - b.origin.x * sx;
  if ((v->isFlipped() ? YES : NO) == (parentFlipped ? YES : NO)) {
    t.d = sy;
    t.ty = f.origin.y - b.origin.y * sy;
  } else {
    t.d = -sy;
    t.ty = f.origin.y + (b.origin.y + b.size.height) * sy;
  }
  return t;
}

}  // namespace

Transform toWindow(KSView* view) {
  Transform t;
  for (KSView* v = view; v; v = v->_superview) t = local(v).after(t);
  return t;
}

void setWindowOfTree(KSView* view, KSWindow* window) {
  view->_window = window;
  KSArray* subviews = view->_subviews;
  for (uint32_t i = 0, n = subviews ? subviews->count() : 0; i < n; i++)
    setWindowOfTree(ks::as<KSView>(subviews->objectAtIndex(i)), window);
}

}  // namespace gw

namespace {

using gw::setWindowOfTree;
using gw::Transform;

KSRect rectIn(KSView* view, KSRect windowRect) { return gw::toWindow(view).invert(windowRect); }

void postFrameChange(KSView* self) {
  if (self->_postsFrameChanges)
    KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(KSViewFrameDidChangeNotification,
                                                                                 self);
}

void checkSize(SEL cmd, KSSize size) {
  if (!(size.width >= 0 && size.height >= 0))
    ks::raise(KSInvalidArgumentException, "%s: negative size %gx%g", sel_getName(cmd),
              static_cast<double>(size.width), static_cast<double>(size.height));
}

// ---- Life.

id initWithFrame(KSView* self, SEL _cmd, KSRect frame) {
  if (!(frame.size.width >= 0 && frame.size.height >= 0)) {
    KSRelease(self);
    checkSize(_cmd, frame.size);
  }
  self = ks::sendSuper<KSView*>(&KSView::_obrt_class, self, ks::sel<"init">());
  if (!self) return nil;
  self->_frame = frame;
  self->_bounds = KSMakeRect(0, 0, frame.size.width, frame.size.height);
  self->_subviews = KSMutableArray::class_()->alloc()->init();
  self->_autoresizesSubviews = YES;
  self->_postsFrameChanges = YES;
  self->_tag = -1;
  return self;
}

id init(KSView* self, SEL) { return self->initWithFrame(KSMakeRect(0, 0, 0, 0)); }

void tellTreeWillMoveToWindow(KSView* view, KSWindow* window) {
  view->viewWillMoveToWindow(window);
  KSArray* subviews = view->_subviews;
  for (uint32_t i = 0, n = subviews ? subviews->count() : 0; i < n; i++)
    tellTreeWillMoveToWindow(ks::as<KSView>(subviews->objectAtIndex(i)), window);
}

void dealloc(KSView* self, SEL _cmd) {
  KSArray* subviews = self->_subviews;
  for (uint32_t i = 0, n = subviews ? subviews->count() : 0; i < n; i++) {
    KSView* sub = ks::as<KSView>(subviews->objectAtIndex(i));
    sub->_superview = nil;
    sub->_nextResponder = nil;
    setWindowOfTree(sub, nil);
  }
  KSRelease(self->_subviews);
  KSRelease(self->_draggedTypes);
  ks::sendSuper<void>(&KSView::_obrt_class, self, _cmd);
}

BOOL performKeyEquivalent(KSView* self, SEL, KSEvent* e) {
  KSArray* subviews = self->_subviews;
  for (uint32_t i = 0, n = subviews ? subviews->count() : 0; i < n; i++)
    if (ks::as<KSView>(subviews->objectAtIndex(i))->performKeyEquivalent(e)) return YES;
  return NO;
}

// ---- Geometry.

KSRect frame(KSView* self, SEL) { return self->_frame; }
KSRect bounds(KSView* self, SEL) { return self->_bounds; }
BOOL no(KSView*, SEL) { return NO; }
BOOL noForEvent(KSView*, SEL, KSEvent*) { return NO; }

void setFrameSize(KSView* self, SEL _cmd, KSSize size) {
  checkSize(_cmd, size);
  KSSize old = self->_frame.size;
  if (KSEqualSizes(old, size)) return;
  // The bounds keep their scale.
  double sx = old.width > 0 && self->_bounds.size.width > 0 ? self->_bounds.size.width / old.width : 1;
  double sy = old.height > 0 && self->_bounds.size.height > 0 ? self->_bounds.size.height / old.height : 1;
  self->_frame.size = size;
  self->_bounds.size = KSMakeSize(static_cast<float>(size.width * sx), static_cast<float>(size.height * sy));
  self->resizeSubviewsWithOldSize(old);
  self->setNeedsDisplay(YES);
  postFrameChange(self);
}

void setFrameOrigin(KSView* self, SEL, KSPoint origin) {
  if (KSEqualPoints(origin, self->_frame.origin)) return;
  self->_frame.origin = origin;
  postFrameChange(self);
}

void setFrame(KSView* self, SEL _cmd, KSRect frame) {
  checkSize(_cmd, frame.size);
  BOOL posts = self->_postsFrameChanges;
  self->_postsFrameChanges = NO;
  KSRect old = self->_frame;
  self->setFrameOrigin(frame.origin);
  self->setFrameSize(frame.size);
  self->_postsFrameChanges = posts;
  if (!KSEqualRects(old, self->_frame)) postFrameChange(self);
}

void setBoundsOrigin(KSView* self, SEL, KSPoint origin) {
  self->_bounds.origin = origin;
  self->setNeedsDisplay(YES);
}

void setBoundsSize(KSView* self, SEL _cmd, KSSize size) {
  if (!(size.width > 0 && size.height > 0))
    ks::raise(KSInvalidArgumentException, "%s: bounds size %gx%g is not positive", sel_getName(_cmd),
              static_cast<double>(size.width), static_cast<double>(size.height));
  self->_bounds.size = size;
  self->setNeedsDisplay(YES);
}

void setBounds(KSView* self, SEL, KSRect bounds) {
  self->setBoundsSize(bounds.size);
  self->setBoundsOrigin(bounds.origin);
}

// ---- The tree.

id superview(KSView* self, SEL) { return self->_superview; }
id subviews(KSView* self, SEL) { return self->_subviews; }
id window(KSView* self, SEL) { return self->_window; }

BOOL isDescendantOf(KSView* self, SEL, KSView* view) {
  for (KSView* v = self; v; v = v->_superview)
    if (v == view) return YES;
  return NO;
}

void viewWillMove(KSView*, SEL, id) {}

void addSubviewAt(KSView* self, SEL cmd, KSView* view, int place, KSView* other) {
  if (!view) ks::raise(KSInvalidArgumentException, "%s: nil view", sel_getName(cmd));
  if (self->isDescendantOf(view))
    ks::raise(KSInvalidArgumentException, "%s: %@ would hold its own ancestor %@", sel_getName(cmd), self, view);
  view->retain();
  if (view->_superview) view->removeFromSuperview();
  view->viewWillMoveToSuperview(self);
  if (view->_window != self->_window) tellTreeWillMoveToWindow(view, self->_window);
  uint32_t index = self->_subviews->count();
  if (other) {
    uint32_t at = self->_subviews->indexOfObjectIdenticalTo(other);
    if (at != KSNotFound) index = place == KSWindowBelow ? at : at + 1;
  } else if (place == KSWindowBelow) {
    index = 0;
  }
  self->_subviews->insertObject_atIndex(view, index);
  view->_superview = self;
  view->_nextResponder = self;
  setWindowOfTree(view, self->_window);
  KSRelease(view);
  view->setNeedsDisplay(YES);
}

void addSubview(KSView* self, SEL cmd, KSView* view) { addSubviewAt(self, cmd, view, KSWindowAbove, nil); }

// The first responder of the window, when it is view or lies inside it,
// gives way to the window, even if it would rather not resign.
void releaseFirstResponder(KSView* view) {
  KSWindow* window = view->_window;
  if (!window) return;
  KSView* first = ks::asIfInstance<KSView>(window->_firstResponder);
  if (first && first->isDescendantOf(view) && !window->makeFirstResponder(nil)) window->_firstResponder = window;
  KSView* down = window->_mouseDownView;
  if (down && down->isDescendantOf(view)) window->_mouseDownView = nil;
}

void removeFromSuperview(KSView* self, SEL) {
  KSView* superview = self->_superview;
  if (!superview) return;
  releaseFirstResponder(self);
  self->viewWillMoveToSuperview(nil);
  if (self->_window) tellTreeWillMoveToWindow(self, nil);
  superview->setNeedsDisplay(YES);
  // The array holds the last reference maybe: keep the view to the end.
  self->retain()->autorelease();
  setWindowOfTree(self, nil);
  self->_superview = nil;
  self->_nextResponder = nil;
  superview->_subviews->removeObjectIdenticalTo(self);
}

void replaceSubview(KSView* self, SEL cmd, KSView* old, KSView* replacement) {
  if (!old || old->_superview != self)
    ks::raise(KSInvalidArgumentException, "%s: %@ is not a subview of %@", sel_getName(cmd), old, self);
  if (!replacement) ks::raise(KSInvalidArgumentException, "%s: nil replacement", sel_getName(cmd));
  if (old == replacement) return;
  uint32_t index = self->_subviews->indexOfObjectIdenticalTo(old);
  KSView* below = index + 1 < self->_subviews->count() ? ks::as<KSView>(self->_subviews->objectAtIndex(index + 1))
                                                       : nil;
  old->removeFromSuperview();
  if (below)
    self->addSubview_positioned_relativeTo(replacement, KSWindowBelow, below);
  else
    self->addSubview(replacement);
}

// ---- Resizing.

uint32_t autoresizingMask(KSView* self, SEL) { return self->_autoresizingMask; }
void setAutoresizingMask(KSView* self, SEL, uint32_t mask) { self->_autoresizingMask = mask; }
BOOL autoresizesSubviews(KSView* self, SEL) { return self->_autoresizesSubviews; }
void setAutoresizesSubviews(KSView* self, SEL, BOOL flag) { self->_autoresizesSubviews = flag; }
BOOL postsFrameChanges(KSView* self, SEL) { return self->_postsFrameChanges; }
void setPostsFrameChanges(KSView* self, SEL, BOOL flag) { self->_postsFrameChanges = flag; }

void resizeSubviews(KSView* self, SEL, KSSize old) {
  if (!self->_autoresizesSubviews) return;
  KSArray* subviews = self->_subviews;
  for (uint32_t i = 0, n = subviews->count(); i < n; i++)
    ks::as<KSView>(subviews->objectAtIndex(i))->resizeWithOldSuperviewSize(old);
}

// Shares delta equally among the flexible parts of one dimension: the
// margin before, the size, the margin after.
void share(float delta, bool before, bool size, bool after, float* origin, float* extent) {
  int parts = before + size + after;
  if (!parts || delta == 0) return;
  float each = delta / parts;
  if (before) *origin += each;
  if (size) *extent = std::fmax(0.0f, *extent + each);
}

void resizeWithOldSuperviewSize(KSView* self, SEL, KSSize old) {
  if (!self->_superview) return;
  KSSize now = self->_superview->_bounds.size;
  uint32_t m = self->_autoresizingMask;
  KSRect f = self->_frame;
  share(now.width - old.width, m & KSViewMinXMargin, m & KSViewWidthSizable, m & KSViewMaxXMargin, &f.origin.x,
        &f.size.width);
  // Margins count in the superview's coordinates: in a flipped one the
  // low margin is the top one.
  share(now.height - old.height, m & KSViewMinYMargin, m & KSViewHeightSizable, m & KSViewMaxYMargin, &f.origin.y,
        &f.size.height);
  self->setFrame(f);
}

// ---- Display.

BOOL needsDisplay(KSView* self, SEL) { return self->_needsDisplay; }

void setNeedsDisplay(KSView* self, SEL, BOOL flag) {
  self->_needsDisplay = flag;
  if (flag && self->_window) self->_window->_viewsNeedDisplay = YES;
}

void setNeedsDisplayInRect(KSView* self, SEL, KSRect) { self->setNeedsDisplay(YES); }

KSRect visibleRect(KSView* self, SEL) {
  Transform t = gw::toWindow(self);
  KSRect visible = t.apply(self->_bounds);
  for (KSView* v = self->_superview; v; v = v->_superview)
    visible = KSIntersectionRect(visible, gw::toWindow(v).apply(v->_bounds));
  return KSIsEmptyRect(visible) ? KSMakeRect(0, 0, 0, 0) : t.invert(visible);
}

BOOL canDraw(KSView* self, SEL) { return self->_window && self->_window->graphicsContext() ? YES : NO; }

// Views focused now, and whether each focus reached a context.
struct Focus {
  KSView* view;
  bool focused;
};
std::vector<Focus>& focusStack() {
  static std::vector<Focus> stack;
  return stack;
}

void lockFocus(KSView* self, SEL) {
  KSGraphicsContext* context = self->_window ? self->_window->graphicsContext() : nil;
  bool focused = false;
  if (context) {
    Transform t = gw::toWindow(self);
    gw::focus(context, t, t.apply(self->visibleRect()), class_getName(self->isa));
    focused = true;
  }
  focusStack().push_back(Focus{self, focused});
}

void unlockFocus(KSView* self, SEL _cmd) {
  if (focusStack().empty() || focusStack().back().view != self)
    ks::raise(KSInternalInconsistencyException, "%s: %@ is not the focused view", sel_getName(_cmd), self);
  if (focusStack().back().focused) gw::unfocus();
  focusStack().pop_back();
}

void drawRect(KSView*, SEL, KSRect) {}

void displayRect(KSView* self, SEL, KSRect rect) {
  if (!self->canDraw()) return;
  KSRect visible = KSIntersectionRect(rect, self->visibleRect());
  if (KSIsEmptyRect(visible)) return;
  self->lockFocus();
  struct Unlock {
    KSView* view;
    ~Unlock() { view->unlockFocus(); }
  } unlock{self};
  self->drawRect(visible);
  self->_needsDisplay = NO;
  (void)unlock;
}

void displayTree(KSView* self, KSRect rect) {
  self->displayRect(rect);
  self->_needsDisplay = NO;
  KSArray* subviews = self->_subviews;
  for (uint32_t i = 0, n = subviews->count(); i < n; i++) {
    KSView* sub = ks::as<KSView>(subviews->objectAtIndex(i));
    KSRect part = KSIntersectionRect(sub->convertRect_fromView(rect, self), sub->_bounds);
    if (!KSIsEmptyRect(part)) displayTree(sub, part);
  }
}

void display(KSView* self, SEL) { displayTree(self, self->visibleRect()); }

void displayIfNeeded(KSView* self, SEL) {
  if (self->_needsDisplay) {
    self->display();
    return;
  }
  KSArray* subviews = self->_subviews;
  for (uint32_t i = 0, n = subviews->count(); i < n; i++) ks::as<KSView>(subviews->objectAtIndex(i))->displayIfNeeded();
}

// ---- Conversions and hit tests.

KSPoint toWindowPoint(KSView* view, KSPoint p) { return view ? gw::toWindow(view).apply(p) : p; }
KSRect toWindowRect(KSView* view, KSRect r) { return view ? gw::toWindow(view).apply(r) : r; }

KSPoint convertPointFrom(KSView* self, SEL, KSPoint p, KSView* view) {
  return gw::toWindow(self).invert(toWindowPoint(view, p));
}
KSPoint convertPointTo(KSView* self, SEL, KSPoint p, KSView* view) {
  KSPoint w = gw::toWindow(self).apply(p);
  return view ? gw::toWindow(view).invert(w) : w;
}
KSRect convertRectFrom(KSView* self, SEL, KSRect r, KSView* view) { return rectIn(self, toWindowRect(view, r)); }
KSRect convertRectTo(KSView* self, SEL, KSRect r, KSView* view) {
  KSRect w = gw::toWindow(self).apply(r);
  return view ? rectIn(view, w) : w;
}
KSSize convertSizeFrom(KSView* self, SEL, KSSize s, KSView* view) {
  return self->convertRect_fromView(KSRect{{0, 0}, s}, view).size;
}
KSSize convertSizeTo(KSView* self, SEL, KSSize s, KSView* view) {
  return self->convertRect_toView(KSRect{{0, 0}, s}, view).size;
}

id hitTest(KSView* self, SEL, KSPoint point) {
  if (!KSMouseInRect(point, self->_frame, self->_superview ? self->_superview->isFlipped() : NO)) return nil;
  KSPoint inside = gw::toWindow(self).invert(self->_superview ? gw::toWindow(self->_superview).apply(point) : point);
  KSArray* subviews = self->_subviews;
  for (uint32_t i = subviews->count(); i-- > 0;)
    if (KSView* hit = ks::as<KSView>(subviews->objectAtIndex(i))->hitTest(inside)) return hit;
  return self;
}

BOOL mouseInRect(KSView* self, SEL, KSPoint point, KSRect rect) {
  return KSMouseInRect(point, rect, self->isFlipped());
}

// ---- Tags and the key-view loop.

int tag(KSView* self, SEL) { return self->_tag; }
void setTag(KSView* self, SEL, int tag) { self->_tag = tag; }

id viewWithTag(KSView* self, SEL, int tag) {
  if (self->tag() == tag) return self;
  KSArray* subviews = self->_subviews;
  for (uint32_t i = 0, n = subviews->count(); i < n; i++)
    if (KSView* found = ks::as<KSView>(subviews->objectAtIndex(i))->viewWithTag(tag)) return found;
  return nil;
}

id nextKeyView(KSView* self, SEL) { return self->_nextKeyView; }
id previousKeyView(KSView* self, SEL) { return self->_previousKeyView; }

void setNextKeyView(KSView* self, SEL, KSView* view) {
  if (self->_nextKeyView && self->_nextKeyView->_previousKeyView == self) self->_nextKeyView->_previousKeyView = nil;
  self->_nextKeyView = view;
  if (view) view->_previousKeyView = self;
}

id nextValidKeyView(KSView* self, SEL) {
  for (KSView* v = self->_nextKeyView; v && v != self; v = v->_nextKeyView)
    if (v->acceptsFirstResponder()) return v;
  return nil;
}

KSString* description(KSView* self, SEL) {
  return ks::format("<%s: frame (%g, %g, %g, %g)>", class_getName(self->isa),
                    static_cast<double>(self->_frame.origin.x), static_cast<double>(self->_frame.origin.y),
                    static_cast<double>(self->_frame.size.width), static_cast<double>(self->_frame.size.height));
}

}  // namespace

KS_CLASS_DEFINITION(KSView, KSResponder);
KS_REGISTER_CLASS(KSView, {
                              ks::method<initWithFrame>("initWithFrame:"),
                              ks::method<init>("init"),
                              ks::method<dealloc>("dealloc"),
                              ks::method<frame>("frame"),
                              ks::method<bounds>("bounds"),
                              ks::method<setFrame>("setFrame:"),
                              ks::method<setFrameOrigin>("setFrameOrigin:"),
                              ks::method<setFrameSize>("setFrameSize:"),
                              ks::method<setBounds>("setBounds:"),
                              ks::method<setBoundsOrigin>("setBoundsOrigin:"),
                              ks::method<setBoundsSize>("setBoundsSize:"),
                              ks::method<no>("isFlipped"),
                              ks::method<no>("isOpaque"),
                              ks::method<superview>("superview"),
                              ks::method<subviews>("subviews"),
                              ks::method<window>("window"),
                              ks::method<addSubview>("addSubview:"),
                              ks::method<addSubviewAt>("addSubview:positioned:relativeTo:"),
                              ks::method<removeFromSuperview>("removeFromSuperview"),
                              ks::method<replaceSubview>("replaceSubview:with:"),
                              ks::method<isDescendantOf>("isDescendantOf:"),
                              ks::method<viewWillMove>("viewWillMoveToWindow:"),
                              ks::method<viewWillMove>("viewWillMoveToSuperview:"),
                              ks::method<autoresizingMask>("autoresizingMask"),
                              ks::method<setAutoresizingMask>("setAutoresizingMask:"),
                              ks::method<autoresizesSubviews>("autoresizesSubviews"),
                              ks::method<setAutoresizesSubviews>("setAutoresizesSubviews:"),
                              ks::method<resizeSubviews>("resizeSubviewsWithOldSize:"),
                              ks::method<resizeWithOldSuperviewSize>("resizeWithOldSuperviewSize:"),
                              ks::method<postsFrameChanges>("postsFrameChangedNotifications"),
                              ks::method<setPostsFrameChanges>("setPostsFrameChangedNotifications:"),
                              ks::method<needsDisplay>("needsDisplay"),
                              ks::method<setNeedsDisplay>("setNeedsDisplay:"),
                              ks::method<setNeedsDisplayInRect>("setNeedsDisplayInRect:"),
                              ks::method<display>("display"),
                              ks::method<displayIfNeeded>("displayIfNeeded"),
                              ks::method<displayRect>("displayRect:"),
                              ks::method<drawRect>("drawRect:"),
                              ks::method<lockFocus>("lockFocus"),
                              ks::method<unlockFocus>("unlockFocus"),
                              ks::method<canDraw>("canDraw"),
                              ks::method<visibleRect>("visibleRect"),
                              ks::method<convertPointFrom>("convertPoint:fromView:"),
                              ks::method<convertPointTo>("convertPoint:toView:"),
                              ks::method<convertRectFrom>("convertRect:fromView:"),
                              ks::method<convertRectTo>("convertRect:toView:"),
                              ks::method<convertSizeFrom>("convertSize:fromView:"),
                              ks::method<convertSizeTo>("convertSize:toView:"),
                              ks::method<hitTest>("hitTest:"),
                              ks::method<mouseInRect>("mouse:inRect:"),
                              ks::method<tag>("tag"),
                              ks::method<setTag>("setTag:"),
                              ks::method<viewWithTag>("viewWithTag:"),
                              ks::method<nextKeyView>("nextKeyView"),
                              ks::method<setNextKeyView>("setNextKeyView:"),
                              ks::method<previousKeyView>("previousKeyView"),
                              ks::method<nextValidKeyView>("nextValidKeyView"),
                              ks::method<performKeyEquivalent>("performKeyEquivalent:"),
                              ks::method<noForEvent>("acceptsFirstMouse:"),
                              ks::method<noForEvent>("shouldDelayWindowOrderingForEvent:"),
                              ks::method<no>("needsPanelToBecomeKey"),
                              ks::method<description>("description"),
                          });
