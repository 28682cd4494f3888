// The per-zone placeholder that allocating KSString answers, and the C
// functions that make the concrete strings. Each zone has exactly one
// placeholder, made on first use and never freed; its initializers never
// consume it but answer a new string (owned by the caller) or nil.
#pragma once

#include "keelson/text/KSString.h"

struct KSPlaceholderString : KSString {
  KS_CLASS_FACE(KSPlaceholderString)
  KSZone* zoneForString;  // where the strings it makes are allocated
};

extern "C" {

// Guards the placeholder list and its one-entry cache once multithreaded.
extern uint32_t __KSStringPlaceholderLock;

// The placeholder of zone (nil: the default zone), made on first use.
KSPlaceholderString* _KSPlaceholderStringFromZone(KSZone* zone);

// A new immutable string of count bytes of the internal 8-bit encoding,
// copied: inline in one allocation up to 65535 bytes, otherwise a KSCString
// over a copy. The caller owns it.
KSString* _KSNewInlineCString(const char* bytes, uint32_t count, KSZone* zone);
// The same from a string whose fastest encoding is the internal 8-bit one.
KSString* _KSNewInlineCStringFromString(KSString* string, KSZone* zone);
// A new immutable string holding a copy of count characters: inline up to
// 65535 characters, otherwise a KSUnicodeString. The caller owns it.
KSString* _KSNewInlineUnicodeString(const unichar* characters, uint32_t count, KSZone* zone);
// The same with the characters of string.
KSString* _KSNewInlineUnicodeStringFromString(KSString* string, KSZone* zone);
}
