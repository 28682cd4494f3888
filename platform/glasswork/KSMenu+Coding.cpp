// Archiving of menus: the title, the items and whether they are enabled
// automatically. Each item read is put in this menu, and a submenu under
// it, as adding them would: an item in two menus or a menu inside itself
// is refused.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSMenu.h"
#include "platform/glasswork/KSMenuItem.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSMenu::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::object<&KSMenu::_title>("title", &KSString::_classSlot),
    gw::coding::object<&KSMenu::_items>("items", &KSMutableArray::_classSlot),
    gw::coding::value<&KSMenu::_autoenablesItems>("autoenablesItems"),
};

void encodeWithCoder(KSMenu* self, SEL, KSCoder* coder) { gw::coding::encodeFields(coder, self, fields); }

id initWithCoder(KSMenu* self, SEL, KSCoder* coder) {
  gw::coding::checkVersion(coder, "KSMenu", kVersion);
  self = self->init();
  if (!self) return nil;
  gw::coding::UndoOnRaise undo([self] {
    KSRelease(self->_items);
    self->_items = KSMutableArray::class_()->alloc()->init();
  });
  gw::coding::decodeFields(coder, self, "KSMenu", fields);
  if (!self->_title || !self->_items) gw::coding::inconsistent("KSMenu", "a menu without a title or items");
  for (uint32_t i = 0, n = self->_items->count(); i < n; i++) {
    KSMenuItem* item = ks::asIfInstance<KSMenuItem>(self->_items->objectAtIndex(i));
    if (!item) gw::coding::inconsistent("KSMenu", "an item that is not a menu item");
    if (item->_menu) gw::coding::inconsistent("KSMenu", "an item in two menus");
    for (KSMenu* m = item->_submenu; m; m = m->_supermenu)
      if (m == self) gw::coding::inconsistent("KSMenu", "a menu inside itself");
    if (item->_submenu && item->_submenu->_supermenu) gw::coding::inconsistent("KSMenu", "a submenu of two items");
  }
  undo.dismiss();
  for (uint32_t i = 0, n = self->_items->count(); i < n; i++) {
    KSMenuItem* item = ks::as<KSMenuItem>(self->_items->objectAtIndex(i));
    item->_menu = self;
    if (item->_submenu) item->_submenu->_supermenu = self;
  }
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSMenu, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
