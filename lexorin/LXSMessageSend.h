// How scripts call compiled methods: arguments and results cross between
// objects and native values by the method's type encoding. A send whose
// argument count matches the method's signature fills an argument frame on
// the stack, slot by slot with the signature's types; any other send (a
// variadic method, a count that differs) goes by words, one 8-byte frame
// slot per argument, each converted with the type of the signature's
// argument at its place. A variadic method gets the arguments past its
// named ones in a KSArgList, each converted with the type of its last
// named argument. The functions keep no state of their own; the scripted
// classes and categories use the same rules. A call site that sends one
// selector again and again keeps an lx::SendPlan per receiver class, so
// that the look-ups happen once, not at every send.
//
//   id args[] = {ks::str<"x">()};
//   id r = LXSPerformSelector(array, LXSSelectorFromString(ks::str<"addObject:">()), 1, args);
#pragma once

#include <cstdint>

#include "runtime/obrt.h"
#include "runtime/obrt_types.h"

struct KSMethodSignature;
struct KSString;
struct obrt_signature;

// The most argument words a send by words takes.
inline constexpr uint32_t LXSMaximumArgumentWords = 20;
// The largest argument or result the frame road converts.
inline constexpr uint32_t LXSCoercionBufferSize = 256;

extern "C" {
// The selector of the name, registered when new; the null selector for nil.
SEL LXSSelectorFromString(KSString* name);

// Sends sel to target with count argument objects and answers the result
// as an object (nil for void). Raises KSInvalidArgumentException for a
// selector the target has no signature for, a type that cannot be
// converted, fewer arguments than a method of fixed arguments declares and
// a result over 256 bytes; KSGenericException for more than 20 words.
id LXSPerformSelector(id target, SEL sel, uint32_t count, id* arguments);
// The same through a super record (always by words); target's signature
// gives the types.
id LXSPerformSelectorSuper(id target, obrt_super* super, SEL sel, uint32_t count, id* arguments);

// Word 0 is the receiver (not passed on by the super form), words 1 to
// count - 1 the arguments; the result comes back as a word (its first 8
// bytes; a structure result is not answered).
uintptr_t LXSMessageSend(id target, SEL sel, uint32_t count, uintptr_t* words);
uintptr_t LXSPerformSelectorSuperv(obrt_super* super, SEL sel, uint32_t count, uintptr_t* words);

// Writes object's native value of type into buffer (at most 8 bytes; the
// caller zeroes it); raises "Invalid argument type '%s'" for a type it
// cannot convert.
void LXSCoerceArgument(id object, const char* type, void* buffer);
// The object of the native value of type in buffer; raises "Result can't
// be coerced to type '%s'" for a type it cannot convert.
id LXSCoerceResult(const void* buffer, const char* type);
}

namespace lx {

// What sending one selector with a given number of arguments to instances
// of one class takes, worked out once: the implementation, the signature
// and its frame layout. It holds while the receiver's class is cls and
// the runtime's dispatch has not changed since (a method added, replaced
// or removed counts _obrt_dispatchGeneration up). A send the plan does not
// cover (signature is null) goes through LXSPerformSelector: word-road
// sends, classes that answer methodSignatureForSelector: themselves,
// selectors without a method, results over the conversion buffer.
struct SendPlan {
  Class cls;
  uint32_t generation;
  SEL sel;
  uint32_t count;                   // the argument objects the site passes
  KSMethodSignature* signature;     // a shared one, never freed
  const obrt_signature* layout;
  IMP imp;
  bool direct;                      // arguments and result are words: imp is called with them
};

// Works out the plan for sending sel with count arguments to receiver.
void planSend(id receiver, SEL sel, uint32_t count, SendPlan* plan);

inline bool planHolds(const SendPlan& plan, id receiver) {
  return receiver->isa == plan.cls && __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE) == plan.generation;
}

// Sends as LXSPerformSelector(receiver, plan.sel, plan.count, arguments)
// would, for a receiver the plan holds for. With owned set, the answer is
// the caller's to release rather than autoreleased: a number result of
// the direct road is then made without going through the pool.
id performPlannedSend(const SendPlan& plan, id receiver, id* arguments, bool owned = false);

}  // namespace lx
