// Argument frames and the calls made from them. A frame holds one message:
// a hidden result slot first when the result is a structure that does not
// come back in registers, then the receiver, the selector and each argument,
// each in a slot of its size rounded up to 8 bytes. A signature is the parsed form of a method type string with the
// frame offset of every argument; one is made per distinct string and kept
// for the life of the process. Calls from frames and methods made at run
// time go through libffi, so any type string this parser reads can be
// called and implemented. docs/forwarding.md tells the whole story.
#pragma once

#include <cstdint>

#include "runtime/obrt_types.h"

extern "C" {

// The memory image of a result that comes back in registers: a value of any
// type up to 16 bytes lies at the start of words, as it would in memory (a
// double in its first 8 bytes, a char in its first byte, a two-word
// structure in both). Read it with ks::resultAs<T> (runtime/ks_frame.h).
typedef struct obrt_retval {
  uint64_t words[2];
} obrt_retval;

// One argument of a signature. type points at the argument's encoding in
// the signature's type string (qualifiers included; it is not terminated
// where the encoding ends).
typedef struct obrt_argument_info {
  const char* type;
  uint32_t offset;  // in the frame
  uint32_t size;    // of the value (the slot is size rounded up to 8)
} obrt_argument_info;

typedef struct obrt_signature {
  const char* types;                    // the type string, as given (a copy)
  const char* returnType;               // points into types
  uint32_t argumentCount;               // receiver and selector included
  uint32_t frameLength;                 // bytes
  uint32_t returnSize;                  // 0 for void
  BOOL returnsInMemory;                 // a hidden result pointer takes slot 0
  const obrt_argument_info* arguments;  // argumentCount records
  const void* _private;                 // the runtime's own record of the call
} obrt_signature;

// The shared signature for a method type string such as "v24@0:8i16" or
// "{?=dd}@:d@" (offset numbers are optional and ignored: offsets are
// computed). Answers null, after one line on standard error, for a string it
// cannot read: unknown codes, bit fields, opaque or empty structures passed
// by value, long double inside a structure. Never freed.
const obrt_signature* obrt_signatureForTypes(const char* types);

// Size and alignment of the one type that starts at type; answers the
// character after it (and its offset digits), or null when unreadable.
const char* obrt_sizeOfType(const char* type, uint32_t* size, uint32_t* alignment);

// ---- Calls from frames.

// Sends sel to receiver with the arguments in frame (frameLength bytes,
// laid out for the method's type string) and answers the result's image.
// The types come from the method record that the look-up finds; a selector
// the receiver does not implement goes to the forwarding handler with the
// frame. A nil receiver answers zero. For structures that come back through
// memory use obrt_msgSendv_stret. Exceptions thrown by the method pass
// through to the caller.
obrt_retval obrt_msgSendv(id receiver, SEL sel, uint32_t frameLength, void* frame);
// The same for a method whose structure result comes back through memory:
// the result is written to result (which is also stored in the frame's
// hidden slot, the first 8 bytes).
void obrt_msgSendv_stret(void* result, id receiver, SEL sel, uint32_t frameLength, void* frame);
// Calls imp as a method of type types with the receiver, selector and
// arguments read from frame. result receives the image of a register result
// (16 bytes) or the structure itself for a result returned through memory.
void obrt_callWithFrame(IMP imp, const char* types, void* frame, uint32_t frameLength, void* result);

// ---- Methods made at run time.

// What runs when an implementation made by obrt_makeIMP is called, however
// it is called (a typed send, obrt_msgSend cast to the method's type, a
// frame call): the arguments come as a frame laid out for signature; the
// handler stores the result at result: the value itself (up to 16 bytes) for
// a register result, the whole structure for one returned through memory
// (result then equals the frame's hidden slot). It may throw.
typedef void (*obrt_imp_handler)(void* context, id receiver, SEL sel, const obrt_signature* signature, void* frame,
                                 void* result);

// A real function pointer with the calling convention of a method of type
// types that calls handler(context, ...). Answers null when types cannot be
// read or no closure can be made. Lives until obrt_freeIMP.
IMP obrt_makeIMP(const char* types, obrt_imp_handler handler, void* context);
// Frees an implementation made by obrt_makeIMP; no method list may still
// hold it and no call may be running in it. Other pointers are ignored.
void obrt_freeIMP(IMP imp);
// YES when imp was made by obrt_makeIMP; gives its handler, context and
// signature (any out pointer may be null).
BOOL obrt_getIMPHandler(IMP imp, obrt_imp_handler* handler, void** context, const obrt_signature** signature);

}  // extern "C"
