// The category Quoting on KSString: the forms in which strings are written
// into text property lists (bare when the reader takes them so, otherwise
// double-quoted with escapes) and the displayable form, which escapes what
// the default C-string encoding cannot show. Faces are members of KSString.
#pragma once

#include "keelson/text/KSString.h"

extern "C" {
// The byte (as a signed 8-bit value) that shows character in the default
// C-string encoding: printable ASCII, TAB, LF and CR show as themselves,
// characters from 0x80 on only under the Tarvona encoding and only when it
// has them; 0 when the character cannot be shown.
signed char canBeDisplayedUsingCStringEncoding(unichar character);
}
