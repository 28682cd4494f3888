// Java's class-side spellings of filtering an array by a qualifier: the
// filtered copy, or the mutable array itself changed in place.
#include "keelson/objects/KSObject.h"

namespace {
id filteredArray(id, SEL, id array, id qualifier) {
  return ks::send<id>(array, ks::sel<"filteredArrayUsingQualifier:">(), qualifier);
}
void filterArray(id, SEL, id array, id qualifier) {
  id filtered = ks::send<id>(array, ks::sel<"filteredArrayUsingQualifier:">(), qualifier);
  ks::send<void>(array, ks::sel<"setArray:">(), filtered);
}
}  // namespace

KS_REGISTER_CATEGORY(OVQualifier, JavaBridge, {},
                     {ks::method<filteredArray>("filteredArray:withQualifier:"),
                      ks::method<filterArray>("filterArray:withQualifier:")});
