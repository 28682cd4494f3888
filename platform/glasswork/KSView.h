// KSView, a rectangle of a window that draws and takes events. Its frame
// is in its superview's coordinates, its bounds in its own (a bounds size
// other than the frame's scales the view); a flipped view has its origin
// at the top left. Subviews are retained and drawn after their superview,
// in order, so the last is on top and is the first hitTest: tries. A view
// is never inside itself: addSubview: refuses a view that holds its
// receiver. The kit calls every overridable operation by its selector.
#pragma once

#include <cstdint>

#include "keelson/objects/KSGeometry.h"
#include "platform/glasswork/KSGraphicsContext.h"
#include "platform/glasswork/KSResponder.h"

struct KSArray;
struct KSEvent;
struct KSImage;
struct KSMutableArray;
struct KSPasteboard;
struct KSScrollView;
struct KSWindow;

extern "C" {
extern KSString* const KSViewFrameDidChangeNotification;
extern KSString* const KSViewBoundsDidChangeNotification;
}

// Autoresizing mask bits: which of the margins and sizes follow a change
// of the superview's size.
enum : uint32_t {
  KSViewNotSizable = 0,
  KSViewMinXMargin = 1,
  KSViewWidthSizable = 2,
  KSViewMaxXMargin = 4,
  KSViewMinYMargin = 8,
  KSViewHeightSizable = 16,
  KSViewMaxYMargin = 32,
};

enum KSWindowOrderingMode : int { KSWindowBelow = -1, KSWindowOut = 0, KSWindowAbove = 1 };

struct KSView : KSResponder {
  KS_CLASS_FACE(KSView)

  KSRect _frame;
  KSRect _bounds;
  KSView* _superview;  // not retained
  KSMutableArray* _subviews;
  KSWindow* _window;  // not retained
  uint32_t _autoresizingMask;
  BOOL _autoresizesSubviews;
  BOOL _needsDisplay;
  BOOL _postsFrameChanges;
  int _tag;
  KSView* _nextKeyView;      // not retained
  KSView* _previousKeyView;  // not retained
  KSArray* _draggedTypes;    // the pasteboard types it takes in drags, nil when none

  KSView* initWithFrame(KSRect frame) { return ks::send<KSView*>(this, ks::sel<"initWithFrame:">(), frame); }

  // Drags (KSView+Dragging.cpp, KSDraggingInfo.h): the types (strings) the
  // view takes as a destination; nil raises KSInvalidArgumentException.
  void registerForDraggedTypes(KSArray* types) {
    ks::send<void>(this, ks::sel<"registerForDraggedTypes:">(), types);
  }
  void unregisterDraggedTypes() { ks::send<void>(this, ks::sel<"unregisterDraggedTypes">()); }
  KSArray* registeredDraggedTypes() { return ks::send<KSArray*>(this, ks::sel<"registeredDraggedTypes">()); }
  // Runs a drag session from this view for the press event, the image's
  // lower left corner at at (the view's coordinates) moved by offset.
  void dragImage_at_offset_event_pasteboard_source_slideBack(KSImage* image, KSPoint at, KSSize offset, KSEvent* event,
                                                              KSPasteboard* pasteboard, id source, BOOL slideBack) {
    ks::send<void>(this, ks::sel<"dragImage:at:offset:event:pasteboard:source:slideBack:">(), image, at, offset, event,
                   pasteboard, source, slideBack);
  }

  KSRect frame() { return ks::send<KSRect>(this, ks::sel<"frame">()); }
  KSRect bounds() { return ks::send<KSRect>(this, ks::sel<"bounds">()); }
  // A negative size raises KSInvalidArgumentException.
  void setFrame(KSRect frame) { ks::send<void>(this, ks::sel<"setFrame:">(), frame); }
  void setFrameOrigin(KSPoint origin) { ks::send<void>(this, ks::sel<"setFrameOrigin:">(), origin); }
  void setFrameSize(KSSize size) { ks::send<void>(this, ks::sel<"setFrameSize:">(), size); }
  void setBounds(KSRect bounds) { ks::send<void>(this, ks::sel<"setBounds:">(), bounds); }
  void setBoundsOrigin(KSPoint origin) { ks::send<void>(this, ks::sel<"setBoundsOrigin:">(), origin); }
  // A size that is not positive raises KSInvalidArgumentException.
  void setBoundsSize(KSSize size) { ks::send<void>(this, ks::sel<"setBoundsSize:">(), size); }
  BOOL isFlipped() { return ks::send<BOOL>(this, ks::sel<"isFlipped">()); }
  BOOL isOpaque() { return ks::send<BOOL>(this, ks::sel<"isOpaque">()); }

  KSView* superview() { return ks::send<KSView*>(this, ks::sel<"superview">()); }
  KSArray* subviews() { return ks::send<KSArray*>(this, ks::sel<"subviews">()); }
  KSWindow* window() { return ks::send<KSWindow*>(this, ks::sel<"window">()); }
  // nil, the receiver itself or one of its ancestors raise
  // KSInvalidArgumentException.
  void addSubview(KSView* view) { ks::send<void>(this, ks::sel<"addSubview:">(), view); }
  void addSubview_positioned_relativeTo(KSView* view, int place, KSView* other) {
    ks::send<void>(this, ks::sel<"addSubview:positioned:relativeTo:">(), view, place, other);
  }
  void removeFromSuperview() { ks::send<void>(this, ks::sel<"removeFromSuperview">()); }
  void replaceSubview_with(KSView* old, KSView* replacement) {
    ks::send<void>(this, ks::sel<"replaceSubview:with:">(), old, replacement);
  }
  BOOL isDescendantOf(KSView* view) { return ks::send<BOOL>(this, ks::sel<"isDescendantOf:">(), view); }
  void viewWillMoveToWindow(KSWindow* window) { ks::send<void>(this, ks::sel<"viewWillMoveToWindow:">(), window); }
  void viewWillMoveToSuperview(KSView* view) { ks::send<void>(this, ks::sel<"viewWillMoveToSuperview:">(), view); }

  uint32_t autoresizingMask() { return ks::send<uint32_t>(this, ks::sel<"autoresizingMask">()); }
  void setAutoresizingMask(uint32_t mask) { ks::send<void>(this, ks::sel<"setAutoresizingMask:">(), mask); }
  BOOL autoresizesSubviews() { return ks::send<BOOL>(this, ks::sel<"autoresizesSubviews">()); }
  void setAutoresizesSubviews(BOOL flag) { ks::send<void>(this, ks::sel<"setAutoresizesSubviews:">(), flag); }
  void resizeSubviewsWithOldSize(KSSize old) { ks::send<void>(this, ks::sel<"resizeSubviewsWithOldSize:">(), old); }
  void resizeWithOldSuperviewSize(KSSize old) {
    ks::send<void>(this, ks::sel<"resizeWithOldSuperviewSize:">(), old);
  }
  BOOL postsFrameChangedNotifications() { return ks::send<BOOL>(this, ks::sel<"postsFrameChangedNotifications">()); }
  void setPostsFrameChangedNotifications(BOOL flag) {
    ks::send<void>(this, ks::sel<"setPostsFrameChangedNotifications:">(), flag);
  }

  BOOL needsDisplay() { return ks::send<BOOL>(this, ks::sel<"needsDisplay">()); }
  void setNeedsDisplay(BOOL flag) { ks::send<void>(this, ks::sel<"setNeedsDisplay:">(), flag); }
  void setNeedsDisplayInRect(KSRect rect) { ks::send<void>(this, ks::sel<"setNeedsDisplayInRect:">(), rect); }
  void display() { ks::send<void>(this, ks::sel<"display">()); }
  void displayIfNeeded() { ks::send<void>(this, ks::sel<"displayIfNeeded">()); }
  void displayRect(KSRect rect) { ks::send<void>(this, ks::sel<"displayRect:">(), rect); }
  void drawRect(KSRect rect) { ks::send<void>(this, ks::sel<"drawRect:">(), rect); }
  // Focusing nests; a view outside a window focuses nothing and its
  // drawing does nothing.
  void lockFocus() { ks::send<void>(this, ks::sel<"lockFocus">()); }
  void unlockFocus() { ks::send<void>(this, ks::sel<"unlockFocus">()); }
  BOOL canDraw() { return ks::send<BOOL>(this, ks::sel<"canDraw">()); }

  // Conversions; a nil view means the window's coordinates.
  KSPoint convertPoint_fromView(KSPoint p, KSView* view) {
    return ks::send<KSPoint>(this, ks::sel<"convertPoint:fromView:">(), p, view);
  }
  KSPoint convertPoint_toView(KSPoint p, KSView* view) {
    return ks::send<KSPoint>(this, ks::sel<"convertPoint:toView:">(), p, view);
  }
  KSRect convertRect_fromView(KSRect r, KSView* view) {
    return ks::send<KSRect>(this, ks::sel<"convertRect:fromView:">(), r, view);
  }
  KSRect convertRect_toView(KSRect r, KSView* view) {
    return ks::send<KSRect>(this, ks::sel<"convertRect:toView:">(), r, view);
  }
  KSSize convertSize_fromView(KSSize s, KSView* view) {
    return ks::send<KSSize>(this, ks::sel<"convertSize:fromView:">(), s, view);
  }
  KSSize convertSize_toView(KSSize s, KSView* view) {
    return ks::send<KSSize>(this, ks::sel<"convertSize:toView:">(), s, view);
  }
  // point is in the superview's coordinates: the deepest view under it,
  // trying later subviews first, or nil outside the frame.
  KSView* hitTest(KSPoint point) { return ks::send<KSView*>(this, ks::sel<"hitTest:">(), point); }
  BOOL mouse_inRect(KSPoint point, KSRect rect) {
    return ks::send<BOOL>(this, ks::sel<"mouse:inRect:">(), point, rect);
  }
  // The part of the bounds that the ancestors' bounds leave visible.
  KSRect visibleRect() { return ks::send<KSRect>(this, ks::sel<"visibleRect">()); }

  int tag() { return ks::send<int>(this, ks::sel<"tag">()); }
  void setTag(int tag) { ks::send<void>(this, ks::sel<"setTag:">(), tag); }
  // The receiver or its first descendant (depth first) with tag.
  KSView* viewWithTag(int tag) { return ks::send<KSView*>(this, ks::sel<"viewWithTag:">(), tag); }
  KSView* nextKeyView() { return ks::send<KSView*>(this, ks::sel<"nextKeyView">()); }
  void setNextKeyView(KSView* view) { ks::send<void>(this, ks::sel<"setNextKeyView:">(), view); }
  KSView* previousKeyView() { return ks::send<KSView*>(this, ks::sel<"previousKeyView">()); }
  // The next view of the loop that accepts first responder, or nil.
  KSView* nextValidKeyView() { return ks::send<KSView*>(this, ks::sel<"nextValidKeyView">()); }

  // A key-down with Command: YES when the receiver or one of its subviews
  // (in order, depth first) took it as its key equivalent.
  BOOL performKeyEquivalent(KSEvent* e) { return ks::send<BOOL>(this, ks::sel<"performKeyEquivalent:">(), e); }

  // Scrolling (KSView+Scrolling.cpp), through the nearest enclosing clip
  // view: the scroll view around the view, or nil.
  KSScrollView* enclosingScrollView() { return ks::send<KSScrollView*>(this, ks::sel<"enclosingScrollView">()); }
  // Scrolls so point (the view's coordinates) is the clip view's origin.
  void scrollPoint(KSPoint point) { ks::send<void>(this, ks::sel<"scrollPoint:">(), point); }
  // Scrolls as little as shows rect (the view's coordinates); YES when it moved.
  BOOL scrollRectToVisible(KSRect rect) { return ks::send<BOOL>(this, ks::sel<"scrollRectToVisible:">(), rect); }
  // During a drag: the enclosing clip view scrolls toward the event; YES when it moved.
  BOOL autoscroll(KSEvent* e) { return ks::send<BOOL>(this, ks::sel<"autoscroll:">(), e); }

  BOOL acceptsFirstMouse(KSEvent* e) { return ks::send<BOOL>(this, ks::sel<"acceptsFirstMouse:">(), e); }
  BOOL shouldDelayWindowOrderingForEvent(KSEvent* e) {
    return ks::send<BOOL>(this, ks::sel<"shouldDelayWindowOrderingForEvent:">(), e);
  }
  BOOL needsPanelToBecomeKey() { return ks::send<BOOL>(this, ks::sel<"needsPanelToBecomeKey">()); }
};

namespace gw {
// The map from view's coordinates to its window's (or, outside a window,
// to its top ancestor's superview coordinates).
Transform toWindow(KSView* view);
// Gives view and every view inside it window, telling none of them.
void setWindowOfTree(KSView* view, KSWindow* window);
}  // namespace gw
