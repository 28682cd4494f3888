// Java's class-side spellings of sorting an array by sort orderings: the
// sorted copy, or the mutable array itself sorted.
#include "keelson/objects/KSObject.h"

namespace {
id sortedArray(id, SEL, id array, id orderings) {
  return ks::send<id>(array, ks::sel<"sortedArrayUsingKeyOrderArray:">(), orderings);
}
void sortArray(id, SEL, id array, id orderings) {
  ks::send<void>(array, ks::sel<"sortUsingKeyOrderArray:">(), orderings);
}
}  // namespace

KS_REGISTER_CATEGORY(OVSortOrdering, JavaBridge, {},
                     {ks::method<sortedArray>("sortedArray:usingKeyOrderArray:"),
                      ks::method<sortArray>("sortArray:usingKeyOrderArray:")});
