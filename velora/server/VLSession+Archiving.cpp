// Archiving and copying a session. The archive holds the ID, the two
// counters, the time-out, the terminating flag, the page cache, the default
// editing context, the languages and the component state, absent objects as
// the null object. An unarchived session always starts with its IDs in URLs
// only, not terminating and without the statistics permission, whatever
// the archive held; the birth date, statistics, permanent page cache and
// current context are never archived. A copy is an archive read back.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVNull.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLSession.h"

namespace {

void encodeObjectOrNull(KSCoder* coder, id object) {
  coder->encodeObject(object ? object : static_cast<id>(OVNull::class_()->null()));
}

void encodeWithCoder(VLSession* self, SEL, KSCoder* coder) {
  coder->encodeObject(self->_sessionID);
  coder->encodeValueOfObrtType_at("i", &self->contextCounter_);
  coder->encodeValueOfObrtType_at("i", &self->requestCounter_);
  coder->encodeValueOfObrtType_at("d", &self->_timeOut);
  coder->encodeValueOfObrtType_at("c", &self->_terminating);
  encodeObjectOrNull(coder, self->_contextArrayStack);
  encodeObjectOrNull(coder, self->_contextRecords);
  encodeObjectOrNull(coder, self->_editingContext);
  coder->encodeObject(self->_languages);
  encodeObjectOrNull(coder, self->_componentState);
}

// The next object, owned; the null object reads as nil, and an object of
// another class than T raises.
template <class T>
T* decodeOwned(KSCoder* coder) {
  id object = nil;
  coder->decodeValueOfObrtType_at("@", &object);
  if (object == static_cast<id>(OVNull::class_()->null())) {
    KSRelease(object);
    return nil;
  }
  T* typed = nil;
  KS_DURING
    typed = ks::as<T>(object);
  KS_HANDLER
    KSRelease(object);
    localException->raise();
  KS_ENDHANDLER
  return typed;
}

id initWithCoder(VLSession* self, SEL, KSCoder* coder) {
  self = ks::sendSuper<VLSession*>(&VLSession::_obrt_class, self, ks::sel<"init">());
  if (!self) return nil;
  velora::countUnarchivedSession();
  KSZone* saved = coder->objectZone();
  coder->setObjectZone(self->zone());
  KS_DURING
    self->_sessionID = decodeOwned<KSString>(coder);
    coder->decodeValueOfObrtType_at("i", &self->contextCounter_);
    coder->decodeValueOfObrtType_at("i", &self->requestCounter_);
    coder->decodeValueOfObrtType_at("d", &self->_timeOut);
    coder->decodeValueOfObrtType_at("c", &self->_terminating);
    self->_contextArrayStack = decodeOwned<KSMutableArray>(coder);
    self->_contextRecords = decodeOwned<KSMutableDictionary>(coder);
    self->_editingContext = decodeOwned<OVEditingContext>(coder);
    self->_languages = decodeOwned<KSArray>(coder);
    self->_componentState = decodeOwned<KSMutableDictionary>(coder);
  KS_HANDLER
    coder->setObjectZone(saved);
    KSRelease(self);
    localException->raise();
  KS_ENDHANDLER
  coder->setObjectZone(saved);
  self->_distributionEnabled = NO;
  self->_cookieRVEnabled = NO;
  self->_URLRVEnabled = YES;
  self->_terminating = NO;
  self->allowedToViewStatistics_ = NO;
  return self;
}

id copyWithZone(VLSession* self, SEL, KSZone* zone) {
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(self);
  KSUnarchiver* reader = KSUnarchiver::class_()->allocWithZone(zone)->initForReadingWithData(archive);
  reader->setObjectZone(zone);
  VLSession* copy = nil;
  KS_DURING
    copy = ks::as<VLSession>(KSRetain(reader->decodeObject()));
  KS_HANDLER
    KSRelease(reader);
    localException->raise();
  KS_ENDHANDLER
  KSRelease(reader);
  copy->_setContext(self->_currentContext);
  copy->_distributionEnabled = self->_distributionEnabled;
  copy->_URLRVEnabled = self->_URLRVEnabled;
  copy->_cookieRVEnabled = self->_cookieRVEnabled;
  return copy;
}

}  // namespace

KS_REGISTER_CATEGORY(VLSession, VLArchiving,
                     {ks::method<encodeWithCoder>("encodeWithCoder:"), ks::method<initWithCoder>("initWithCoder:"),
                      ks::method<copyWithZone>("copyWithZone:")});
