// The conversion families of key-value coding, one instance of a template per
// type code. Each accessor method is called through its exact C++ type (a
// float getter as float(id, SEL)), never through a stand-in signature.
#include "ovcontrol/OVKVCConversions.h"

#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSObject.h"

namespace ov {
namespace {

// Stored is the type in memory; Wide the type the number constructor takes
// and the accessor answers (long for the 32-bit l, whose accessor is longValue).
template <class Stored, class Wide, ks::FixedString Make, ks::FixedString Read>
struct Scalar {
  static id make(Stored value) {
    return ks::send<id>(ks::classAsObject(KSNumber::class_()), ks::sel<Make>(), static_cast<Wide>(value));
  }
  static Stored read(id value) { return static_cast<Stored>(ks::send<Wide>(value, ks::sel<Read>())); }

  static id getInLocation(void* address) { return make(*static_cast<Stored*>(address)); }
  static void putInLocation(id value, void* address) { *static_cast<Stored*>(address) = read(value); }
  static id getWithMethod(id object, SEL sel, IMP imp) {
    // The implementation's own type: it answers Stored.
    return make(reinterpret_cast<Stored (*)(id, SEL)>(imp)(object, sel));
  }
  static void setWithMethod(id object, SEL sel, id value, IMP imp) {
    reinterpret_cast<void (*)(id, SEL, Stored)>(imp)(object, sel, read(value));
  }
  static constexpr Conversions table{getInLocation, putInLocation, getWithMethod, setWithMethod};
};

id getidInLocation(void* address) { return *static_cast<id*>(address); }
// Autoreleasing the old object first makes storing the object already held safe.
void putidInLocation(id value, void* address) {
  id* slot = static_cast<id*>(address);
  if (*slot) KSAutorelease(*slot);
  *slot = KSRetain(value);
}
id getidValueWithMethod(id object, SEL sel, IMP imp) { return reinterpret_cast<id (*)(id, SEL)>(imp)(object, sel); }
void setidValueWithMethod(id object, SEL sel, id value, IMP imp) {
  reinterpret_cast<void (*)(id, SEL, id)>(imp)(object, sel, value);
}
id getvoidWithMethod(id object, SEL sel, IMP imp) {
  reinterpret_cast<void (*)(id, SEL)>(imp)(object, sel);
  return nil;
}

using Char = Scalar<char, char, "numberWithChar:", "charValue">;
using UnsignedChar = Scalar<unsigned char, unsigned char, "numberWithUnsignedChar:", "unsignedCharValue">;
using Short = Scalar<short, short, "numberWithShort:", "shortValue">;
using UnsignedShort = Scalar<unsigned short, unsigned short, "numberWithUnsignedShort:", "unsignedShortValue">;
using Int = Scalar<int, int, "numberWithInt:", "intValue">;
using UnsignedInt = Scalar<unsigned int, unsigned int, "numberWithUnsignedInt:", "unsignedIntValue">;
using Long = Scalar<int32_t, long, "numberWithLong:", "longValue">;
using UnsignedLong = Scalar<uint32_t, unsigned long, "numberWithUnsignedLong:", "unsignedLongValue">;
using LongLong = Scalar<long long, long long, "numberWithLongLong:", "longLongValue">;
using UnsignedLongLong =
    Scalar<unsigned long long, unsigned long long, "numberWithUnsignedLongLong:", "unsignedLongLongValue">;
using Float = Scalar<float, float, "numberWithFloat:", "floatValue">;
using Double = Scalar<double, double, "numberWithDouble:", "doubleValue">;

constexpr Conversions voidConversions{nullptr, nullptr, getvoidWithMethod, nullptr};

}  // namespace

constinit const Conversions idConversions{getidInLocation, putidInLocation, getidValueWithMethod,
                                          setidValueWithMethod};

const Conversions* conversionsForType(const char* type) {
  switch (type ? *type : 0) {
    case 'c': return &Char::table;
    case 'C': return &UnsignedChar::table;
    case 's': return &Short::table;
    case 'S': return &UnsignedShort::table;
    case 'i': return &Int::table;
    case 'I': return &UnsignedInt::table;
    case 'l': return &Long::table;
    case 'L': return &UnsignedLong::table;
    case 'q': return &LongLong::table;
    case 'Q': return &UnsignedLongLong::table;
    case 'f': return &Float::table;
    case 'd': return &Double::table;
    case '@': return &idConversions;
    case 'v': return &voidConversions;
    default: return nullptr;
  }
}

}  // namespace ov
