// How scripts call compiled methods: arguments and results cross between
// objects and native values by the method's type encoding. A send whose
// argument count matches the method's signature fills an argument frame on
// the stack, slot by slot with the signature's types; any other send (a
// variadic method, a count that differs) goes by words, one 8-byte frame
// slot per argument, each converted with the type of the signature's
// argument at its place. A variadic method gets the arguments past its
// named ones in a KSArgList, each converted with the type of its last
// named argument. The functions keep no state of their own; the scripted
// classes and categories use the same rules.
//
//   id args[] = {ks::str<"x">()};
//   id r = LXSPerformSelector(array, LXSSelectorFromString(ks::str<"addObject:">()), 1, args);
#pragma once

#include <cstdint>

#include "runtime/obrt_types.h"

struct KSString;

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
