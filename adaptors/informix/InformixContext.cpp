// The connection of InformixContext: connecting with the settings
// statements, what the connect's warnings say about the database, and the
// counts its channels keep. An empty database name is refused like any
// failed connect: a context that stayed quietly unconnected would let its
// channel count as open and its statements run on whatever connection the
// interface layer had current.
#include "adaptors/informix/InformixContext.h"

#include <string>

#include "adaptors/informix/InformixAdaptor.h"
#include "adaptors/informix/InformixLayer.h"
#include "adaptors/informix/_InformixContextSupport.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"

namespace {

using ks::sel;
using ks::str;
using informix::context::delegateAllows;

InformixAdaptor* adaptorOf(InformixContext* self) { return ks::as<InformixAdaptor>(self->_adaptor); }

InformixContext* initWithInformixAdaptor(InformixContext* self, SEL, InformixAdaptor* adaptor) {
  self = ks::sendSuper<InformixContext*>(&InformixContext::_obrt_class, self, sel<"initWithAdaptor:">(), adaptor);
  if (!self) return nil;
  self->_fetchesInProgress = 0;
  self->_openCursors = 0;
  self->_hasTransactions = NO;
  self->_isANSI = NO;
  self->_isOnLine = NO;
  self->_connected = NO;
  self->_infVers = 0;
  self->_defaultIsolation = 2;
  self->_last_serial = 0;
  self->_connection = 0;
  return self;
}

InformixContext* initWithAdaptor(InformixContext* self, SEL, OVAdaptor* adaptor) {
  return self->initWithInformixAdaptor(ks::as<InformixAdaptor>(adaptor));
}

// A context freed inside a transaction cannot disconnect (disconnect
// refuses): nobody can end that transaction any more, so it is rolled back
// here rather than raising out of dealloc.
void dealloc(InformixContext* self, SEL) {
  if (self->_connected) {
    if (self->_transactionNestingLevel != 0) {
      if (self->_hasTransactions) db_rollback(self->_connection);
      self->_transactionNestingLevel = 0;
    }
    self->disconnect();
  }
  ks::sendSuper<void>(&InformixContext::_obrt_class, self, sel<"dealloc">());
}

BOOL isConnected(InformixContext* self, SEL) { return self->_connected; }
BOOL canNestTransactions(InformixContext*, SEL) { return NO; }

OVAdaptorChannel* createAdaptorChannel(InformixContext* self, SEL) {
  Class channelClass = adaptorOf(self)->adaptorChannelClass();
  if (!channelClass) return nil;
  OVAdaptorChannel* channel = ks::send<OVAdaptorChannel*>(
      ks::toId(ks::asClass<OVAdaptorChannel>(channelClass)->allocWithZone(self->zone())),
      sel<"initWithInformixContext:">(), self);
  return KSAutorelease(channel);
}

const char* text(KSString* string) { return string ? string->cString() : nullptr; }

// Runs one settings statement: the setting is the operator's own
// configuration and goes into the statement as it stands.
void runSetting(InformixContext* self, const char* prefix, const char* key) {
  KSString* value = adaptorOf(self)->informixDefaultForKey(KSString::class_()->stringWithCString(key));
  std::string statement = std::string(prefix) + (value ? value->cString() : "");
  if (execute_imm(statement.c_str(), self->_connection) != 0)
    ks::raise(OVGeneralAdaptorException, "%@",
              KSString::class_()->stringWithCString(("'" + statement + "' failed.").c_str()));
}

void runSettings(InformixContext* self) {
  if (self->_isOnLine && self->_hasTransactions) {
    runSetting(self, "SET ISOLATION TO ", "InformixDefaultIsolationLevel");
    KSString* level = adaptorOf(self)->informixDefaultForKey(str<"InformixDefaultIsolationLevel">());
    const char* const names[] = {"DIRTY READ", "COMMITTED READ", "CURSOR STABILITY", "REPEATABLE READ"};
    for (int i = 0; i < 4; i++)
      if (level && level->isEqualToString(KSString::class_()->stringWithCString(names[i])))
        self->_defaultIsolation = i + 1;
  }
  if (self->_isOnLine && self->_infVers >= 7) {
    runSetting(self, "SET PDQPRIORITY ", "InformixGlobalPDQPriority");
    runSetting(self, "SET DATASKIP ", "InformixGlobalDataSkip");
  }
  runSetting(self, "SET OPTIMIZATION ", "InformixGlobalOptimization");
  runSetting(self, "SET LOCK MODE TO ", "InformixGlobalLockMode");
  runSetting(self, "SET EXPLAIN ", "InformixGlobalExplain");
}

void logAttempt(InformixContext* self) {
  KSDictionary* dictionary = self->_adaptor->connectionDictionary();
  KSMutableDictionary* shown = dictionary ? dictionary->mutableCopy()->autorelease()
                                          : KSMutableDictionary::class_()->dictionaryWithCapacity(0);
  if (shown->objectForKey(str<"password">()))
    shown->setObject_forKey(str<"<password deleted for log>">(), str<"password">());
  KSLog(str<" *** [%@ attempting connect with dictionary: %@]">(), self, shown);
}

void connect(InformixContext* self, SEL) {
  if (self->_connected) return;
  InformixAdaptor* adaptor = adaptorOf(self);
  BOOL allowed = YES;
  KS_DURING
    adaptor->informixContextWillConnect(self);
    adaptor->prepareEnvironmentForConnect();
    allowed = delegateAllows(self, OVAdaptorContext::kDelegateShouldConnect, sel<"adaptorContextShouldConnect:">());
  KS_HANDLER
    adaptor->resetEnvironmentAfterConnect();
    adaptor->informixContextDidDisconnect(self);
    localException->raise();
  KS_ENDHANDLER
  if (!allowed) {
    adaptor->resetEnvironmentAfterConnect();
    adaptor->informixContextDidDisconnect(self);
    return;
  }
  if (self->_debug) logAttempt(self);
  int32_t connection = -1;
  int result = db_connect(text(adaptor->informixConnectionString()), text(adaptor->informixUserName()),
                          text(adaptor->informixPassword()), &connection);
  adaptor->resetEnvironmentAfterConnect();
  if (result != 0) {
    adaptor->informixContextDidDisconnect(self);
    self->_connected = NO;
    if (result == 1) adaptor->raiseInformixError(nil);
    ks::raise(OVGeneralAdaptorException, "Unable to connect to server");
  }
  self->_connection = connection;
  self->_connected = YES;
  const ifx_sqlca& area = *fnsqlca();
  if (area.sqlwarn[0] == 'W') {
    self->_hasTransactions = area.sqlwarn[1] == 'W';
    self->_isANSI = area.sqlwarn[2] == 'W';
    self->_isOnLine = area.sqlwarn[3] == 'W';
  }
  self->_infVers = db_version(self->_connection);
  runSettings(self);
}

void disconnect(InformixContext* self, SEL _cmd) {
  if (!self->_connected) return;
  if (self->_transactionNestingLevel != 0)
    informix::context::misuse(self, _cmd, "%@ -- %@ 0x%x: attempt to disconnect while a transaction was in progress");
  db_disconnect(self->_connection);
  self->_connected = NO;
  adaptorOf(self)->informixContextDidDisconnect(self);
}

int32_t connection(InformixContext* self, SEL) { return self->_connection; }
BOOL isOnLine(InformixContext* self, SEL) { return self->_isOnLine; }
BOOL hasTransactions(InformixContext* self, SEL) { return self->_hasTransactions; }
int32_t defaultIsolation(InformixContext* self, SEL) { return self->_defaultIsolation; }
void setInformixSerialValue(InformixContext* self, SEL, int32_t value) { self->_last_serial = value; }
int32_t getInformixSerialValue(InformixContext* self, SEL) { return self->_last_serial; }
uint16_t fetchesInProgress(InformixContext* self, SEL) { return self->_fetchesInProgress; }

BOOL willBeginFetching(InformixContext* self, SEL, OVAdaptorChannel*) {
  self->_fetchesInProgress++;
  return YES;
}

void didEndFetching(InformixContext* self, SEL, OVAdaptorChannel*) {
  if (self->_fetchesInProgress > 0) self->_fetchesInProgress--;
}

void willOpen(InformixContext* self, SEL, OVAdaptorChannel*) {
  if (!self->_connected) self->connect();
  self->_openCursors++;
}

void didClose(InformixContext* self, SEL, OVAdaptorChannel*) {
  if (self->_openCursors > 0) self->_openCursors--;
}

void setInformixPDQPriority(InformixContext* self, SEL, const char* priority) {
  if (!self->_isOnLine || self->_infVers < 7) return;
  std::string statement = std::string("SET PDQPRIORITY ") + (priority ? priority : "");
  if (execute_imm(statement.c_str(), self->_connection) != 0) self->raiseInformixError(nil);
}

void raiseInformixError(InformixContext* self, SEL, KSString* extra) { adaptorOf(self)->raiseInformixError(extra); }

}  // namespace

KS_CLASS_DEFINITION(InformixContext, OVAdaptorContext);
KS_REGISTER_CLASS(InformixContext,
                  {
                      ks::method<initWithInformixAdaptor>("initWithInformixAdaptor:"),
                      ks::method<initWithAdaptor>("initWithAdaptor:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<isConnected>("isConnected"),
                      ks::method<canNestTransactions>("canNestTransactions"),
                      ks::method<createAdaptorChannel>("createAdaptorChannel"),
                      ks::method<connect>("connect"),
                      ks::method<disconnect>("disconnect"),
                      ks::method<connection>("connection"),
                      ks::method<isOnLine>("isOnLine"),
                      ks::method<hasTransactions>("hasTransactions"),
                      ks::method<defaultIsolation>("defaultIsolation"),
                      ks::method<setInformixSerialValue>("setInformixSerialValue:"),
                      ks::method<getInformixSerialValue>("getInformixSerialValue"),
                      ks::method<fetchesInProgress>("fetchesInProgress"),
                      ks::method<willBeginFetching>("informixChannelWillBeginFetching:"),
                      ks::method<didEndFetching>("informixChannelDidEndFetching:"),
                      ks::method<willOpen>("informixChannelWillOpen:"),
                      ks::method<didClose>("informixChannelDidClose:"),
                      ks::method<setInformixPDQPriority>("setInformixPDQPriority:"),
                      ks::method<raiseInformixError>("raiseInformixError:"),
                  },
                  {},
                  {
                      ks::ivar<&InformixContext::_fetchesInProgress>("_fetchesInProgress"),
                      ks::ivar<&InformixContext::_openCursors>("_openCursors"),
                      ks::ivar<&InformixContext::_hasTransactions>("_hasTransactions"),
                      ks::ivar<&InformixContext::_isANSI>("_isANSI"),
                      ks::ivar<&InformixContext::_isOnLine>("_isOnLine"),
                      ks::ivar<&InformixContext::_connected>("_connected"),
                      ks::ivar<&InformixContext::_infVers>("_infVers"),
                      ks::ivar<&InformixContext::_defaultIsolation>("_defaultIsolation"),
                      ks::ivar<&InformixContext::_last_serial>("_last_serial"),
                      ks::ivar<&InformixContext::_connection>("_connection"),
                  });
