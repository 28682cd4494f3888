// The category OVSortOrderingComparison of KSObject, KSString and OVNull:
// the four comparisons sort orderings send. Whatever the receiver, the null
// object sorts before every other value when ascending, after every other
// value when descending, and two nulls are the same.
#include "keelson/text/KSString.h"
#include "ovcontrol/OVNull.h"

namespace {

using ks::sel;

BOOL isNull(id value) { return value == OVNull::class_()->null(); }

int32_t compareAscending(KSObject* self, SEL, id other) {
  if (isNull(other)) return KSOrderedDescending;
  return ks::send<int32_t>(self, sel<"compare:">(), other);
}
int32_t compareDescending(KSObject* self, SEL, id other) {
  if (isNull(other)) return KSOrderedAscending;
  return -ks::send<int32_t>(self, sel<"compare:">(), other);
}
int32_t compareCaseInsensitiveAscending(KSObject* self, SEL, id other) { return self->compareAscending(other); }
int32_t compareCaseInsensitiveDescending(KSObject* self, SEL, id other) { return self->compareDescending(other); }

int32_t stringCaseInsensitiveAscending(KSString* self, SEL, id other) {
  if (isNull(other)) return KSOrderedDescending;
  return self->caseInsensitiveCompare(ks::as<KSString>(other));
}
int32_t stringCaseInsensitiveDescending(KSString* self, SEL, id other) {
  if (isNull(other)) return KSOrderedAscending;
  return -self->caseInsensitiveCompare(ks::as<KSString>(other));
}

int32_t nullAscending(OVNull*, SEL, id other) { return isNull(other) ? KSOrderedSame : KSOrderedAscending; }
int32_t nullDescending(OVNull*, SEL, id other) { return isNull(other) ? KSOrderedSame : KSOrderedDescending; }

}  // namespace

KS_REGISTER_CATEGORY(KSObject, OVSortOrderingComparison,
                     {ks::method<compareAscending>("compareAscending:"),
                      ks::method<compareDescending>("compareDescending:"),
                      ks::method<compareCaseInsensitiveAscending>("compareCaseInsensitiveAscending:"),
                      ks::method<compareCaseInsensitiveDescending>("compareCaseInsensitiveDescending:")});
KS_REGISTER_CATEGORY(KSString, OVSortOrderingComparison,
                     {ks::method<stringCaseInsensitiveAscending>("compareCaseInsensitiveAscending:"),
                      ks::method<stringCaseInsensitiveDescending>("compareCaseInsensitiveDescending:")});
KS_REGISTER_CATEGORY(OVNull, OVSortOrderingComparison,
                     {ks::method<nullAscending>("compareAscending:"), ks::method<nullDescending>("compareDescending:"),
                      ks::method<nullAscending>("compareCaseInsensitiveAscending:"),
                      ks::method<nullDescending>("compareCaseInsensitiveDescending:")});
