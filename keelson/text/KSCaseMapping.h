// Case mapping of one character, which may give up to three characters (the
// sharp s upper-cases to "SS", the ffi ligature to "FFI"). Upper and lower
// case of the first 256 characters map through two tables compiled into the
// library; the rest, and title case from U+0080 on, through the tables read
// from the resource "CaseMapping-L.data" and its three membership bitmaps on
// first use. Without those files such characters keep their case.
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

// The resource-table look-ups: one character written, 1 answered.
uint32_t _KSConvertToLowerCase(unichar character, unichar* out);
uint32_t _KSConvertToUpperCase(unichar character, unichar* out);
uint32_t _KSConvertToTitleCase(unichar character, unichar* out);
// Loads the case tables; answers whether they are loaded. A failure is
// logged once and tried again by a later call.
BOOL _KSLoadCaseConversionTables(void);

}
