// Key-value coding of arrays (category of KSArray): a key is read from
// every element, the null object standing in for nil so that the answer
// always has the receiver's count; a key path beginning with "@" names an
// aggregate, computed by the operation compute<Name>ForKey: of that name.
// The aggregate names are gathered once per process from those operations.
#include <string>

#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "ovcontrol/OVNull.h"

namespace {

using ks::sel;

id valueForKeyPathOf(id object, KSString* path) { return ks::rootFace(object)->valueForKeyPath(path); }

bool startsWithAt(KSString* key) { return key->length() > 0 && key->characterAtIndex(0) == '@'; }

id valueForKey(KSArray* self, SEL _cmd, KSString* key) {
  if (startsWithAt(key)) return valueForKeyPathOf(self, key);
  if (key->isEqualToString(ks::str<"count">()))
    return ks::sendSuper<id>(&KSArray::_obrt_class, self, _cmd, key);
  uint32_t n = self->count();
  KSMutableArray* values = KSMutableArray::class_()->arrayWithCapacity(n);
  id null = OVNull::class_()->null();
  for (uint32_t i = 0; i < n; i++) {
    id value = valueForKeyPathOf(self->objectAtIndex(i), key);
    values->addObject(value ? value : null);
  }
  return values;
}

id valueForKeyPath(KSArray* self, SEL _cmd, KSString* path) {
  if (!startsWithAt(path)) return ks::sendSuper<id>(&KSArray::_obrt_class, self, _cmd, path);
  KSRange dot = path->rangeOfString(ks::str<".">());
  KSString* operation;
  KSString* rest;
  if (dot.length == 0) {
    operation = path->substringFromIndex(1);
    rest = ks::str<"">();
  } else {
    operation = path->substringWithRange(KSRange{1, dot.location - 1});
    rest = path->substringFromIndex(dot.location + 1);
  }
  KSString* first = operation->length() ? operation->substringToIndex(1)->uppercaseString() : ks::str<"">();
  KSString* remainder = operation->length() ? operation->substringFromIndex(1) : ks::str<"">();
  KSString* name = KSString::class_()->stringWithFormat(ks::str<"compute%@%@ForKey:">(), first, remainder);
  SEL compute = KSSelectorFromString(name);
  if (!compute)
    ks::raise(KSInvalidArgumentException, "%@: KSArray does not implement selector %@ required to compute aggregate %@",
              _KSMethodExceptionProem(self, _cmd), name, path);
  return self->performSelector_withObject(compute, rest);
}

// ---- The aggregates.

KSDecimalNumber* computeSumForKey(KSArray* self, SEL, KSString* key) {
  KSDecimal sum = KSDecimalNumber::class_()->zero()->decimalValue();
  for (uint32_t i = self->count(); i-- > 0;) {
    id value = valueForKeyPathOf(self->objectAtIndex(i), key);
    if (!value) continue;
    KSDecimal term = ks::send<KSDecimal>(value, sel<"decimalValue">());
    KSDecimal next;
    // Loss of precision is the rounding asked for; an overflow would leave
    // a sum that is no sum at all.
    if (KSDecimalAdd(&next, &sum, &term, KSRoundBankers) == KSCalculationOverflow)
      ks::raise(KSDecimalNumberOverflowException, "KSDecimalNumber overflow exception");
    sum = next;
  }
  return KSDecimalNumber::class_()->decimalNumberWithDecimal(sum);
}

KSDecimalNumber* computeAvgForKey(KSArray* self, SEL, KSString* key) {
  uint32_t n = self->count();
  if (n == 0) return nil;
  // The count includes the elements whose value is nil.
  KSDecimalNumber* divisor = KSDecimalNumber::class_()->numberWithInt(int(n));
  return self->computeSumForKey(key)->decimalNumberByDividingBy(divisor);
}

KSNumber* computeCountForKey(KSArray* self, SEL, KSString*) {
  return KSNumber::class_()->numberWithInt(int(self->count()));
}

// Walks from the last element to the first; the best so far is replaced
// when it compares as worse is (ascending for the maximum, descending for
// the minimum), so on ties the value met first stays.
id extreme(KSArray* self, KSString* key, KSComparisonResult worse) {
  id best = nil;
  for (uint32_t i = self->count(); i-- > 0;) {
    id value = valueForKeyPathOf(self->objectAtIndex(i), key);
    if (!best || ks::send<KSComparisonResult>(best, sel<"compare:">(), value) == worse) best = value;
  }
  return best;
}

id computeMaxForKey(KSArray* self, SEL, KSString* key) { return extreme(self, key, KSOrderedAscending); }
id computeMinForKey(KSArray* self, SEL, KSString* key) { return extreme(self, key, KSOrderedDescending); }

// ---- The aggregate names.

KSArray* gatherAggregateKeys(Class cls) {
  KSMutableArray* keys = KSMutableArray::class_()->array();
  void* iterator = nullptr;
  while (obrt_method_list* list = class_nextMethodList(cls, &iterator)) {
    for (int i = list->method_count; i-- > 0;) {
      std::string name = sel_getName(list->method_list[i].method_name);
      const std::string head = "compute", tail = "ForKey:";
      if (name.size() <= 14 || name.compare(0, head.size(), head) != 0 ||
          name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        continue;
      char first = char(tolower(static_cast<unsigned char>(name[head.size()])));
      std::string aggregate = "@" + std::string(1, first) +
                              name.substr(head.size() + 1, name.size() - tail.size() - head.size() - 1);
      keys->addObject(KSString::class_()->stringWithUTF8String(aggregate.c_str()));
    }
  }
  return keys->copy();
}

KSArray* aggregateKeys(Class self, SEL) {
  // Built once, by the first class that asks, and kept for the process.
  static KSArray* const keys = gatherAggregateKeys(self);
  return keys;
}

}  // namespace

// Listed last to first, so that the walk of +aggregateKeys, which reads a
// method list from its end, meets them as @sum, @avg, @count, @max, @min.
KS_REGISTER_CATEGORY(KSArray, OVKeyValueCoding,
                     {
                         ks::method<computeMinForKey>("computeMinForKey:"),
                         ks::method<computeMaxForKey>("computeMaxForKey:"),
                         ks::method<computeCountForKey>("computeCountForKey:"),
                         ks::method<computeAvgForKey>("computeAvgForKey:"),
                         ks::method<computeSumForKey>("computeSumForKey:"),
                         ks::method<valueForKey>("valueForKey:"),
                         ks::method<valueForKeyPath>("valueForKeyPath:"),
                     },
                     {ks::method<aggregateKeys>("aggregateKeys")});
