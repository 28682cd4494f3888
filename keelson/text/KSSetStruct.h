// The compact form of a character set and the C functions between it and
// the 8192-byte bitmap. A KSSetStruct is an array of 32-bit words: word 0 is
// 1, words 1-2 a summary bit per 1024-character block holding a member,
// word 5 the number S of single characters, word 6 the number R of ranges,
// words 7-8 the smallest and largest single, then the S singles ascending
// and the R ranges as {first, last} pairs ascending. A struct is only ever
// made from a bitmap, so it is always in that normalized shape.
#pragma once

#include <cstdint>

#include "keelson/os/KSZone.h"
#include "runtime/obrt.h"

struct KSSetStruct;
struct KSString;

// Word indexes of the struct's header.
inline constexpr uint32_t KSSetValidWord = 0, KSSetSummaryWord = 1, KSSetSinglesCountWord = 5,
                          KSSetRangesCountWord = 6, KSSetSingleMinWord = 7, KSSetSingleMaxWord = 8,
                          KSSetHeaderWords = 9;

inline const uint32_t* KSSetStructWords(const KSSetStruct* set) { return reinterpret_cast<const uint32_t*>(set); }

// A new zeroed bitmap in the default zone with the struct's members set (a
// null struct gives an empty bitmap).
uint8_t* KSMakeSetBitmapFromSet(const KSSetStruct* set);
// A new struct in the default zone: each run of consecutive members of the
// bitmap becomes a single character when it has one member and a range
// otherwise.
KSSetStruct* KSMakeSetStructFromBitmap(const uint8_t* bits);
// The struct that init starts from: no members.
KSSetStruct* KSMakeEmptySetStruct(void);
// A copy of the struct in zone (null: the default zone).
KSSetStruct* KSCopySetStructFromZone(const KSSetStruct* set, KSZone* zone);
// Frees a struct made by the functions above.
void KSFreeSetStruct(KSSetStruct* set);
// The number of set bits in bytes bytes of the bitmap; 0 for null.
uint32_t _countMembersOfBitmap(const uint8_t* bits, uint32_t bytes);
// The singles plus the sizes of all ranges.
uint32_t _countMembersOfSetStruct(const KSSetStruct* set);
// Membership in the compact form: the summary bit rejects most non-members,
// then the singles and the ranges are searched (linearly up to 9 entries,
// by bisection above).
bool KSSetStructHasMember(const KSSetStruct* set, uint16_t c);
// A struct from a ".dict" dictionary ("nsingles", "nranges", "singles",
// "ranges"); nil or anything but a dictionary gives an empty struct. Only
// the counted entries the arrays hold are taken; codes above U+FFFF and
// reversed ranges are ignored.
KSSetStruct* KSMakeSetFromDictionary(id plist);
// Compares two 16-bit characters for qsort.
int chcompar(const void* a, const void* b);

// The debugging texts, autoreleased: the ".dict" form of a struct and a
// printable image of a bitmap; "<NIL>" for null.
KSString* KSDumpSetStruct(const KSSetStruct* set);
KSString* KSDumpSetBitmap(const uint8_t* bits);
