// The session's page cache. Records are filed by context ID; the IDs sit
// in context arrays (oldest first), one array per run of answers with the
// same page, and the arrays sit on a stack (oldest first). The page cache
// size bounds both the arrays on the stack and the IDs in each array, read
// from the application at each use. Every cached ID lies in exactly one
// array and has exactly one record, so removing an ID may remove its record.
// The permanent cache keeps pages by ID in the order they came, up to its
// size plus one. A session serves one request at a time, so nothing here
// locks, but the class-wide count that stops context counters changes under
// the application's lock.
#include <atomic>
#include <mutex>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLSession.h"
#include "velora/server/VLTransactionRecord.h"

namespace {

using ks::sel;
using ks::str;

// Outstanding requests to stop context counters; they advance only at 0.
std::atomic<int> TheCounterIncrementingEnabledFlag{0};
std::once_flag warnedSavePage;

// The application's limits are asked by selector: any application object
// that answers them serves.
uint32_t pageCacheSize() { return ks::send<uint32_t>(VLApp, sel<"pageCacheSize">()); }
uint32_t permanentPageCacheSize() { return ks::send<uint32_t>(VLApp, sel<"permanentPageCacheSize">()); }
id object(VLComponent* page) { return reinterpret_cast<id>(page); }  // a component is an object
VLComponent* component(id page) { return reinterpret_cast<VLComponent*>(page); }

KSString* currentContextID(VLSession* self) {
  return self->_currentContext ? self->_currentContext->contextID() : nil;
}

VLTransactionRecord* recordFor(VLSession* self, KSString* contextID) {
  if (!self->_contextRecords || !contextID) return nil;
  return ks::as<VLTransactionRecord>(self->_contextRecords->objectForKey(contextID));
}

KSMutableArray* arrayAt(KSArray* stack, uint32_t index) { return ks::as<KSMutableArray>(stack->objectAtIndex(index)); }

// Newest first, at both levels: the ID asked for is nearly always the
// one just saved, at the end of the top array.
bool search(KSMutableArray* stack, KSString* contextID, uint32_t* stackIndex, uint32_t* arrayIndex) {
  for (uint32_t s = stack->count(); s-- > 0;) {
    KSMutableArray* ids = arrayAt(stack, s);
    for (uint32_t i = ids->count(); i-- > 0;) {
      if (ks::as<KSString>(ids->objectAtIndex(i))->isEqualToString(contextID)) {
        *stackIndex = s;
        *arrayIndex = i;
        return true;
      }
    }
  }
  return false;
}

// Where contextID lies, searched from the newest array and by string equality.
bool locate(VLSession* self, KSString* contextID, uint32_t* stackIndex, uint32_t* arrayIndex) {
  KSMutableArray* stack = self->_contextArrayStack;
  if (!stack || !contextID) return false;
  // Only a cached ID has a record: every save asks first for the new
  // context's ID, which is in no array yet, and a hashed look-up answers
  // that without comparing it with every ID of every array.
  return recordFor(self, contextID) && search(stack, contextID, stackIndex, arrayIndex);
}

KSMutableArray* contextArrayForContextID(VLSession* self, SEL, KSString* contextID, uint32_t* stackIndex,
                                         uint32_t* arrayIndex) {
  uint32_t s = 0, i = 0;
  bool found = locate(self, contextID, &s, &i);
  if (stackIndex) *stackIndex = found ? s : 0;
  if (arrayIndex) *arrayIndex = found ? i : 0;
  return found ? arrayAt(self->_contextArrayStack, s) : nil;
}

// Moves the array holding contextID to the top of the stack.
void moveToTop(VLSession* self, KSString* contextID) {
  uint32_t s = 0, i = 0;
  KSMutableArray* stack = self->_contextArrayStack;
  if (!locate(self, contextID, &s, &i) || s + 1 == stack->count()) return;
  KSMutableArray* ids = KSRetain(arrayAt(stack, s));
  stack->removeObjectAtIndex(s);
  stack->addObject(ids);
  KSRelease(ids);
}

void rearrangeContextArrayStack(VLSession* self, SEL) { moveToTop(self, currentContextID(self)); }

void removeIDAndRecord(VLSession* self, KSMutableArray* ids, uint32_t index) {
  self->_contextRecords->removeObjectForKey(ks::as<KSString>(ids->objectAtIndex(index)));
  ids->removeObjectAtIndex(index);
}

// A new run on a full stack would push the oldest array off it, so the
// oldest, emptied of its IDs and records, serves as the new run's array
// instead of a new one made each request. Only an array held by nobody
// but the stack serves, so no holder sees it refilled. Answers it retained
// and off the stack, or nil.
KSMutableArray* takeOldestArray(VLSession* self, uint32_t size) {
  KSMutableArray* stack = self->_contextArrayStack;
  if (size == 0 || stack->count() < size) return nil;
  KSMutableArray* oldest = arrayAt(stack, 0);
  if (ks::rootFace(oldest)->retainCount() != 1) return nil;
  KSRetain(oldest);
  while (oldest->count() > 0) removeIDAndRecord(self, oldest, 0);
  stack->removeObjectAtIndex(0);
  return oldest;
}

void savePageForChange(VLSession* self, SEL, VLComponent* page, BOOL changed) {
  KSString* contextID = currentContextID(self);
  if (!contextID) return;
  uint32_t size = pageCacheSize();
  KSMutableArray* stack = self->_contextArrayStack;
  KSMutableArray* newest = stack ? ks::as<KSMutableArray>(stack->lastObject()) : nil;
  // Asked once: moving a run up changes no record.
  bool cached = recordFor(self, contextID) != nil;
  if (!stack) {
    self->_contextArrayStack = stack = KSMutableArray::class_()->allocWithZone(self->zone())->init();
    self->_contextRecords = KSMutableDictionary::class_()->allocWithZone(self->zone())->init();
  } else if (cached) {
    // Only a cached ID lies in an array that can move up; nearly every
    // save files a new context's ID, which lies in none.
    self->_rearrangeContextArrayStack();
  }
  // Same page as the last answer of the newest array? Then it joins that run.
  bool startNew = changed || !newest;
  if (newest && newest->count() > 0) {
    VLTransactionRecord* last = recordFor(self, ks::as<KSString>(newest->lastObject()));
    if (!last || last->responsePage() != page) startNew = true;
  }
  KSMutableArray* chosen = startNew ? nil : newest;
  // An ID filed again (counters stopped) leaves its old place, so that it
  // lies in one array only and trimming never drops the new record. It
  // goes before a new run's array is chosen, so an array it empties is not
  // counted as filling the stack.
  uint32_t s = 0, i = 0;
  if (cached && search(stack, contextID, &s, &i)) {
    KSMutableArray* ids = arrayAt(stack, s);
    ids->removeObjectAtIndex(i);
    if (ids->count() == 0 && ids != chosen) stack->removeObjectAtIndex(s);
  }
  if (startNew) {
    chosen = takeOldestArray(self, size);
    if (!chosen) chosen = KSMutableArray::class_()->allocWithZone(self->zone())->init();
    stack->addObject(chosen);
    KSRelease(chosen);
  }
  VLTransactionRecord* record =
      VLTransactionRecord::class_()->allocWithZone(self->zone())->initWithResponsePage_context(page,
                                                                                               self->_currentContext);
  self->_contextRecords->setObject_forKey(record, contextID);
  KSRelease(record);
  chosen->addObject(contextID);
  while (chosen->count() > size) removeIDAndRecord(self, chosen, 0);
  if (chosen->count() == 0) stack->removeLastObject();
  while (stack->count() > size) {
    KSMutableArray* oldest = arrayAt(stack, 0);
    while (oldest->count() > 0) removeIDAndRecord(self, oldest, 0);
    stack->removeObjectAtIndex(0);
  }
}

void replacePage(VLSession* self, SEL, VLComponent* page) {
  if (VLTransactionRecord* record = recordFor(self, currentContextID(self))) record->setResponsePage(page);
}

void savePage(VLSession* self, SEL, VLComponent* page) {
  VLContext* context = self->_currentContext;
  if (context && context->_pageReplaced()) self->_replacePage(page);
  else self->_savePage_forChange(page, context ? context->_pageChanged() : NO);
}

void saveCurrentPage(VLSession* self, SEL) {
  id application = VLApp;
  if (pageCacheSize() == 0 || !self->_currentContext) return;
  VLComponent* page = self->_currentContext->_pageComponent();
  if (!page || !ks::send<BOOL>(object(page), sel<"_isPage">())) return;
  if (velora::useEarlierRelease(application, warnedSavePage, sel<"savePage:">(),
                                "-savePage: on VLSession by reimplementing it there instead of on VLApplication.")) {
    ks::send<void>(application, sel<"savePage:">(), page);
    return;
  }
  self->savePage(page);
}

KSMutableDictionary* permanentPageCache(VLSession* self, SEL) {
  if (!self->_permanentPageCache) {
    self->_permanentPageCache = KSMutableDictionary::class_()->allocWithZone(self->zone())->init();
    self->_permanentContextIDArray = KSMutableArray::class_()->allocWithZone(self->zone())->init();
  }
  return self->_permanentPageCache;
}

void savePageInPermanentCache(VLSession* self, SEL, VLComponent* page) {
  KSString* contextID = currentContextID(self);
  if (!contextID) return;
  KSMutableDictionary* cache = ks::send<KSMutableDictionary*>(self, sel<"_permanentPageCache">());
  KSMutableArray* ids = self->_permanentContextIDArray;
  // The check comes before the addition: the cache holds up to its size plus one.
  if (ids->count() > permanentPageCacheSize()) {
    cache->removeObjectForKey(ks::as<KSString>(ids->objectAtIndex(0)));
    ids->removeObjectAtIndex(0);
  }
  if (!cache->objectForKey(contextID)) ids->addObject(contextID);
  cache->setObject_forKey(object(page), contextID);
}

VLComponent* permanentPageWithContextID(VLSession* self, SEL, KSString* contextID) {
  if (!self->_permanentPageCache || !contextID) return nil;
  return component(self->_permanentPageCache->objectForKey(contextID));
}

VLComponent* awakened(VLSession* self, VLComponent* page) {
  if (page) ks::send<void>(object(page), sel<"_awakeInContext:">(), self->_currentContext);
  return page;
}

VLComponent* restorePageForContextID(VLSession* self, SEL, KSString* contextID) {
  VLTransactionRecord* record = recordFor(self, contextID);
  if (record && record->responsePage()) {
    // Backtracking to a page makes its run the most recent again.
    if (self->_contextArrayStack) moveToTop(self, contextID);
    return awakened(self, record->responsePage());
  }
  return awakened(self, self->_permanentPageWithContextID(contextID));
}

KSString* contextIDMatching(VLSession* self, SEL, KSString* contextID, KSString* senderID) {
  if (!recordFor(self, contextID)) return nil;
  uint32_t s = 0, i = 0;
  if (!locate(self, contextID, &s, &i)) return nil;
  KSMutableArray* stack = self->_contextArrayStack;
  KSMutableArray* ids = arrayAt(stack, s);
  KSString* following = nil;
  if (i + 1 < ids->count()) {
    following = ks::as<KSString>(ids->objectAtIndex(i + 1));
  } else if (s + 1 < stack->count()) {
    KSMutableArray* next = arrayAt(stack, s + 1);
    if (next->count() > 0) following = ks::as<KSString>(next->objectAtIndex(0));
  }
  VLTransactionRecord* record = recordFor(self, following);
  return record && record->isMatchingContextID_requestSenderID(contextID, senderID) ? following : nil;
}

VLApplication* app() { return ks::as<VLApplication>(VLApp); }

int counterIncrementingEnabledFlag(Class, SEL) {
  ks::HeldLock held(velora::applicationLock(app()));
  return TheCounterIncrementingEnabledFlag.load();
}

void setContextCounterIncrementingEnabled(Class, SEL, BOOL flag) {
  VLApplication* application = app();
  ks::HeldLock held(velora::applicationLock(application));
  int now = TheCounterIncrementingEnabledFlag += flag ? -1 : 1;
  application->logWithFormat(str<"============ setting TheCounterIncrementingEnabledFlag == %d ==============">(), now);
}

}  // namespace

namespace velora {
bool contextCountersAdvance() { return TheCounterIncrementingEnabledFlag.load() == 0; }
}  // namespace velora

KS_REGISTER_CATEGORY(VLSession, VLPageManagement,
                     {ks::method<savePage>("savePage:"),
                      ks::method<savePageInPermanentCache>("savePageInPermanentCache:"),
                      ks::method<restorePageForContextID>("restorePageForContextID:")});
KS_REGISTER_CATEGORY(VLSession, VLPageCachePrivate,
                     {ks::method<saveCurrentPage>("_saveCurrentPage"),
                      ks::method<savePageForChange>("_savePage:forChange:"), ks::method<replacePage>("_replacePage:"),
                      ks::method<contextArrayForContextID>("_contextArrayForContextID:stackIndex:contextArrayIndex:"),
                      ks::method<rearrangeContextArrayStack>("_rearrangeContextArrayStack"),
                      ks::method<contextIDMatching>("_contextIDMatchingContextID:requestSenderID:"),
                      ks::method<permanentPageCache>("_permanentPageCache"),
                      ks::method<permanentPageWithContextID>("_permanentPageWithContextID:")},
                     {ks::method<counterIncrementingEnabledFlag>("__counterIncrementingEnabledFlag"),
                      ks::method<setContextCounterIncrementingEnabled>("__setContextCounterIncrementingEnabled:")});
