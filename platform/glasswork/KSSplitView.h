// KSSplitView, a flipped view that lays its subviews side by side
// (vertical dividers) or one above the other, with a divider of 6 points
// between each two. Dragging a divider moves it between the start of the
// subview before it and the end of the one after it, as the delegate's
// splitView:constrainMinCoordinate:ofSubviewAt:,
// splitView:constrainMaxCoordinate:ofSubviewAt: and
// splitView:constrainSplitPosition:ofSubviewAt: narrow it.
#pragma once

#include "platform/glasswork/KSView.h"

struct KSSplitView : KSView {
  KS_CLASS_FACE(KSSplitView)

  id _delegate;  // not retained
  BOOL _vertical;

  BOOL isVertical() { return ks::send<BOOL>(this, ks::sel<"isVertical">()); }
  void setVertical(BOOL flag) { ks::send<void>(this, ks::sel<"setVertical:">(), flag); }
  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  void setDelegate(id d) { ks::send<void>(this, ks::sel<"setDelegate:">(), d); }
  float dividerThickness() { return ks::send<float>(this, ks::sel<"dividerThickness">()); }
  // Shares the length among the subviews in proportion to their sizes
  // (equally when they have none) and gives each the whole breadth.
  void adjustSubviews() { ks::send<void>(this, ks::sel<"adjustSubviews">()); }
  // Moves divider index (0: after the first subview) to position along
  // the axis, within the limits and the delegate's constraints; an index
  // outside the dividers raises KSRangeException.
  void setPosition_ofDividerAtIndex(float position, int index) {
    ks::send<void>(this, ks::sel<"setPosition:ofDividerAtIndex:">(), position, index);
  }
};
