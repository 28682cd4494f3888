// VLMultiKeyDictionary's methods over its map table. A table key is a
// nil-ended array of objects: a stored one is a heap copy the table owns,
// its keys retained, freed when the entry goes; a probe lives on the caller's
// stack for the lookup only. The table exists from init to dealloc.
#include "velora/server/VLMultiKeyDictionary.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSTableContents.h"
#include "keelson/objects/KSClassAnswer.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;
using ks::str;
using Dictionary = VLMultiKeyDictionary;

const id* keyList(const void* key) { return static_cast<const id*>(key); }

uint32_t hashList(KSMapTable*, const void* key) {
  uint32_t hash = 0;
  for (const id* k = keyList(key); *k; k++) hash ^= ks::rootFace(*k)->hash();
  return hash;
}

// Keys are strings or identical objects, so a pair that is not one object
// is compared as strings.
BOOL listsEqual(KSMapTable*, const void* stored, const void* probe) {
  const id* a = keyList(stored);
  const id* b = keyList(probe);
  for (;; a++, b++) {
    if (!*a || !*b) return *a == *b;
    if (*a != *b && !ks::send<BOOL>(*a, sel<"isEqualToString:">(), *b)) return NO;
  }
}

void retainList(KSMapTable*, const void* key) {
  for (const id* k = keyList(key); *k; k++) KSRetain(*k);
}

void releaseList(KSMapTable*, const void* key) {
  for (const id* k = keyList(key); *k; k++) KSRelease(*k);
  std::free(const_cast<void*>(key));
}

KSString* describeList(KSMapTable*, const void* key) {
  KSMutableString* text = KSMutableString::class_()->stringWithString(str<"(">());
  for (const id* k = keyList(key); *k; k++) {
    if (k != keyList(key)) text->appendString(str<", ">());
    text->appendString(ks::rootFace(*k)->description());
  }
  text->appendString(str<")">());
  return text;
}

constexpr KSMapTableKeyCallBacks kKeyListCallBacks = {hashList, listsEqual, retainList, releaseList, describeList,
                                                      nullptr};

// The key list of one call, on the stack for the short lists callers use:
// first, then the variable keys up to the first nil.
class KeyList {
 public:
  KeyList(id first, KSArgList rest) {
    uint32_t capacity = rest.count + 2;
    keys_ = capacity <= kInline ? inline_ : (spill_.resize(capacity), spill_.data());
    uint32_t n = 0;
    if (first) {
      keys_[n++] = first;
      for (uint32_t i = 0; i < rest.count; i++) {
        id key = ks::argAt(rest, i).object();
        if (!key) break;
        keys_[n++] = key;
      }
    }
    keys_[n] = nil;
    length_ = n;
  }
  const id* keys() const { return keys_; }
  // A heap copy for the table to keep.
  id* copy() const {
    size_t bytes = (length_ + 1) * sizeof(id);
    id* stored = static_cast<id*>(std::malloc(bytes));
    std::memcpy(stored, keys_, bytes);
    return stored;
  }

 private:
  static constexpr uint32_t kInline = 16;
  id inline_[kInline];
  std::vector<id> spill_;
  id* keys_;
  uint32_t length_ = 0;
};

id initWithCapacity(Dictionary* self, SEL, uint32_t capacity) {
  self->_mapTable = KSCreateMapTableWithZone(kKeyListCallBacks, KSObjectMapValueCallBacks, capacity, self->zone());
  return self;
}

id init(Dictionary* self, SEL) { return self->initWithCapacity(4); }

id objectForKeys(Dictionary* self, SEL, id first, KSArgList rest) {
  KeyList list(first, rest);
  return static_cast<id>(KSMapGet(self->_mapTable, list.keys()));
}

void setObjectForKeys(Dictionary* self, SEL, id value, id first, KSArgList rest) {
  KeyList list(first, rest);
  // A present key list keeps the copy stored with it; only a new one is copied.
  if (KSMapMember(self->_mapTable, list.keys(), nullptr, nullptr)) {
    KSMapInsert(self->_mapTable, list.keys(), value);
    return;
  }
  id* stored = list.copy();
  KSMapInsertKnownAbsent(self->_mapTable, stored, value);
}

void removeAllObjects(Dictionary* self, SEL) { KSResetMapTable(self->_mapTable); }

KSEnumerator* objectEnumerator(Dictionary* self, SEL) { return KSAllMapTableValues(self->_mapTable)->objectEnumerator(); }

KSString* description(Dictionary* self, SEL) { return KSStringFromMapTable(self->_mapTable); }

void dealloc(Dictionary* self, SEL _cmd) {
  if (self->_mapTable) KSFreeMapTable(self->_mapTable);
  self->_mapTable = nullptr;
  ks::sendSuper<void>(&Dictionary::_obrt_class, self, _cmd);
}

// Whether VLMultiKeyDictionary answers objectEnumerator with the one
// here, whose order the table's own walk gives without an array made.
ks::KeptClassCheck valuesHere;

}  // namespace

namespace vl {
void eachValue(VLMultiKeyDictionary* dictionary, void (*visit)(id value, void* context), void* context) {
  Class cls = Dictionary::class_();
  if (dictionary->isa == cls &&
      valuesHere([cls] {
        return ks::answersWith(cls, {{sel<"objectEnumerator">(), reinterpret_cast<IMP>(&objectEnumerator)}});
      })) {
    KSMapEnumerator walk = KSEnumerateMapTable(dictionary->_mapTable);
    void *key = nullptr, *value = nullptr;
    while (KSNextMapEnumeratorPair(&walk, &key, &value)) visit(static_cast<id>(value), context);
    return;
  }
  KSEnumerator* all = dictionary->objectEnumerator();
  while (id value = all->nextObject()) visit(value, context);
}
}  // namespace vl

KS_CLASS_DEFINITION(VLMultiKeyDictionary, KSObject);
KS_REGISTER_CLASS(VLMultiKeyDictionary,
                  {ks::method<init>("init"), ks::method<initWithCapacity>("initWithCapacity:"),
                   ks::method<objectForKeys>("objectForKeys:"), ks::method<setObjectForKeys>("setObject:forKeys:"),
                   ks::method<removeAllObjects>("removeAllObjects"),
                   ks::method<objectEnumerator>("objectEnumerator"), ks::method<description>("description"),
                   ks::method<dealloc>("dealloc")},
                  {});
