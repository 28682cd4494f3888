// The category OVKeyBasedSorting of KSArray and KSMutableArray: a stable
// sort by an array of sort orderings. Each element's value for each key
// path is read at most once per sort, when a comparison first needs it, and
// kept in the element's record; the records and the merge sort's runs live
// in one block for the call, so comparing allocates nothing. A selector is
// sent to a value only once the value's class has shown it a comparison:
// one object argument and an integer result.
#include <cstring>
#include <vector>

#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSArrayOperations.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSMethodSignature.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVSortOrdering.h"
#include "runtime/obrt.h"
#include "runtime/obrt_encoding.h"
#include "runtime/obrt_frame.h"

namespace {

// The merge sort's shortcut for halves already in order pays from here on.
constexpr uint32_t kPresortedFrom = 64;

// The classes whose comparison each ordering has checked: a column holds
// few classes (its values' and the null object's), so two slots serve.
struct Checked {
  Class classes[2] = {nullptr, nullptr};
  uint32_t next = 0;
};

// A record is 1 + k words of the block: the element, then its value for
// each of the k orderings, nil until first read. A comparison needs the
// orderings' key paths and selectors, the classes checked for each, and
// the null object that stands for a nil value.
struct SortContext {
  uint32_t orderings;
  KSString** keys;
  SEL* selectors;
  Checked* checked;
  id null;
};

// The sort reads the result as a 32-bit integer: a narrower one would come
// with undefined upper bits.
bool isComparisonResult(const char* type) {
  type = ks::unqualifiedType(type);
  return type && *type && std::strchr("iIlLqQ", *type);
}
bool isObject(const char* type) {
  type = ks::unqualifiedType(type);
  return type && *type == '@';
}

// Whether sending selector to value compares it with one other object and
// answers an integer. A class without the method may still answer through
// forwarding (a proxy): its own signature decides; without one the send
// raises as an unknown message would.
bool comparesBy(id value, SEL selector) {
  if (obrt_method* method = class_getInstanceMethod(value->isa, selector)) {
    const obrt_signature* signature = obrt_signatureForTypes(method->method_types);
    return signature && signature->argumentCount == 3 && isObject(signature->arguments[2].type) &&
           isComparisonResult(signature->returnType);
  }
  KSMethodSignature* signature = ks::rootFace(value)->methodSignatureForSelector(selector);
  if (!signature) return true;
  return signature->numberOfArguments() == 3 && isObject(signature->getArgumentTypeAtIndex(2)) &&
         isComparisonResult(signature->methodReturnType());
}

void checkComparison(Checked& checked, id value, SEL selector) {
  Class cls = value->isa;
  if (checked.classes[0] == cls || checked.classes[1] == cls) return;
  if (!comparesBy(value, selector))
    ks::raise(KSInvalidArgumentException,
              "*** sort ordering selector '%s' of %s does not compare with one object and answer an integer",
              sel_getName(selector), class_getName(cls));
  checked.classes[checked.next] = cls;
  checked.next ^= 1;
}

// The merge sort moves records as object-sized words: a record's address
// travels as an id and is turned back here; nothing ever messages it.
id* recordOf(id word) { return reinterpret_cast<id*>(word); }
id asWord(id* record) { return reinterpret_cast<id>(record); }

id cachedValue(id* record, uint32_t i, const SortContext& context) {
  id& slot = record[1 + i];
  if (!slot) {
    slot = ks::rootFace(record[0])->valueForKeyPath(context.keys[i]);
    if (!slot) slot = context.null;
  }
  return slot;
}

int compareRecords(id a, id b, void* contextPointer) {
  const SortContext& context = *static_cast<const SortContext*>(contextPointer);
  id* first = recordOf(a);
  id* second = recordOf(b);
  for (uint32_t i = 0; i < context.orderings; i++) {
    // An ordering decoded without a selector has no comparison to offer.
    if (!context.selectors[i]) continue;
    id left = cachedValue(first, i, context);
    id right = cachedValue(second, i, context);
    checkComparison(context.checked[i], left, context.selectors[i]);
    int32_t order = ks::send<int32_t>(left, context.selectors[i], right);
    if (order != 0) return order;
  }
  return 0;
}

KSArray* sortedArrayUsingKeyOrderArray(KSArray* self, SEL, KSArray* orderings) {
  uint32_t k = orderings->count();
  if (k == 0) return self;
  uint32_t n = self->count();
  std::vector<KSString*> keys(k);
  std::vector<SEL> selectors(k);
  for (uint32_t i = 0; i < k; i++) {
    OVSortOrdering* ordering = ks::as<OVSortOrdering>(orderings->objectAtIndex(i));
    keys[i] = ordering->key();
    selectors[i] = ordering->selector();
  }
  // The block: the n records, then the three runs of the merge sort
  // (source, destination, scratch).
  size_t recordWords = size_t(n) * (1 + k);
  ks::ObjectBuffer block(recordWords + 3 * size_t(n));
  id* records = block.data();
  id* runs = records + recordWords;
  id* elements = runs + 2 * size_t(n);  // the scratch run holds the elements first
  ks::getElements(self, elements, n);
  for (uint32_t i = 0; i < n; i++) {
    id* record = records + size_t(i) * (1 + k);
    record[0] = elements[i];
    for (uint32_t j = 1; j <= k; j++) record[j] = nil;
    runs[i] = asWord(record);
  }
  std::vector<Checked> checked(k);
  SortContext context{k, keys.data(), selectors.data(), checked.data(), OVNull::class_()->null()};
  id* sorted = _KSMergeSort(n, runs, runs + n, runs + 2 * size_t(n), compareRecords, &context, n >= kPresortedFrom);
  // The run the sort did not answer is free again: it takes the elements.
  id* result = sorted == runs ? runs + n : runs;
  for (uint32_t i = 0; i < n; i++) result[i] = recordOf(sorted[i])[0];
  return KSMutableArray::class_()->arrayWithObjects_count(result, n);
}

void sortUsingKeyOrderArray(KSMutableArray* self, SEL, KSArray* orderings) {
  if (orderings->count() == 0) return;
  KSArray* sorted = self->sortedArrayUsingKeyOrderArray(orderings);
  self->removeAllObjects();
  self->addObjectsFromArray(sorted);
}

}  // namespace

KS_REGISTER_CATEGORY(KSArray, OVKeyBasedSorting,
                     {ks::method<sortedArrayUsingKeyOrderArray>("sortedArrayUsingKeyOrderArray:")});
KS_REGISTER_CATEGORY(KSMutableArray, OVKeyBasedSorting,
                     {ks::method<sortUsingKeyOrderArray>("sortUsingKeyOrderArray:")});
