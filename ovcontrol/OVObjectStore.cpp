// OVObjectStore's constants and its operations. Every operation a store must
// define raises through _OVRequestConcreteImplementation, which tells an
// instance of the abstract class itself from a subclass that lacks the
// operation; forgetting an object and reading its properties have defaults.
#include "ovcontrol/OVObjectStore.h"

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "ovcontrol/OVGlobalLocks.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(OVObjectsChangedInStoreNotification);
KS_DEFINE_CONSTANT_STRING(OVInvalidatedAllObjectsInStoreNotification);
KS_DEFINE_CONSTANT_STRING(OVGlobalIDChangedNotification);
KS_DEFINE_CONSTANT_STRING_TEXT(OVInsertedKey, "inserted");
KS_DEFINE_CONSTANT_STRING_TEXT(OVUpdatedKey, "updated");
KS_DEFINE_CONSTANT_STRING_TEXT(OVDeletedKey, "deleted");
KS_DEFINE_CONSTANT_STRING_TEXT(OVInvalidatedKey, "invalidated");
KS_DEFINE_CONSTANT_STRING(_OVECNotificationSelectorKey);
}

namespace {

void initialize(Class, SEL) { _OVInitGlobalRetainLock(); }

// One implementation serves every abstract operation, whatever its
// arguments: it never reads them. Operations that answer a value answer
// nil or NO when the raise is caught, which the raise never lets happen.
template <class R, class... A>
R abstract(OVObjectStore* self, SEL cmd, A...) {
  _OVRequestConcreteImplementation(self, cmd, OVObjectStore::class_());
}

void didForgetObject(OVObjectStore*, SEL, OVEditingContext*, OVGlobalID*) {}

// The store fills the dictionary through key-value coding, as it would an object.
KSMutableDictionary* propertiesForObject(OVObjectStore* self, SEL, OVGlobalID* gid, OVEditingContext* ec) {
  KSMutableDictionary* properties = KSMutableDictionary::class_()->dictionary();
  self->initializeObject_withGlobalID_editingContext(properties, gid, ec);
  return properties;
}

using Gid = OVGlobalID*;
using Ec = OVEditingContext*;

}  // namespace

KS_CLASS_DEFINITION(OVObjectStore, KSObject);
KS_REGISTER_CLASS(
    OVObjectStore,
    {
        ks::method<abstract<id, Gid, Ec>>("faultForGlobalID:editingContext:"),
        ks::method<abstract<id, KSDictionary*, KSString*, Ec>>("faultForRawRow:entityNamed:editingContext:"),
        ks::method<abstract<KSArray*, Gid, KSString*, Ec>>(
            "arrayFaultWithSourceGlobalID:relationshipName:editingContext:"),
        ks::method<abstract<void, id, Gid, Ec>>("initializeObject:withGlobalID:editingContext:"),
        ks::method<didForgetObject>("editingContext:didForgetObjectWithGlobalID:"),
        ks::method<propertiesForObject>("propertiesForObjectWithGlobalID:editingContext:"),
        ks::method<abstract<KSArray*, Gid, KSString*, Ec>>(
            "objectsForSourceGlobalID:relationshipName:editingContext:"),
        ks::method<abstract<void, id, Gid, Ec>>("refaultObject:withGlobalID:editingContext:"),
        ks::method<abstract<void, Ec>>("saveChangesInEditingContext:"),
        ks::method<abstract<KSArray*, id, Ec>>("objectsWithFetchSpecification:editingContext:"),
        ks::method<abstract<BOOL, Gid, Ec>>("isObjectLockedWithGlobalID:editingContext:"),
        ks::method<abstract<void, Gid, Ec>>("lockObjectWithGlobalID:editingContext:"),
        ks::method<abstract<void, KSArray*>>("invalidateObjectsWithGlobalIDs:"),
        ks::method<abstract<void>>("invalidateAllObjects"),
    },
    {ks::method<initialize>("initialize")});
