// OVCustomObject's own operations: the initializer a Java constructor
// reaches, which sends init and ignores its arguments, and the coder
// methods, which go through the editing context so that an object archived
// with its context comes back as the object the context holds under its
// global ID.
#include "java-bindings/ovcontrol/OVCustomObject.h"

#include "keelson/objects/KSCoder.h"
#include "ovcontrol/OVEditingContext.h"

namespace {

id initWithEditingContext(OVCustomObject* self, SEL, id, id, id) {
  return ks::sendSuper<id>(&OVCustomObject::_obrt_class, self, ks::sel<"init">());
}

id initWithCoder(OVCustomObject* self, SEL, KSCoder* coder) {
  return OVEditingContext::class_()->initObject_withCoder(self, coder);
}

void encodeWithCoder(OVCustomObject* self, SEL, KSCoder* coder) {
  OVEditingContext::class_()->encodeObject_withCoder(self, coder);
}

}  // namespace

KS_CLASS_DEFINITION(OVCustomObject, KSObject);
KS_REGISTER_CLASS(OVCustomObject,
                  {ks::method<initWithEditingContext>("initWithEditingContext:classDescription:globalID:"),
                   ks::method<initWithCoder>("initWithCoder:"), ks::method<encodeWithCoder>("encodeWithCoder:")},
                  {}, {ks::ivar<&OVCustomObject::_reserved>("_reserved")});
