// The category KXCompatibilityFixes of KSObject: the older root's names of
// the questions, answered by sending the root object's own selectors, so
// code written for the older root class asks either kind of object alike.
#include "keelson/objects/KSObject.h"

namespace {

BOOL isKindOf(KSObject* self, SEL, Class cls) { return self->isKindOfClass(cls); }
BOOL respondsTo(KSObject* self, SEL, SEL s) { return self->respondsToSelector(s); }
BOOL conformsTo(KSObject* self, SEL, Protocol* protocol) { return self->conformsToProtocol(protocol); }
IMP methodFor(KSObject* self, SEL, SEL s) { return self->methodForSelector(s); }

BOOL classConformsTo(Class self, SEL, Protocol* protocol) {
  return ks::send<BOOL>(self, ks::sel<"conformsToProtocol:">(), protocol);
}
IMP classMethodFor(Class self, SEL, SEL s) { return ks::send<IMP>(self, ks::sel<"methodForSelector:">(), s); }

}  // namespace

KS_REGISTER_CATEGORY(KSObject, KXCompatibilityFixes,
                     {ks::method<isKindOf>("isKindOf:"), ks::method<respondsTo>("respondsTo:"),
                      ks::method<conformsTo>("conformsTo:"), ks::method<methodFor>("methodFor:")},
                     {ks::method<classConformsTo>("conformsTo:"), ks::method<classMethodFor>("methodFor:")});
