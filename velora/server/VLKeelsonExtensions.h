// What the web library adds to the base library outside its categories:
// the module locks, the compact uuencoding and the HTML escaping of whole
// strings. The categories themselves are reached through the base classes'
// faces (their blocks marked "From the web library's category").
#pragma once

#include <cstdint>

#include "runtime/ks_runtime.h"

struct KSData;
struct KSString;

extern "C" {

// Create the utilities lock (shared numbers and strings) and the HTML
// utilities lock (the escaping character sets). The application calls them
// when it starts; a second call keeps the lock made by the first. Until
// then the lazily made values are still made once, by the first caller.
void _VLKeelsonExtensionsInit(void);
void _VLHTMLUtilitiesInit(void);

// The compact uuencoding: one marker character (the length modulo 3 plus
// 32, or "`" for a multiple of 3), then four characters for every three
// bytes, the last group filled with zero bytes; no line breaks. Both answer
// autoreleased objects. Decoding reads only the string's characters: a
// group cut short counts its missing characters as zero, and a marker that
// does not name 1 or 2 leaves the last group whole.
KSString* KSUUEncodedStringFromData(KSData* data);
KSData* KSDataFromUUEncodedString(KSString* string);
}

namespace vl {

// A string HTML-escaped as text (attribute NO: & " < >) or as an attribute
// value (also the tab, line feed, carriage return and apostrophe). Nil gives
// nil, and a string with nothing to escape is answered itself; otherwise a
// new autoreleased string.
KSString* stringByEscapingHTML(KSString* string, bool attribute);

// Whether the string holds a character that the escaping replaces.
bool needsHTMLEscaping(KSString* string, bool attribute);

}  // namespace vl

extern "C" {
// Whether cls's own method lists (not a superclass's) define sel; for a
// class method pass the metaclass.
BOOL class_implementsInstanceMethod(Class cls, SEL sel);
// Whether one method list defines sel.
BOOL method_list_containsMethod(obrt_method_list* list, SEL sel);
}

struct KSMutableData;

namespace vl {
// Appends string converted to encoding (lossy where it must be) to data;
// Unicode is written as little-endian units without a byte-order mark, since
// the bytes join content that is already there.
void appendStringInEncoding(KSMutableData* data, KSString* string, uint32_t encoding);
// Appends ASCII bytes to data with every character the escaping replaces
// (see stringByEscapingHTML) replaced.
void appendEscapedASCII(KSMutableData* data, const char* bytes, uint32_t length, bool attribute);
}  // namespace vl

struct KSException;

extern "C" {
// Raises a new exception of exception's class, name and user info whose
// reason is "<prefix>:\n<exception's reason>".
[[noreturn]] void _raiseExceptionPrependingReason(KSException* exception, KSString* prefix);
}
