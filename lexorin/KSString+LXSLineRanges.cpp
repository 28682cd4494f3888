// The category LXSLineRanges of KSString: the line table of a text and the
// conversions between character ranges and line ranges that editors and
// the debugger use. A line ends after its "\n"; a text ending with "\n"
// has no empty last line, and an empty text has no lines at all.
#include <algorithm>

#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/KSRangeArray.h"

namespace {

constexpr KSRange kNoLines{KSNotFound, 0};

void fillLineRanges(KSString* self, SEL, KSRangeArray* lines) {
  uint32_t length = self->length();
  uint32_t start = 0;
  while (start < length) {
    KSRange newline = self->rangeOfString_options_range(ks::str<"\n">(), 0, KSMakeRange(start, length - start));
    uint32_t end = newline.length ? newline.location + 1 : length;
    KSRangeArrayInsertRangeAtIndex(lines, KSMakeRange(start, end - start), lines->count);
    start = end;
  }
}

// The line table lives for one call: the utilities are asked once per
// statement shown, on texts of a script's size.
struct LineTable {
  KSRangeArray* lines;
  LineTable() : lines(KSCreateRangeArray(0)) {}
  ~LineTable() { KSFreeRangeArray(lines); }
  LineTable(const LineTable&) = delete;
  LineTable& operator=(const LineTable&) = delete;
};

KSRange lineRangeForCharRange(KSString* self, SEL, KSRange range) {
  LineTable table;
  self->fillLineRanges(table.lines);
  uint64_t start = range.location, end = ks::rangeEnd(range);
  KSRange answer = kNoLines;
  for (uint32_t i = 0; i < table.lines->count; i++) {
    KSRange line = table.lines->ranges[i];
    if (line.location >= end) break;
    if (std::max<uint64_t>(line.location, start) < std::min(ks::rangeEnd(line), end)) {
      if (answer.location == KSNotFound) answer.location = i;
      answer.length = i - answer.location + 1;
    }
  }
  return answer;
}

KSRange charRangeForLineRange(KSString* self, SEL, KSRange lineRange) {
  LineTable table;
  self->fillLineRanges(table.lines);
  uint32_t count = table.lines->count;
  if (lineRange.location >= count) return kNoLines;
  // An empty range at line 0 names line -1, which the array refuses.
  uint32_t last = uint32_t(std::min<uint64_t>(ks::rangeEnd(lineRange), count) - 1);
  KSRange lastLine = KSRangeArrayRangeAtIndex(table.lines, last);
  uint32_t start = KSRangeArrayRangeAtIndex(table.lines, lineRange.location).location;
  return KSMakeRange(start, uint32_t(ks::rangeEnd(lastLine) - start));
}

}  // namespace

KS_REGISTER_CATEGORY(KSString, LXSLineRanges,
                     {ks::method<fillLineRanges>("fillLineRanges:"),
                      ks::method<lineRangeForCharRange>("lineRangeForCharRange:"),
                      ks::method<charRangeForLineRange>("charRangeForLineRange:")});
