// Strings made at run time, for tests where distinct objects of equal text
// matter (constant strings of one text are one object).
#pragma once

#include "keelson/text/KSString.h"

// A new autoreleased string of text.
inline KSString* stringOf(const char* text) { return KSString::class_()->stringWithUTF8String(text); }
