// Handler frames and the raise. Every thread's stack holds exactly the frames
// in force on it, bottom first, with slots above count cleared; a frame's
// alternate-handler list exists only while the frame has had one added, and
// goes when the frame leaves the stack.
#include "keelson/objects/KSHandler.h"

#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSPerThread.h"
#include "keelson/os/KSDebugSwitches.h"
#include "keelson/os/KSZone.h"

extern "C" {
BOOL _KSExceptionLogging = NO;
KSExceptionRaiser __KSExceptionRaiser = _KSRaiseError;
KSUncaughtExceptionHandler _KSUncaughtExceptionHandler = nullptr;
}

namespace {

constexpr uint32_t initialStackCapacity = 32;
constexpr uint32_t stackGrowth = 16;
constexpr uint32_t initialAltCapacity = 12;
constexpr uint32_t altGrowth = 6;


size_t stackBytes(uint32_t capacity) { return sizeof(KSHandlerStack) + size_t(capacity) * sizeof(KSHandler2*); }
size_t altBytes(uint32_t capacity) { return sizeof(KSAltHandlerList) + size_t(capacity) * sizeof(KSAltHandlerEntry); }

void freeAltHandlers(KSHandler2* frame) {
  if (frame->altHandlers) {
    KSZoneFree(nullptr, frame->altHandlers);
    frame->altHandlers = nullptr;
  }
}

// Calls the frame's alternate handlers in list order with exception, then
// frees the list. raiseFrame is the frame a raise is going to (for the log
// text); nil for a frame being discarded.
void runAltHandlers(KSHandler2* frame, KSException* exception, KSHandler2* discardedFor) {
  KSAltHandlerList* list = frame->altHandlers;
  if (!list) return;
  for (uint32_t i = 0; i < list->count; i++) {
    const KSAltHandlerEntry& entry = list->entries[i];
    if (_KSExceptionLogging) {
      if (discardedFor) {
        // Handler functions are printed as addresses.
        ks::log("Invoking alt handler (%x, %x) while removing non-top handler %x\n",
                entry.function, entry.context, discardedFor);
      } else {
        ks::log("Invoking alt handler (%x, %x) while raising exception %@ with handler %x\n",
                entry.function, entry.context, exception, frame);
      }
    }
    entry.function(exception, entry.context);
  }
  freeAltHandlers(frame);
}

// The index of frame in stack, searched from the top; -1 when not in force.
int64_t indexOf(const KSHandlerStack* stack, const KSHandler2* frame) {
  for (int64_t i = int64_t(stack->count) - 1; i >= 0; i--)
    if (stack->frames[i] == frame) return i;
  return -1;
}

// Removes the frames above index k, newest first, calling their alternate
// handlers with nil: what happens to frames whose code jumped out without
// removing them.
void discardAbove(KSHandlerStack* stack, uint32_t k) {
  KSHandler2* kept = stack->frames[k];
  for (uint32_t i = stack->count; i-- > k + 1;) {
    KSHandler2* frame = stack->frames[i];
    runAltHandlers(frame, nullptr, kept);
    stack->frames[i] = nullptr;
  }
  stack->count = k + 1;
}

void logNotProperlyRemoved() {
  ks::log(
      "*** Exception handlers were not properly removed. Some code has jumped or returned out of an "
      "KS_DURING...KS_HANDLER region without using the KS_VOIDRETURN or KS_VALUERETURN macros.\n");
}

// Pops the top frame for a raise of exception and hands the exception to it.
KSHandler2* popForRaise(KSHandlerStack* stack, KSException* exception) {
  KSHandler2* frame = stack->frames[--stack->count];
  stack->frames[stack->count] = nullptr;
  runAltHandlers(frame, exception, nullptr);
  frame->exception = exception;
  frame->jumpState = 1;
  return frame;
}

// "0x..." return addresses of the calling stack, separated by blanks.
std::string stackText() {
  void* addresses[64];
  int n = backtrace(addresses, 64);
  std::string text;
  char buffer[24];
  for (int i = 1; i < n; i++) {  // the first is this function
    snprintf(buffer, sizeof buffer, "0x%lx", ks::pointerBits(addresses[i]));
    if (!text.empty()) text += ' ';
    text += buffer;
  }
  return text;
}

[[noreturn]] void uncaught(KSException* exception) {
  if (_KSExceptionLogging) ks::log("Raising exception %@ without top level handler\n", exception);
  if (_KSUncaughtExceptionHandler) _KSUncaughtExceptionHandler(exception);
  // What the program printed comes before the end it led to, and the name
  // and reason close standard error, where a reader of a dead process's
  // output looks first.
  fflush(stdout);
  ks::log("stack: %s\n", stackText().c_str());
  ks::log("*** Uncaught exception: <%@> %@\n", exception->name(), exception->reason());
  if (KSHangOnUncaughtException) {
    for (;;) pause();
  }
  abort();
}

// The stack frame is pushed on when the thread has none yet, it is full,
// or pushes are logged.
[[gnu::noinline]] KSHandlerStack* stackForPush(KSThreadRecord* thread, KSHandler2* frame) {
  KSHandlerStack* stack = thread->excHandlers;
  if (!stack) {
    stack = static_cast<KSHandlerStack*>(KSZoneCalloc(nullptr, 1, stackBytes(initialStackCapacity)));
    stack->capacity = initialStackCapacity;
    thread->excHandlers = stack;
    ks::armThreadEnd();
    if (_KSExceptionLogging) ks::log("Creating exception handler stack %x for thread %x\n", stack, thread);
  } else if (stack->count >= stack->capacity) {
    uint32_t capacity = stack->capacity + stackGrowth;
    stack = static_cast<KSHandlerStack*>(KSZoneRealloc(nullptr, stack, stackBytes(capacity)));
    memset(&stack->frames[stack->capacity], 0, stackGrowth * sizeof(KSHandler2*));
    stack->capacity = capacity;
    thread->excHandlers = stack;
    if (_KSExceptionLogging) {
      ks::log("Grew exception handler stack %x for thread %x to %d slots\n", stack, thread, capacity);
    }
  }
  if (_KSExceptionLogging) ks::log("Added top exception handler %x for stack %x for thread %x\n", frame, stack, thread);
  return stack;
}

[[gnu::noinline]] void removeHandler(KSHandler2* frame, KSThreadRecord* thread, KSHandlerStack* stack) {
  if (!stack || stack->count == 0) {
    ks::log("*** Attempt to remove unrecognized exception handler 0x%x\n", frame);
    return;
  }
  // On top?
  if (stack->frames[stack->count - 1] == frame) {
    freeAltHandlers(frame);
    stack->frames[--stack->count] = nullptr;
    if (_KSExceptionLogging) {
      ks::log("Removed top exception handler %x for stack %x for thread %x\n", frame, stack, thread);
    }
    return;
  }
  if (_KSExceptionLogging) {
    ks::log("Removal of handler %x requested for stack %x for thread %x -- not on top\n", frame, stack, thread);
  }
  int64_t k = indexOf(stack, frame);
  if (k < 0) {
    ks::log("*** Attempt to remove unrecognized exception handler 0x%x\n", frame);
    return;
  }
  logNotProperlyRemoved();
  discardAbove(stack, uint32_t(k));
  freeAltHandlers(frame);
  stack->frames[k] = nullptr;
  stack->count = uint32_t(k);
  if (_KSExceptionLogging) {
    ks::log("Removed non-top exception handler %x for stack %x for thread %x\n", frame, stack, thread);
  }
}

}  // namespace

// Every guarded block comes here: the usual push, with room on the stack
// and the log off, does nothing else.
inline void addHandler(KSHandler2* frame, KSThreadRecord* thread) {
  KSHandlerStack* stack = thread->excHandlers;
  if (!stack || stack->count >= stack->capacity || _KSExceptionLogging) stack = stackForPush(thread, frame);
  frame->jumpState = 0;
  frame->exception = nullptr;
  frame->altHandlers = nullptr;
  frame->thread = thread;
  frame->reserved = 0;
  stack->frames[stack->count++] = frame;
}

extern "C" {

void _KSAddHandler2(KSHandler2* frame) { addHandler(frame, ks::currentThreadRecord()); }
void _KSAddHandler2ForThread(KSHandler2* frame, KSThreadRecord* thread) { addHandler(frame, thread); }

void _KSRemoveHandler2(KSHandler2* frame) {
  KSThreadRecord* thread = frame->thread;
  KSHandlerStack* stack = thread ? thread->excHandlers : nullptr;
  // The usual removal: the top frame, no alternate handlers, the log off.
  if (stack && stack->count != 0 && stack->frames[stack->count - 1] == frame && !frame->altHandlers &&
      !_KSExceptionLogging) {
    stack->frames[--stack->count] = nullptr;
    return;
  }
  removeHandler(frame, thread, stack);
}

KSException* _KSExceptionObjectFromHandler2(KSHandler2* frame) { return frame->exception; }
void _KSAddHandler(KSHandler2* frame) { _KSAddHandler2(frame); }
void _KSRemoveHandler(KSHandler2* frame) { _KSRemoveHandler2(frame); }
KSException* _KSExceptionObjectFromHandler(KSHandler2* frame) { return _KSExceptionObjectFromHandler2(frame); }

uint32_t _KSAddAltHandler2(KSAltHandlerFunction function, void* context) {
  KSThreadRecord* thread = ks::currentThreadRecord();
  KSHandlerStack* stack = thread->excHandlers;
  if (!stack || stack->count == 0) {
    if (_KSExceptionLogging) {
      ks::log("*** No current exception handler for alt proc 0x%x -- ignoring\n", function);
    }
    return 0;
  }
  KSHandler2* frame = stack->frames[stack->count - 1];
  KSAltHandlerList* list = frame->altHandlers;
  if (!list) {
    list = static_cast<KSAltHandlerList*>(KSZoneMalloc(nullptr, altBytes(initialAltCapacity)));
    list->capacity = initialAltCapacity;
    list->count = 0;
    frame->altHandlers = list;
  } else if (list->count >= list->capacity) {
    list = static_cast<KSAltHandlerList*>(KSZoneRealloc(nullptr, list, altBytes(list->capacity + altGrowth)));
    list->capacity += altGrowth;
    frame->altHandlers = list;
  }
  if (++stack->lastAltHandlerId == 0) stack->lastAltHandlerId = 1;
  uint32_t handlerId = stack->lastAltHandlerId;
  if (_KSExceptionLogging) {
    ks::log("Adding alt handler %d (proc %x) to handler %x for thread %x\n", handlerId,
            function, frame, thread);
  }
  list->entries[list->count++] = KSAltHandlerEntry{handlerId, function, context};
  return handlerId;
}

void _KSRemoveAltHandler2(uint32_t handlerId) {
  KSThreadRecord* thread = ks::currentThreadRecord();
  if (KSHandlerStack* stack = thread->excHandlers) {
    for (uint32_t f = 0; f < stack->count; f++) {
      KSHandler2* frame = stack->frames[f];
      KSAltHandlerList* list = frame->altHandlers;
      if (!list) continue;
      for (uint32_t i = 0; i < list->count; i++) {
        if (list->entries[i].id != handlerId) continue;
        memmove(&list->entries[i], &list->entries[i + 1], (list->count - i - 1) * sizeof(KSAltHandlerEntry));
        list->count--;
        if (_KSExceptionLogging) {
          ks::log("Removing alt handler %d to handler %x for thread %x\n", handlerId, frame, thread);
        }
        return;
      }
    }
  }
  if (_KSExceptionLogging) ks::log("Alt handler %d for thread %x not found\n", handlerId, thread);
}

uint32_t _KSExceptionHandlerCount(void) {
  KSHandlerStack* stack = ks::currentThreadRecord()->excHandlers;
  return stack ? stack->count : 0;
}

void _KSClearExceptionStack(KSHandlerStack** stackField) {
  KSHandlerStack* stack = *stackField;
  if (!stack) return;
  if (_KSExceptionLogging) {
    ks::log("Clearing exception handler stack %x for thread %x\n", stack, ks::currentThreadRecord());
  }
  for (uint32_t i = 0; i < stack->count; i++) freeAltHandlers(stack->frames[i]);
  *stackField = nullptr;
  KSZoneFree(nullptr, stack);
}

void _KSRaiseError(KSException* exception) {
  KSHandlerStack* stack = ks::currentThreadRecord()->excHandlers;
  if (!stack || stack->count == 0) uncaught(exception);
  KSHandler2* frame = popForRaise(stack, exception);
  if (_KSExceptionLogging) ks::log("Raising exception %@ with handler\n", exception);
  throw ks::Raise{frame, exception};
}

KSExceptionRaiser _KSExceptionRaiser(void) { return __KSExceptionRaiser; }

void _KSSetExceptionRaiser(KSExceptionRaiser raiser) { __KSExceptionRaiser = raiser ? raiser : _KSRaiseError; }

KSUncaughtExceptionHandler KSGetUncaughtExceptionHandler(void) { return _KSUncaughtExceptionHandler; }

void KSSetUncaughtExceptionHandler(KSUncaughtExceptionHandler handler) {
  if (_KSExceptionLogging) {
    ks::log("Changing uncaught exception handler from %x to %x\n", _KSUncaughtExceptionHandler,
            handler);
  }
  _KSUncaughtExceptionHandler = handler;
}

}  // extern "C"

namespace ks {

KSException* HandlerScope::caught(const Raise& raise) {
  inForce_ = false;
  if (raise.frame == frame_) return frame_->exception;
  // The raise went to a frame that had no guarded block of its own; the
  // exception goes on to this one as though raised again.
  KSHandlerStack* stack = frame_->thread->excHandlers;
  int64_t k = stack ? indexOf(stack, frame_) : -1;
  if (k < 0) {
    frame_->exception = raise.exception;
    frame_->jumpState = 1;
    return raise.exception;
  }
  if (uint32_t(k) + 1 < stack->count) {
    logNotProperlyRemoved();
    discardAbove(stack, uint32_t(k));
  }
  return popForRaise(stack, raise.exception)->exception;
}

void HandlerScope::abandon(bool foreign) {
  inForce_ = false;
  KSHandlerStack* stack = frame_->thread->excHandlers;
  if (!stack || indexOf(stack, frame_) < 0) return;  // a raise popped it already
  if (foreign && stack->frames[stack->count - 1] == frame_) {
    // The frame is discarded, not removed: its alternate handlers clean up.
    runAltHandlers(frame_, nullptr, frame_);
  }
  _KSRemoveHandler2(frame_);
}

}  // namespace ks
