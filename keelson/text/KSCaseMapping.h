// Case mapping of one character, which may give up to three characters (the
// sharp s upper-cases to "SS", the ffi ligature to "FFI"). The first 256
// characters map through two tables compiled into the library; characters
// above U+00FF keep their case until the library reads its case tables from
// resources, and title case of U+0080 to U+00FF is their upper case.
#pragma once

#include <cstdint>

#include "keelson/text/KSString.h"

enum : uint32_t {
  KSCaseMappingTurkish = 1,  // dotted and dotless i map as in Turkish
};

extern "C" {

// Each writes the mapped form of character into out (room for three
// characters) and answers how many characters it wrote (1 to 3).
uint32_t KSConvertToUpper(unichar character, unichar* out, uint32_t flags);
uint32_t KSConvertToLower(unichar character, unichar* out, uint32_t flags);
uint32_t KSConvertToTitle(unichar character, unichar* out, uint32_t flags);

}
