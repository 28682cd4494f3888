#include "lexorin/LXSPlainNumber.h"

std::atomic<uint32_t> lx::plain::shortChecked{0}, lx::plain::intChecked{0}, lx::plain::doubleChecked{0};

// A double number's doubleValue is its own getter; a short or int
// number's is the cluster's converting one, which reads the value through
// the class's own getter of the type its obrtType names.
bool lx::plain::confirm(std::atomic<uint32_t>& checked, Class cls, char type, uint32_t now) {
  SEL kind = ks::sel<"isKindOfClass:">();
  static IMP rootKind = class_lookupMethod(KSObject::class_(), kind);
  SEL getter = type == 'd' ? ks::sel<"doubleValue">() : type == 'i' ? ks::sel<"intValue">() : ks::sel<"shortValue">();
  IMP reading = type == 'd' ? ks::concreteNumberGetterMethod('d') : ks::numberConvertingGetterMethod('d');
  bool own = class_lookupMethod(cls, ks::sel<"doubleValue">()) == reading &&
             class_lookupMethod(cls, getter) == ks::concreteNumberGetterMethod(type) &&
             class_lookupMethod(cls, ks::sel<"obrtType">()) == ks::concreteNumberTypeMethod(type) &&
             class_lookupMethod(cls, kind) == rootKind;
  if (own) checked.store(now + 1, std::memory_order_relaxed);
  return own;
}
