// Callbacks for hash and map tables keyed by C strings the caller keeps:
// the hash mixes every byte, equality compares the bytes up to and including
// the terminator, and the text is a string of the bytes. Nothing is copied,
// retained or freed: the strings must outlive their entries.
#pragma once

#include <cstdint>

#include "keelson/collections/KSHashTable.h"
#include "keelson/collections/KSMapTable.h"

extern "C" {

// 0 for nil or ""; otherwise the exclusive-or of every byte, taken as a
// signed 8-bit value widened to 32 bits and shifted left by 8 x (its
// position modulo 4).
uint32_t _KSHashTableHashCString(KSHashTable* table, const void* string);
uint32_t _KSMapTableHashCString(KSMapTable* table, const void* string);
// YES when both C strings hold the same bytes.
BOOL _KSHashTableIsEqualCString(KSHashTable* table, const void* a, const void* b);
BOOL _KSMapTableIsEqualCString(KSMapTable* table, const void* a, const void* b);
// An autoreleased string of the C string's bytes, in the default C-string encoding.
KSString* _KSHashTableDescribeCString(KSHashTable* table, const void* string);
KSString* _KSMapTableDescribeCString(KSMapTable* table, const void* string);
}
