// The invalidation handler: completing one of its faults raises
// KSInternalInconsistencyException naming the object and its real class.
// It has no state of its own beyond its base's.
#include "ovcontrol/_OVInvalidationFaultHandler.h"

#include "keelson/objects/KSRaise.h"

namespace {

void completeInitializationOfObject(_OVInvalidationFaultHandler* self, SEL, id fault) {
  ks::raise(KSInternalInconsistencyException,
            "Attempt to send message to object 0x%x of class %@ after its EditingContext was freed", fault,
            ks::classAsObject(self->targetClass()));
}

}  // namespace

KS_CLASS_DEFINITION(_OVInvalidationFaultHandler, OVFaultHandler);
KS_REGISTER_CLASS(_OVInvalidationFaultHandler,
                  {ks::method<completeInitializationOfObject>("completeInitializationOfObject:")});
