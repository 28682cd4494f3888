// ColoredRanges: a partition of all positions into consecutive ranges, each
// with a colour object or nil, kept sorted, touching and covering
// everything. Parsers record the colours of reserved words and names in
// one for an editor to show.
#pragma once

#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRange.h"

struct ColoredRanges : KSObject {
  KS_CLASS_FACE(ColoredRanges)

  uint32_t count;
  uint32_t max;     // capacity of both arrays
  KSRange* ranges;
  id* colors;       // retained, nil allowed

  // Gives color to every position of range; a range reaching past the last
  // position is cut there.
  void addRange_color(KSRange range, id color) {
    ks::send<void>(this, ks::sel<"addRange:color:">(), range, color);
  }
  // The field count takes the plain name.
  uint32_t count_() { return ks::send<uint32_t>(this, ks::sel<"count">()); }
  KSRange rangeAtIndex(uint32_t index) { return ks::send<KSRange>(this, ks::sel<"rangeAtIndex:">(), index); }
  id colorAtIndex(uint32_t index) { return ks::send<id>(this, ks::sel<"colorAtIndex:">(), index); }
};
