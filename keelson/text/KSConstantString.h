// Constant strings: string records in static data, laid out exactly as a
// KSSimpleCString instance, never allocated and never freed. C++ code makes
// them with ks::str<"text">(); the text must be ASCII, which the internal
// 8-bit encoding shares with the source files' encoding.
#pragma once

#include "keelson/text/KSSimpleCString.h"

struct KSConstantString : KSSimpleCString {
  KS_CLASS_FACE(KSConstantString)
};

namespace ks {

template <size_t N>
consteval bool isAscii(const FixedString<N>& text) {
  for (size_t i = 0; i < N - 1; i++)
    if (static_cast<unsigned char>(text.data[i]) >= 0x80) return false;
  return true;
}

// The constant string with this text: one record per text in the program.
template <FixedString Text>
inline KSString* str() {
  static_assert(isAscii(Text), "constant strings are ASCII");
  static constinit KSConstantString record{{{{{&KSConstantString::_obrt_class}}}, const_cast<char*>(Text.data),
                                           static_cast<uint32_t>(Text.length)}};
  return &record;
}

}  // namespace ks

// Defines an exported constant string whose text is its own name, e.g.
// KS_DEFINE_CONSTANT_STRING(KSRangeException) for the declaration
// extern KSString* const KSRangeException.
#define KS_DEFINE_CONSTANT_STRING_TEXT(Name, Text)                                           \
  static constinit KSConstantString Name##_record{{{{{&KSConstantString::_obrt_class}}},  \
                                                  const_cast<char*>(Text), sizeof(Text) - 1}}; \
  KSString* const Name = &Name##_record
#define KS_DEFINE_CONSTANT_STRING(Name) KS_DEFINE_CONSTANT_STRING_TEXT(Name, #Name)

extern "C" {
// The shared empty string, answered wherever an operation produces an empty
// result. It is a constant string, so a caller may release it like any new
// object.
extern KSString* const __KSEmptyString;
// The constant "YES" for a nonzero flag, "NO" for zero.
KSString* KSStringFromBOOL(BOOL flag);
// Turns the older modules' literal classes into working string classes; once.
void _KSChangeConstantStrings(void);
}
