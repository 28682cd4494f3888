// Walking the calling thread's stack. Return addresses come from the
// unwinder, so the walk works in builds that keep no frame pointers; a
// frame's address is the unwinder's address for that frame (the stack
// pointer of its caller at the call). A link to the next frame outward is
// accepted only while it lies above the frame it leaves and at most 0x3000
// bytes above it, and a link of 0x7FF or less ends the walk; at most 408
// frames are visited, so a chain that loops or runs wild ends there.
#pragma once

#include <cstdint>

#include "runtime/obrt_types.h"

struct KSString;

extern "C" {
// The frame n + 1 links above the caller of this function; 0 when the chain ends first.
void* KSFrameAddress(uint32_t n);
// The return address stored in that frame (where it returns to), or 0.
void* KSReturnAddress(uint32_t n);
// The number of accepted links above the caller's frame.
uint32_t KSCountFrames(void);
// The caller's frame.
void* _KSFirstFrameAddress(void);
// The link from frame to its caller's frame on the calling thread's stack;
// 0 when it fails the rule above or frame is not one of the stack's frames.
void* _KSNextFrameAddress(void* frame);
// The return address stored in frame (into its caller), or 0 for a frame
// that is not one of the calling thread's.
void* _KSReturnAddressFromFrameAddress(void* frame);
// An autoreleased mutable string: the return address of every accepted
// frame from the caller outward, each formatted with format (nil: "0x%x",
// printed with all 64 bits), joined by separator (nil: " ").
KSString* KSStringFromStack(KSString* format, KSString* separator);
}

namespace ks {

enum : uint32_t { kStackFrameLimit = 408, kStackLinkSpan = 0x3000, kStackLinkFloor = 0x7FF };

struct StackFrame {
  uintptr_t address;        // the frame
  uintptr_t returnAddress;  // where it returns to
};

// How many of the n frames, innermost first, the rule accepts: the first
// always (when n > 0 and its address is above the floor), every later one
// while its link from the one before is accepted; never more than the limit.
uint32_t acceptedFrames(const StackFrame* frames, uint32_t n);

// The accepted frames of the calling thread, skip frames above the caller
// of this function first (0: the caller's own frame first), into out.
uint32_t collectStack(uint32_t skip, StackFrame* out, uint32_t capacity);

}  // namespace ks
