// Archiving of tab views: after the view's fields (the selected item's
// view is the one subview), the items, the selected item (conditional: it
// is one of them) and the delegate (conditional). Each item read is put in
// this tab view; one that is already in another is refused.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSArchiver.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSTabView.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSTabView::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::object<&KSTabView::_items>("items", &KSMutableArray::_classSlot),
    gw::coding::weak<&KSTabView::_selected>("selectedTabViewItem", &KSTabViewItem::_classSlot),
    gw::coding::weak<&KSTabView::_delegate>("delegate"),
};

void encodeWithCoder(KSTabView* self, SEL cmd, KSCoder* coder) { gw::coding::encodeAfterSuper(self, cmd, coder, fields); }

id initWithCoder(KSTabView* self, SEL cmd, KSCoder* coder) {
  self = ks::sendSuper<KSTabView*>(&KSTabView::_obrt_class, self, cmd, coder);
  if (!self) return nil;
  gw::coding::UndoOnRaise undo([self] {
    KSRelease(self->_items);
    self->_items = KSMutableArray::class_()->alloc()->init();
    self->_selected = nil;
  });
  gw::coding::checkVersion(coder, "KSTabView", kVersion);
  gw::coding::decodeFields(coder, self, "KSTabView", fields);
  if (!self->_items) gw::coding::inconsistent("KSTabView", "a tab view without items");
  uint32_t n = self->_items->count();
  for (uint32_t i = 0; i < n; i++) {
    KSTabViewItem* item = ks::asIfInstance<KSTabViewItem>(self->_items->objectAtIndex(i));
    if (!item) gw::coding::inconsistent("KSTabView", "an item that is not a tab view item");
    if (item->_tabView || self->_items->indexOfObjectIdenticalTo(item) != i)
      gw::coding::inconsistent("KSTabView", "an item of two tab views");
  }
  if ((n > 0) != (self->_selected != nil) || (self->_selected && self->_items->indexOfObjectIdenticalTo(self->_selected) == KSNotFound))
    gw::coding::inconsistent("KSTabView", "a selected item that is not one of the items");
  undo.dismiss();
  for (uint32_t i = 0; i < n; i++) ks::as<KSTabViewItem>(self->_items->objectAtIndex(i))->_tabView = self;
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSTabView, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
