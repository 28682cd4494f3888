// Reading a number's value without a send. The numbers a script computes
// with are nearly always the ones the evaluator made: the number cluster's
// concrete short, int and double numbers. While such a class runs the
// cluster's own getters, obrtType and isKindOfClass: (checked again
// whenever the runtime's methods change), its value field is what
// doubleValue answers, and it is a number. Inline, since the evaluator
// asks for every operand.
#pragma once

#include <atomic>

#include "keelson/collections/KSConcreteNumber.h"
#include "runtime/obrt.h"

namespace lx {

namespace plain {

// Per class: the dispatch generation at which it was last found to run the
// cluster's own methods, plus one (0: not found so). Threads may both
// write one, with the same value; a stale one only costs a check.
extern std::atomic<uint32_t> shortChecked, intChecked, doubleChecked;

// Checks cls (of the type code) at generation now, noting it in checked.
bool confirm(std::atomic<uint32_t>& checked, Class cls, char type, uint32_t now);

inline bool holds(std::atomic<uint32_t>& checked, Class cls, char type) {
  uint32_t now = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  return checked.load(std::memory_order_relaxed) == now + 1 || confirm(checked, cls, type, now);
}

}  // namespace plain

// Sets *value to what object's doubleValue answers and says true for a
// plain number; says false, leaving *value, for anything else (nil too).
inline bool plainDouble(id object, double* value) {
  if (!object) return false;
  Class cls = object->isa;
  if (cls == &KSdoubleNumber::_obrt_class && plain::holds(plain::doubleChecked, cls, 'd')) {
    *value = static_cast<KSdoubleNumber*>(object)->value;
    return true;
  }
  if (cls == &KSintNumber::_obrt_class && plain::holds(plain::intChecked, cls, 'i')) {
    *value = static_cast<KSintNumber*>(object)->value;
    return true;
  }
  if (cls == &KSshortNumber::_obrt_class && plain::holds(plain::shortChecked, cls, 's')) {
    *value = static_cast<KSshortNumber*>(object)->value;
    return true;
  }
  return false;
}

// Whether object is such a plain number.
inline bool isPlainNumber(id object) {
  double ignored;
  return plainDouble(object, &ignored);
}

}  // namespace lx
