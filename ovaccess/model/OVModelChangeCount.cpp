// The model change count, raised by the model classes' own willChange
// before the observers hear it, so that no setter can announce a change and
// leave the count behind.
#include "ovaccess/model/OVModelChangeCount.h"

#include <atomic>

#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/OVStoredProcedure.h"

namespace {

std::atomic<uint64_t> changes{0};

template <class T>
void willChange(T* self, SEL cmd) {
  ov::noteModelChange();
  ks::sendSuper<void>(&T::_obrt_class, self, cmd);
}

}  // namespace

uint64_t ov::modelChangeCount() { return changes.load(std::memory_order_acquire); }

void ov::noteModelChange() { changes.fetch_add(1, std::memory_order_acq_rel); }

KS_REGISTER_CATEGORY(OVModel, ChangeCount, {ks::method<willChange<OVModel>>("willChange")});
KS_REGISTER_CATEGORY(OVEntity, ChangeCount, {ks::method<willChange<OVEntity>>("willChange")});
KS_REGISTER_CATEGORY(OVAttribute, ChangeCount, {ks::method<willChange<OVAttribute>>("willChange")});
KS_REGISTER_CATEGORY(OVRelationship, ChangeCount, {ks::method<willChange<OVRelationship>>("willChange")});
KS_REGISTER_CATEGORY(OVStoredProcedure, ChangeCount, {ks::method<willChange<OVStoredProcedure>>("willChange")});
