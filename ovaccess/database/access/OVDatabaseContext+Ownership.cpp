// OVDatabaseContext's answers to the coordinator's ownership questions, by
// which fetches, faults and initialisations find their store: the context
// owns what its database has an entity for, and the row it is turning into
// an object right now.
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVKeyGlobalID.h"

namespace {

using M = OVDatabaseContext;

bool hasEntityNamed(M* self, KSString* name) { return name && self->_database->entityNamed(name); }

BOOL ownsGlobalID(M* self, SEL _cmd, OVGlobalID* gid) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  if (!gid) return NO;
  OVGlobalID* current = self->_currentGlobalID;
  if (current && (current == gid || ks::rootFace(current)->isEqual(gid))) return YES;
  return ks::rootFace(gid)->isKindOfClass(OVKeyGlobalID::class_()) &&
         hasEntityNamed(self, ks::as<OVKeyGlobalID>(gid)->entityName());
}

BOOL ownsObject(M* self, SEL _cmd, id object) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  return object && hasEntityNamed(self, ks::rootFace(object)->entityName());
}

BOOL handlesFetch(M* self, SEL _cmd, OVFetchSpecification* fetch) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  return fetch && hasEntityNamed(self, fetch->entityName());
}

}  // namespace

KS_REGISTER_CATEGORY(OVDatabaseContext, Ownership,
                     {
                         ks::method<ownsGlobalID>("ownsGlobalID:"),
                         ks::method<ownsObject>("ownsObject:"),
                         ks::method<handlesFetch>("handlesFetchSpecification:"),
                     });
