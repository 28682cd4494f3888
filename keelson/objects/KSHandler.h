// Handler frames: the record a catching function keeps on its stack, the
// per-thread stack of frames in force, alternate handlers, the raise
// function and the uncaught-exception path. A frame is in force from
// _KSAddHandler2 until _KSRemoveHandler2 or until a raise pops it; the
// stack lists the frames in force bottom first, and every frame in it
// belongs to the thread whose stack it is.
//
// The jump back to a frame is a C++ throw of ks::Raise: raising pops the
// innermost frame, runs its alternate handlers, stores the exception in it
// and throws; the guarded-block macros at the end of this file are a
// try/catch around the block, so C++ destructors run on the way out. With
// no frame in force a raise never throws: the process ends.
//
//   KS_DURING
//     work();                       // may raise
//   KS_HANDLER
//     log(localException->name());  // the frame is already popped here
//   KS_ENDHANDLER
#pragma once

#include <cstdint>

#include "runtime/obrt_types.h"

struct KSException;
struct KSThreadRecord;

// Called with the exception passing through the frame it is attached to,
// or with nil when the frame is discarded by an out-of-order removal.
typedef void (*KSAltHandlerFunction)(KSException* exception, void* context);

struct KSAltHandlerEntry {
  uint32_t id;
  KSAltHandlerFunction function;
  void* context;
};

// A frame's alternate handlers, in the order they were added. Created with
// room for 12, grown by 6; freed with its frame.
struct KSAltHandlerList {
  uint32_t capacity;
  uint32_t count;
  KSAltHandlerEntry entries[];
};

// A handler frame. jumpState stands where the jump buffer stood: 0 while
// the frame's block runs, 1 once a raise has been sent to the frame.
struct KSHandler2 {
  uintptr_t jumpState;
  KSException* exception;
  KSAltHandlerList* altHandlers;
  KSThreadRecord* thread;
  uint32_t reserved;
};

// One per thread: the frames in force, bottom first. Created with room for
// 32, grown by 16, never shrunk.
struct KSHandlerStack {
  uint32_t lastAltHandlerId;
  uint32_t capacity;
  uint32_t count;
  KSHandler2* frames[];
};

typedef void (*KSExceptionRaiser)(KSException* exception);
typedef void (*KSUncaughtExceptionHandler)(KSException* exception);

extern "C" {

// Exception-handler logging (the "with logging" texts); off by default.
extern BOOL _KSExceptionLogging;
// The raise function (_KSRaiseError by default) and the uncaught-exception
// handler (none by default), process-wide and meant to be set at start-up
// through _KSSetExceptionRaiser and KSSetUncaughtExceptionHandler.
extern KSExceptionRaiser __KSExceptionRaiser;
extern KSUncaughtExceptionHandler _KSUncaughtExceptionHandler;

// Puts frame in force on the calling thread: clears its exception and
// alternate handlers, records the thread and pushes it. Creates or grows
// the thread's stack as needed (default zone).
void _KSAddHandler2(KSHandler2* frame);
// The same for a caller that holds the calling thread's record
// (_KSCurrentThreadRecord) already, which must be thread.
void _KSAddHandler2ForThread(KSHandler2* frame, KSThreadRecord* thread);
// Takes frame out of force. The top frame is popped and its alternate
// handlers discarded silently. A frame below the top is removed together
// with every frame above it, after the "not properly removed" log line;
// the frames above have their alternate handlers called with nil. A frame
// not in force only logs "*** Attempt to remove unrecognized exception handler".
void _KSRemoveHandler2(KSHandler2* frame);
// The exception a raise stored in frame (nil before a raise).
KSException* _KSExceptionObjectFromHandler2(KSHandler2* frame);
// The older names of the three functions above.
void _KSAddHandler(KSHandler2* frame);
void _KSRemoveHandler(KSHandler2* frame);
KSException* _KSExceptionObjectFromHandler(KSHandler2* frame);

// Attaches function (with context) to the innermost frame and answers its
// identifier, never 0; answers 0 and attaches nothing without a frame.
uint32_t _KSAddAltHandler2(KSAltHandlerFunction function, void* context);
// Detaches the alternate handler with that identifier (the first found from
// the bottom frame up); an unknown identifier is ignored.
void _KSRemoveAltHandler2(uint32_t handlerId);
// The number of frames in force on the calling thread (0 without a stack).
uint32_t _KSExceptionHandlerCount(void);
// At thread end: frees every frame's alternate handlers and the stack in
// *stackField, and clears the field.
void _KSClearExceptionStack(KSHandlerStack** stackField);

// The default raise: with a frame in force, pops it, runs its alternate
// handlers with the exception, stores the exception in the frame and throws
// ks::Raise to the frame's guarded block. Without one, calls the uncaught
// exception handler, flushes standard output, logs a stack text and then
// "*** Uncaught exception: <name> reason" as the last lines, and ends the
// process (abort(); hangs in pause() instead when
// KSHangOnUncaughtException is set). Never returns.
[[noreturn]] void _KSRaiseError(KSException* exception);
// The current raise function, and its replacement; nil restores _KSRaiseError.
KSExceptionRaiser _KSExceptionRaiser(void);
void _KSSetExceptionRaiser(KSExceptionRaiser raiser);

// The function an uncaught exception is handed to before the process ends
// (none by default). It may leave by its own means.
KSUncaughtExceptionHandler KSGetUncaughtExceptionHandler(void);
void KSSetUncaughtExceptionHandler(KSUncaughtExceptionHandler handler);
}

namespace ks {

// What a raise throws. Not derived from std::exception: only guarded blocks
// catch it. frame is the frame the raise was sent to.
struct Raise {
  KSHandler2* frame;
  KSException* exception;
};

// The frame of one guarded block, in force for the scope. Leaving the block
// by any way other than a raise takes the frame out of force: normally or by
// return silently, while a foreign C++ exception passing the block (seen by
// the catch-all that KS_ENDHANDLER adds) first calls the frame's alternate
// handlers with nil.
class HandlerScope {
 public:
  explicit HandlerScope(KSHandler2* frame) : frame_(frame) { _KSAddHandler2(frame); }
  // With the calling thread's record, looked up by the caller.
  HandlerScope(KSHandler2* frame, KSThreadRecord* thread) : frame_(frame) { _KSAddHandler2ForThread(frame, thread); }
  ~HandlerScope() {
    if (inForce_) abandon(false);
  }
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;

  // The block is done: the frame leaves the stack.
  void leave() {
    if (inForce_) {
      inForce_ = false;
      _KSRemoveHandler2(frame_);
    }
  }
  // The block's catch received raise: answers the exception for the handler.
  KSException* caught(const Raise& raise);
  // A C++ exception other than a raise is leaving the block.
  void foreignException() {
    if (inForce_) abandon(true);
  }

 private:
  void abandon(bool foreign);

  KSHandler2* frame_;
  bool inForce_ = true;
};

}  // namespace ks

// The guarded-block macros. KS_VOIDRETURN and KS_VALUERETURN leave the
// innermost guarded block and return from the function; a plain return
// inside the block is safe as well.
#define KS_DURING                           \
  {                                         \
    KSHandler2 _ksFrame;                    \
    ::ks::HandlerScope _ksScope(&_ksFrame); \
    try {
// KS_DURING for a caller that holds the calling thread's record already.
#define KS_DURING_ON_THREAD(thread)                   \
  {                                                   \
    KSHandler2 _ksFrame;                              \
    ::ks::HandlerScope _ksScope(&_ksFrame, (thread)); \
    try {
#define KS_HANDLER                      \
  _ksScope.leave();                     \
  }                                     \
  catch (const ::ks::Raise& _ksRaise) { \
    [[maybe_unused]] KSException* localException = _ksScope.caught(_ksRaise);
#define KS_ENDHANDLER            \
  }                              \
  catch (...) {                  \
    _ksScope.foreignException(); \
    throw;                       \
  }                              \
  }
#define KS_VOIDRETURN \
  do {                \
    _ksScope.leave(); \
    return;           \
  } while (0)
#define KS_VALUERETURN(value, type) \
  do {                              \
    type _ksValue = (value);        \
    _ksScope.leave();               \
    return _ksValue;                \
  } while (0)
