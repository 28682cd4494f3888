#include "trestle/TrestleBindingEntry.h"

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "runtime/obrt_send.h"

void trestle::runInOwnPool(void (*work)(void* context), void* context) {
  KSAutoreleasePool* pool = ks::send<KSAutoreleasePool*>(ks::classAsObject(&KSAutoreleasePool::_obrt_class),
                                                          ks::sel<"new">());
  KS_DURING
    work(context);
  KS_HANDLER
    KSException* failure = static_cast<KSException*>(localException->retain());
    pool->release();
    failure->autorelease();
    failure->raise();
  KS_ENDHANDLER
  pool->release();
}
