// VLPointer's two methods: the pointer is stored as given and answered
// unchanged; nothing is retained or freed through it.
#include "velora/server/VLPointer.h"

namespace {

id initWithPointer(VLPointer* self, SEL, void* pointer) {
  self = ks::sendSuper<VLPointer*>(&VLPointer::_obrt_class, self, ks::sel<"init">());
  if (self) self->_pointer = pointer;
  return self;
}

void* pointerValue(VLPointer* self, SEL) { return self->_pointer; }

}  // namespace

KS_CLASS_DEFINITION(VLPointer, KSObject);
KS_REGISTER_CLASS(VLPointer,
                  {ks::method<initWithPointer>("initWithPointer:"), ks::method<pointerValue>("pointerValue")}, {});
