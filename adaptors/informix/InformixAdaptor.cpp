// InformixAdaptor itself: the classes it makes, the connection dictionary's
// keys, the logon count and the check of a connection dictionary.
#include "adaptors/informix/InformixAdaptor.h"

#include "adaptors/informix/InformixContext.h"
#include "adaptors/informix/InformixLayer.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSThread.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/_OVAdaptorSupport.h"

namespace informix {
// The thread that initialised the class, for the warning of errors raised
// on another one.
KSThread* initializingThread = nullptr;
}  // namespace informix

namespace {

using ks::sel;
using ks::str;

void initialize(Class self, SEL) {
  if (self != InformixAdaptor::class_() || informix::initializingThread) return;
  informix::initializingThread = KSThread::class_()->currentThread()->retain();
}

InformixAdaptor* initWithName(InformixAdaptor* self, SEL, KSString* name) {
  self = ks::sendSuper<InformixAdaptor*>(&InformixAdaptor::_obrt_class, self, sel<"initWithName:">(), name);
  if (!self) return nil;
  self->_connectedLogons = 0;
  _OVInitEnviron();
  return self;
}

Class adaptorContextClass(InformixAdaptor*, SEL) { return InformixContext::class_(); }
Class adaptorChannelClass(InformixAdaptor*, SEL) { return KSClassFromString(str<"InformixChannel">()); }

// The expression class comes with the channel; until it is loaded the
// access layer's own stands in.
Class defaultExpressionClass(InformixAdaptor*, SEL) {
  Class found = KSClassFromString(str<"InformixSQLExpression">());
  return found ? found : KSClassFromString(str<"OVSQLExpression">());
}

BOOL isValidQualifierType(InformixAdaptor*, SEL, KSString* type, OVModel* model) {
  Class expression = KSClassFromString(str<"InformixSQLExpression">());
  if (!expression) return YES;
  return ks::send<BOOL>(ks::toId(expression), sel<"isValidQualifierType:model:">(), type, model);
}

OVAdaptorContext* createAdaptorContext(InformixAdaptor* self, SEL) {
  InformixContext* context =
      ks::asClass<InformixContext>(self->adaptorContextClass())->allocWithZone(self->zone())->initWithInformixAdaptor(self);
  return KSAutorelease(context);
}

KSArray* connectionKeys(InformixAdaptor*, SEL) {
  return KSArray::class_()->arrayWithObjects(str<"dbName">(), str<"userName">(), str<"password">());
}

KSString* entry(InformixAdaptor* self, KSString* key) {
  KSDictionary* dictionary = self->_connectionDictionary;
  return dictionary ? ks::as<KSString>(dictionary->objectForKey(key)) : nil;
}

KSString* informixConnectionString(InformixAdaptor* self, SEL) {
  KSString* name = entry(self, str<"dbName">());
  if (name && name->length() >= 2 && name->characterAtIndex(0) == ' ') return name->substringFromIndex(1);
  return name;
}

KSString* informixUserName(InformixAdaptor* self, SEL) { return entry(self, str<"userName">()); }
KSString* informixPassword(InformixAdaptor* self, SEL) { return entry(self, str<"password">()); }

void informixContextWillConnect(InformixAdaptor* self, SEL, OVAdaptorContext*) { self->_connectedLogons++; }

void informixContextDidDisconnect(InformixAdaptor* self, SEL _cmd, OVAdaptorContext*) {
  if (self->_connectedLogons == 0)
    ov::adaptor::fail(KSInternalInconsistencyException, ks::toId(self), _cmd,
                      "%@: %@ 0x%x -- more logons disconnected than connected!");
  self->_connectedLogons--;
}

const char* text(KSString* string) { return string ? string->cString() : nullptr; }

void assertConnectionDictionaryIsValid(InformixAdaptor* self, SEL) {
  if (!self->_connectionDictionary) ks::raise(OVGeneralAdaptorException, "Unable to connect to server");
  ks::AutoreleasePool pool;
  self->prepareEnvironmentForConnect();
  int32_t connection = -1;
  int result = db_connect(text(self->informixConnectionString()), text(self->informixUserName()),
                          text(self->informixPassword()), &connection);
  self->resetEnvironmentAfterConnect();
  if (result == 1) self->raiseInformixError(nil);
  if (result == 2) ks::raise(OVGeneralAdaptorException, "Unable to connect to server");
  db_disconnect(connection);
}

}  // namespace

KS_CLASS_DEFINITION(InformixAdaptor, OVAdaptor);
KS_REGISTER_CLASS(InformixAdaptor,
                  {
                      ks::method<initWithName>("initWithName:"),
                      ks::method<adaptorContextClass>("adaptorContextClass"),
                      ks::method<adaptorChannelClass>("adaptorChannelClass"),
                      ks::method<defaultExpressionClass>("defaultExpressionClass"),
                      ks::method<isValidQualifierType>("isValidQualifierType:model:"),
                      ks::method<createAdaptorContext>("createAdaptorContext"),
                      ks::method<connectionKeys>("connectionKeys"),
                      ks::method<informixConnectionString>("informixConnectionString"),
                      ks::method<informixUserName>("informixUserName"),
                      ks::method<informixPassword>("informixPassword"),
                      ks::method<informixContextWillConnect>("informixContextWillConnect:"),
                      ks::method<informixContextDidDisconnect>("informixContextDidDisconnect:"),
                      ks::method<assertConnectionDictionaryIsValid>("assertConnectionDictionaryIsValid"),
                  },
                  {
                      ks::method<initialize>("initialize"),
                  },
                  {
                      ks::ivar<&InformixAdaptor::_connectedLogons>("_connectedLogons"),
                  });
