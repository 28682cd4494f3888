// The methods of KSBrowserCell. A browser cell is a text cell; drawing
// fills the frame (the selected colour when highlighted), the title at the
// left and, for a branch, the branch image at the right.
#include "platform/glasswork/KSBrowserCell.h"

#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSImage.h"

namespace {

id branchImage(Class, SEL) { return KSImage::class_()->imageNamed(ks::str<"KSBranch">()); }
id highlightedBranchImage(Class, SEL) { return KSImage::class_()->imageNamed(ks::str<"KSBranchOpen">()); }

BOOL isLeaf(KSBrowserCell* self, SEL) { return self->_leaf; }
void setLeaf(KSBrowserCell* self, SEL, BOOL f) { self->_leaf = f ? YES : NO; }
BOOL isLoaded(KSBrowserCell* self, SEL) { return self->_loaded; }
void setLoaded(KSBrowserCell* self, SEL, BOOL f) { self->_loaded = f ? YES : NO; }
void reset(KSBrowserCell* self, SEL) {
  self->_loaded = NO;
  self->setHighlighted(NO);
}
void set(KSBrowserCell* self, SEL) {
  self->_loaded = YES;
  self->setHighlighted(YES);
}

void drawWithFrame(KSBrowserCell* self, SEL, KSRect frame, KSView* view) {
  (self->_highlighted ? KSColor::class_()->selectedControlColor() : KSColor::class_()->controlBackgroundColor())->set();
  KSRectFill(frame);
  KSRect text = frame;
  if (!self->_leaf) {
    KSImage* branch = self->_highlighted ? KSBrowserCell::class_()->highlightedBranchImage()
                                         : KSBrowserCell::class_()->branchImage();
    if (branch) {
      KSSize s = branch->size();
      gw::drawImageCentred(branch, KSMakeRect(frame.origin.x + frame.size.width - s.width - 2, frame.origin.y, s.width,
                                              frame.size.height),
                           view);
      text.size.width -= s.width + 4;
    }
  }
  KSColor* colour = self->_enabled ? KSColor::class_()->controlTextColor() : KSColor::class_()->grayColor();
  gw::drawAligned(self->title(), KSInsetRect(text, 2, 0), gw::textAttributesOf(self, colour), KSLeftTextAlignment);
}

}  // namespace

KS_CLASS_DEFINITION(KSBrowserCell, KSCell);
KS_REGISTER_CLASS(KSBrowserCell,
                  {
                      ks::method<isLeaf>("isLeaf"),
                      ks::method<setLeaf>("setLeaf:"),
                      ks::method<isLoaded>("isLoaded"),
                      ks::method<setLoaded>("setLoaded:"),
                      ks::method<reset>("reset"),
                      ks::method<set>("set"),
                      ks::method<drawWithFrame>("drawWithFrame:inView:"),
                  },
                  {
                      ks::method<branchImage>("branchImage"),
                      ks::method<highlightedBranchImage>("highlightedBranchImage"),
                  });
