// The methods of ColoredRanges. The partition starts as one uncoloured
// range over every position; adding a range splits the ranges it cuts
// (both pieces keeping the old colour) and recolours what it covers.
#include "lexorin/ColoredRanges.h"

#include <algorithm>
#include <cstring>

#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSZone.h"

namespace {

using ks::sel;

constexpr uint64_t kLastPosition = 0xFFFFFFFFu;

ColoredRanges* init(ColoredRanges* self, SEL) {
  self = ks::sendSuper<ColoredRanges*>(&ColoredRanges::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->max = 1;
  self->count = 1;
  self->ranges = static_cast<KSRange*>(KSZoneMalloc(self->zone(), sizeof(KSRange)));
  self->colors = static_cast<id*>(KSZoneMalloc(self->zone(), sizeof(id)));
  self->ranges[0] = KSMakeRange(0, 0xFFFFFFFFu);
  self->colors[0] = nullptr;
  return self;
}

void dealloc(ColoredRanges* self, SEL) {
  for (uint32_t i = 0; i < self->count; i++) KSRelease(self->colors[i]);
  KSZoneFree(nullptr, self->ranges);
  KSZoneFree(nullptr, self->colors);
  ks::sendSuper<void>(&ColoredRanges::_obrt_class, self, sel<"dealloc">());
}

// Makes room at index for one more range, which the caller fills.
void openSlot(ColoredRanges* self, uint32_t index) {
  if (self->count == self->max) {
    self->max *= 2;
    self->ranges = static_cast<KSRange*>(KSZoneRealloc(nullptr, self->ranges, sizeof(KSRange) * size_t(self->max)));
    self->colors = static_cast<id*>(KSZoneRealloc(nullptr, self->colors, sizeof(id) * size_t(self->max)));
  }
  uint32_t moved = self->count - index;
  std::memmove(self->ranges + index + 1, self->ranges + index, sizeof(KSRange) * moved);
  std::memmove(self->colors + index + 1, self->colors + index, sizeof(id) * moved);
  self->count++;
}

// The ranges partition the positions in order, so the first one that ends
// after start is found by halving: a parser adds a range for every word.
uint32_t firstEndingAfter(ColoredRanges* self, uint64_t start) {
  uint32_t low = 0, high = self->count;
  while (low < high) {
    uint32_t middle = low + (high - low) / 2;
    if (ks::rangeEnd(self->ranges[middle]) <= start)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

void addRange(ColoredRanges* self, SEL, KSRange range, id color) {
  uint64_t start = range.location;
  uint64_t end = std::min(ks::rangeEnd(range), kLastPosition);
  for (uint32_t i = firstEndingAfter(self, start); i < self->count && start < end; i++) {
    uint64_t from = self->ranges[i].location, to = ks::rangeEnd(self->ranges[i]);
    if (to <= start) continue;
    if (from < start) {
      // The existing range begins before the new one: its tail is split off
      // and taken up on the next turn.
      openSlot(self, i + 1);
      self->ranges[i].length = uint32_t(start - from);
      self->ranges[i + 1] = KSMakeRange(uint32_t(start), uint32_t(to - start));
      self->colors[i + 1] = KSRetain(self->colors[i]);
      continue;
    }
    if (end >= to) {
      if (self->colors[i] != color) {
        KSRetain(color);
        KSRelease(self->colors[i]);
        self->colors[i] = color;
      }
      start = to;
      continue;
    }
    // Only a head of the existing range is covered.
    openSlot(self, i);
    self->ranges[i] = KSMakeRange(uint32_t(start), uint32_t(end - start));
    self->colors[i] = KSRetain(color);
    self->ranges[i + 1] = KSMakeRange(uint32_t(end), uint32_t(to - end));
    break;
  }
}

[[noreturn]] void outOfBounds(ColoredRanges* self, uint32_t index) {
  ks::raise(KSRangeException, "range index (%d) out of bounds (%d)", int(index), int(self->count));
}

uint32_t count(ColoredRanges* self, SEL) { return self->count; }

KSRange rangeAtIndex(ColoredRanges* self, SEL, uint32_t index) {
  if (index >= self->count) outOfBounds(self, index);
  return self->ranges[index];
}

id colorAtIndex(ColoredRanges* self, SEL, uint32_t index) {
  if (index >= self->count) outOfBounds(self, index);
  return self->colors[index];
}

}  // namespace

KS_CLASS_DEFINITION(ColoredRanges, KSObject);
KS_REGISTER_CLASS(ColoredRanges,
                  {ks::method<init>("init"), ks::method<dealloc>("dealloc"), ks::method<addRange>("addRange:color:"),
                   ks::method<count>("count"), ks::method<rangeAtIndex>("rangeAtIndex:"),
                   ks::method<colorAtIndex>("colorAtIndex:")},
                  {});
