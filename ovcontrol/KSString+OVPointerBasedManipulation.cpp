// The relationship-path part of the category OVPointerBasedManipulation of
// KSString: a path's components are separated by "."; each operation
// answers nil where the path has no component on the side asked for.
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

KSRange lastDot(KSString* path) { return path->rangeOfString_options(ks::str<".">(), KSBackwardsSearch); }
KSRange firstDot(KSString* path) { return path->rangeOfString(ks::str<".">()); }

id relationshipPathByDeletingLastComponent(KSString* self, SEL) {
  KSRange dot = lastDot(self);
  return dot.length && dot.location > 0 ? self->substringToIndex(dot.location) : nil;
}
id lastComponentFromRelationshipPath(KSString* self, SEL) {
  KSRange dot = lastDot(self);
  return dot.length && dot.location > 0 ? self->substringFromIndex(dot.location + 1) : nil;
}
id relationshipPathByDeletingFirstComponent(KSString* self, SEL) {
  KSRange dot = firstDot(self);
  return dot.length && dot.location + 1 < self->length() ? self->substringFromIndex(dot.location + 1) : nil;
}
id firstComponentFromRelationshipPath(KSString* self, SEL) {
  KSRange dot = firstDot(self);
  return dot.length ? self->substringToIndex(dot.location) : nil;
}
BOOL relationshipPathIsMultiHop(KSString* self, SEL) { return firstDot(self).length != 0; }

}  // namespace

KS_REGISTER_CATEGORY(KSString, OVPointerBasedManipulation,
                     {ks::method<relationshipPathByDeletingLastComponent>("relationshipPathByDeletingLastComponent"),
                      ks::method<lastComponentFromRelationshipPath>("lastComponentFromRelationshipPath"),
                      ks::method<relationshipPathByDeletingFirstComponent>("relationshipPathByDeletingFirstComponent"),
                      ks::method<firstComponentFromRelationshipPath>("firstComponentFromRelationshipPath"),
                      ks::method<relationshipPathIsMultiHop>("relationshipPathIsMultiHop")});
