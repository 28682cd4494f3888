// OVKeySubclassGlobalID, the key global ID of a row whose final entity in
// an inheritance hierarchy may not be known yet: besides the base entity it
// names the most specific entity known so far and, once known, the final
// sub-entity. Both names are retained; neither takes part in equality.
#pragma once

#include "ovcontrol/OVKeyGlobalID.h"

struct OVKeySubclassGlobalID : OVKeyGlobalID {
  template <class Self>
  struct Meta : OVKeyGlobalID::Meta<Self> {
    Self* globalIDWithEntityName_subEntityName_bestEntityName_keys_keyCount_zone(KSString* entity, KSString* subEntity,
                                                                                 KSString* bestEntity, const id* keys,
                                                                                 uint32_t count, KSZone* zone) {
      return ks::send<Self*>(this, ks::sel<"globalIDWithEntityName:subEntityName:bestEntityName:keys:keyCount:zone:">(),
                             entity, subEntity, bestEntity, keys, count, zone);
    }
  };
  KS_CLASS_FACE(OVKeySubclassGlobalID)

  KSString* _bestEntityName;  // retained, nil until known
  KSString* _subEntityName;   // retained, nil until known
};
