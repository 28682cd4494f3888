// Reading the runtime's type-encoding strings: the size and alignment of
// the value one complete type describes, with this platform's machine sizes
// (objects, classes, selectors and pointers 8 bytes; q, Q and d aligned to
// 8; l and L stay 4 bytes). Every answer fits in 32 bits, nesting is
// bounded and every loop advances, whatever string comes in.
#pragma once

#include <cstdint>

extern "C" {

// Stores the size and alignment of the first complete type of type where
// asked (either pointer may be null) and answers the position just after
// it. Qualifiers are skipped; a code it does not know gives size 0 and
// alignment 0, and one below '|' (the end, 'v', '?', 'b') is not consumed.
// Raises KSGenericException for an array without ']', the Part's reasons
// for incomplete or cut-off records, and KSInvalidArgumentException for a
// type whose size does not fit in 32 bits or that nests too deeply.
const char* KSGetSizeAndAlignment(const char* type, uint32_t* size, uint32_t* alignment);
}

namespace ks {

// How deep records, arrays and pointers may nest in one type string.
constexpr int kMostTypeNesting = 64;

// The type qualifiers (const, in, inout, out, bycopy, byref, oneway).
inline bool isTypeQualifier(char c) {
  return c == 'r' || c == 'n' || c == 'N' || c == 'o' || c == 'O' || c == 'R' || c == 'V';
}

// A run of bit fields inside a record, from the byte offset where it starts.
struct BitFieldRun {
  uint32_t bits = 0;       // bits spanned from the run's first byte
  uint32_t room = 0;       // bits left in the current 32-bit word
  // Places a field of width bits (0 pads to the next word); answers the
  // field's bit position from the run's first byte. Widths over 32 raise.
  uint32_t place(uint32_t width, const char* whole);
  uint32_t bytes() const { return (bits + 7) / 8; }
};

// Starts a run at byte offset.
BitFieldRun startBitFieldRun(uint64_t offset);

// Reads the width after a 'b' at type; answers the position after the digits.
const char* bitFieldWidth(const char* type, uint32_t* width, const char* whole);

// Reads the decimal count of an array at type; raises when it passes 32 bits.
const char* arrayCount(const char* type, uint32_t* count, const char* whole);

// Raises KSInvalidArgumentException "*** type description too large: %s" unless value fits in 32 bits.
void checkTypeSize(uint64_t value, const char* whole);
// Raises KSInvalidArgumentException "*** type description nested too deeply: %s" past kMostTypeNesting.
void checkTypeNesting(int depth, const char* whole);

inline uint64_t roundUp(uint64_t value, uint32_t alignment) {
  return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value;
}

}  // namespace ks
