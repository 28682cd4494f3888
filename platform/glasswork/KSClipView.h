// KSClipView, the window of a scroll view onto its document view: the
// document view is its one subview, and the clip view's bounds origin is
// the point of the document at its top left (bottom left when the
// document is not flipped), so what shows is the bounds. The clip view
// is flipped exactly when the document view is. Scrolling keeps the
// bounds inside the document (a document shorter than the clip shows its
// top) and tells the superview reflectScrolledClipView: when it answers it.
#pragma once

#include "platform/glasswork/KSView.h"

struct KSColor;
struct KSEvent;

struct KSClipView : KSView {
  KS_CLASS_FACE(KSClipView)

  KSView* _documentView;  // retained; its one subview while it has not left
  KSColor* _backgroundColor;

  KSView* documentView() { return ks::send<KSView*>(this, ks::sel<"documentView">()); }
  // Replaces the document view (nil leaves none) and scrolls to its top.
  void setDocumentView(KSView* view) { ks::send<void>(this, ks::sel<"setDocumentView:">(), view); }
  // The document view's frame, in the clip view's coordinates.
  KSRect documentRect() { return ks::send<KSRect>(this, ks::sel<"documentRect">()); }
  // What shows of the document, in the document view's coordinates.
  KSRect documentVisibleRect() { return ks::send<KSRect>(this, ks::sel<"documentVisibleRect">()); }
  // point (the clip view's coordinates) moved so the bounds stay inside
  // the document.
  KSPoint constrainScrollPoint(KSPoint point) {
    return ks::send<KSPoint>(this, ks::sel<"constrainScrollPoint:">(), point);
  }
  // Makes the constrained point the bounds origin.
  void scrollToPoint(KSPoint point) { ks::send<void>(this, ks::sel<"scrollToPoint:">(), point); }
  // During a drag: when the event lies outside the bounds, scrolls by as
  // much as it lies outside; YES when it scrolled.
  BOOL autoscroll(KSEvent* e) { return ks::send<BOOL>(this, ks::sel<"autoscroll:">(), e); }
  KSColor* backgroundColor() { return ks::send<KSColor*>(this, ks::sel<"backgroundColor">()); }
  void setBackgroundColor(KSColor* c) { ks::send<void>(this, ks::sel<"setBackgroundColor:">(), c); }
};
