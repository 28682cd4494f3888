// 8-bit library strings as keys of the hashed collections. A key that is an
// instance of KSInlineCString, KSCString, KSSimpleCString or
// KSConstantString, and whose class still runs that class's own hash and
// isEqual:, is hashed from its bytes (KSHashCString of them is what hash
// answers) and compared with a stored key of its own class byte for byte
// (what isEqual: answers), without a message: the commonest key, whose
// sends would cost as much as the hashing and the comparing. The tests
// here are inline, so that a look-up makes no call for them; only after a
// change of the runtime's dispatch (_obrt_dispatchGeneration) does a class
// get looked at again, out of line, so that a category, a posing or a
// method added at run time is obeyed at the next look-up.
//
// The same classes' copyWithZone: answers the string itself, retained, for
// a copy into its own zone or the default one; a collection taking a copy
// of such a key (or value) retains it instead of sending the copy, while
// the class still runs that method (checked the same way, on its own).
#pragma once

#include <emmintrin.h>

#include <cstring>

#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "runtime/obrt.h"

namespace ks {

namespace bytekey {

// The classes, as indices of checkedAt.
enum Kind : int { inlineKind, ownedKind, simpleKind, constantKind, kindCount };

// The dispatch generation at which each class was last found to run its
// own hash and isEqual:; 0 never matches (the runtime's count starts at 1).
extern uint32_t checkedAt[kindCount];
// Looks at the class of kind again; true, and its checkedAt set to
// generation, when it still runs its own methods.
bool recheck(int kind, uint32_t generation);

// As checkedAt and recheck, for the class's own copyWithZone:.
extern uint32_t copyCheckedAt[kindCount];
bool recheckCopy(int kind, uint32_t generation);
// The constant string class's own copyWithZone:, which answers the string itself.
IMP constantStringCopyMethod();

// The kind of cls whatever methods it runs, else -1.
[[gnu::always_inline]] inline int classKind(Class cls) {
  if (cls == &KSInlineCString::_obrt_class) return inlineKind;
  if (cls == &KSCString::_obrt_class) return ownedKind;
  if (cls == &KSSimpleCString::_obrt_class) return simpleKind;
  if (cls == &KSConstantString::_obrt_class) return constantKind;
  return -1;
}

// Whether the class of kind was found at the current dispatch generation
// to run its own methods, by checked and recheck.
[[gnu::always_inline]] inline bool stillChecked(int kind, uint32_t* checked, bool (*again)(int, uint32_t)) {
  uint32_t generation = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  return __builtin_expect(__atomic_load_n(&checked[kind], __ATOMIC_RELAXED) == generation, 1) ||
         again(kind, generation);
}

// The kind of cls when its instances are such keys, else -1.
[[gnu::always_inline]] inline int kindOf(Class cls) {
  int kind = classKind(cls);
  if (kind < 0 || !stillChecked(kind, checkedAt, recheck)) return -1;
  return kind;
}

// The bytes of a key whose class kindOf accepted; inlineBytes tells its
// layout (kind == inlineKind).
[[gnu::always_inline]] inline void bytesOf(id key, bool inlineBytes, const char** bytes, uint32_t* length) {
  // Unchecked: the class was compared before.
  if (inlineBytes) {
    auto* s = ks::asUnchecked<KSInlineCString>(key);
    *bytes = s->inlineBytes();
    *length = s->inlineLength();
  } else {
    auto* s = ks::asUnchecked<KSSimpleCString>(key);
    *bytes = s->bytes;
    *length = s->numBytes;
  }
}

// Whether the n bytes at a and at b are the same. Up to 32 bytes are
// compared in two overlapping reads from each end, never outside either
// run; keys are mostly that short, and the call to memcmp costs more than
// the comparing.
[[gnu::always_inline]] inline bool sameBytes(const char* a, const char* b, uint32_t n) {
  if (n >= 16) {
    if (n > 32) return memcmp(a, b, n) == 0;
    auto load = [](const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    __m128i head = _mm_cmpeq_epi8(load(a), load(b));
    __m128i tail = _mm_cmpeq_epi8(load(a + n - 16), load(b + n - 16));
    return _mm_movemask_epi8(_mm_and_si128(head, tail)) == 0xFFFF;
  }
  auto load64 = [](const char* p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
  };
  auto load32 = [](const char* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
  };
  if (n >= 8) return ((load64(a) ^ load64(b)) | (load64(a + n - 8) ^ load64(b + n - 8))) == 0;
  if (n >= 4) return ((load32(a) ^ load32(b)) | (load32(a + n - 4) ^ load32(b + n - 4))) == 0;
  // 1 to 3 bytes lie at 0, n / 2 and n - 1.
  return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
}

}  // namespace bytekey

// What copyWithZone: sent to object would answer, taken without the send
// when object is such a string whose class still runs its own copy and
// that copy retains (a constant string is its own copy); nil when the
// caller must send it.
[[gnu::always_inline]] inline id stockStringCopy(id object, KSZone* zone) {
  int kind = bytekey::classKind(object->isa);
  if (kind < 0 || !bytekey::stillChecked(kind, bytekey::copyCheckedAt, bytekey::recheckCopy)) return nil;
  if (kind == bytekey::constantKind) return object;
  // The default zone, where nearly every collection lives, always retains.
  static KSZone* const defaultZone = KSDefaultMallocZone();
  if (zone && zone != defaultZone && !KSShouldRetainWithZone(object, zone)) return nil;
  return ks::send<id>(object, ks::sel<"retain">());
}

// Such a key's bytes; false when key is not one.
[[gnu::always_inline]] inline bool byteKeyView(id key, const char** bytes, uint32_t* length) {
  int kind = bytekey::kindOf(key->isa);
  if (kind < 0) return false;
  bytekey::bytesOf(key, kind == bytekey::inlineKind, bytes, length);
  return true;
}

// Whether key and other, both such keys of one class, hold the same bytes
// (what isEqual: sent to key answers) in *equal; false when either is not.
inline bool byteKeysEqual(id key, id other, BOOL* equal) {
  if (key->isa != other->isa) return false;
  int kind = bytekey::kindOf(key->isa);
  if (kind < 0) return false;
  const char *mine, *theirs;
  uint32_t myLength, theirLength;
  bytekey::bytesOf(key, kind == bytekey::inlineKind, &mine, &myLength);
  bytekey::bytesOf(other, kind == bytekey::inlineKind, &theirs, &theirLength);
  *equal = myLength == theirLength && bytekey::sameBytes(mine, theirs, myLength) ? YES : NO;
  return true;
}

// Such a key as a look-up reads it once, for every stored key it is
// compared with: its class and its bytes.
struct ByteKeyProbe {
  Class cls;
  bool inlineBytes;
  const char* bytes;
  uint32_t length;
};

// Fills *probe and answers true when key is such a key (as byteKeyView).
[[gnu::always_inline]] inline bool byteKeyProbe(id key, ByteKeyProbe* probe) {
  Class cls = key->isa;
  int kind = bytekey::kindOf(cls);
  if (kind < 0) return false;
  probe->cls = cls;
  probe->inlineBytes = kind == bytekey::inlineKind;
  bytekey::bytesOf(key, probe->inlineBytes, &probe->bytes, &probe->length);
  return true;
}

// What byteKeysEqual(stored, key) answers for the key probe was filled
// from: false when stored is of another class, else whether it holds the
// probe's bytes in *equal.
[[gnu::always_inline]] inline bool byteKeyMatches(id stored, const ByteKeyProbe& probe, BOOL* equal) {
  if (stored->isa != probe.cls) return false;
  const char* bytes;
  uint32_t length;
  bytekey::bytesOf(stored, probe.inlineBytes, &bytes, &length);
  *equal = length == probe.length && bytekey::sameBytes(bytes, probe.bytes, length) ? YES : NO;
  return true;
}

}  // namespace ks
