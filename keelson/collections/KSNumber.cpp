// The abstract KSNumber: its constructors and the generic conversion,
// comparison, hashing, text and copying that every subclass gets from its
// obrtType and its own typed getter. Conversions are defined for every
// value: a floating value goes to an integer through 64 bits, and one that
// 64 bits cannot hold (or a NaN) gives what this machine's conversion
// gives, the 64-bit integer indefinite 0x8000000000000000.
#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "keelson/collections/KSConcreteNumber.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSTypeEncoding.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"
#include "runtime/obrt.h"

namespace {

using ks::sel;

[[noreturn]] void raiseBadType(id self, SEL cmd, const char* type) {
  ks::raise(KSInternalInconsistencyException, "%@: bad obrtType: \"%s\"", _KSMethodExceptionProem(self, cmd),
            type ? type : "");
}

// A floating value as the integer type T.
template <class T>
T integerFrom(double d) {
  constexpr double two63 = 9223372036854775808.0;
  constexpr uint64_t indefinite = 0x8000000000000000u;
  if constexpr (std::is_same_v<T, unsigned long long> || std::is_same_v<T, unsigned long>) {
    if (d >= two63 && d < 2 * two63) return T(uint64_t(d - two63) + indefinite);
  }
  if (!(d > -two63 - 1025 && d < two63)) return T(indefinite);
  return T(int64_t(d));
}

// The receiver's value as T, fetched with the getter of its own type.
template <class T>
T generic(KSNumber* self, SEL cmd) {
  const char* type = self->obrtType();
  switch (type ? type[0] : 0) {
    case 'c': return T(self->charValue());
    case 'C': return T(self->unsignedCharValue());
    case 's': return T(self->shortValue());
    case 'S': return T(self->unsignedShortValue());
    case 'i': return T(self->intValue());
    case 'I': return T(self->unsignedIntValue());
    case 'l': return T(self->longValue());
    case 'L': return T(self->unsignedLongValue());
    case 'q': return T(self->longLongValue());
    case 'Q': return T(self->unsignedLongLongValue());
    case 'f':
      if constexpr (std::is_floating_point_v<T>) return T(self->floatValue());
      else return integerFrom<T>(self->floatValue());
    case 'd':
      if constexpr (std::is_floating_point_v<T>) return T(self->doubleValue());
      else return integerFrom<T>(self->doubleValue());
  }
  raiseBadType(self, cmd, type);
}

BOOL boolValue(KSNumber* self, SEL cmd) { return BOOL(generic<char>(self, cmd)); }

// ---- Comparison.

constexpr char kPromotion[] = "dfQqLlIiSsCc";

template <class T>
int order(T a, T b) {
  return a > b ? 1 : a < b ? -1 : 0;  // unordered (a NaN) is neither
}

int compare(KSNumber* self, SEL cmd, KSNumber* other) {
  if (!other) ks::raise(KSInvalidArgumentException, "%@: nil argument", _KSMethodExceptionProem(self, cmd));
  const char* mine = self->obrtType();
  const char* theirs = other->obrtType();
  char a = mine ? mine[0] : 0, b = theirs ? theirs[0] : 0, code = 0;
  if (a == b) code = a;
  else
    for (const char* p = kPromotion; *p && !code; p++)
      if (*p == a || *p == b) code = *p;
  switch (code) {
    case 'd': return order(self->doubleValue(), other->doubleValue());
    case 'f': return order(self->floatValue(), other->floatValue());
    case 'Q': return order(self->unsignedLongLongValue(), other->unsignedLongLongValue());
    case 'q': return order(self->longLongValue(), other->longLongValue());
    case 'L': return order(self->unsignedLongValue(), other->unsignedLongValue());
    case 'l': return order(self->longValue(), other->longValue());
    case 'I': return order(self->unsignedIntValue(), other->unsignedIntValue());
    case 'i': return order(self->intValue(), other->intValue());
    case 'S': return order(self->unsignedShortValue(), other->unsignedShortValue());
    case 's': return order(self->shortValue(), other->shortValue());
    case 'C': return order(self->unsignedCharValue(), other->unsignedCharValue());
    case 'c': return order(self->charValue(), other->charValue());
  }
  raiseBadType(self, cmd, mine);
}

BOOL isEqualToNumber(KSNumber* self, SEL, KSNumber* other) {
  if (self == other) return YES;
  if (!other) return NO;
  return self->compare(other) == 0;
}

// ---- Equality of two concrete integer numbers without a send.
//
// Key values compare their numbers often, nearly always two of the
// cluster's own integer numbers. While both classes run the cluster's own
// methods that isEqual: reaches (isKindOfClass:, isEqualToNumber:,
// compare:, obrtType and the integer getters), the answer is what those
// give: both values converted to the type the two kinds promote to, then
// compared. Checked again whenever the runtime's methods change.

struct IntegerKind {
  Class cls;
  char code;
};

const IntegerKind kIntegerKinds[] = {
    {&KSshortNumber::_obrt_class, 's'},    {&KSunsignedShortNumber::_obrt_class, 'S'},
    {&KSintNumber::_obrt_class, 'i'},      {&KSunsignedIntNumber::_obrt_class, 'I'},
    {&KSlongLongNumber::_obrt_class, 'q'}, {&KSunsignedLongLongNumber::_obrt_class, 'Q'},
};
constexpr int kIntegerKindCount = 6;

// Per kind: the dispatch generation at which its class was last found to
// run the cluster's own methods, plus one (0: not found so). Threads may
// both write one, with the same value; a stale one only costs a check.
std::atomic<uint32_t> integerKindChecked[kIntegerKindCount];

// The index of cls among kIntegerKinds, or -1.
inline int integerKindOf(Class cls) {
  for (int i = 0; i < kIntegerKindCount; i++)
    if (kIntegerKinds[i].cls == cls) return i;
  return -1;
}

IMP rootKindOfClass() {
  static IMP imp = class_lookupMethod(KSObject::class_(), ks::sel<"isKindOfClass:">());
  return imp;
}

bool confirmIntegerKind(int kind, uint32_t now);

inline bool runsOwnMethods(int kind) {
  uint32_t now = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  return integerKindChecked[kind].load(std::memory_order_relaxed) == now + 1 || confirmIntegerKind(kind, now);
}

// The receiver's value widened without loss (the kind's own type is known).
inline int64_t signedValue(id n, int kind) {
  switch (kind) {
    case 0: return static_cast<KSshortNumber*>(n)->value;
    case 1: return static_cast<KSunsignedShortNumber*>(n)->value;
    case 2: return static_cast<KSintNumber*>(n)->value;
    case 3: return static_cast<KSunsignedIntNumber*>(n)->value;
    case 4: return static_cast<KSlongLongNumber*>(n)->value;
  }
  return int64_t(static_cast<KSunsignedLongLongNumber*>(n)->value);
}

// Whether a and b are equal as the type code names, as compare: converts them.
inline bool equalAs(char code, int64_t a, int64_t b) {
  switch (code) {
    case 's': return short(a) == short(b);
    case 'S': return (unsigned short)(a) == (unsigned short)(b);
    case 'i': return int(a) == int(b);
    case 'I': return unsigned(a) == unsigned(b);
  }
  return a == b;  // q and Q: all 64 bits
}

BOOL isEqual(KSNumber* self, SEL, id other) {
  if (self == other) return YES;
  if (!other) return NO;
  int mine = integerKindOf(self->isa), theirs = integerKindOf(other->isa);
  if (mine >= 0 && theirs >= 0 && runsOwnMethods(mine) && runsOwnMethods(theirs)) {
    char a = kIntegerKinds[mine].code, b = kIntegerKinds[theirs].code, code = a;
    if (a != b)
      for (const char* p = kPromotion; *p; p++)
        if (*p == a || *p == b) {
          code = *p;
          break;
        }
    return equalAs(code, signedValue(self, mine), signedValue(other, theirs));
  }
  if (!ks::rootFace(other)->isKindOfClass(KSNumber::class_())) return NO;
  return self->isEqualToNumber(static_cast<KSNumber*>(other));
}

// Equal numbers of different types hash alike: an integral value hashes to
// its low 32 bits where 32 bits hold it, anything too large to 17.
uint32_t hash(KSNumber* self, SEL) {
  const char* type = self->obrtType();
  switch (type ? type[0] : 0) {
    case 'c': case 'C': case 's': case 'S': case 'i': case 'I': case 'l': case 'L':
      return self->unsignedIntValue();
    case 'Q': {
      unsigned long long v = self->unsignedLongLongValue();
      return v <= 0xFFFFFFFFu ? uint32_t(v) : 17;
    }
    case 'q': {
      long long v = self->longLongValue();
      return v >= -2147483648LL && v <= 4294967295LL ? uint32_t(v) : 17;
    }
  }
  double d = self->doubleValue();
  if (d >= 0) return d > 4294967295.0 ? 17 : uint32_t(int64_t(std::floor(d)));
  if (d < -2147483648.0) return 17;
  // A NaN converts as this machine converts it to 32 bits.
  return std::isnan(d) ? 0x80000000u : uint32_t(int32_t(std::floor(d)));
}

// ---- Text.

KSString* descriptionWithLocale(KSNumber* self, SEL cmd, id locale) {
  const char* type = self->obrtType();
  KSString* string = nullptr;
  auto withFormat = [&](const char* format, auto value) {
    KSString* f = KSString::class_()->stringWithCString(format);
    return KSString::class_()->alloc()->initWithFormat_locale(f, locale, value);
  };
  char digits[24];
  switch (type ? type[0] : 0) {
    case 'c': string = withFormat("%i", int(self->charValue())); break;
    case 'C': string = withFormat("%u", unsigned(self->unsignedCharValue())); break;
    case 's': string = withFormat("%hi", self->shortValue()); break;
    case 'S': string = withFormat("%hu", self->unsignedShortValue()); break;
    case 'i': string = withFormat("%i", self->intValue()); break;
    case 'I': string = withFormat("%u", self->unsignedIntValue()); break;
    case 'l': string = withFormat("%li", self->longValue()); break;
    case 'L': string = withFormat("%lu", self->unsignedLongValue()); break;
    case 'f': string = withFormat("%0.7g", double(self->floatValue())); break;
    case 'd': string = withFormat("%0.16g", self->doubleValue()); break;
    case 'q':
    case 'Q':
      _KSLongLongToCString(self->longLongValue(), type[0] == 'Q', digits);
      string = KSString::class_()->alloc()->initWithCString_length(digits, uint32_t(strlen(digits)));
      break;
    default: raiseBadType(self, cmd, type);
  }
  return string->autorelease();
}

KSString* description(KSNumber* self, SEL) { return self->descriptionWithLocale(nil); }

// ---- Copying and coding.

id copyWithZone(KSNumber* self, SEL cmd, KSZone* zone) {
  const char* type = self->obrtType();
  uint32_t size = 0;
  KSGetSizeAndAlignment(type, &size, nullptr);
  ks::value::Scratch buffer(size);
  self->getValue(buffer.data());
  KSNumber* copy = newNumber(type, buffer.data(), zone);
  if (!copy) raiseBadType(self, cmd, type);
  return copy;
}

Class classForCoder(KSNumber*, SEL) { return KSNumber::class_(); }

id initWithCoder(KSNumber* self, SEL, KSCoder* coder) {
  KSZone* zone = KSZoneFromPointer(self);
  self->dealloc();
  return newDecodedNumber(coder, zone);
}

// ---- Class side.

id allocWithZone(Class self, SEL, KSZone* zone) {
  if (self == KSNumber::class_()) return _KSPlaceholderFromZone(zone, YES);
  return KSAllocateObject(self, 0, zone);
}

// Placeholders are never freed and the default zone never changes, so the
// default zone's is looked up (under the placeholder lock) only once.
KSPlaceholderValue* defaultPlaceholder() {
  static KSPlaceholderValue* const placeholder = _KSPlaceholderFromZone(nullptr, YES);
  return placeholder;
}

#define KS_NUMBER_KIND(Name, Type)                                                                        \
  id numberWith##Name(Class, SEL, Type value) {                                                           \
    return ks::send<KSNumber*>(defaultPlaceholder(), sel<"initWith" #Name ":">(), value)->autorelease(); \
  }                                                                                                       \
  id initWith##Name(KSNumber* self, SEL cmd, Type) { _KSRequestConcreteObject(self, cmd); }
KS_NUMBER_KIND(Char, char)
KS_NUMBER_KIND(UnsignedChar, unsigned char)
KS_NUMBER_KIND(Short, short)
KS_NUMBER_KIND(UnsignedShort, unsigned short)
KS_NUMBER_KIND(Int, int)
KS_NUMBER_KIND(UnsignedInt, unsigned int)
KS_NUMBER_KIND(Long, long)
KS_NUMBER_KIND(UnsignedLong, unsigned long)
KS_NUMBER_KIND(LongLong, long long)
KS_NUMBER_KIND(UnsignedLongLong, unsigned long long)
KS_NUMBER_KIND(Float, float)
KS_NUMBER_KIND(Double, double)
KS_NUMBER_KIND(Bool, BOOL)
#undef KS_NUMBER_KIND

}  // namespace

namespace {

// Whether KSNumber's class method and the default placeholder's initializer
// were found to be the cluster's own at the current dispatch generation
// (checked holds that generation plus one; 0: not found so).
bool ownPath(std::atomic<uint32_t>& checked, SEL classMethod, IMP ownClassMethod, SEL initializer,
             IMP ownInitializer) {
  uint32_t now = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  if (checked.load(std::memory_order_relaxed) == now + 1) return true;
  bool own = obrt_msgLookup(reinterpret_cast<id>(KSNumber::class_()), classMethod) == ownClassMethod &&
             obrt_msgLookup(defaultPlaceholder(), initializer) == ownInitializer;
  if (own) checked.store(now + 1, std::memory_order_relaxed);
  return own;
}

}  // namespace

#define KS_OWNED_NUMBER(Name, Type, code)                                                                   \
  KSNumber* ks::newNumberWith##Name(Type value) {                                                           \
    static std::atomic<uint32_t> checked{0};                                                                \
    SEL initializer = sel<"initWith" #Name ":">();                                                          \
    static const IMP own = ks::placeholderNumberInitMethod(code);                                           \
    if (ownPath(checked, sel<"numberWith" #Name ":">(), reinterpret_cast<IMP>(numberWith##Name), initializer, \
                own))                                                                                       \
      return reinterpret_cast<KSNumber* (*)(id, SEL, Type)>(own)(defaultPlaceholder(), initializer, value);  \
    return KSRetain(KSNumber::class_()->numberWith##Name(value));                                          \
  }
KS_OWNED_NUMBER(Int, int, 'i')
KS_OWNED_NUMBER(LongLong, long long, 'q')
KS_OWNED_NUMBER(Double, double, 'd')
#undef KS_OWNED_NUMBER

IMP ks::numberConvertingGetterMethod(char type) {
  switch (type) {
    case 's': return reinterpret_cast<IMP>(generic<short>);
    case 'S': return reinterpret_cast<IMP>(generic<unsigned short>);
    case 'i': return reinterpret_cast<IMP>(generic<int>);
    case 'I': return reinterpret_cast<IMP>(generic<unsigned int>);
    case 'q': return reinterpret_cast<IMP>(generic<long long>);
    case 'Q': return reinterpret_cast<IMP>(generic<unsigned long long>);
    case 'f': return reinterpret_cast<IMP>(generic<float>);
    case 'd': return reinterpret_cast<IMP>(generic<double>);
  }
  return nullptr;
}

IMP ks::numberStringValueMethod() { return reinterpret_cast<IMP>(description); }
IMP ks::numberDescriptionMethod() { return reinterpret_cast<IMP>(descriptionWithLocale); }

extern "C" void _KSLongLongToCString(long long value, BOOL isUnsigned, char* buffer) {
  bool negative = !isUnsigned && value < 0;
  // The magnitude, exact even for the smallest long long.
  unsigned long long magnitude = static_cast<unsigned long long>(value);
  if (negative) magnitude = 0 - magnitude;
  char reversed[21];
  int n = 0;
  do {
    reversed[n++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (negative) *buffer++ = '-';
  while (n) *buffer++ = reversed[--n];
  *buffer = '\0';
}

#define KS_NUMBER_METHODS(Name) ks::method<initWith##Name>("initWith" #Name ":"),
KS_CLASS_DEFINITION(KSNumber, KSValue);
KS_REGISTER_CLASS(KSNumber,
                  {
                      KS_NUMBER_METHODS(Char) KS_NUMBER_METHODS(UnsignedChar) KS_NUMBER_METHODS(Short)
                      KS_NUMBER_METHODS(UnsignedShort) KS_NUMBER_METHODS(Int) KS_NUMBER_METHODS(UnsignedInt)
                      KS_NUMBER_METHODS(Long) KS_NUMBER_METHODS(UnsignedLong) KS_NUMBER_METHODS(LongLong)
                      KS_NUMBER_METHODS(UnsignedLongLong) KS_NUMBER_METHODS(Float) KS_NUMBER_METHODS(Double)
                      KS_NUMBER_METHODS(Bool)
                      ks::method<boolValue>("boolValue"),
                      ks::method<generic<char>>("charValue"),
                      ks::method<generic<unsigned char>>("unsignedCharValue"),
                      ks::method<generic<short>>("shortValue"),
                      ks::method<generic<unsigned short>>("unsignedShortValue"),
                      ks::method<generic<int>>("intValue"),
                      ks::method<generic<unsigned int>>("unsignedIntValue"),
                      ks::method<generic<long>>("longValue"),
                      ks::method<generic<unsigned long>>("unsignedLongValue"),
                      ks::method<generic<long long>>("longLongValue"),
                      ks::method<generic<unsigned long long>>("unsignedLongLongValue"),
                      ks::method<generic<float>>("floatValue"),
                      ks::method<generic<double>>("doubleValue"),
                      ks::method<compare>("compare:"),
                      ks::method<isEqualToNumber>("isEqualToNumber:"),
                      ks::method<isEqual>("isEqual:"),
                      ks::method<hash>("hash"),
                      ks::method<descriptionWithLocale>("descriptionWithLocale:"),
                      ks::method<description>("description"),
                      ks::method<description>("stringValue"),
                      ks::method<classForCoder>("classForCoder"),
                      ks::method<initWithCoder>("initWithCoder:"),
                      ks::method<copyWithZone>("copyWithZone:"),
                  },
                  {
                      ks::method<allocWithZone>("allocWithZone:"),
                      ks::method<numberWithChar>("numberWithChar:"),
                      ks::method<numberWithUnsignedChar>("numberWithUnsignedChar:"),
                      ks::method<numberWithShort>("numberWithShort:"),
                      ks::method<numberWithUnsignedShort>("numberWithUnsignedShort:"),
                      ks::method<numberWithInt>("numberWithInt:"),
                      ks::method<numberWithUnsignedInt>("numberWithUnsignedInt:"),
                      ks::method<numberWithLong>("numberWithLong:"),
                      ks::method<numberWithUnsignedLong>("numberWithUnsignedLong:"),
                      ks::method<numberWithLongLong>("numberWithLongLong:"),
                      ks::method<numberWithUnsignedLongLong>("numberWithUnsignedLongLong:"),
                      ks::method<numberWithFloat>("numberWithFloat:"),
                      ks::method<numberWithDouble>("numberWithDouble:"),
                      ks::method<numberWithBool>("numberWithBool:"),
                  });
#undef KS_NUMBER_METHODS

namespace {

// What isEqual: reaches in an integer number of kind, found to be the
// cluster's own (the getters of every integer type, as compare: may ask
// for any of them after promotion).
bool confirmIntegerKind(int kind, uint32_t now) {
  Class cls = kIntegerKinds[kind].cls;
  char own = kIntegerKinds[kind].code;
  bool ok = class_lookupMethod(cls, ks::sel<"isKindOfClass:">()) == rootKindOfClass() &&
            class_lookupMethod(cls, ks::sel<"isEqualToNumber:">()) == reinterpret_cast<IMP>(isEqualToNumber) &&
            class_lookupMethod(cls, ks::sel<"compare:">()) == reinterpret_cast<IMP>(compare) &&
            class_lookupMethod(cls, ks::sel<"obrtType">()) == ks::concreteNumberTypeMethod(own);
  static const SEL getters[kIntegerKindCount] = {
      ks::sel<"shortValue">(), ks::sel<"unsignedShortValue">(), ks::sel<"intValue">(),
      ks::sel<"unsignedIntValue">(), ks::sel<"longLongValue">(), ks::sel<"unsignedLongLongValue">(),
  };
  for (int g = 0; ok && g < kIntegerKindCount; g++) {
    char code = kIntegerKinds[g].code;
    IMP expected = code == own ? ks::concreteNumberGetterMethod(code) : ks::numberConvertingGetterMethod(code);
    ok = class_lookupMethod(cls, getters[g]) == expected;
  }
  if (ok) integerKindChecked[kind].store(now + 1, std::memory_order_relaxed);
  return ok;
}

}  // namespace
