// Archiving of tab view items: identifier, label and view. The tab view
// that holds the item puts it in place when it is read.
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSTabView.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSTabViewItem::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::object<&KSTabViewItem::_identifier>("identifier"),
    gw::coding::object<&KSTabViewItem::_label>("label", &KSString::_classSlot),
    gw::coding::object<&KSTabViewItem::_view>("view", &KSView::_classSlot),
};

void encodeWithCoder(KSTabViewItem* self, SEL, KSCoder* coder) { gw::coding::encodeFields(coder, self, fields); }

id initWithCoder(KSTabViewItem* self, SEL, KSCoder* coder) {
  gw::coding::checkVersion(coder, "KSTabViewItem", kVersion);
  self = self->init();
  if (!self) return nil;
  gw::coding::decodeFields(coder, self, "KSTabViewItem", fields);
  if (!self->_label) gw::coding::inconsistent("KSTabViewItem", "an item without a label");
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSTabViewItem, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
