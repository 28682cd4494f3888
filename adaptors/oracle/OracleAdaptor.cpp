// OracleAdaptor itself: the connect text, the national-language variable,
// the logon count, the classes it makes and the test logon. The count never
// goes below 0: uncounting a logon nobody counted raises instead.
#include "adaptors/oracle/OracleAdaptor.h"

#include <cstdlib>

#include "adaptors/oracle/OracleContext.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString+Encodings.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/_OVAdaptorSupport.h"
#include "platform/oraclecall/OracleCall.h"

namespace {

using ks::sel;
using ks::str;

OracleAdaptor* initWithName(OracleAdaptor* self, SEL cmd, KSString* name) {
  self = ks::sendSuper<OracleAdaptor*>(&OracleAdaptor::_obrt_class, self, cmd, name);
  if (self) self->_connectedLogons = 0;
  return self;
}

// A key's value, with an empty string counted as absent.
KSString* present(KSDictionary* dictionary, const char* key) {
  if (!dictionary) return nil;
  KSString* value = ks::as<KSString>(dictionary->objectForKey(KSString::class_()->stringWithUTF8String(key)));
  return value && value->length() > 0 ? value : nil;
}

// A missing part of rule 6 prints as nothing: "(null)" would reach the
// server as a host or server name.
KSString* orEmpty(KSString* value) { return value ? value : str<"">(); }

KSString* oracleConnectionString(OracleAdaptor* self, SEL) {
  KSDictionary* dictionary = self->_connectionDictionary;
  if (dictionary) {
    if (KSString* given = ks::as<KSString>(dictionary->objectForKey(str<"connectionString">()))) return given;
  }
  KSString* s = present(dictionary, "serverId");
  KSString* h = present(dictionary, "hostMachine");
  KSString* u = present(dictionary, "userName");
  KSString* p = present(dictionary, "password");
  KSString::Meta<KSString>* strings = KSString::class_();
  if (s && !h && !u && !p) return s;
  if (s && !h && u && p) return strings->stringWithFormat(str<"%@/%@@%@">(), u, p, s);
  if (!s && !h && u && p) return strings->stringWithFormat(str<"%@/%@">(), u, p);
  if (s && s->hasPrefix(str<"T:">()) && u && p) return strings->stringWithFormat(str<"%@/%@@%@">(), u, p, s);
  return strings->stringWithFormat(str<"%@/%@@T:%@:%@">(), orEmpty(u), orEmpty(p), orEmpty(h), orEmpty(s));
}

void oracleContextWillConnect(OracleAdaptor* self, SEL, OVAdaptorContext*) { self->_connectedLogons++; }

void oracleContextDidDisconnect(OracleAdaptor* self, SEL cmd, OVAdaptorContext*) {
  if (self->_connectedLogons == 0)
    ks::raise(KSInternalInconsistencyException, "%@: %@ 0x%x -- more logons disconnected than connected!",
              KSStringFromSelector(cmd), KSStringFromClass(self->isa), static_cast<const void*>(self));
  self->_connectedLogons--;
}

Class adaptorContextClass(OracleAdaptor*, SEL) { return OracleContext::class_(); }
// The channel and the SQL expression live in files of their own that may
// not be part of this build yet: they are found by name.
Class adaptorChannelClass(OracleAdaptor*, SEL) { return KSClassFromString(str<"OracleChannel">()); }
Class defaultExpressionClass(OracleAdaptor*, SEL) { return KSClassFromString(str<"OracleSQLExpression">()); }

BOOL isValidQualifierType(OracleAdaptor* self, SEL, KSString* type, OVModel* model) {
  Class expression = self->defaultExpressionClass();
  if (!expression) return NO;
  return ks::send<BOOL>(expression, sel<"isValidQualifierType:model:">(), type, model);
}

OVAdaptorContext* createAdaptorContext(OracleAdaptor* self, SEL) {
  OracleContext* context =
      ks::asClass<OracleContext>(self->adaptorContextClass())->allocWithZone(self->zone())->initWithOracleAdaptor(self);
  return KSAutorelease(context);
}

KSArray* connectionKeys(OracleAdaptor*, SEL) {
  return KSArray::class_()->arrayWithObjects(str<"serverId">(), str<"hostMachine">(), str<"userName">(),
                                             str<"password">());
}

KSString* defaultNlsLangForEncoding(OracleAdaptor*, SEL, uint32_t encoding) {
  return encoding == KSJapaneseEUCStringEncoding ? str<"japanese_japan.jeuc">() : nil;
}

KSString* nlsLangSetting(OracleAdaptor* self, SEL) {
  KSDictionary* dictionary = self->_connectionDictionary;
  if (dictionary) {
    if (KSString* given = ks::as<KSString>(dictionary->objectForKey(str<"NLS_LANG">()))) return given;
  }
  if (getenv("NLS_LANG")) return nil;
  return self->_defaultNlsLangForEncoding(ks::defaultCStringEncoding());
}

// The platform's setenv copies the text, so nothing here has to live on.
void prepareEnvironmentForConnect(OracleAdaptor* self, SEL) {
  if (KSString* setting = self->_nlsLangSetting()) setenv("NLS_LANG", setting->cString(), 1);
}

void resetEnvironmentAfterConnect(OracleAdaptor*, SEL) {}

void assertConnectionDictionaryIsValid(OracleAdaptor* self, SEL) {
  if (!self->_connectionDictionary)
    ks::raise(OVGeneralAdaptorException, "Unable to connect to server -- connectionDictionary is not set.");
  OracleLogonArea lda{};
  OracleHostArea hda{};
  self->prepareEnvironmentForConnect();
  int code = orlon(&lda, &hda, self->oracleConnectionString()->cString(), -1, nullptr, -1, 0);
  self->resetEnvironmentAfterConnect();
  if (code == 0) {
    ologof(&lda);
    return;
  }
  char message[512] = {0};
  int length = oerhms(&lda, static_cast<int16_t>(code), message, sizeof message);
  if (length > 0) ks::raise(OVGeneralAdaptorException, "Unable to connect to server:\n%s", message);
  if (code == -1017) ks::raise(OVGeneralAdaptorException, "ORA-%5.5u: Invalid username/password\n", 1017u);
  ks::raise(OVGeneralAdaptorException, "ORA-%5.5u: Unable to connect to server\n",
            static_cast<unsigned>(code < 0 ? -code : code));
}

}  // namespace

KS_CLASS_DEFINITION(OracleAdaptor, OVAdaptor);
KS_REGISTER_CLASS(OracleAdaptor,
                  {
                      ks::method<initWithName>("initWithName:"),
                      ks::method<oracleConnectionString>("oracleConnectionString"),
                      ks::method<oracleContextWillConnect>("oracleContextWillConnect:"),
                      ks::method<oracleContextDidDisconnect>("oracleContextDidDisconnect:"),
                      ks::method<adaptorContextClass>("adaptorContextClass"),
                      ks::method<adaptorChannelClass>("adaptorChannelClass"),
                      ks::method<defaultExpressionClass>("defaultExpressionClass"),
                      ks::method<isValidQualifierType>("isValidQualifierType:model:"),
                      ks::method<createAdaptorContext>("createAdaptorContext"),
                      ks::method<connectionKeys>("connectionKeys"),
                      ks::method<defaultNlsLangForEncoding>("_defaultNlsLangForEncoding:"),
                      ks::method<nlsLangSetting>("_nlsLangSetting"),
                      ks::method<prepareEnvironmentForConnect>("prepareEnvironmentForConnect"),
                      ks::method<resetEnvironmentAfterConnect>("resetEnvironmentAfterConnect"),
                      ks::method<assertConnectionDictionaryIsValid>("assertConnectionDictionaryIsValid"),
                  },
                  {},
                  {
                      ks::ivar<&OracleAdaptor::_connectedLogons>("_connectedLogons"),
                  });
