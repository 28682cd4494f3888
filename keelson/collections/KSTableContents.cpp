// The text forms and array forms of hash and map tables. Both walk the
// table's store with its own enumerator, so they see the elements in the
// engine's walk order (highest bucket first); the table does not change
// while they run.
#include "keelson/collections/KSTableContents.h"

#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"

namespace {

// An element's text: what the describe callback answers, else its word.
template <class Table>
std::string describe(KSString* (*describe)(Table*, const void*), Table* table, const void* word) {
  if (describe) return ks::formatText("%@", describe(table, word));
  return ks::formatText("0x%x", word);
}

// A new autoreleased array of the count objects next() hands out.
template <class Next>
KSArray* arrayOf(uint32_t count, Next next) {
  if (count == 0) return KSArray::class_()->array();
  ks::ObjectBuffer objects(count);
  for (uint32_t i = 0; i < count; i++) objects[i] = next();
  return KSAutorelease(KSArray::class_()->allocWithZone(nullptr)->initWithObjects_count(objects.data(), count));
}

id objectFrom(void* word) { return static_cast<id>(word); }

}  // namespace

extern "C" {

KSString* KSStringFromHashTable(KSHashTable* table) {
  std::string text = ks::formatText("<KSHashTable: 0x%x> (", static_cast<const void*>(table));
  KSHashEnumerator walk = KSEnumerateHashTable(table);
  bool first = true;
  for (uint32_t n = KSCountHashTable(table); n > 0; n--) {
    if (!first) text += ", ";
    first = false;
    text += describe(table->callbacks.describe, table, KSNextHashEnumeratorItem(&walk));
  }
  text += ")";
  return ks::stringFromText(text);
}

KSString* KSStringFromMapTable(KSMapTable* table) {
  std::string text = ks::formatText("<KSMapTable: 0x%x> {", static_cast<const void*>(table));
  KSMapEnumerator walk = KSEnumerateMapTable(table);
  void *key, *value;
  while (KSNextMapEnumeratorPair(&walk, &key, &value)) {
    text += describe(table->keyCallBacks.describe, table, key);
    text += " = ";
    text += describe(table->valueCallBacks.describe, table, value);
    text += ";\n";
  }
  text += "}";
  return ks::stringFromText(text);
}

KSArray* KSAllHashTableObjects(KSHashTable* table) {
  KSHashEnumerator walk = KSEnumerateHashTable(table);
  return arrayOf(KSCountHashTable(table), [&] { return objectFrom(KSNextHashEnumeratorItem(&walk)); });
}

KSArray* KSAllMapTableKeys(KSMapTable* table) {
  KSMapEnumerator walk = KSEnumerateMapTable(table);
  return arrayOf(KSCountMapTable(table), [&] {
    void *key = nullptr, *value = nullptr;
    KSNextMapEnumeratorPair(&walk, &key, &value);
    return objectFrom(key);
  });
}

KSArray* KSAllMapTableValues(KSMapTable* table) {
  KSMapEnumerator walk = KSEnumerateMapTable(table);
  return arrayOf(KSCountMapTable(table), [&] {
    void *key = nullptr, *value = nullptr;
    KSNextMapEnumeratorPair(&walk, &key, &value);
    return objectFrom(value);
  });
}

}  // extern "C"
