// The batches of VLDisplayGroup: with a batch size n, batch b shows the
// displayed objects from (b - 1) * n up to the smaller of b * n and their
// count. A stored batch number outside 1 to the batch count reads as 1:
// the number a typed stream sets directly may be 0, and filtering or a
// fetch may leave fewer batches than the number shown, and neither may
// wrap the first index round or show past the end. Products are taken in
// 64 bits, since a stored size may be as large as 32 bits hold.
#include <algorithm>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "velora/pages/displaygroup/VLDisplayGroup.h"

namespace {

using M = VLDisplayGroup;

uint32_t displayedCount(M* self) { return self->_displayedObjects ? self->_displayedObjects->count() : 0; }

uint32_t batchCount(M* self, SEL) {
  uint32_t size = self->_numberOfObjectsPerBatch;
  if (!size) return 0;
  uint32_t count = displayedCount(self);
  if (!count) return 1;
  return (count - 1) / size + 1;
}

// The batch shown: the stored number when it is one of the batches, else 1.
uint32_t shownBatch(M* self) {
  uint32_t batch = self->_batchIndex;
  return batch < 1 || batch > self->batchCount() ? 1 : batch;
}

BOOL hasMultipleBatches(M* self, SEL) { return self->batchCount() > 1 ? YES : NO; }

KSArray* displayedObjects(M* self, SEL) {
  uint64_t size = self->_numberOfObjectsPerBatch;
  if (!size) return self->_displayedObjects;
  uint64_t count = displayedCount(self), batch = shownBatch(self);
  uint64_t start = std::min((batch - 1) * size, count), end = std::min(batch * size, count);
  return self->_displayedObjects->subarrayWithRange(
      KSMakeRange(static_cast<uint32_t>(start), static_cast<uint32_t>(end - start)));
}

uint32_t indexOfFirstDisplayedObject(M* self, SEL) {
  uint64_t size = self->_numberOfObjectsPerBatch;
  if (!size) return 1;
  return static_cast<uint32_t>(std::min<uint64_t>((shownBatch(self) - 1) * size + 1, UINT32_MAX));
}

// Without batching every displayed object is shown, the last one included.
uint32_t indexOfLastDisplayedObject(M* self, SEL) {
  uint64_t size = self->_numberOfObjectsPerBatch, count = displayedCount(self);
  if (!size) return static_cast<uint32_t>(count);
  return static_cast<uint32_t>(std::min(size * shownBatch(self), count));
}

uint32_t numberOfObjectsPerBatch(M* self, SEL) { return self->_numberOfObjectsPerBatch; }

void setNumberOfObjectsPerBatch(M* self, SEL, uint32_t size) {
  if (size != self->_numberOfObjectsPerBatch) self->clearSelection();
  self->_numberOfObjectsPerBatch = size;
  self->_batchIndex = 1;
}

uint32_t currentBatchIndex(M* self, SEL) {
  return self->_numberOfObjectsPerBatch ? shownBatch(self) : self->_batchIndex;
}

void checkSelectedBatchConsistency(M* self, SEL) {
  if (self->_numberOfObjectsPerBatch) self->_batchIndex = shownBatch(self);
}

void setCurrentBatchIndex(M* self, SEL, uint32_t index) {
  if (!self->_numberOfObjectsPerBatch) return;
  self->_batchIndex = index;
  self->_checkSelectedBatchConsistency();
}

id displayNextBatch(M* self, SEL) {
  if (!self->_numberOfObjectsPerBatch) return nil;
  uint32_t batch = shownBatch(self);
  self->_batchIndex = batch >= self->batchCount() ? 1 : batch + 1;
  self->clearSelection();
  return nil;
}

id displayPreviousBatch(M* self, SEL) {
  if (!self->_numberOfObjectsPerBatch) return nil;
  uint32_t batch = shownBatch(self);
  self->_batchIndex = batch <= 1 ? self->batchCount() : batch - 1;
  self->clearSelection();
  return nil;
}

id displayBatchContainingSelectedObject(M* self, SEL) {
  uint32_t size = self->_numberOfObjectsPerBatch, batch = 1;
  int32_t first = self->_selectionIndex();
  if (size && first >= 0) batch = static_cast<uint32_t>(first) / size + 1;
  if (batch != self->_batchIndex) {
    self->_batchIndex = batch;
    self->_checkSelectedBatchConsistency();
  }
  return nil;
}

}  // namespace

KS_REGISTER_CATEGORY(VLDisplayGroup, Batches,
                     {
                         ks::method<batchCount>("batchCount"),
                         ks::method<hasMultipleBatches>("hasMultipleBatches"),
                         ks::method<displayedObjects>("displayedObjects"),
                         ks::method<indexOfFirstDisplayedObject>("indexOfFirstDisplayedObject"),
                         ks::method<indexOfLastDisplayedObject>("indexOfLastDisplayedObject"),
                         ks::method<numberOfObjectsPerBatch>("numberOfObjectsPerBatch"),
                         ks::method<setNumberOfObjectsPerBatch>("setNumberOfObjectsPerBatch:"),
                         ks::method<currentBatchIndex>("currentBatchIndex"),
                         ks::method<checkSelectedBatchConsistency>("_checkSelectedBatchConsistency"),
                         ks::method<setCurrentBatchIndex>("setCurrentBatchIndex:"),
                         ks::method<displayNextBatch>("displayNextBatch"),
                         ks::method<displayPreviousBatch>("displayPreviousBatch"),
                         ks::method<displayBatchContainingSelectedObject>("displayBatchContainingSelectedObject"),
                     });
