// The records both editing-context benchmarks work on: eight properties
// named p0..p7 and no relationships, described by the class-description
// answers below (each benchmark registers them on its own description class).
#pragma once

#include <cstdint>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/text/KSString.h"

namespace benchrecords {

constexpr uint32_t kProperties = 8;

inline KSArray* keys() {
  static KSArray* keys = [] {
    KSMutableArray* list = KSMutableArray::class_()->alloc()->init();
    for (uint32_t i = 0; i < kProperties; i++) list->addObject(ks::format("p%u", i));
    return list;
  }();
  return keys;
}

template <class Description>
KSArray* attributeKeys(Description*, SEL) {
  return keys();
}

template <class Description>
KSArray* noKeys(Description*, SEL) {
  return KSArray::class_()->array();
}

}  // namespace benchrecords
