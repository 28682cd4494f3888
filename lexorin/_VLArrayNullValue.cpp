// The array null value. +initialize runs once, before any thread can ask
// for the instance, so the pointer needs no lock of its own.
#include "lexorin/_VLArrayNullValue.h"

#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"

namespace {

id TheVLArrayNullValue = nullptr;

void initialize(Class self, SEL) {
  if (self == &_VLArrayNullValue::_obrt_class) TheVLArrayNullValue = KSAllocateObject(self, 0, nullptr);
}

id null(Class, SEL) { return TheVLArrayNullValue; }

id init(id, SEL) { ks::raise(KSInvalidArgumentException, "-[_LXSScopeNull init] should never be called"); }
id retain(id self, SEL) { return self; }
void release(id, SEL) {}
KSString* description(id, SEL) { return ks::str<"<null>">(); }

}  // namespace

KS_CLASS_DEFINITION(_VLArrayNullValue, KSObject);
KS_REGISTER_CLASS(_VLArrayNullValue,
                  {ks::method<init>("init"), ks::method<retain>("retain"), ks::method<release>("release"),
                   ks::method<description>("description")},
                  {ks::method<initialize>("initialize"), ks::method<null>("null")});
