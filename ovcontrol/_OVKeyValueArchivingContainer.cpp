// The methods of _OVKeyValueArchivingContainer: it holds its object,
// parent and dictionary from creation until it is freed.
#include "ovcontrol/_OVKeyValueArchivingContainer.h"

#include "keelson/collections/KSDictionary.h"

namespace {

using ks::sel;

id containerFor(Class self, SEL, id object, id parent, KSDictionary* propertyList) {
  auto* container = ks::asClass<_OVKeyValueArchivingContainer>(self)->alloc()->init();
  container->_object = ks::rootFace(object)->retain();
  container->_parent = ks::rootFace(parent)->retain();
  container->_propertyList = propertyList->retain();
  return container->autorelease();
}

void dealloc(_OVKeyValueArchivingContainer* self, SEL) {
  ks::rootFace(self->_object)->release();
  ks::rootFace(self->_parent)->release();
  self->_propertyList->release();
  ks::sendSuper<void>(&_OVKeyValueArchivingContainer::_obrt_class, self, sel<"dealloc">());
}

id object(_OVKeyValueArchivingContainer* self, SEL) { return self->_object; }
id parent(_OVKeyValueArchivingContainer* self, SEL) { return self->_parent; }
KSDictionary* propertyList(_OVKeyValueArchivingContainer* self, SEL) { return self->_propertyList; }

}  // namespace

KS_CLASS_DEFINITION(_OVKeyValueArchivingContainer, KSObject);
KS_REGISTER_CLASS(_OVKeyValueArchivingContainer,
                  {ks::method<dealloc>("dealloc"), ks::method<object>("object"), ks::method<parent>("parent"),
                   ks::method<propertyList>("propertyList")},
                  {ks::method<containerFor>("containerForObject:parent:propertyList:")},
                  {ks::ivar<&_OVKeyValueArchivingContainer::_object>("_object"),
                   ks::ivar<&_OVKeyValueArchivingContainer::_parent>("_parent"),
                   ks::ivar<&_OVKeyValueArchivingContainer::_propertyList>("_propertyList")});
