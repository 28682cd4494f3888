// The twelve standard character sets. Each answers characters up to U+00FF
// from a table compiled into the library and loads its full definition (a
// named set) on the first question above; U+FFFF belongs to the illegal set
// only. The instances are made once per process, all together on the first
// request, and each expansion is loaded once, so threads asking first share
// them; none is ever freed. Without the resources a set answers NO above
// U+00FF.
// An archived standard set is its offset; a decoded offset outside 0 to 11
// is refused, as membership indexes the table by it.
#include <array>
#include <atomic>
#include <initializer_list>
#include <mutex>
#include <string>

#include "keelson/collections/KSData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSCharacterSetClasses.h"

namespace {

using ks::sel;
using namespace ks::charset;

struct Span {
  uint16_t first, last;
};
using Table = std::array<uint8_t, 32>;

constexpr Table tableOf(std::initializer_list<Span> spans) {
  Table t{};
  for (Span s : spans)
    for (uint32_t c = s.first; c <= s.last; c++) t[c >> 3] = uint8_t(t[c >> 3] | (1u << (c & 7)));
  return t;
}

constexpr std::array<Table, KSBuiltinCharacterSetCount> tables = {
    tableOf({{0x00, 0x1F}, {0x7F, 0x9F}}),
    tableOf({{0x09, 0x09}, {0x20, 0x20}, {0xA0, 0xA0}}),
    tableOf({{0x09, 0x0A}, {0x20, 0x20}, {0xA0, 0xA0}}),
    tableOf({{0x30, 0x39}}),
    tableOf({{0x41, 0x5A}, {0x5E, 0x5E}, {0x60, 0x7A}, {0xA8, 0xA8}, {0xAA, 0xAA}, {0xAF, 0xAF}, {0xB4, 0xB5},
             {0xB8, 0xB8}, {0xBA, 0xBA}, {0xC0, 0xD6}, {0xD8, 0xF6}, {0xF8, 0xFF}}),
    tableOf({{0x61, 0x7A}, {0xAA, 0xAA}, {0xB5, 0xB5}, {0xBA, 0xBA}, {0xDF, 0xF6}, {0xF8, 0xFF}}),
    tableOf({{0x41, 0x5A}, {0xC0, 0xD6}, {0xD8, 0xDE}}),
    tableOf({{0x30, 0x39}, {0x41, 0x5A}, {0x5E, 0x5E}, {0x60, 0x7A}, {0xA8, 0xA8}, {0xAA, 0xAA}, {0xAF, 0xAF},
             {0xB2, 0xB5}, {0xB8, 0xBA}, {0xBC, 0xBE}, {0xC0, 0xD6}, {0xD8, 0xF6}, {0xF8, 0xFF}}),
    tableOf({}),
    tableOf({{0xC0, 0xC5}, {0xC7, 0xCF}, {0xD1, 0xD6}, {0xD9, 0xDD}, {0xE0, 0xE5}, {0xE7, 0xEF}, {0xF1, 0xF6},
             {0xF9, 0xFD}, {0xFF, 0xFF}}),
    tableOf({}),
    tableOf({{0x21, 0x22}, {0x25, 0x25}, {0x27, 0x29}, {0x2C, 0x2F}, {0x3A, 0x3B}, {0x3F, 0x3F}, {0x5B, 0x5D},
             {0x7B, 0x7B}, {0x7D, 0x7D}, {0xA1, 0xA1}, {0xAB, 0xAB}, {0xAD, 0xAD}, {0xB7, 0xB7}, {0xBB, 0xBB},
             {0xBF, 0xBF}}),
};

constexpr uint32_t illegalOffset = 10;

constexpr const char* names[KSBuiltinCharacterSetCount] = {
    "controlCharacterSet",         "whitespaceCharacterSet",      "whitespaceAndNewlineCharacterSet",
    "decimalDigitCharacterSet",    "letterCharacterSet",          "lowercaseLetterCharacterSet",
    "uppercaseLetterCharacterSet", "alphanumericCharacterSet",    "nonBaseCharacterSet",
    "decomposableCharacterSet",    "illegalCharacterSet",         "punctuationCharacterSet"};

}  // namespace

namespace ks::charset {

const char* builtinSetName(uint32_t offset) { return offset < KSBuiltinCharacterSetCount ? names[offset] : nullptr; }

bool builtinIsMember(uint32_t offset, unichar c) {
  return offset < KSBuiltinCharacterSetCount && c <= 0xFF && bitOf(tables[offset].data(), c);
}

KSCharacterSet* builtinSet(uint32_t offset) {
  static const std::array<KSBuiltinCharacterSet*, KSBuiltinCharacterSetCount> sets = [] {
    std::array<KSBuiltinCharacterSet*, KSBuiltinCharacterSetCount> made{};
    for (uint32_t i = 0; i < KSBuiltinCharacterSetCount; i++) {
      made[i] = static_cast<KSBuiltinCharacterSet*>(KSAllocateObject(KSBuiltinCharacterSet::class_(), 0, nullptr));
      made[i]->offset = int32_t(i);
    }
    return made;
  }();
  return offset < KSBuiltinCharacterSetCount ? sets[offset] : nullptr;
}

}  // namespace ks::charset

namespace {

using Builtin = KSBuiltinCharacterSet;

std::once_flag loadOnce[KSBuiltinCharacterSetCount];
std::atomic<KSCharacterSet*> expansions[KSBuiltinCharacterSetCount];

// The full set from KSExpandedBuiltinCharacterSet, or self when it could
// not be loaded.
id expandSetWithOffset(Builtin* self, SEL cmd, int32_t offset) {
  if (offset < 0 || uint32_t(offset) >= KSBuiltinCharacterSetCount) {
    KSLog(ks::str<"KSExpandedBuiltinCharacterSet: illegal offset %d encountered.\n">(), offset);
    ks::raise(KSInvalidArgumentException, "%s %s: Illegal operation on this class or instance", self->isa->name,
              sel_getName(cmd));
  }
  id set = ks::send<id>(KSExpandedBuiltinCharacterSet::class_(), sel_registerName(names[offset]));
  return set ? set : self;
}

// The expanded set, or null when the resources could not be read (the set
// then records itself as its expansion). Loaded once per offset, whichever
// thread asks first, in a pool of its own: a membership test may come from
// code that has none.
KSCharacterSet* expansion(Builtin* self) {
  uint32_t offset = uint32_t(self->offset);
  KSCharacterSet* loaded = expansions[offset].load(std::memory_order_acquire);
  if (loaded) return loaded == self ? nullptr : loaded;
  std::call_once(loadOnce[offset], [self, offset] {
    ks::AutoreleasePool pool;
    auto* loaded = ks::send<KSCharacterSet*>(self, sel<"expandSetWithOffset:">(), self->offset);
    self->expandedset = loaded;
    expansions[offset].store(loaded, std::memory_order_release);
  });
  loaded = expansions[offset].load(std::memory_order_acquire);
  return loaded == self ? nullptr : loaded;
}

BOOL isMember(Builtin* self, SEL, unichar c) {
  if (c <= 0xFF) return builtinIsMember(uint32_t(self->offset), c);
  if (c == 0xFFFF) return uint32_t(self->offset) == illegalOffset;
  // The expansion is always a named set, so a concrete one: asked without
  // a message.
  KSCharacterSet* full = expansion(self);
  return full && concreteIsMember(static_cast<KSConcreteMutableCharacterSet*>(full), c);
}

id bitmapRepresentation(Builtin* self, SEL cmd) {
  if (KSCharacterSet* full = expansion(self)) return full->bitmapRepresentation();
  return ks::sendSuper<id>(&Builtin::_obrt_class, self, cmd);
}

id mutableCopyWithZone(Builtin* self, SEL, KSZone* zone) {
  if (KSCharacterSet* full = expansion(self)) return ks::send<id>(full, sel<"mutableCopyWithZone:">(), zone);
  KSData* bitmap = self->bitmapRepresentation();
  return newConcreteSet(bitmap->bytes(), bitmap->length(), true);
}

id retainNothing(Builtin* self, SEL) { return self; }
void releaseNothing(Builtin*, SEL) {}
uint32_t retainCount(Builtin*, SEL) { return 0xFFFFFFFFu; }
void deallocNothing(Builtin* self, SEL) { KSLog(ks::str<"*** dealloc called for %s">(), self->isa->name); }
id copyWithZone(Builtin* self, SEL, KSZone*) { return self; }
BOOL isEmpty(Builtin*, SEL) { return NO; }

BOOL isEqual(Builtin* self, SEL cmd, id other) {
  if (self == other) return YES;
  if (other && static_cast<KSObject*>(other)->isa == Builtin::class_() &&
      static_cast<Builtin*>(other)->offset == self->offset)
    return YES;
  return ks::sendSuper<BOOL>(&Builtin::_obrt_class, self, cmd, other);
}

Class classForCoder(Builtin*, SEL) { return Builtin::class_(); }
void encodeWithCoder(Builtin* self, SEL, KSCoder* coder) {
  int32_t offset = self->offset;
  coder->encodeValueOfObrtType_at("i", &offset);
}

// The shared instance replaces the decoded one.
id initWithCoder(Builtin* self, SEL cmd, KSCoder* coder) {
  int32_t offset = -1;
  coder->decodeValueOfObrtType_at("i", &offset);
  KSDeallocateObject(self);
  if (offset < 0 || uint32_t(offset) >= KSBuiltinCharacterSetCount)
    ks::raise(KSInvalidArgumentException, "%s %s: Illegal operation on this class or instance",
              Builtin::class_()->name, sel_getName(cmd));
  return builtinSet(uint32_t(offset));
}

}  // namespace

KS_CLASS_DEFINITION(KSBuiltinCharacterSet, KSCharacterSet);
KS_REGISTER_CLASS(KSBuiltinCharacterSet,
                  {
                      ks::method<isMember>("characterIsMember:"),
                      ks::method<expandSetWithOffset>("expandSetWithOffset:"),
                      ks::method<bitmapRepresentation>("bitmapRepresentation"),
                      ks::method<mutableCopyWithZone>("mutableCopyWithZone:"),
                      ks::method<retainNothing>("retain"),
                      ks::method<retainNothing>("autorelease"),
                      ks::method<releaseNothing>("release"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<deallocNothing>("dealloc"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<isEmpty>("isEmpty"),
                      ks::method<isEqual>("isEqual:"),
                      ks::method<classForCoder>("classForCoder"),
                      ks::method<encodeWithCoder>("encodeWithCoder:"),
                      ks::method<initWithCoder>("initWithCoder:"),
                  },
                  {}, {ks::ivar<&Builtin::offset>("offset"), ks::ivar<&Builtin::expandedset>("expandedset")});
