// The category JavaBridge of OVModelGroup: an object store coordinator's
// model group set and read through class methods of the group, which the
// Java class's generated rows send (the coordinator's Java class belongs to
// the control layer's binding, which knows no model groups).
#include "ovaccess/model/OVModelGroup.h"
#include "runtime/ks_runtime.h"
#include "runtime/obrt_send.h"

namespace {

void setModelGroupForCoordinator(id, SEL, id group, id coordinator) {
  ks::send<void>(coordinator, ks::sel<"setModelGroup:">(), group);
}

id modelGroupForCoordinator(id, SEL, id coordinator) { return ks::send<id>(coordinator, ks::sel<"modelGroup">()); }

}  // namespace

KS_REGISTER_CATEGORY(OVModelGroup, JavaBridge, {},
                     {ks::method<setModelGroupForCoordinator>("setModelGroup:forObjectStoreCoordinator:"),
                      ks::method<modelGroupForCoordinator>("modelGroupForObjectStoreCoordinator:")});
