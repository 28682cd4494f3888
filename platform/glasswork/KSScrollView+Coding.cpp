// Archiving of scroll views: the clip view, the header's clip view and the
// scrollers (subviews, retained by the scroll view too), which scrollers
// show, the border type and the line and page steps.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSClipView.h"
#include "platform/glasswork/KSScrollView.h"
#include "platform/glasswork/KSScroller.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSScrollView::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::object<&KSScrollView::_contentView>("contentView", &KSClipView::_classSlot),
    gw::coding::object<&KSScrollView::_headerClipView>("headerClipView", &KSClipView::_classSlot),
    gw::coding::object<&KSScrollView::_verticalScroller>("verticalScroller", &KSScroller::_classSlot),
    gw::coding::object<&KSScrollView::_horizontalScroller>("horizontalScroller", &KSScroller::_classSlot),
    gw::coding::value<&KSScrollView::_hasVertical>("hasVerticalScroller"),
    gw::coding::value<&KSScrollView::_hasHorizontal>("hasHorizontalScroller"),
    gw::coding::value<&KSScrollView::_borderType>("borderType"),
    gw::coding::value<&KSScrollView::_verticalLineScroll>("verticalLineScroll"),
    gw::coding::value<&KSScrollView::_horizontalLineScroll>("horizontalLineScroll"),
    gw::coding::value<&KSScrollView::_verticalPageScroll>("verticalPageScroll"),
    gw::coding::value<&KSScrollView::_horizontalPageScroll>("horizontalPageScroll"),
};

void encodeWithCoder(KSScrollView* self, SEL cmd, KSCoder* coder) { gw::coding::encodeAfterSuper(self, cmd, coder, fields); }

id initWithCoder(KSScrollView* self, SEL cmd, KSCoder* coder) {
  self = gw::coding::decodeAfterSuper(self, cmd, coder, "KSScrollView", kVersion, fields);
  if (!self) return nil;
  if (!self->_contentView || self->_contentView->_superview != self ||
      (self->_headerClipView && self->_headerClipView->_superview != self) || self->_borderType < 0 || self->_borderType > 3)
    gw::coding::inconsistent("KSScrollView", "a clip view that is not its subview, or a border type outside 0 to 3");
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSScrollView, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
