// KSScrollView, a view that shows part of a document view through a clip
// view (its content view), with a vertical and a horizontal scroller
// when asked for and a border (KSBox's numbers: 0 none, 1 a line, 2 a
// bezel, 3 a groove). A document view that answers headerView (a table)
// has its header shown above the clip view in a clip view of its own,
// scrolled sideways with the document. The scrollers follow the clip
// view: reflectScrolledClipView: sets their value and proportion; their
// arrows move by the line step and the slot by the page step (what shows
// less the page overlap).
#pragma once

#include "platform/glasswork/KSView.h"

struct KSClipView;
struct KSColor;
struct KSScroller;

struct KSScrollView : KSView {
  template <class Self>
  struct Meta : KSView::Meta<Self> {
    // The size left inside a frame of frameSize for the clip view, and the
    // inverse.
    KSSize contentSizeForFrameSize_hasHorizontalScroller_hasVerticalScroller_borderType(KSSize frameSize, BOOL h,
                                                                                         BOOL v, int border) {
      return ks::send<KSSize>(this,
                              ks::sel<"contentSizeForFrameSize:hasHorizontalScroller:hasVerticalScroller:borderType:">(),
                              frameSize, h, v, border);
    }
    KSSize frameSizeForContentSize_hasHorizontalScroller_hasVerticalScroller_borderType(KSSize contentSize, BOOL h,
                                                                                         BOOL v, int border) {
      return ks::send<KSSize>(this,
                              ks::sel<"frameSizeForContentSize:hasHorizontalScroller:hasVerticalScroller:borderType:">(),
                              contentSize, h, v, border);
    }
  };
  KS_CLASS_FACE(KSScrollView)

  KSClipView* _contentView;
  KSClipView* _headerClipView;  // nil until a document view has a header
  KSScroller* _verticalScroller;
  KSScroller* _horizontalScroller;
  BOOL _hasVertical;
  BOOL _hasHorizontal;
  int _borderType;
  float _verticalLineScroll;
  float _horizontalLineScroll;
  float _verticalPageScroll;
  float _horizontalPageScroll;

  KSClipView* contentView() { return ks::send<KSClipView*>(this, ks::sel<"contentView">()); }
  KSView* documentView() { return ks::send<KSView*>(this, ks::sel<"documentView">()); }
  void setDocumentView(KSView* view) { ks::send<void>(this, ks::sel<"setDocumentView:">(), view); }
  KSRect documentVisibleRect() { return ks::send<KSRect>(this, ks::sel<"documentVisibleRect">()); }
  KSSize contentSize() { return ks::send<KSSize>(this, ks::sel<"contentSize">()); }

  BOOL hasVerticalScroller() { return ks::send<BOOL>(this, ks::sel<"hasVerticalScroller">()); }
  void setHasVerticalScroller(BOOL flag) { ks::send<void>(this, ks::sel<"setHasVerticalScroller:">(), flag); }
  BOOL hasHorizontalScroller() { return ks::send<BOOL>(this, ks::sel<"hasHorizontalScroller">()); }
  void setHasHorizontalScroller(BOOL flag) { ks::send<void>(this, ks::sel<"setHasHorizontalScroller:">(), flag); }
  KSScroller* verticalScroller() { return ks::send<KSScroller*>(this, ks::sel<"verticalScroller">()); }
  KSScroller* horizontalScroller() { return ks::send<KSScroller*>(this, ks::sel<"horizontalScroller">()); }
  int borderType() { return ks::send<int>(this, ks::sel<"borderType">()); }
  // A type outside 0...3 raises KSInvalidArgumentException.
  void setBorderType(int type) { ks::send<void>(this, ks::sel<"setBorderType:">(), type); }
  KSColor* backgroundColor() { return ks::send<KSColor*>(this, ks::sel<"backgroundColor">()); }
  void setBackgroundColor(KSColor* c) { ks::send<void>(this, ks::sel<"setBackgroundColor:">(), c); }

  // Steps: an arrow moves by the line step (10), the slot by what shows
  // less the page step (10). Negative steps raise KSInvalidArgumentException.
  float verticalLineScroll() { return ks::send<float>(this, ks::sel<"verticalLineScroll">()); }
  void setLineScroll(float v) { ks::send<void>(this, ks::sel<"setLineScroll:">(), v); }
  float verticalPageScroll() { return ks::send<float>(this, ks::sel<"verticalPageScroll">()); }
  void setPageScroll(float v) { ks::send<void>(this, ks::sel<"setPageScroll:">(), v); }

  // Lays out the clip view, the header and the scrollers inside the border.
  void tile() { ks::send<void>(this, ks::sel<"tile">()); }
  // The scrollers take the clip view's place in the document.
  void reflectScrolledClipView(KSClipView* clip) {
    ks::send<void>(this, ks::sel<"reflectScrolledClipView:">(), clip);
  }
};
