// The stack walk over the unwinder. Every walk starts in collectStack,
// which is never inlined, so the number of frames to skip is known: the
// unwinder's first frame is collectStack's own, the next one its caller's.
#include "keelson/objects/KSStack.h"

#include <unwind.h>

#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"

namespace {

struct Walk {
  ks::StackFrame* out;
  uint32_t capacity;
  uint32_t skip;
  uint32_t seen;
  uint32_t count;
};

_Unwind_Reason_Code visit(struct _Unwind_Context* context, void* data) {
  auto* walk = static_cast<Walk*>(data);
  // Bounded whatever the unwinder does: a chain that loops ends here.
  if (walk->seen++ >= walk->skip + ks::kStackFrameLimit + 1 || walk->count >= walk->capacity) return _URC_END_OF_STACK;
  if (walk->seen <= walk->skip) return _URC_NO_REASON;
  walk->out[walk->count++] = {static_cast<uintptr_t>(_Unwind_GetCFA(context)), 0};
  // The unwinder's address of frame k + 1 is where frame k returns to.
  if (walk->count > 1) walk->out[walk->count - 2].returnAddress = static_cast<uintptr_t>(_Unwind_GetIP(context));
  return _URC_NO_REASON;
}

// The calling thread's accepted frames from the caller of the public
// function that called this one (two above this frame) outward.
[[gnu::noinline]] uint32_t walkFromCallerOf(uint32_t extraSkip, ks::StackFrame* out, uint32_t capacity) {
  // One more than asked, so that the last frame kept knows its return address.
  ks::StackFrame raw[ks::kStackFrameLimit + 1];
  Walk walk{raw, capacity + 1 < ks::kStackFrameLimit + 1 ? capacity + 1 : ks::kStackFrameLimit + 1, 2 + extraSkip, 0,
            0};
  _Unwind_Backtrace(visit, &walk);
  uint32_t known = walk.count > 0 ? walk.count - 1 : 0;  // the last one's return address is not known
  // The outermost frame of a thread returns nowhere: the walk ends before it.
  for (uint32_t i = 0; i < known; i++)
    if (raw[i].returnAddress == 0) known = i;
  uint32_t n = ks::acceptedFrames(raw, known);
  if (n > capacity) n = capacity;
  for (uint32_t i = 0; i < n; i++) out[i] = raw[i];
  __asm__ volatile("" ::: "memory");  // keeps this frame a frame of its own
  return n;
}

}  // namespace

namespace ks {

uint32_t acceptedFrames(const StackFrame* frames, uint32_t n) {
  if (n == 0 || frames[0].address <= kStackLinkFloor) return 0;
  uint32_t accepted = 1;
  while (accepted < n && accepted < kStackFrameLimit) {
    uintptr_t from = frames[accepted - 1].address, to = frames[accepted].address;
    if (to <= kStackLinkFloor || to <= from || to - from > kStackLinkSpan) break;
    accepted++;
  }
  return accepted;
}

[[gnu::noinline]] uint32_t collectStack(uint32_t skip, StackFrame* out, uint32_t capacity) {
  uint32_t n = walkFromCallerOf(skip, out, capacity);
  __asm__ volatile("" ::: "memory");
  return n;
}

}  // namespace ks

namespace {

// The frames from the caller of the public function calling this one:
// this frame and the public one are skipped.
[[gnu::noinline]] uint32_t framesOfCaller(ks::StackFrame* out) {
  uint32_t n = ks::collectStack(2, out, ks::kStackFrameLimit);
  __asm__ volatile("" ::: "memory");
  return n;
}

}  // namespace

extern "C" {

[[gnu::noinline]] void* KSFrameAddress(uint32_t n) {
  ks::StackFrame frames[ks::kStackFrameLimit];
  uint32_t count = framesOfCaller(frames);
  return n + 1 < count ? reinterpret_cast<void*>(frames[n + 1].address) : nullptr;
}

[[gnu::noinline]] void* KSReturnAddress(uint32_t n) {
  ks::StackFrame frames[ks::kStackFrameLimit];
  uint32_t count = framesOfCaller(frames);
  return n + 1 < count ? reinterpret_cast<void*>(frames[n + 1].returnAddress) : nullptr;
}

[[gnu::noinline]] uint32_t KSCountFrames(void) {
  ks::StackFrame frames[ks::kStackFrameLimit];
  uint32_t count = framesOfCaller(frames);
  return count > 0 ? count - 1 : 0;
}

[[gnu::noinline]] void* _KSFirstFrameAddress(void) {
  ks::StackFrame frames[ks::kStackFrameLimit];
  uint32_t count = framesOfCaller(frames);
  return count > 0 ? reinterpret_cast<void*>(frames[0].address) : nullptr;
}

[[gnu::noinline]] void* _KSNextFrameAddress(void* frame) {
  ks::StackFrame frames[ks::kStackFrameLimit];
  uint32_t count = framesOfCaller(frames);
  for (uint32_t i = 0; i + 1 < count; i++)
    if (frames[i].address == ks::pointerBits(frame)) return reinterpret_cast<void*>(frames[i + 1].address);
  return nullptr;
}

[[gnu::noinline]] void* _KSReturnAddressFromFrameAddress(void* frame) {
  ks::StackFrame frames[ks::kStackFrameLimit];
  uint32_t count = framesOfCaller(frames);
  for (uint32_t i = 0; i < count; i++)
    if (frames[i].address == ks::pointerBits(frame)) return reinterpret_cast<void*>(frames[i].returnAddress);
  return nullptr;
}

[[gnu::noinline]] KSString* KSStringFromStack(KSString* format, KSString* separator) {
  ks::StackFrame frames[ks::kStackFrameLimit];
  uint32_t count = framesOfCaller(frames);
  KSMutableString* text = KSMutableString::class_()->stringWithCapacity(1024);
  // Addresses need all 64 bits; "%x" would print the low half.
  KSString* shown = format ? format : KSString::class_()->stringWithCString("0x%lx");
  KSString* between = separator ? separator : KSString::class_()->stringWithCString(" ");
  for (uint32_t i = 0; i < count; i++) {
    if (i) text->appendString(between);
    text->appendFormat(shown, frames[i].returnAddress);
  }
  return text;
}

}  // extern "C"
