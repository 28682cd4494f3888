// The methods of OVMutableDefaultValueDictionary: objectForKey: answers
// _defaultValue for a key without an entry and stores nothing, so every
// reader built on it sees the default while count sees only the entries.
#include "ovcontrol/OVMutableDefaultValueDictionary.h"

namespace {

using ks::sel;

id objectForKey(OVMutableDefaultValueDictionary* self, SEL, id key) {
  id value = self->_dict->objectForKey(key);
  return value ? value : self->_defaultValue;
}

id defaultValue(OVMutableDefaultValueDictionary* self, SEL) { return self->_defaultValue; }

void setDefaultValue(OVMutableDefaultValueDictionary* self, SEL, id value) {
  KSAutorelease(self->_defaultValue);
  self->_defaultValue = KSRetain(value);
}

void dealloc(OVMutableDefaultValueDictionary* self, SEL) {
  KSRelease(self->_defaultValue);
  ks::sendSuper<void>(&OVMutableDefaultValueDictionary::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(OVMutableDefaultValueDictionary, OVFlatMutableDictionary);
KS_REGISTER_CLASS(OVMutableDefaultValueDictionary,
                  {
                      ks::method<objectForKey>("objectForKey:"),
                      ks::method<defaultValue>("defaultValue"),
                      ks::method<setDefaultValue>("setDefaultValue:"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {}, {ks::ivar<&OVMutableDefaultValueDictionary::_defaultValue>("_defaultValue")});
