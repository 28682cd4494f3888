// The category VLType of LXSType: the procedure type that Tindle methods
// and functions are declared under. It is made once, when the Tindle
// flavour starts, and shared for the life of the process.
#include <atomic>

#include "lexorin/LXSType.h"

namespace {

std::atomic<LXSType*> TheGenericMethodType{nullptr};

void _initVLType(Class self, SEL) {
  if (self != &LXSType::_obrt_class || TheGenericMethodType.load(std::memory_order_acquire)) return;
  LXSType* made = LXSProcType::class_()->alloc()->initWithArgumentTypes_variable_returnType(
      nullptr, YES, LXSType::class_()->objectType());
  LXSType* expected = nullptr;
  if (!TheGenericMethodType.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) made->release();
}

LXSType* genericMethodType(Class, SEL) { return TheGenericMethodType.load(std::memory_order_acquire); }

KSString* descriptionCStyle(LXSType* self, SEL) { return self->description(); }

}  // namespace

KS_REGISTER_CATEGORY(LXSType, VLType, {ks::method<descriptionCStyle>("descriptionCStyle")},
                     {ks::method<_initVLType>("_initVLType"), ks::method<genericMethodType>("genericMethodType")});
