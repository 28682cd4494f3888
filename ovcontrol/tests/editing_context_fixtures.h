// Fixtures of the editing-context tests: generic records of one small
// entity, a context over a plain store, a listener that keeps every
// change notification, a context subclass that counts lockObject: and runs
// a handler for queued notifications, and a thread that runs beside the test.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "ovcontrol/OVEditingContext.h"

struct KSMutableArray;
struct OVGenericRecord;

// Keeps each notification it hears (retained, in order).
struct ECListener : KSObject {
  KS_CLASS_FACE(ECListener)
  KSMutableArray* _heard;
};

// Counts lockObject:; its handler records what a queued notification
// found, and raises when the user info says so; its delete processing
// raises while _failDeletes is set.
struct ECTestContext : OVEditingContext {
  KS_CLASS_FACE(ECTestContext)
  int _locks;
  int _handled;
  int _unprocessedAtHandler;  // unprocessed changes seen by the last handler run
  KSDictionary* _lastInfo;    // retained
  BOOL _failDeletes;
};

// A new autoreleased record of the entity "Item" (attributes name, size).
OVGenericRecord* makeItem(const char* name);
void setName(id item, const char* name);
// The object's "name" as text, "" when none.
std::string nameOf(id object);
// A key global ID of the entity "Item" with one key value.
OVGlobalID* itemGID(int key);

// An autoreleased context of cls over a new plain OVObjectStore.
OVEditingContext* newContext(Class cls = nullptr);

// Listens to the editing context's change notification of one context.
ECListener* listenTo(OVEditingContext* context);
void stopListening(ECListener* listener);
// The names of the objects under key in the n-th notification heard.
std::vector<std::string> heardNames(ECListener* listener, uint32_t n, KSString* key);
uint32_t heardCount(ECListener* listener);

// Whether the context's object set holds the object.
bool inSet(KSHashTable* table, id object);

// Makes the process multithreaded (a thread that does nothing).
void becomeMultiThreaded();

// A thread started at once; wait() returns once its body has returned.
class SideThread {
 public:
  explicit SideThread(std::function<void()> body);
  ~SideThread() { wait(); }
  SideThread(const SideThread&) = delete;
  SideThread& operator=(const SideThread&) = delete;
  void wait();

 private:
  std::function<void()> body_;
  std::atomic<bool> done_{false};
};

// Sleeps a little until flag is set (CI has two cores).
void waitFor(const std::atomic<bool>& flag);
