// The cache of driver and type information inside connection dictionaries
// (category ODBCInfoAccessors). An entry, once stored, holds what a
// connected data source reported: information from a data source that could
// not be reached is answered for that one call and never stored, so the
// next look-up asks the data source again.
#include "adaptors/odbc/ODBCAdaptor.h"

#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCContext.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "ovaccess/model/OVModel.h"

namespace {

KSString* driverInfoKey() { return ks::str<"driverInfo">(); }
KSString* typeInfoKey() { return ks::str<"typeInfo">(); }

// Ends whatever a failed read left open, so that the temporary context
// goes away disconnected; a second failure here changes nothing.
void abandon(ODBCContext* context, ODBCChannel* channel) {
  KS_DURING
    if (context->transactionNestingLevel() > 0) context->rollbackTransaction();
  KS_HANDLER
  KS_ENDHANDLER
  KS_DURING
    if (channel->isOpen()) channel->closeChannel();
  KS_HANDLER
  KS_ENDHANDLER
  KS_DURING
    context->odbcDisconnect();
  KS_HANDLER
  KS_ENDHANDLER
}

// A retained mutable copy of `dictionary` with both entries read over one
// connection of a temporary adaptor of class `cls`; *reached tells whether
// the data source answered. When it did not, both entries are empty.
KSMutableDictionary* readInfo(Class cls, KSDictionary* dictionary, bool* reached) {
  KSMutableDictionary* info = dictionary ? dictionary->mutableCopy() : KSMutableDictionary::class_()->alloc()->init();
  *reached = false;
  ks::AutoreleasePool pool;
  OVAdaptor* adaptor = KSAutorelease(ks::asClass<OVAdaptor>(cls)->alloc()->initWithName(ks::str<"ODBC">()));
  adaptor->setConnectionDictionary(dictionary);
  ODBCContext* context = ks::as<ODBCContext>(adaptor->createAdaptorContext());
  ODBCChannel* channel = ks::as<ODBCChannel>(context->createAdaptorChannel());
  KS_DURING
    context->odbcConnect();
    info->setObject_forKey(context->odbcDriverInfo(), driverInfoKey());
    info->setObject_forKey(channel->odbcTypeInfo(), typeInfoKey());
    context->odbcDisconnect();
    *reached = true;
  KS_HANDLER
    abandon(context, channel);
  KS_ENDHANDLER
  if (!*reached) {
    info->setObject_forKey(KSDictionary::class_()->dictionary(), driverInfoKey());
    info->setObject_forKey(KSDictionary::class_()->dictionary(), typeInfoKey());
  }
  return info;
}

KSDictionary* getOdbcInfo(Class self, SEL, KSDictionary* dictionary) {
  bool reached;
  return KSAutorelease(readInfo(self, dictionary, &reached));
}

KSDictionary* resetOdbcInfo(Class, SEL, KSDictionary* dictionary) {
  if (!dictionary->objectForKey(driverInfoKey()) && !dictionary->objectForKey(typeInfoKey())) return dictionary;
  KSMutableDictionary* reset = dictionary->mutableCopy();
  reset->removeObjectForKey(driverInfoKey());
  reset->removeObjectForKey(typeInfoKey());
  return KSAutorelease(reset);
}

// The entry `key` of `dictionary`, or, when absent, of the dictionary
// read afresh; `store` keeps that dictionary only when the data source
// answered.
template <class Store>
KSDictionary* cachedEntry(Class cls, KSDictionary* dictionary, KSString* key, Store store) {
  if (dictionary)
    if (id entry = dictionary->objectForKey(key)) return ks::as<KSDictionary>(entry);
  bool reached;
  KSMutableDictionary* info = KSAutorelease(readInfo(cls, dictionary, &reached));
  if (reached) store(info);
  return ks::as<KSDictionary>(info->objectForKey(key));
}

KSDictionary* modelEntry(Class self, OVModel* model, KSString* key) {
  return cachedEntry(self, model->connectionDictionary(), key,
                     [model](KSDictionary* info) { model->setConnectionDictionary(info); });
}

KSDictionary* typeInfoForModel(Class self, SEL, OVModel* model) { return modelEntry(self, model, typeInfoKey()); }
KSDictionary* driverInfoForModel(Class self, SEL, OVModel* model) { return modelEntry(self, model, driverInfoKey()); }

// Replaced directly, not through setConnectionDictionary:, which refuses
// while channels are open: the cache fills whenever it is asked.
KSDictionary* adaptorEntry(ODBCAdaptor* self, KSString* key) {
  return cachedEntry(self->isa, self->_connectionDictionary, key, [self](KSDictionary* info) {
    KSDictionary* old = self->_connectionDictionary;
    self->_connectionDictionary = info->copy();
    KSAutorelease(old);
  });
}

KSDictionary* typeInfo(ODBCAdaptor* self, SEL) { return adaptorEntry(self, typeInfoKey()); }
KSDictionary* driverInfo(ODBCAdaptor* self, SEL) { return adaptorEntry(self, driverInfoKey()); }

}  // namespace

KS_REGISTER_CATEGORY(ODBCAdaptor, ODBCInfoAccessors,
                     {
                         ks::method<typeInfo>("typeInfo"),
                         ks::method<driverInfo>("driverInfo"),
                     },
                     {
                         ks::method<getOdbcInfo>("getOdbcInfoWithConnectionDictionary:"),
                         ks::method<resetOdbcInfo>("resetOdbcInfoWithConnectionDictionary:"),
                         ks::method<typeInfoForModel>("typeInfoForModel:"),
                         ks::method<driverInfoForModel>("driverInfoForModel:"),
                     });
