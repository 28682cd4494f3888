// Java strings from and to C text. C text is UTF-8 here (the machine's own
// "modified" UTF-8 is not used: it writes a character beyond the first
// 65536 as two three-byte halves). Bytes that are not UTF-8 become U+FFFD,
// and so does half of a surrogate pair in a Java string.
#pragma once

#include <jni.h>

#include <cstddef>

namespace javavm {

// A new Java string from length bytes of UTF-8; null with the error
// pending when the machine cannot make it.
jstring makeJavaString(const char* bytes, size_t length);

// The string's length in UTF-16 units (0 for null).
jsize javaStringLength(jstring string);

// The string as UTF-8 in buffer, cut at a whole character to fit size - 1
// bytes and always terminated (nothing written when size is 0). Answers
// buffer.
char* javaString2CString(jstring string, char* buffer, size_t size);

// Up to count UTF-16 units of the string into buffer (not terminated).
// Answers buffer.
jchar* javaString2unicode(jstring string, jchar* buffer, size_t count);

}  // namespace javavm
