// The logon of OracleContext: connecting (with the delegate's say, the
// logon count at the adaptor and one retry of a logon the listener turned
// away), disconnecting, and the counts its channels keep. Every path of
// connect that does not end connected uncounts the logon again, so the
// adaptor's count equals its connected contexts.
#include "adaptors/oracle/OracleContext.h"

#include <cstring>
#include <string>

#include "adaptors/oracle/OracleAdaptor.h"
#include "adaptors/oracle/_OracleContextSupport.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "platform/oraclecall/OracleCall.h"

namespace {

using ks::sel;
using ks::str;
using oracle::context::delegateAllows;

// The listener's answer to a logon that came too early; a second try
// usually gets through.
constexpr int kListenerRefused = -12537;

OracleAdaptor* adaptorOf(OracleContext* self) { return ks::as<OracleAdaptor>(self->_adaptor); }

OracleContext* initWithOracleAdaptor(OracleContext* self, SEL, OracleAdaptor* adaptor) {
  self = ks::sendSuper<OracleContext*>(&OracleContext::_obrt_class, self, sel<"initWithAdaptor:">(), adaptor);
  if (!self) return nil;
  self->_fetchesInProgress = 0;
  self->_openCursors = 0;
  self->_connected = NO;
  std::memset(&self->_hda, 0, sizeof self->_hda);
  self->_lda = static_cast<OracleLogonArea*>(KSZoneCalloc(self->zone(), 1, sizeof(OracleLogonArea)));
  return self;
}

// A context freed inside a transaction could not disconnect (disconnect
// refuses), and nobody can end that transaction any more: it is rolled
// back here rather than raising out of dealloc and keeping the logon.
void dealloc(OracleContext* self, SEL) {
  if (self->_connected && self->_transactionNestingLevel != 0) {
    orol(self->_lda);
    self->_transactionNestingLevel = 0;
  }
  if (self->_connected) self->disconnect();
  KSZoneFree(KSZoneFromPointer(self->_lda), self->_lda);
  self->_lda = nullptr;
  ks::sendSuper<void>(&OracleContext::_obrt_class, self, sel<"dealloc">());
}

BOOL isConnected(OracleContext* self, SEL) { return self->_connected; }
OracleLogonArea* logonDataArea(OracleContext* self, SEL) { return self->_connected ? self->_lda : nullptr; }
OracleHostArea* hostDataArea(OracleContext* self, SEL) {
  return self->_connected ? &self->_hda : nullptr;
}
uint16_t fetchesInProgress(OracleContext* self, SEL) { return self->_fetchesInProgress; }

// "user/password@server" shows its user and server only. The password runs
// to the last "@", so that one holding "@" is not shown in part.
KSString* maskedConnectText(KSString* text) {
  std::string plain = text->UTF8String();
  size_t slash = plain.find('/');
  if (slash == std::string::npos) return text;
  size_t at = plain.rfind('@');
  size_t end = at == std::string::npos || at < slash ? plain.size() : at;
  plain.replace(slash + 1, end - slash - 1, "<password deleted for log>");
  return KSString::class_()->stringWithUTF8String(plain.c_str());
}

KSDictionary* dictionaryForLog(KSDictionary* dictionary) {
  KSMutableDictionary* shown = ks::as<KSMutableDictionary>(KSAutorelease(ks::rootFace(dictionary)->mutableCopy()));
  if (shown->objectForKey(str<"password">()))
    shown->setObject_forKey(str<"<password deleted for log>">(), str<"password">());
  if (KSString* text = ks::as<KSString>(shown->objectForKey(str<"connectionString">())))
    shown->setObject_forKey(maskedConnectText(text), str<"connectionString">());
  return shown;
}

void connect(OracleContext* self, SEL) {
  if (self->_connected) return;
  OracleAdaptor* adaptor = adaptorOf(self);
  adaptor->oracleContextWillConnect(self);
  adaptor->prepareEnvironmentForConnect();
  BOOL allowed = YES;
  KS_DURING
    allowed = delegateAllows(self, OVAdaptorContext::kDelegateShouldConnect, sel<"adaptorContextShouldConnect:">());
  KS_HANDLER
    adaptor->resetEnvironmentAfterConnect();
    adaptor->oracleContextDidDisconnect(self);
    localException->raise();
  KS_ENDHANDLER
  if (!allowed) {
    adaptor->resetEnvironmentAfterConnect();
    adaptor->oracleContextDidDisconnect(self);
    return;
  }
  if (self->_debug) {
    KSDictionary* dictionary = adaptor->connectionDictionary();
    KSLog(str<" *** [%@ attempting connect with dictionary: %@]">(), ks::toId(self),
          dictionary ? ks::toId(dictionaryForLog(dictionary)) : nil);
  }
  const char* text = adaptor->oracleConnectionString()->cString();
  OracleHostArea* hda = &self->_hda;
  int code = orlon(self->_lda, hda, text, -1, nullptr, -1, 0);
  if (code == kListenerRefused) code = orlon(self->_lda, hda, text, -1, nullptr, -1, 0);
  adaptor->resetEnvironmentAfterConnect();
  if (code != 0) {
    adaptor->oracleContextDidDisconnect(self);
    char message[512] = {0};
    int length = oerhms(self->_lda, static_cast<int16_t>(code), message, sizeof message);
    if (length > 0) ks::raise(OVGeneralAdaptorException, "Unable to connect to server:\n%s", message);
    ks::raise(OVGeneralAdaptorException, "Unable to connect to server:\nOracle error %u",
              static_cast<unsigned>(code < 0 ? -code : code));
  }
  self->_connected = YES;
}

void disconnect(OracleContext* self, SEL cmd) {
  if (!self->_connected) return;
  if (self->_transactionNestingLevel != 0)
    oracle::context::misuse(self, cmd, "%@ -- %@ 0x%x: attempt to disconnect while a transaction was in progress");
  ologof(self->_lda);
  self->_connected = NO;
  adaptorOf(self)->oracleContextDidDisconnect(self);
}

BOOL willBeginFetching(OracleContext* self, SEL, id) {
  self->_fetchesInProgress++;
  return YES;
}

void didEndFetching(OracleContext* self, SEL, id) {
  if (self->_fetchesInProgress > 0) self->_fetchesInProgress--;
}

void willOpen(OracleContext* self, SEL, id) {
  if (!self->_connected) self->connect();
  self->_openCursors++;
}

void didClose(OracleContext* self, SEL, id) {
  if (self->_openCursors > 0) self->_openCursors--;
  if (self->_openCursors == 0) self->disconnect();
}

BOOL canNestTransactions(OracleContext*, SEL) { return NO; }

OVAdaptorChannel* createAdaptorChannel(OracleContext* self, SEL cmd) {
  Class channelClass = adaptorOf(self)->adaptorChannelClass();
  if (!channelClass)
    oracle::context::misuse(self, cmd, "%@ -- %@ 0x%x: the channel class OracleChannel is not loaded");
  id channel = ks::send<id>(ks::send<id>(channelClass, sel<"allocWithZone:">(), self->zone()),
                            sel<"initWithOracleContext:">(), self);
  return ks::as<OVAdaptorChannel>(KSAutorelease(channel));
}

}  // namespace

KS_CLASS_DEFINITION(OracleContext, OVAdaptorContext);
KS_REGISTER_CLASS(OracleContext,
                  {
                      ks::method<initWithOracleAdaptor>("initWithOracleAdaptor:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<isConnected>("isConnected"),
                      ks::method<connect>("connect"),
                      ks::method<disconnect>("disconnect"),
                      ks::method<logonDataArea>("logonDataArea"),
                      ks::method<hostDataArea>("hostDataArea"),
                      ks::method<fetchesInProgress>("fetchesInProgress"),
                      ks::method<willBeginFetching>("oracleChannelWillBeginFetching:"),
                      ks::method<didEndFetching>("oracleChannelDidEndFetching:"),
                      ks::method<willOpen>("oracleChannelWillOpen:"),
                      ks::method<didClose>("oracleChannelDidClose:"),
                      ks::method<canNestTransactions>("canNestTransactions"),
                      ks::method<createAdaptorChannel>("createAdaptorChannel"),
                  },
                  {},
                  {
                      ks::ivar<&OracleContext::_lda>("_lda"),
                      ks::ivar<&OracleContext::_hda>("_hda"),
                      ks::ivar<&OracleContext::_fetchesInProgress>("_fetchesInProgress"),
                      ks::ivar<&OracleContext::_openCursors>("_openCursors"),
                      ks::ivar<&OracleContext::_connected>("_connected"),
                  });
