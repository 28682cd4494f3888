// The category EarlierRelease of VLDisplayGroup: the sort orderings under
// their singular names.
#include <atomic>

#include "keelson/collections/KSArray.h"
#include "velora/pages/displaygroup/VLDisplayGroup.h"
#include "velora/server/VLApplicationPrivate.h"

namespace {

void setSortOrdering(VLDisplayGroup* self, SEL, KSArray* orderings) {
  VL_EARLIER_RELEASE_USE("setSortOrdering:", "setSortOrderings: (note the s) instead");
  self->setSortOrderings(orderings);
}

KSArray* sortOrdering(VLDisplayGroup* self, SEL) {
  VL_EARLIER_RELEASE_USE("sortOrdering", "sortOrderings: (note the s) instead");
  return self->sortOrderings();
}

}  // namespace

KS_REGISTER_CATEGORY(VLDisplayGroup, EarlierRelease,
                     {ks::method<setSortOrdering>("setSortOrdering:"), ks::method<sortOrdering>("sortOrdering")});
