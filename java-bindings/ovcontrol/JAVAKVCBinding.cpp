// The four binding classes of Java-backed objects. The method bindings
// call the accessor's implementation directly through the control layer's
// method reader or writer of its type; the field bindings find the
// object's Java object on each access (the binding serves every object of
// its runtime class) and read or write the field through JNI.
#include <jni.h>

#include <cstdint>

#include "java-bindings/ovcontrol/JAVAKVCBinding.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaMachine.h"
#include "runtime/obrt.h"
#include "runtime/obrt_send.h"
#include "trestle/TrestleAssociations.h"
#include "trestle/TrestleExceptions.h"

namespace {

// The object's Java object as a local reference; an object without one
// raises, in the same words for reading and writing.
jobject javaObjectOf(JNIEnv* ee, id object) {
  jobject handle = ee ? BRIDGELookupId(object) : nullptr;
  if (!handle) {
    KSException::class_()->raise_format(
        KSInternalInconsistencyException,
        ks::stringFromText("There is no Java object corresponding to the Obrt object 0x%lx of class %s.  Can't "
                           "invoke valueForKey: on this object."),
        static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object)),
        object ? class_getName(ks::rootFace(object)->isa) : "nil");
  }
  return handle;
}

_JAVAKVCIvarGetBinding* initIvarGet(_JAVAKVCIvarGetBinding* self, SEL, ovjava::FieldReader reader,
                                    const void* field) {
  self = ks::sendSuper<_JAVAKVCIvarGetBinding*>(&_JAVAKVCIvarGetBinding::_obrt_class, self, ks::sel<"init">());
  if (self) {
    self->_get = reader;
    self->_field = field;
  }
  return self;
}
id ivarGetValue(_JAVAKVCIvarGetBinding* self, SEL, id object) {
  JNIEnv* ee = javavm::EE();
  jobject handle = javaObjectOf(ee, object);
  id value = self->_get(ee, handle, static_cast<const javavm::Field*>(self->_field));
  ee->DeleteLocalRef(handle);
  return value;
}

_JAVAKVCIvarSetBinding* initIvarSet(_JAVAKVCIvarSetBinding* self, SEL, ovjava::FieldWriter writer,
                                    const void* field) {
  self = ks::sendSuper<_JAVAKVCIvarSetBinding*>(&_JAVAKVCIvarSetBinding::_obrt_class, self, ks::sel<"init">());
  if (self) {
    self->_set = writer;
    self->_field = field;
  }
  return self;
}
void ivarPutValue(_JAVAKVCIvarSetBinding* self, SEL, id value, id object) {
  JNIEnv* ee = javavm::EE();
  jobject handle = javaObjectOf(ee, object);
  KS_DURING
    ks::send<void>(object, ks::sel<"willChange">());
    self->_set(ee, handle, static_cast<const javavm::Field*>(self->_field), value);
  KS_HANDLER
    ee->DeleteLocalRef(handle);
    localException->raise();
  KS_ENDHANDLER
  ee->DeleteLocalRef(handle);
}
BOOL ivarIsScalar(_JAVAKVCIvarSetBinding* self, SEL) { return self->_set != ovjava::objectFieldWriter; }

_JAVAKVCSelectorGetBinding* initSelectorGet(_JAVAKVCSelectorGetBinding* self, SEL, ov::MethodReader reader, IMP imp,
                                            SEL sel) {
  self = ks::sendSuper<_JAVAKVCSelectorGetBinding*>(&_JAVAKVCSelectorGetBinding::_obrt_class, self,
                                                    ks::sel<"init">());
  if (self) {
    self->get = reader;
    self->getMethod = imp;
    self->getSel = sel;
  }
  return self;
}
id selectorGetValue(_JAVAKVCSelectorGetBinding* self, SEL, id object) {
  return self->get(object, self->getSel, self->getMethod);
}

_JAVAKVCSelectorSetBinding* initSelectorSet(_JAVAKVCSelectorSetBinding* self, SEL, ov::MethodWriter writer, IMP imp,
                                            SEL sel) {
  self = ks::sendSuper<_JAVAKVCSelectorSetBinding*>(&_JAVAKVCSelectorSetBinding::_obrt_class, self,
                                                    ks::sel<"init">());
  if (self) {
    self->set = writer;
    self->setMethod = imp;
    self->setSel = sel;
  }
  return self;
}
void selectorPutValue(_JAVAKVCSelectorSetBinding* self, SEL, id value, id object) {
  self->set(object, self->setSel, value, self->setMethod);
}
// An object setter takes the value as it is; a scalar one cannot take nil.
BOOL selectorIsScalar(_JAVAKVCSelectorSetBinding* self, SEL) { return self->set != ov::idConversions.setWithMethod; }

}  // namespace

KS_CLASS_DEFINITION(_JAVAKVCIvarGetBinding, _OVKVCPGetBinding);
KS_REGISTER_CLASS(_JAVAKVCIvarGetBinding,
                  {ks::method<initIvarGet>("initWithFunc:javaField:"),
                   ks::method<ivarGetValue>("getValueFromObject:")},
                  {},
                  {ks::ivar<&_JAVAKVCIvarGetBinding::_field>("_field"),
                   ks::ivar<&_JAVAKVCIvarGetBinding::_get>("_get")});
KS_CLASS_DEFINITION(_JAVAKVCIvarSetBinding, _OVKVCPSetBinding);
KS_REGISTER_CLASS(_JAVAKVCIvarSetBinding,
                  {ks::method<initIvarSet>("initWithFunc:javaField:"), ks::method<ivarPutValue>("putValue:inObject:"),
                   ks::method<ivarIsScalar>("isScalarProperty")},
                  {},
                  {ks::ivar<&_JAVAKVCIvarSetBinding::_field>("_field"),
                   ks::ivar<&_JAVAKVCIvarSetBinding::_set>("_set")});
KS_CLASS_DEFINITION(_JAVAKVCSelectorGetBinding, _OVKVCPGetBinding);
KS_REGISTER_CLASS(_JAVAKVCSelectorGetBinding,
                  {ks::method<initSelectorGet>("initWithFunc:forImp:selector:"),
                   ks::method<selectorGetValue>("getValueFromObject:")},
                  {},
                  {ks::ivar<&_JAVAKVCSelectorGetBinding::getSel>("getSel"),
                   ks::ivar<&_JAVAKVCSelectorGetBinding::getMethod>("getMethod"),
                   ks::ivar<&_JAVAKVCSelectorGetBinding::get>("get")});
KS_CLASS_DEFINITION(_JAVAKVCSelectorSetBinding, _OVKVCPSetBinding);
KS_REGISTER_CLASS(_JAVAKVCSelectorSetBinding,
                  {ks::method<initSelectorSet>("initWithSetFunc:forImp:selector:"),
                   ks::method<selectorPutValue>("putValue:inObject:"),
                   ks::method<selectorIsScalar>("isScalarProperty")},
                  {},
                  {ks::ivar<&_JAVAKVCSelectorSetBinding::setSel>("setSel"),
                   ks::ivar<&_JAVAKVCSelectorSetBinding::setMethod>("setMethod"),
                   ks::ivar<&_JAVAKVCSelectorSetBinding::set>("set")});
