// Forwarding: what happens to a message whose receiver implements no method
// for it. Every look-up of such a selector gives the one entry
// _obrt_msgForward; typed sends, frame calls and direct calls of that entry
// all end in the forwarding handler with an argument frame (runtime/
// obrt_frame.h), and the default handler sends the receiver forward:: with
// the selector and the frame. docs/forwarding.md tells the whole story.
//
// forward:: in C++: an implementation has the type obrt_forward_imp,
//
//   obrt_retval forward(Self* self, SEL _cmd, SEL sel, void* frame);
//
// registered under "forward::" (ks::method<forward>("forward::")). It reads
// the message's arguments from the frame (receiver, selector, then the
// arguments, at the offsets of the frame layout) and answers the result's
// image (ks::retval(value), runtime/ks_frame.h): the runtime hands it back
// to the caller as a value of the type the caller expects. A structure
// result that does not come back in registers is written instead through
// the hidden result pointer in the frame's first 8 bytes, and the answer is
// ignored.
#pragma once

#include "runtime/obrt_encoding.h"
#include "runtime/obrt_frame.h"

extern "C" {

typedef obrt_retval (*obrt_forward_imp)(id self, SEL _cmd, SEL sel, void* frame);

// The default forwarding handler (what _obrt_forwardHandler holds at
// start): a message to a freed object is reported (_obrt_freedObjectHook);
// otherwise the receiver's forward:: runs and its answer goes to result,
// unless types say the result is a structure returned through memory. A
// receiver without forward:: is reported as not recognizing the selector
// and the process stops. types may be null (frame calls pass none: the
// frame is all forward:: reads).
void obrt_defaultForwardHandler(id receiver, SEL sel, const char* types, void* frame, uint32_t frameLength,
                                void* result);

// Gives the method type string of a message that reaches _obrt_msgForward
// directly (an implementation pointer called with the method's own type),
// which is needed to read its registers into a frame; null when unknown, in
// which case the message is reported as not recognized. The base library
// sets it to ask methodSignatureForSelector:. The default,
// obrt_defaultForwardTypes, asks the protocols the receiver's class adopts
// and then the types registered with obrt_registerSelectorTypes.
typedef const char* (*obrt_forward_types_hook)(id receiver, SEL sel);
extern obrt_forward_types_hook _obrt_forwardTypesHook;
const char* obrt_defaultForwardTypes(id receiver, SEL sel);
// Records the type string of a selector for obrt_defaultForwardTypes (the
// string is copied; a later registration replaces an earlier one).
void obrt_registerSelectorTypes(SEL sel, const char* types);

// Called for a message sent to an object whose class is the class of freed
// objects (obrt_freedObjectClass). The default writes "message sent to freed
// object" with the object's address and the selector to standard error and
// stops the process. A hook that returns lets the message answer zero.
typedef void (*obrt_freed_object_hook)(id object, SEL sel);
extern obrt_freed_object_hook _obrt_freedObjectHook;

// The forwarding entry as obrt_msgSend_stret reaches it: the hidden result
// pointer comes first. (_obrt_msgForward itself tells the two conventions
// apart, so a caller holding only the implementation pointer may call
// either as it calls any method.)
void _obrt_msgForward_stret(void);

}  // extern "C"

KS_ENCODE_STRUCT(obrt_retval, "{obrt_retval=[2Q]}");
