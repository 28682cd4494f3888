// _OVKeyValueArchivingContainer, one record of a key-value unarchiver's
// list of decoded objects: the object, the parent it was decoded under and
// the dictionary it came from, all three held until the container goes.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSDictionary;

struct _OVKeyValueArchivingContainer : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // An autoreleased container holding the three.
    Self* containerForObject_parent_propertyList(id object, id parent, KSDictionary* propertyList) {
      return ks::send<Self*>(this, ks::sel<"containerForObject:parent:propertyList:">(), object, parent,
                             propertyList);
    }
  };
  KS_CLASS_FACE(_OVKeyValueArchivingContainer)

  id _object;
  id _parent;
  KSDictionary* _propertyList;

  id object() { return ks::send<id>(this, ks::sel<"object">()); }
  id parent() { return ks::send<id>(this, ks::sel<"parent">()); }
  KSDictionary* propertyList() { return ks::send<KSDictionary*>(this, ks::sel<"propertyList">()); }
};
