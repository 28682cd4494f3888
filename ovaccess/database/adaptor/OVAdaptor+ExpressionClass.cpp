// The SQL expression class of an adaptor: the class-wide registry from an
// adaptor class name to an expression class name, and each adaptor's
// resolved class. The registry is read and changed only under the adaptor
// lock; an adaptor's _expressionClassName is nil or the retained name that
// _expressionClass was resolved from. Every registration moves the
// registry's generation on, so an adaptor asked again with nothing
// registered since answers its resolved class without taking the lock:
// channels ask once per statement.
#include <atomic>

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/text/KSConstantString.h"
#include "ovaccess/database/adaptor/_OVAdaptorSupport.h"

namespace {

// Starts at 1 so that an adaptor's zeroed generation never matches.
std::atomic<uint32_t> registryGeneration{1};

void setExpressionClassName(Class self, SEL cmd, KSString* expressionClassName, KSString* adaptorClassName) {
  if (!adaptorClassName || !adaptorClassName->length())
    ov::adaptor::fail(KSInvalidArgumentException, ks::classAsObject(self), cmd,
                      "%@ -- %@ 0x%x: Adaptor class name has nil or 0 length value");
  KSString* name = ks::as<KSString>(expressionClassName->copy());
  {
    ks::HeldLock guard(ov::adaptor::lock());
    KSMutableDictionary* registry = ov::adaptor::expressionClassRegistry();
    if (name)
      registry->setObject_forKey(name, adaptorClassName);
    else
      registry->removeObjectForKey(adaptorClassName);
    registryGeneration.fetch_add(1, std::memory_order_release);
  }
  KSRelease(name);
}

// The registered name, kept alive for the caller: a registration on another
// thread may release the registry's reference at any moment.
KSString* registeredName(Class adaptorClass) {
  ks::HeldLock guard(ov::adaptor::lock());
  KSString* name = ks::as<KSString>(ov::adaptor::expressionClassRegistry()->objectForKey(KSStringFromClass(adaptorClass)));
  return name ? name->retain()->autorelease() : nil;
}

Class expressionClass(OVAdaptor* self, SEL cmd) {
  uint32_t generation = registryGeneration.load(std::memory_order_acquire);
  if (generation == self->_expressionClassGeneration)
    return self->_expressionClass ? self->_expressionClass : self->defaultExpressionClass();
  KSString* name = registeredName(self->isa);
  if (name != self->_expressionClassName) {
    // Resolved before the held name changes, so a name that names no class
    // raises now and on every later call, and the adaptor keeps a name it holds.
    Class resolved = name ? KSClassFromString(name) : nullptr;
    if (name && !resolved)
      ov::adaptor::fail(KSInternalInconsistencyException, self, cmd,
                        "%@ -- %@ 0x%x: Specified expression class '%@' is not in memory", name);
    KSRelease(self->_expressionClassName);
    self->_expressionClassName = name ? name->retain() : nil;
    self->_expressionClass = resolved;
  }
  // Only after resolving: a name that names no class raises again next time.
  self->_expressionClassGeneration = generation;
  return self->_expressionClass ? self->_expressionClass : self->defaultExpressionClass();
}

}  // namespace

KS_REGISTER_CATEGORY(OVAdaptor, OVExpressionClass, {ks::method<expressionClass>("expressionClass")},
                     {ks::method<setExpressionClassName>("setExpressionClassName:adaptorClassName:")});
