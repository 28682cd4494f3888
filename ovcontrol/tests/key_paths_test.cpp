// Key paths, the collections' own key-value coding and the aggregates:
// walks through objects, dictionaries and arrays (a nil on the way ends
// the walk quietly), element-wise array reads with the null object for nil,
// the five aggregates and the names gathered from them, and the bulk reads
// and writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/_OVDotPathString.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"
#include "made_strings.h"
#include "ovcontrol_fixtures.h"

namespace key_paths_test {

// A persistent-looking object read and written through its variables.
struct PathItem : KSObject {
  KS_CLASS_FACE(PathItem)
  id name;
  id price;
  id next;
};

// Notes every value a setter hands it as "setter key=value"; the first
// write may let go of a dictionary the test gave it to drop.
struct TakeRecorder : KSObject {
  KS_CLASS_FACE(TakeRecorder)
  id drop;
};

// Becomes a ShiftedTaker on its first stored write, as a fault becomes its
// object when the first message fires it.
struct ShiftingTaker : KSObject {
  KS_CLASS_FACE(ShiftingTaker)
};
struct ShiftedTaker : ShiftingTaker {
  KS_CLASS_FACE(ShiftedTaker)
};

namespace {

std::vector<std::string> taken;

std::string noted(const char* setter, id value, KSString* key) {
  std::string written = value ? text(ks::as<KSString>(ks::rootFace(value)->description())) : "nil";
  return std::string(setter) + " " + text(key) + "=" + written;
}

void takeNoted(TakeRecorder* self, SEL cmd, id value, KSString* key) {
  KSRelease(self->drop);
  self->drop = nil;
  taken.push_back(noted(sel_getName(cmd), value, key));
}

using ks::sel;
using ks::str;

void takeBeforeShift(ShiftingTaker* self, SEL, id, KSString* key) {
  taken.push_back("before " + text(key));
  self->isa = ShiftedTaker::class_();
}
void takeAfterShift(ShiftedTaker*, SEL, id, KSString* key) { taken.push_back("after " + text(key)); }

id valueAt(id object, KSString* path) { return ks::rootFace(object)->valueForKeyPath(path); }
void takeAt(id object, id value, KSString* path) { ks::rootFace(object)->takeValue_forKeyPath(value, path); }
id null() { return OVNull::class_()->null(); }

class KeyPaths : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  std::vector<PathItem*> items;
  ~KeyPaths() override {
    for (PathItem* item : items) {
      KSRelease(item->name);
      KSRelease(item->price);
      KSRelease(item->next);
      KSRelease(item);
    }
  }
  PathItem* item(const char* name, id price = nil, PathItem* next = nil) {
    PathItem* made = PathItem::class_()->alloc()->init();
    made->name = name ? KSRetain(stringOf(name)) : nil;
    made->price = KSRetain(price);
    made->next = KSRetain(next);
    items.push_back(made);
    return made;
  }
  static KSDecimalNumber* decimal(const char* text) {
    return KSDecimalNumber::class_()->decimalNumberWithString(stringOf(text));
  }
  static KSArray* arrayOf(std::vector<id> objects) {
    return KSArray::class_()->arrayWithObjects_count(objects.data(), uint32_t(objects.size()));
  }
};

TEST_F(KeyPaths, PathsAreSplitAtTheFirstDot) {
  struct Case {
    const char* path;
    bool split;
    const char* prefix;
    const char* suffix;
  };
  const Case cases[] = {
      {"name", false, "", ""},
      {"a.b", true, "a", "b"},
      {"a.b.c", true, "a", "b.c"},
      {".b", true, "", "b"},
      {"a.", true, "a", ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.path);
    for (KSString* path : {stringOf(test.path), stringOf(test.path)->_fastDotPathString()}) {
      KSString *prefix = nil, *suffix = nil;
      EXPECT_EQ(bool(path->_dotPrefix_suffix(&prefix, &suffix)), test.split);
      EXPECT_EQ(text(prefix), test.prefix);
      EXPECT_EQ(text(suffix), test.suffix);
    }
  }
  // A pre-split path stands for its text and keeps its suffix pre-split.
  KSString* fast = str<"a.b.c">()->_fastDotPathString();
  EXPECT_TRUE(fast->isEqualToString(str<"a.b.c">()));
  EXPECT_TRUE(str<"a.b.c">()->isEqualToString(fast));
  EXPECT_EQ(ks::rootFace(fast)->hash(), ks::rootFace(str<"a.b.c">())->hash());
  EXPECT_EQ(text(fast), "a.b.c");
  KSString *prefix, *suffix;
  fast->_dotPrefix_suffix(&prefix, &suffix);
  EXPECT_TRUE(ks::rootFace(suffix)->isKindOfClass(_OVDotPathString::class_()));
}

TEST_F(KeyPaths, WalksThroughObjectsEndQuietlyAtNil) {
  PathItem* last = item("last", decimal("3"));
  PathItem* middle = item("middle", nil, last);
  PathItem* first = item("first", nil, middle);
  for (KSString* path : {str<"next.next.name">(), str<"next.next.name">()->_fastDotPathString()})
    EXPECT_EQ(text(ks::as<KSString>(valueAt(first, path))), "last");
  EXPECT_EQ(valueAt(middle, str<"next.next.name">()), nil);  // last has no next
  takeAt(middle, stringOf("renamed"), str<"next.next.name">());  // does nothing
  takeAt(first, stringOf("renamed"), str<"next.next.name">());
  EXPECT_EQ(text(ks::as<KSString>(last->name)), "renamed");
}

TEST_F(KeyPaths, DictionariesAnswerEntriesAndWholePathsFirst) {
  KSMutableDictionary* inner = KSMutableDictionary::class_()->dictionary();
  inner->setObject_forKey(str<"deep">(), str<"b">());
  KSMutableDictionary* outer = KSMutableDictionary::class_()->dictionary();
  outer->setObject_forKey(inner, str<"a">());
  EXPECT_EQ(valueAt(outer, str<"a.b">()), str<"deep">());
  outer->setObject_forKey(str<"whole">(), str<"a.b">());
  EXPECT_EQ(valueAt(outer, str<"a.b">()), str<"whole">());
  // A missing key is nil, never an unknown key.
  EXPECT_EQ(ks::rootFace(outer)->valueForKey(str<"missing">()), nil);
  EXPECT_EQ(ks::rootFace(outer)->storedValueForKey(str<"a">()), inner);
  // Writes: a mutable dictionary sets and removes; an immutable one raises.
  takeAt(outer, str<"new">(), str<"a.c">());
  EXPECT_EQ(inner->objectForKey(str<"c">()), str<"new">());
  inner->takeStoredValue_forKey(nil, str<"c">());
  EXPECT_EQ(inner->objectForKey(str<"c">()), nil);
  KSDictionary* fixed = KSDictionary::class_()->dictionaryWithObject_forKey(str<"v">(), str<"k">());
  Raised raised = raisedBy([&] { fixed->takeValue_forKey(str<"w">(), str<"k">()); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_NE(raised.reason.find("takeValue:forKey:"), std::string::npos) << raised.reason;
}

TEST_F(KeyPaths, ArraysReadKeysElementByElement) {
  KSArray* people = arrayOf({item("ann"), item(nullptr), item("cy")});
  KSArray* names = ks::as<KSArray>(ks::rootFace(people)->valueForKey(str<"name">()));
  ASSERT_EQ(names->count(), 3u);
  EXPECT_EQ(text(ks::as<KSString>(names->objectAtIndex(0))), "ann");
  EXPECT_EQ(names->objectAtIndex(1), null());
  EXPECT_EQ(text(ks::as<KSString>(names->objectAtIndex(2))), "cy");
  // A path through the elements, null where a link is missing.
  KSArray* chained = arrayOf({item("a", nil, item("boss")), item("b")});
  KSArray* bosses = ks::as<KSArray>(valueAt(chained, str<"next.name">()));
  ASSERT_EQ(bosses->count(), 2u);
  EXPECT_EQ(text(ks::as<KSString>(bosses->objectAtIndex(0))), "boss");
  EXPECT_EQ(bosses->objectAtIndex(1), null());
  // The null object answers every key with itself.
  EXPECT_EQ(ks::send<id>(null(), sel<"valueForKey:">(), str<"anything">()), null());
}

TEST_F(KeyPaths, CountAndTheAggregates) {
  KSArray* three = arrayOf({item("a", decimal("1")), item("b"), item("c", decimal("2"))});
  KSArray* empty = arrayOf({});
  auto number = [](id value) { return ks::as<KSNumber>(value); };
  EXPECT_EQ(number(ks::rootFace(three)->valueForKey(str<"count">()))->intValue(), 3);
  EXPECT_EQ(number(valueAt(three, str<"@count">()))->intValue(), 3);
  EXPECT_EQ(number(valueAt(three, str<"@count.anything">()))->intValue(), 3);
  EXPECT_EQ(number(ks::rootFace(three)->valueForKey(str<"@count">()))->intValue(), 3);

  struct Case {
    const char* path;
    KSArray* array;
    const char* answer;  // the decimal text, or "nil"
  };
  const Case cases[] = {
      {"@sum.price", three, "3"}, {"@avg.price", three, "1"},  // nil counts in the divisor
      {"@max.price", three, "2"}, {"@min.price", three, "1"},
      {"@sum.price", empty, "0"}, {"@avg.price", empty, "nil"},
      {"@max.price", empty, "nil"}, {"@min.price", empty, "nil"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.path) + (test.array == empty ? " of nothing" : " of three"));
    id answer = valueAt(test.array, stringOf(test.path));
    if (std::string(test.answer) == "nil") {
      EXPECT_EQ(answer, nil);
      continue;
    }
    ASSERT_NE(answer, nil);
    EXPECT_EQ(text(ks::rootFace(answer)->description()), test.answer);
  }
  EXPECT_TRUE(ks::rootFace(valueAt(empty, str<"@sum.price">()))->isKindOfClass(KSDecimalNumber::class_()));
}

TEST_F(KeyPaths, MaxAndMinKeepTheValueMetFirstFromTheEnd) {
  KSDecimalNumber* low = decimal("5");
  KSDecimalNumber* high = decimal("5");
  ASSERT_NE(low, high);
  KSArray* equal = arrayOf({item("a", low), item("b", high)});
  EXPECT_EQ(valueAt(equal, str<"@max.price">()), high);
  EXPECT_EQ(valueAt(equal, str<"@min.price">()), high);
}

TEST_F(KeyPaths, AggregateFailures) {
  KSArray* list = arrayOf({item("a", decimal("1"))});
  Raised unknown = raisedBy([&] { valueAt(list, str<"@foo.bar">()); });
  EXPECT_FALSE(unknown.name.empty());
  EXPECT_NE(unknown.reason.find("computeFooForKey:"), std::string::npos) << unknown.reason;
  // A null value has no decimal value.
  KSArray* withNull = arrayOf({item("a", null())});
  EXPECT_FALSE(raisedBy([&] { valueAt(withNull, str<"@sum.price">()); }).name.empty());
  // A sum past the largest decimal raises instead of answering a wrong sum.
  KSDecimalNumber* largest = KSDecimalNumber::class_()->maximumDecimalNumber();
  KSArray* huge = arrayOf({item("a", largest), item("b", largest)});
  Raised overflow = raisedBy([&] { valueAt(huge, str<"@sum.price">()); });
  EXPECT_EQ(overflow.name, "KSDecimalNumberOverflowException");
  // Rounding away digits is not an error.
  KSArray* precise = arrayOf({item("a", largest), item("b", decimal("0.4"))});
  EXPECT_TRUE(raisedBy([&] { valueAt(precise, str<"@sum.price">()); }).name.empty());
}

TEST_F(KeyPaths, AggregateKeysNameTheComputeOperations) {
  KSArray* keys = KSArray::class_()->aggregateKeys();
  std::vector<std::string> names;
  for (uint32_t i = 0; i < keys->count(); i++) names.push_back(text(ks::as<KSString>(keys->objectAtIndex(i))));
  EXPECT_EQ(names, (std::vector<std::string>{"@sum", "@avg", "@count", "@max", "@min"}));
  EXPECT_EQ(KSMutableArray::class_()->aggregateKeys(), keys);  // built once
}

TEST_F(KeyPaths, BulkReadsAndWrites) {
  PathItem* target = item("old", decimal("1"));
  KSDictionary* none = target->valuesForKeys(arrayOf({}));
  EXPECT_EQ(none->count(), 0u);
  KSDictionary* read =
      target->valuesForKeys(arrayOf({str<"name">(), str<"next">()}));
  EXPECT_EQ(text(ks::as<KSString>(read->objectForKey(str<"name">()))), "old");
  EXPECT_EQ(read->objectForKey(str<"next">()), null());

  KSMutableDictionary* values = KSMutableDictionary::class_()->dictionary();
  values->setObject_forKey(null(), str<"price">());
  values->setObject_forKey(str<"new">(), str<"name">());
  target->takeValuesFromDictionary(values);
  EXPECT_EQ(target->price, nil);
  EXPECT_EQ(text(ks::as<KSString>(target->name)), "new");
  values->setObject_forKey(str<"stored">(), str<"name">());
  target->takeStoredValuesFromDictionary(values);
  EXPECT_EQ(text(ks::as<KSString>(target->name)), "stored");
  // An immutable dictionary as receiver cannot take the values.
  KSDictionary* fixed = KSDictionary::class_()->dictionaryWithObject_forKey(str<"v">(), str<"k">());
  EXPECT_EQ(raisedBy([&] { fixed->takeValuesFromDictionary(values); }).name,
            "KSInvalidArgumentException");
}

// A bulk write from an immutable dictionary hands the named setter every
// entry in the order the dictionary's keys come, the null object as nil;
// the dictionary may lose its last other owner to the first write.
TEST_F(KeyPaths, BulkWritesFromAnImmutableDictionaryFollowItsKeyOrder) {
  const char* names[] = {"k1", "k2", "k3", "k4", "k5"};
  id keys[5], objects[5];
  for (int i = 0; i < 5; i++) {
    keys[i] = KSString::class_()->alloc()->initWithUTF8String(names[i]);
    objects[i] = i == 1 ? null() : KSString::class_()->alloc()->initWithUTF8String(names[i] + 1);
  }
  auto* values = KSDictionary::class_()->alloc()->initWithObjects_forKeys_count(objects, keys, 5);
  for (int i = 0; i < 5; i++) {
    KSRelease(keys[i]);
    if (i != 1) KSRelease(objects[i]);
  }
  struct Case {
    const char* setter;
    void (*write)(KSObject*, KSDictionary*);
    bool dropped;  // the dictionary's only owner is the recorder, which drops it on the first write
  } cases[] = {
      {"takeValue:forKey:", [](KSObject* o, KSDictionary* d) { o->takeValuesFromDictionary(d); }, false},
      {"takeStoredValue:forKey:", [](KSObject* o, KSDictionary* d) { o->takeStoredValuesFromDictionary(d); }, false},
      {"takeStoredValue:forKey:", [](KSObject* o, KSDictionary* d) { o->takeStoredValuesFromDictionary(d); }, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected;
    {
      ks::AutoreleasePool walking;  // the enumerator holds the dictionary only until here
      KSEnumerator* walk = values->keyEnumerator();
      while (id key = walk->nextObject()) {
        id value = values->objectForKey(key);
        expected.push_back(noted(c.setter, value == null() ? nil : value, ks::as<KSString>(key)));
      }
    }
    TakeRecorder* recorder = TakeRecorder::class_()->new_()->autorelease();
    taken.clear();
    if (c.dropped) recorder->drop = values;
    c.write(recorder, values);
    EXPECT_EQ(taken, expected) << c.setter << (c.dropped ? ", dropped" : "");
  }
}

// Each entry reaches the method of the class the receiver has when that
// entry is written, even when an earlier write changed the class.
TEST_F(KeyPaths, BulkStoredWritesFollowAClassChangedByAWrite) {
  id keys[] = {str<"a">(), str<"b">(), str<"c">()};
  id objects[] = {str<"1">(), str<"2">(), str<"3">()};
  auto* values = KSDictionary::class_()->dictionaryWithObjects_forKeys_count(objects, keys, 3);
  std::vector<std::string> order;
  KSEnumerator* walk = values->keyEnumerator();
  while (id key = walk->nextObject()) order.push_back(text(ks::as<KSString>(key)));
  ASSERT_EQ(order.size(), 3u);
  ShiftingTaker* taker = ShiftingTaker::class_()->new_()->autorelease();
  taken.clear();
  taker->takeStoredValuesFromDictionary(values);
  EXPECT_EQ(taken, (std::vector<std::string>{"before " + order[0], "after " + order[1], "after " + order[2]}));
}

id answerOwn(KSDictionary*, SEL, id) { return str<"own">(); }

// A bulk write from a known-key dictionary hands the setter what a walk of
// its key enumerator and objectForKey: lists: an empty slot is no entry,
// an overflow entry is one, a class that gains its own objectForKey: is
// asked, and the dictionary may lose its last other owner to the first
// write.
TEST_F(KeyPaths, BulkWritesFromAKnownKeyDictionaryTakeWhatItsWalkLists) {
  id names[] = {str<"a">(), str<"b">(), str<"c">()};
  auto* set = _OVMutableKnownKeyDictionary::class_()
                  ->initializerFromKeyArray(KSArray::class_()->arrayWithObjects_count(names, 3))
                  ->autorelease();
  struct Case {
    const char* what;
    bool emptySlot, overflow, ownLookUp, dropped;
  } cases[] = {
      {"every slot filled", false, false, false, false},
      {"every slot filled, dropped by the first write", false, false, false, true},
      {"an empty slot", true, false, false, false},
      {"an overflow entry", false, true, false, false},
      {"a class with its own objectForKey:", false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    _OVMutableKnownKeyDictionary* values = _OVMutableKnownKeyDictionary::class_()->newWithInitializer(set);
    values->setObject_forKey(str<"1">(), str<"a">());
    values->setObject_forKey(c.emptySlot ? nil : null(), str<"b">());
    values->setObject_forKey(str<"3">(), str<"c">());
    if (c.overflow) values->setObject_forKey(str<"4">(), str<"d">());
    obrt_method_list* added = c.ownLookUp ? ks::makeMethodList({ks::method<answerOwn>("objectForKey:")}) : nullptr;
    if (added) class_addMethods(_OVMutableKnownKeyDictionary::class_(), added);
    std::vector<std::string> expected;
    {
      ks::AutoreleasePool walking;
      KSEnumerator* walk = values->keyEnumerator();
      while (id key = walk->nextObject()) {
        id value = values->objectForKey(key);
        expected.push_back(noted("takeStoredValue:forKey:", value == null() ? nil : value, ks::as<KSString>(key)));
      }
    }
    TakeRecorder* recorder = TakeRecorder::class_()->new_()->autorelease();
    taken.clear();
    if (c.dropped) recorder->drop = values;
    recorder->takeStoredValuesFromDictionary(values);
    if (added) {
      class_removeMethods(_OVMutableKnownKeyDictionary::class_(), added);
      free(added);
    }
    if (!c.dropped) values->release();
    EXPECT_EQ(taken, expected);
  }
}

}  // namespace

KS_CLASS_DEFINITION(TakeRecorder, KSObject);
KS_REGISTER_CLASS(TakeRecorder,
                  {ks::method<takeNoted>("takeValue:forKey:"), ks::method<takeNoted>("takeStoredValue:forKey:")});

KS_CLASS_DEFINITION(PathItem, KSObject);
KS_REGISTER_CLASS(PathItem, {}, {},
                  {ks::ivar<&PathItem::name>("name"), ks::ivar<&PathItem::price>("price"),
                   ks::ivar<&PathItem::next>("next")});

KS_CLASS_DEFINITION(ShiftingTaker, KSObject);
KS_REGISTER_CLASS(ShiftingTaker, {ks::method<takeBeforeShift>("takeStoredValue:forKey:")});
KS_CLASS_DEFINITION(ShiftedTaker, ShiftingTaker);
KS_REGISTER_CLASS(ShiftedTaker, {ks::method<takeAfterShift>("takeStoredValue:forKey:")});

}  // namespace key_paths_test
