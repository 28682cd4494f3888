// The one way the hashed collections raise: a KSException with a name and a
// reason made from a printf format. A raise changes nothing in the
// collection it comes from unless the raising function says otherwise.
#pragma once

#include <string>

struct KSString;

namespace ks {

// The text of a describe callback's answer (a string object): its UTF-8
// characters, "(null)" for nil.
std::string describedText(KSString* text);

// The text of a word no callback describes: its value as "0x" and
// lowercase hex digits, all 64 bits.
std::string wordText(const void* word);

}  // namespace ks

// Raises exceptionName with the reason format makes of the arguments.
[[noreturn]] void _KSCollectionRaise(const char* exceptionName, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
