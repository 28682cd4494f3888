// OVCooperatingObjectStore's operations, every one abstract: each raises
// through _OVRequestConcreteImplementation naming this class, so a subclass
// that lacks one is told which.
#include "ovcontrol/OVCooperatingObjectStore.h"

#include "ovcontrol/OVGlobalLocks.h"

namespace {

// One implementation serves every operation, whatever its arguments: it never reads them.
template <class R, class... A>
R abstract(OVCooperatingObjectStore* self, SEL cmd, A...) {
  _OVRequestConcreteImplementation(self, cmd, OVCooperatingObjectStore::class_());
}

using Ec = OVEditingContext*;

}  // namespace

KS_CLASS_DEFINITION(OVCooperatingObjectStore, OVObjectStore);
KS_REGISTER_CLASS(OVCooperatingObjectStore,
                  {
                      ks::method<abstract<BOOL, OVGlobalID*>>("ownsGlobalID:"),
                      ks::method<abstract<BOOL, id>>("ownsObject:"),
                      ks::method<abstract<BOOL, id>>("handlesFetchSpecification:"),
                      ks::method<abstract<void, OVObjectStore*, Ec>>("prepareForSaveWithCoordinator:editingContext:"),
                      ks::method<abstract<void>>("recordChangesInEditingContext"),
                      ks::method<abstract<void, id, KSDictionary*>>("recordUpdateForObject:changes:"),
                      ks::method<abstract<void>>("performChanges"),
                      ks::method<abstract<void>>("commitChanges"),
                      ks::method<abstract<void>>("rollbackChanges"),
                      ks::method<abstract<KSDictionary*, KSArray*, id>>("valuesForKeys:object:"),
                  });
