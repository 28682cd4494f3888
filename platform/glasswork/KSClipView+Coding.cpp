// Archiving of clip views: the document view (its subview, retained by
// the clip view too, checked when read) and the background colour.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSClipView.h"
#include "platform/glasswork/KSColor.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSClipView::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::object<&KSClipView::_documentView>("documentView", &KSView::_classSlot),
    gw::coding::object<&KSClipView::_backgroundColor>("backgroundColor", &KSColor::_classSlot),
};

void encodeWithCoder(KSClipView* self, SEL cmd, KSCoder* coder) { gw::coding::encodeAfterSuper(self, cmd, coder, fields); }

id initWithCoder(KSClipView* self, SEL cmd, KSCoder* coder) {
  self = gw::coding::decodeAfterSuper(self, cmd, coder, "KSClipView", kVersion, fields);
  if (!self) return nil;
  if (self->_documentView && self->_documentView->_superview != self)
    gw::coding::inconsistent("KSClipView", "a document view that is not its subview");
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSClipView, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
