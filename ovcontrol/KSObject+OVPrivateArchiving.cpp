// The category OVPrivateArchiving of KSObject: the neutral answers of the
// property-list archiving hooks, which classes that archive themselves that
// way override. They keep no state.
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSObject.h"

namespace {

// An empty mutable dictionary in the receiver's zone, autoreleased.
id plistRepresentation(KSObject* self, SEL) {
  return KSMutableDictionary::class_()->allocWithZone(self->zone())->init()->autorelease();
}
id initWithPlist(KSObject* self, SEL, id) { return self->init(); }
id awakeFromPlist(KSObject* self, SEL, id) { return self; }

}  // namespace

KS_REGISTER_CATEGORY(KSObject, OVPrivateArchiving,
                     {ks::method<plistRepresentation>("_plistRepresentation"),
                      ks::method<initWithPlist>("_initWithPlist:"),
                      ks::method<awakeFromPlist>("_awakeFromPlist:")});
