// The category Lines on KSString: the line that contains a range. A line
// ends at LF, CR, U+2028 or U+2029, and CR followed by LF ends it once, as
// one terminator of two characters; a range that begins or ends between
// the two belongs to the line that the pair ends.
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"

namespace {

constexpr uint32_t kWindow = 32;
constexpr unichar CR = 0x0D;
constexpr unichar LF = 0x0A;

bool isTerminator(unichar c) { return c == LF || c == CR || c == 0x2028 || c == 0x2029; }

// Characters by index, fetched 32 at a time around the last one asked for.
struct Characters {
  KSString* string;
  uint32_t length;
  uint32_t start = 0, count = 0;
  unichar window[kWindow] = {};

  // index below length; backwards selects a window ending at index.
  unichar at(uint32_t index, bool backwards = false) {
    if (index < start || index >= start + count) {
      start = backwards ? (index + 1 > kWindow ? index + 1 - kWindow : 0) : index;
      count = length - start < kWindow ? length - start : kWindow;
      string->getCharacters_range(window, KSMakeRange(start, count));
    }
    return window[index - start];
  }
};

void getLineStartEnd(KSString* self, SEL _cmd, uint32_t* startOut, uint32_t* endOut, uint32_t* contentsEndOut,
                     KSRange range) {
  uint32_t length = self->length();
  if (!ks::rangeWithin(range, length)) ks::raiseOutOfBounds(self, _cmd);
  Characters text{self, length};

  if (startOut) {
    uint32_t start = 0;
    uint32_t location = range.location;
    if (location > 0) {
      // Scan back from the character before the location, or from the one
      // before the CR when the location is on the LF of a pair.
      uint32_t below = location;
      if (location < length && text.at(location) == LF && text.at(location - 1) == CR) below = location - 1;
      for (uint32_t i = below; i-- > 0;)
        if (isTerminator(text.at(i, true))) {
          start = i + 1;
          break;
        }
    }
    *startOut = start;
  }

  if (endOut || contentsEndOut) {
    uint32_t p = range.length ? range.location + range.length - 1 : range.location;
    uint32_t end = length, contentsEnd = length;
    if (p < length && p > 0 && text.at(p) == LF && text.at(p - 1) == CR) {
      contentsEnd = p - 1;
      end = p + 1;
    } else {
      for (uint32_t t = p; t < length; t++) {
        unichar c = text.at(t);
        if (!isTerminator(c)) continue;
        contentsEnd = t;
        end = c == CR && t + 1 < length && text.at(t + 1) == LF ? t + 2 : t + 1;
        break;
      }
    }
    if (endOut) *endOut = end;
    if (contentsEndOut) *contentsEndOut = contentsEnd;
  }
}

KSRange lineRangeForRange(KSString* self, SEL, KSRange range) {
  uint32_t start = 0, end = 0;
  self->getLineStart_end_contentsEnd_forRange(&start, &end, nullptr, range);
  return KSMakeRange(start, end - start);
}

}  // namespace

KS_REGISTER_CATEGORY(KSString, Lines,
                     {
                         ks::method<getLineStartEnd>("getLineStart:end:contentsEnd:forRange:"),
                         ks::method<lineRangeForRange>("lineRangeForRange:"),
                     });
