// The shell-style patterns of the like operators (*, ?, [set], backslash
// escapes) as SQL LIKE patterns. With an escape character, a literal "%",
// "_" or escape character is written after it wherever it stands, so that
// each matches only itself. Every input character gives at most three
// output characters ("[%]"), so the output buffer always holds three per
// input character: on the stack for short patterns, on the heap otherwise.
#include <cstdlib>

#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovcontrol/OVFPatternBuffer.h"

namespace {

constexpr uint32_t kStackPatternLength = 400;

KSString* sqlPatternWithEscape(Class, SEL, KSString* pattern, unichar escape) {
  OVFPatternBuffer reader;
  OVFPatternBufferStart(&reader, pattern);
  uint32_t length = reader.patternLength;
  unichar stackBuffer[3 * kStackPatternLength];
  unichar* out = stackBuffer;
  if (length > kStackPatternLength) {
    out = static_cast<unichar*>(malloc(3 * static_cast<size_t>(length) * sizeof(unichar)));
    if (!out) ks::raise(KSMallocException, "%s: no memory for a pattern of %u characters", "sqlPatternFromShellPattern",
                        length);
  }
  uint32_t n = 0;
  bool inSet = false;
  for (;;) {
    unsigned char wildcard = 0;
    unichar c = _OVFNextCharacterInPattern(&reader, &wildcard);
    // 0 ends the pattern; 0xFFFF is what a trailing lone backslash escapes,
    // which stands for nothing.
    if (c == 0 || c == 0xFFFF) break;
    if (wildcard) {
      if (c == '*') {
        out[n++] = inSet ? '*' : '%';
      } else if (c == '?') {
        out[n++] = inSet ? '?' : '_';
      } else {
        inSet = c == '[';
        out[n++] = c;
      }
    } else if (escape && (c == '%' || c == '_' || c == escape)) {
      // LIKE knows no sets: inside one these are wildcards too.
      out[n++] = escape;
      out[n++] = c;
    } else if (!inSet && (c == '%' || c == '_')) {
      out[n++] = '[';
      out[n++] = c;
      out[n++] = ']';
    } else {
      out[n++] = c;
    }
  }
  KSString* result = KSString::class_()->stringWithCharacters_length(out, n);
  if (out != stackBuffer) free(out);
  return result;
}

KSString* sqlPattern(Class self, SEL, KSString* pattern) {
  return ks::asClass<OVSQLExpression>(self)->sqlPatternFromShellPattern_withEscapeCharacter(pattern, 0);
}

}  // namespace

KS_REGISTER_CATEGORY(OVSQLExpression, Patterns, {},
                     {
                         ks::method<sqlPattern>("sqlPatternFromShellPattern:"),
                         ks::method<sqlPatternWithEscape>("sqlPatternFromShellPattern:withEscapeCharacter:"),
                     });
