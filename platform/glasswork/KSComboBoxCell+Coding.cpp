// Archiving of combo box cells: the items, the data source (conditional),
// the selected index and the two flags.
#include "keelson/objects/KSArchiver.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSComboBox.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSComboBoxCell::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::object<&KSComboBoxCell::_items>("items", &KSMutableArray::_classSlot),
    gw::coding::weak<&KSComboBoxCell::_dataSource>("dataSource"),
    gw::coding::value<&KSComboBoxCell::_selectedIndex>("selectedIndex"),
    gw::coding::value<&KSComboBoxCell::_usesDataSource>("usesDataSource"),
    gw::coding::value<&KSComboBoxCell::_completes>("completes"),
};

void encodeWithCoder(KSComboBoxCell* self, SEL cmd, KSCoder* coder) { gw::coding::encodeAfterSuper(self, cmd, coder, fields); }

id initWithCoder(KSComboBoxCell* self, SEL cmd, KSCoder* coder) {
  self = gw::coding::decodeAfterSuper(self, cmd, coder, "KSComboBoxCell", kVersion, fields);
  if (!self) return nil;
  uint32_t count = self->_items ? self->_items->count() : 0;
  if (!self->_items || self->_selectedIndex < -1 || (self->_selectedIndex >= 0 && uint32_t(self->_selectedIndex) >= count))
    gw::coding::inconsistent("KSComboBoxCell", "a selected index outside the items");
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSComboBoxCell, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
