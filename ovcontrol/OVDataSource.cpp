// The base behaviour every data source shares: creating an object through
// the class description, and the neutral or abstract answers.
#include "ovcontrol/OVDataSource.h"

#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVGlobalLocks.h"

namespace {

using M = OVDataSource;

id createObject(M* self, SEL) {
  OVEditingContext* ec = self->editingContext();
  id object = self->classDescriptionForObjects()->createInstanceWithEditingContext_globalID_zone(
      ec, nullptr, ec ? ec->zone() : nullptr);
  if (object) ec->insertObject(object);
  return object;
}

void abstractWithObject(M* self, SEL _cmd, id) { _OVRequestConcreteImplementation(self, _cmd, M::class_()); }
void abstractQualify(M* self, SEL _cmd, KSString*, id) {
  _OVRequestConcreteImplementation(self, _cmd, M::class_());
}
OVDataSource* abstractQualified(M* self, SEL _cmd, KSString*) {
  _OVRequestConcreteImplementation(self, _cmd, M::class_());
}

id nothing(M*, SEL) { return nil; }
BOOL no(M*, SEL) { return NO; }
id valueUnchanged(M*, SEL, id value, KSString*) { return value; }

}  // namespace

KS_CLASS_DEFINITION(OVDataSource, KSObject);
KS_REGISTER_CLASS(OVDataSource, {
                                    ks::method<createObject>("createObject"),
                                    ks::method<abstractWithObject>("insertObject:"),
                                    ks::method<abstractWithObject>("deleteObject:"),
                                    ks::method<nothing>("fetchObjects"),
                                    ks::method<nothing>("editingContext"),
                                    ks::method<abstractQualify>("qualifyWithRelationshipKey:ofObject:"),
                                    ks::method<abstractQualified>("dataSourceQualifiedByKey:"),
                                    ks::method<nothing>("classDescriptionForObjects"),
                                    ks::method<no>("canDelete"),
                                    ks::method<valueUnchanged>("coerceValue:forKey:"),
                                });
