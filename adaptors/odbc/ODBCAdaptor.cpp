// ODBCAdaptor itself: the process's environment handle, the connection
// string built from the connection dictionary, the classes it makes and the
// validity check. The environment handle is null until the class is first
// initialised and then the same handle for the life of the process.
#include "adaptors/odbc/ODBCAdaptor.h"

#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCConnectionString.h"
#include "adaptors/odbc/ODBCContext.h"
#include "adaptors/odbc/ODBCPlatform.h"
#include "adaptors/odbc/ODBCSQLExpression.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"

namespace {

using ks::sel;

// Allocated once by +initialize; every context's connection comes from it.
SQLHENV odbcEnvironment = nullptr;

void initialize(Class self, SEL) {
  if (odbcEnvironment) return;
  if (SQLAllocEnv(&odbcEnvironment) != SQL_SUCCESS) {
    odbcEnvironment = nullptr;
    ks::raise(OVGeneralAdaptorException, "Unable to allocate %@ environment", KSStringFromClass(self));
  }
}

void* environment(ODBCAdaptor*, SEL) { return odbcEnvironment; }

// The dictionary's value for `key` as a connection string may carry it.
// One that cannot stand unquoted raises, naming the key but never the
// value, which may be a password. The check reads the bytes the driver
// gets (the C-string form), since a converter may make ";" of another
// character.
KSString* connectionValue(KSDictionary* dictionary, KSString* key) {
  KSString* value = ks::as<KSString>(dictionary->objectForKey(key));
  if (value && !odbc::isPlainConnectionValue(value->cString())) {
    ks::raise(OVGeneralAdaptorException,
              "The connection dictionary's %@ holds \";\", \"{\" or \"}\", which a connection string cannot carry",
              key);
  }
  return value;
}

KSString* odbcConnectionString(ODBCAdaptor* self, SEL) {
  KSDictionary* dictionary = self->_connectionDictionary;
  id given = dictionary ? dictionary->objectForKey(ks::str<"connectionString">()) : nil;
  if (given) return ks::as<KSString>(given);
  KSMutableString* text = KSMutableString::class_()->stringWithString(ks::str<"DSN=">());
  if (!dictionary) return text;
  if (KSString* source = connectionValue(dictionary, ks::str<"dataSource">())) text->appendString(source);
  if (KSString* user = connectionValue(dictionary, ks::str<"userName">())) {
    text->appendString(ks::str<";UID=">());
    text->appendString(user);
  }
  if (KSString* password = connectionValue(dictionary, ks::str<"password">())) {
    text->appendString(ks::str<";PWD=">());
    text->appendString(password);
  }
  return text;
}

Class adaptorContextClass(ODBCAdaptor*, SEL) { return ODBCContext::class_(); }
Class adaptorChannelClass(ODBCAdaptor*, SEL) { return ODBCChannel::class_(); }
Class defaultExpressionClass(ODBCAdaptor*, SEL) { return ODBCSQLExpression::class_(); }

OVAdaptorContext* createAdaptorContext(ODBCAdaptor* self, SEL) {
  OVAdaptorContext* context =
      ks::asClass<OVAdaptorContext>(self->adaptorContextClass())->allocWithZone(self->zone())->initWithAdaptor(self);
  return KSAutorelease(context);
}

// Opening a channel connects and closing it disconnects, so a dictionary
// that cannot connect raises here with the connect's own message. With a
// channel open the dictionary has already proved itself.
void assertConnectionDictionaryIsValid(ODBCAdaptor* self, SEL) {
  if (self->hasOpenChannels()) return;
  ks::AutoreleasePool pool;
  OVAdaptorChannel* channel = self->createAdaptorContext()->createAdaptorChannel();
  channel->openChannel();
  channel->closeChannel();
}

}  // namespace

KS_CLASS_DEFINITION(ODBCAdaptor, OVAdaptor);
KS_REGISTER_CLASS(ODBCAdaptor,
                  {
                      ks::method<environment>("odbcEnvironment"),
                      ks::method<odbcConnectionString>("odbcConnectionString"),
                      ks::method<adaptorContextClass>("adaptorContextClass"),
                      ks::method<adaptorChannelClass>("adaptorChannelClass"),
                      ks::method<defaultExpressionClass>("defaultExpressionClass"),
                      ks::method<createAdaptorContext>("createAdaptorContext"),
                      ks::method<assertConnectionDictionaryIsValid>("assertConnectionDictionaryIsValid"),
                  },
                  {
                      ks::method<initialize>("initialize"),
                  });
