// The records a run loop keeps besides its object: counted object lists,
// mode infos with their port sets, and the functions that the loop's files
// share. An object list's elements are retained; the list goes, its
// elements released last first, when its share count reaches 0.
#pragma once

#include <cstdint>

#include "keelson/os/KSRunLoop.h"

struct KSRunLoopObjectList {
  uint32_t count;
  uint32_t capacity;
  uint32_t shares;
  id elements[];
};

// The ports of one mode, each listed once per addition, and the runtime
// set holding each distinct one.
struct KSRunLoopPortSet {
  KSRunLoopObjectList* ports;
  port_set_name_t set;
};

struct KSRunLoopModeInfo {
  KSRunLoopModeInfo* link;
  KSString* mode;
  double timerHint;  // no timer of the mode fires before it, while valid
  bool timerHintValid;
  KSRunLoopObjectList* limitDelegates;  // built when needed, dropped when the ports change
  KSRunLoopPortSet portSet;
};

namespace ks::runloop {

KSRunLoopObjectList* newList(uint32_t capacity);
// Appends object, retained, growing the list to twice plus one when full.
void append(KSRunLoopObjectList** list, id object);
// Inserts object, retained, before index.
void insertAt(KSRunLoopObjectList** list, uint32_t index, id object);
// Takes the element at index out without releasing it.
id takeAt(KSRunLoopObjectList* list, uint32_t index);
uint32_t indexOf(const KSRunLoopObjectList* list, id object);  // UINT32_MAX when absent
void share(KSRunLoopObjectList* list);
// Gives up one share; the last one releases the elements and frees the list.
void unshare(KSRunLoopObjectList* list);

// Gives up a share of a list for the scope, when one was taken.
class ListShare {
 public:
  explicit ListShare(KSRunLoopObjectList* list) : list_(list) {
    if (list_) share(list_);
  }
  ~ListShare() {
    if (list_) unshare(list_);
  }
  ListShare(const ListShare&) = delete;
  ListShare& operator=(const ListShare&) = delete;

 private:
  KSRunLoopObjectList* list_;
};

// The mode's info, moved to the front; made when create is set and none exists.
KSRunLoopModeInfo* findModeInfo(KSRunLoop* loop, KSString* mode, bool create);
// Tells the monitors of an activity; answers whether any did work. Monitors
// that ask to quit are dropped when mayDrop.
bool informMonitors(KSRunLoop* loop, int activity, bool mayDrop);
bool isDefaultMode(KSString* mode);

// Timers and performs (KSRunLoop+Timers.cpp).
// Fires the due timers of the mode; answers whether a future timer date
// of the mode is known, in *date.
bool nextTimerInterval(KSRunLoop* loop, double* date, KSString* mode, KSRunLoopModeInfo* info);
void doPerformers(KSRunLoop* loop, KSString* mode, bool reclaim);
void freeTimers(KSRunLoop* loop);
void freePerformers(KSRunLoop* loop);

// Receive buffers (KSRunLoop+Receive.cpp): a port word, then the raw message.
void* takeBuffer();
void giveBackBuffer(void* buffer);
inline msg_header_t* messageOf(void* buffer) {
  return reinterpret_cast<msg_header_t*>(static_cast<char*>(buffer) + sizeof(void*));
}
inline KSPort*& portOf(void* buffer) { return *static_cast<KSPort**>(buffer); }
void makeReceiveLocks();

}  // namespace ks::runloop
