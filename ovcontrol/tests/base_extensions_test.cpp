// Tests of the control layer's categories on the base classes: string parts
// around delimiters and relationship paths, numbers read by type code,
// identity differences of arrays, dictionary helpers, and selectors whose
// answers are read as unsigned numbers by their own result type.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/os/KSBundle.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVHashTableFromArray.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol_fixtures.h"

namespace base_extensions_test {

namespace {

using ks::str;

KSString* made(const char* text) { return KSString::class_()->stringWithCString(text); }
std::string orNil(KSString* s) { return s ? text(s) : "(nil)"; }

TEST(StringExtensions, PartsAroundADelimiter) {
  ks::AutoreleasePool pool;
  struct Case {
    const char* operation;
    const char* receiver;
    const char* argument;
    const char* expected;
  };
  const Case cases[] = {
      {"prefix", "a.b.c", ".", "a"},
      {"prefix", "abc", ".", "(nil)"},
      {"suffix", "a.b.c", ".", "c"},
      {"suffix", "abc", ".", "(nil)"},
      {"deleteSuffix", "a.b.c", ".", "a.b"},
      {"deleteSuffix", "abc", ".", "(nil)"},
      {"mark", "firstName", " ", "first Name"},
      {"mark", "URLString", " ", "URLString"},
      {"mark", "a1B", " ", "a1 B"},
      {"mark", "Abc", "_", "Abc"},
      {"quote", "it's", "'", "'it\\'s'"},
      {"quote", "a\\b\"", "\"", "\"a\\\\b\\\"\""},
      {"repeat", "ab", "3", "ababab"},
      {"repeat", "ab", "0", ""},
      {"deleteLast", "a.b.c", "", "a.b"},
      {"deleteLast", ".name", "", "(nil)"},
      {"lastComponent", "a.b.c", "", "c"},
      {"lastComponent", ".name", "", "(nil)"},
      {"deleteFirst", "a.b.c", "", "b.c"},
      {"deleteFirst", "a.", "", "(nil)"},
      {"firstComponent", "a.b.c", "", "a"},
      {"firstComponent", "name", "", "(nil)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + c.receiver);
    KSString* s = made(c.receiver);
    KSString* a = made(c.argument);
    std::string op = c.operation;
    KSString* result = op == "prefix"           ? s->prefixWithDelimiter(a)
                       : op == "suffix"         ? s->suffixWithDelimiter(a)
                       : op == "deleteSuffix"   ? s->stringByDeletingSuffixWithDelimiter(a)
                       : op == "mark"           ? s->stringMarkingUpcaseTransitionsWithDelimiter(a)
                       : op == "quote"          ? s->quotedStringWithQuote(a)
                       : op == "repeat"         ? s->stringRepeatedTimes(static_cast<uint32_t>(a->intValue()))
                       : op == "deleteLast"     ? s->relationshipPathByDeletingLastComponent()
                       : op == "lastComponent"  ? s->lastComponentFromRelationshipPath()
                       : op == "deleteFirst"    ? s->relationshipPathByDeletingFirstComponent()
                                                : s->firstComponentFromRelationshipPath();
    EXPECT_EQ(orNil(result), c.expected);
  }
  EXPECT_EQ(made("it's")->quotedStringWithQuote(str<"'">())->length(), 7u);
  EXPECT_TRUE(made("a.b")->relationshipPathIsMultiHop());
  EXPECT_FALSE(made("ab")->relationshipPathIsMultiHop());
  EXPECT_TRUE(made("")->containsOnlyWhiteSpaceAndNewLines());
  EXPECT_TRUE(made(" \t\n")->containsOnlyWhiteSpaceAndNewLines());
  EXPECT_FALSE(made(" x ")->containsOnlyWhiteSpaceAndNewLines());
  KSString* kept = KSString::class_()->alloc()->initWithString_type(str<"as is">(), str<"custom">())->autorelease();
  EXPECT_EQ(text(kept->stringForType(nil)), "as is");
}

TEST(NumberExtensions, ReadByTheTypesFirstCharacter) {
  ks::AutoreleasePool pool;
  // Numbers keep the smallest storage that holds their value, so the
  // values tell the reading apart: truncation, sign and width.
  struct Case {
    const char* string;  // nullptr: a nil string
    const char* type;
    long long integer;
    unsigned long long unsignedInteger;
    double real;  // for f and d
  };
  const Case cases[] = {
      {"42abc", "i", 42, 42, 0},
      {"  -7", "int", -7, static_cast<unsigned long long>(-7LL), 0},
      {"300", "c", 44, 44, 0},
      {"200", "c", -56, static_cast<unsigned long long>(-56LL), 0},
      {"200", "C", 200, 200, 0},
      {"70000", "s", 4464, 4464, 0},
      {"-1", "S", 65535, 65535, 0},
      {"-1", "I", 4294967295LL, 4294967295ULL, 0},
      {"5000000000", "l", 705032704, 705032704, 0},  // 32 bits, as the code means
      {"-1", "L", 4294967295LL, 4294967295ULL, 0},
      {"5000000000", "q", 5000000000LL, 5000000000ULL, 0},
      {"-5", "Q", -5, 18446744073709551611ULL, 0},
      {"x", "i", 0, 0, 0},
      {nullptr, "i", 0, 0, 0},
      {"2.5e1", "d", 0, 0, 25.0},
      {"0.1", "f", 0, 0, static_cast<double>(0.1f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.string ? c.string : "nil") + " as " + c.type);
    KSNumber* n = KSNumber::class_()->__numberWithString_type(c.string ? made(c.string) : nil, made(c.type));
    ASSERT_NE(n, nullptr);
    if (c.type[0] == 'd' || c.type[0] == 'f') {
      EXPECT_DOUBLE_EQ(n->doubleValue(), c.real);
    } else {
      EXPECT_EQ(n->longLongValue(), c.integer);
      EXPECT_EQ(n->unsignedLongLongValue(), c.unsignedInteger);
    }
  }
  EXPECT_EQ(KSNumber::class_()->__numberWithString_type(made("1"), made("")), nullptr);
  EXPECT_EQ(KSNumber::class_()->__numberWithString_type(made("1"), nil), nullptr);
  EXPECT_EQ(KSNumber::class_()->__numberWithString_type(made("1"), made("@")), nullptr);
  EXPECT_EQ(text(KSNumber::class_()->numberWithInt(12)->string()), "12");
}

TEST(ArrayExtensions, IdentityDifferences) {
  ks::AutoreleasePool pool;
  KSString* a = made("a");
  KSString* b = made("b");
  KSString* c = made("c");
  KSArray* abc = KSArray::class_()->arrayWithObjects(a, b, c);
  EXPECT_EQ(describe(abc->arrayExcludingObjectsInArray(KSArray::class_()->arrayWithObject(b))), describe(
                KSArray::class_()->arrayWithObjects(c, a)));
  EXPECT_EQ(abc->arrayExcludingObjectsInArray(abc), nullptr);
  EXPECT_EQ(abc->arrayExcludingObjectsInArray(KSArray::class_()->array()), abc);
  // An equal but distinct object is not excluded.
  EXPECT_EQ(abc->arrayExcludingObjectsInArray(KSArray::class_()->arrayWithObject(made("b")))->count(), 3u);

  // Large enough for the hash-table path: 20 by 10.
  KSMutableArray* many = KSMutableArray::class_()->array();
  KSMutableArray* some = KSMutableArray::class_()->array();
  for (int i = 0; i < 20; i++) {
    id n = KSNumber::class_()->numberWithInt(1000 + i);
    many->addObject(n);
    if (i % 2 == 0) some->addObject(n);
  }
  KSArray* odd = many->arrayExcludingObjectsInArray(some);
  ASSERT_EQ(odd->count(), 10u);
  EXPECT_EQ(odd->objectAtIndex(0), many->objectAtIndex(19));

  EXPECT_EQ(describe(abc->arrayWithObjectsNotInArray(KSArray::class_()->arrayWithObject(a))), describe(
                KSArray::class_()->arrayWithObjects(b, c)));
  EXPECT_EQ(describe(abc->indexesForObjectsIndenticalTo(KSArray::class_()->arrayWithObjects(c, made("a"), a))),
            "(2, 0)");
  KSArray* indexes = KSArray::class_()->arrayWithObjects(KSNumber::class_()->numberWithInt(2),
                                                         KSNumber::class_()->numberWithInt(0));
  EXPECT_EQ(describe(abc->objectsAtIndexes(indexes)), describe(KSArray::class_()->arrayWithObjects(c, a)));
  EXPECT_EQ(describe(indexes->closestMatchingIndexesLessThan_selectFirstOnNoMatch(1, NO)), "(0)");
  KSArray* high = KSArray::class_()->arrayWithObject(KSNumber::class_()->numberWithInt(9));
  EXPECT_EQ(describe(high->closestMatchingIndexesLessThan_selectFirstOnNoMatch(5, YES)), "(0)");
  EXPECT_EQ(describe(high->closestMatchingIndexesLessThan_selectFirstOnNoMatch(5, NO)), "(4)");
  EXPECT_EQ(high->closestMatchingIndexesLessThan_selectFirstOnNoMatch(0, NO)->count(), 0u);

  KSArray* twice = KSArray::class_()->arrayWithObjects(a, b, made("a"));
  EXPECT_EQ(describe(twice->arrayByRemovingObject(a)), "(b)");
  EXPECT_TRUE(abc->isIdentical(KSArray::class_()->arrayWithObjects(a, b, c)));
  EXPECT_FALSE(abc->isIdentical(KSArray::class_()->arrayWithObjects(made("a"), b, c)));
  EXPECT_TRUE(abc->_containsIdenticalObjectsInArray(KSArray::class_()->arrayWithObjects(c, b, a)));
  EXPECT_FALSE(abc->_containsIdenticalObjectsInArray(KSArray::class_()->arrayWithObjects(c, b)));

  KSArray* copy = abc->shallowCopy();
  EXPECT_EQ(copy, abc);
  KSRelease(copy);
  KSMutableArray* list = abc->shallowMutableCopy()->autorelease();
  KSArray* frozen = list->shallowCopy();
  EXPECT_NE(frozen, list);
  EXPECT_FALSE(ks::rootFace(frozen)->isKindOfClass(KSMutableArray::class_()));
  KSRelease(frozen);
  EXPECT_FALSE(list->addObjectIfAbsent(b));
  EXPECT_TRUE(list->addObjectIfAbsent(made("b")));
  EXPECT_EQ(list->count(), 4u);
  EXPECT_EQ(describe(abc->resultsOfPerformingSelector(ks::sel<"uppercaseString">())), "(A, B, C)");
}

TEST(DictionaryExtensions, TranslateOverrideAndDefaults) {
  ks::AutoreleasePool pool;
  KSString* a = str<"a">();
  KSString* b = str<"b">();
  KSMutableDictionary* d = KSMutableDictionary::class_()->dictionary();
  d->setObject_forKey(made("1"), a);
  d->setObject_forKey(made("2"), b);
  d->translateFromKeys_toKeys(KSArray::class_()->arrayWithObjects(a, b), KSArray::class_()->arrayWithObjects(b, a));
  EXPECT_EQ(text(ks::as<KSString>(d->objectForKey(a))), "2");
  EXPECT_EQ(text(ks::as<KSString>(d->objectForKey(b))), "1");
  Raised raised = raisedBy([&] {
    d->translateFromKeys_toKeys(KSArray::class_()->arrayWithObject(a), KSArray::class_()->array());
  });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_EQ(raised.reason, "translateFromKeys:toKeys: - key arrays must contain equal number of keys");

  KSDictionary* flags = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      made("Yes"), str<"y">(), made("No"), str<"n">(), made("yes"), str<"lower">(), OVNull::class_()->null(),
      str<"null">());
  EXPECT_TRUE(flags->boolValueForKey_default(str<"y">(), NO));
  EXPECT_FALSE(flags->boolValueForKey_default(str<"n">(), YES));
  EXPECT_TRUE(flags->boolValueForKey_default(str<"lower">(), YES));
  EXPECT_FALSE(flags->boolValueForKey_default(str<"lower">(), NO));
  EXPECT_TRUE(flags->boolValueForKey_default(str<"absent">(), YES));
  EXPECT_EQ(flags->nilEnabledValueForKey(str<"null">()), nil);
  EXPECT_NE(flags->nilEnabledValueForKey(str<"y">()), nil);
  EXPECT_TRUE(flags->containsObjectsNotIdenticalTo(OVNull::class_()->null()));
  EXPECT_FALSE(KSDictionary::class_()->dictionaryWithObject_forKey(a, b)->containsObjectsNotIdenticalTo(a));

  KSMutableDictionary* copy = flags->shallowMutableCopy()->autorelease();
  copy->removeKeysNotIn(KSArray::class_()->arrayWithObjects(str<"y">(), made("n")));  // by identity
  EXPECT_EQ(copy->count(), 1u);
  copy->overrideEntriesWithObjectsFromDictionary_keys(flags, KSArray::class_()->arrayWithObjects(str<"n">(), b));
  EXPECT_EQ(copy->count(), 2u);

  KSArray* keys = KSArray::class_()->arrayWithObjects(str<"y">(), str<"n">());
  EXPECT_EQ(flags->changedValuesInDictionary_withKeys(flags, keys), nullptr);
  KSDictionary* changed = flags->changedValuesInDictionary_withKeys(
      KSDictionary::class_()->dictionaryWithObjectsAndKeys(made("Yes"), str<"y">(), made("Never"), str<"n">()), keys);
  EXPECT_EQ(describe(changed), describe(KSDictionary::class_()->dictionaryWithObject_forKey(made("Never"), str<"n">())));
}

// Methods answering numbers of every width, for the unsigned reads.
struct Answers : KSObject {
  KS_CLASS_FACE(Answers)
};
BOOL answerNo(Answers*, SEL) { return NO; }
BOOL answerYesFor(Answers*, SEL, id a, id b) { return a == b; }
unsigned char answer200(Answers*, SEL) { return 200; }
short answerMinusTwo(Answers*, SEL, id) { return -2; }
long long answerWide(Answers*, SEL) { return 0x100000005LL; }
id answerSelf(Answers* self, SEL) { return self; }
void answerNothing(Answers*, SEL) {}
double answerReal(Answers*, SEL) { return 1.5; }

TEST(ObjectExtras, UnsignedAnswersAreReadByTheMethodsResultType) {
  ks::AutoreleasePool pool;
  Answers* o = Answers::class_()->new_()->autorelease();
  EXPECT_EQ(o->performSelectorReturningUnsigned(ks::sel<"answerNo">()), 0u);
  EXPECT_EQ(o->performSelectorReturningUnsigned_withObject_withObject(ks::sel<"answerYesFor::">(), o, o), 1u);
  EXPECT_EQ(o->performSelectorReturningUnsigned_withObject_withObject(ks::sel<"answerYesFor::">(), o, nil), 0u);
  EXPECT_EQ(o->performSelectorReturningUnsigned(ks::sel<"answer200">()), 200u);
  EXPECT_EQ(o->performSelectorReturningUnsigned_withObject(ks::sel<"answerMinusTwo:">(), nil), 0xFFFFFFFEu);
  EXPECT_EQ(o->performSelectorReturningUnsigned(ks::sel<"answerWide">()), 5u);
  EXPECT_NE(o->performSelectorReturningUnsigned(ks::sel<"answerSelf">()), 0u);
  EXPECT_EQ(o->performSelectorReturningUnsigned(ks::sel<"answerNothing">()), 0u);
  EXPECT_EQ(raisedBy([&] { o->performSelectorReturningUnsigned(ks::sel<"answerReal">()); }).name,
            "KSInvalidArgumentException");
}

// Records what it was sent, in order.
struct Collector : KSObject {
  KS_CLASS_FACE(Collector)
  KSMutableArray* log;
};
id note(Collector* self, SEL _cmd, id object) {
  self->log->addObject(KSString::class_()->stringWithFormat(str<"%s%@">(), sel_getName(_cmd), object));
  return ks::rootFace(object)->isEqual(str<"skip">()) ? nil : object;
}

TEST(PerformArray, EachElementAndChangedArrays) {
  ks::AutoreleasePool pool;
  Collector* c = Collector::class_()->new_()->autorelease();
  c->log = KSMutableArray::class_()->array();
  KSArray* items = KSArray::class_()->arrayWithObjects(made("x"), str<"skip">(), made("y"));
  EXPECT_EQ(c->resultsOfPerformingSelector_withEachObjectInArray(ks::sel<"add:">(), items)->count(), 2u);
  c->performSelector_withEachObjectInArray(ks::sel<"remove:">(), items);
  EXPECT_EQ(describe(c->log), "(\"add:x\", \"add:skip\", \"add:y\", \"remove:x\", \"remove:skip\", \"remove:y\")");

  c->log = KSMutableArray::class_()->array();
  KSString* keep = made("keep");
  KSString* gone = made("gone");
  KSString* come = made("come");
  c->applyChangedArray_old_addSelector_removeSelector(KSArray::class_()->arrayWithObjects(keep, come),
                                                     KSArray::class_()->arrayWithObjects(gone, keep),
                                                     ks::sel<"add:">(), ks::sel<"remove:">());
  EXPECT_EQ(describe(c->log), "(\"remove:gone\", \"add:come\")");
  c->applyChangedArray_old_addSelector_removeSelector(KSArray::class_()->arrayWithObject(keep),
                                                     KSArray::class_()->arrayWithObject(keep), ks::sel<"add:">(),
                                                     ks::sel<"remove:">());
  EXPECT_EQ(c->log->count(), 2u);
}

TEST(OtherExtensions, MillisecondsAndHashTables) {
  ks::AutoreleasePool pool;
  KSCalendarDate* date = KSCalendarDate::class_()->dateWithTimeIntervalSinceReferenceDate(100.0);
  date->setMilliseconds(250);
  EXPECT_DOUBLE_EQ(date->timeIntervalSinceReferenceDate(), 100.25);

  KSString* a = made("a");
  KSArray* array = KSArray::class_()->arrayWithObjects(a, made("a"), made("b"));
  KSHashTable* equal = hashTableFromArray(array, KSObjectHashCallBacks, nullptr);
  EXPECT_EQ(KSCountHashTable(equal), 2u);
  KSFreeHashTable(equal);
  KSHashTable* identical = hashTableFromArray(array, KSNonOwnedPointerHashCallBacks, nullptr);
  EXPECT_EQ(KSCountHashTable(identical), 3u);
  KSFreeHashTable(identical);
}

// Elements that answer a name.
struct Named : KSObject {
  KS_CLASS_FACE(Named)
  KSString* label;
};
id nameOf(Named* self, SEL) { return self->label; }

TEST(ArrayExtensions, ElementsByName) {
  ks::AutoreleasePool pool;
  Named* first = Named::class_()->new_()->autorelease();
  Named* second = Named::class_()->new_()->autorelease();
  Named* third = Named::class_()->new_()->autorelease();
  first->label = str<"a">();
  second->label = str<"b">();
  third->label = str<"a">();
  KSArray* all = KSArray::class_()->arrayWithObjects(first, second, third);
  KSDictionary* byName = all->_dictionaryWithNamedObjects();
  EXPECT_EQ(byName->count(), 2u);
  EXPECT_EQ(byName->objectForKey(str<"a">()), third);  // the later one wins
  EXPECT_EQ(all->_objectInSortedArrayWithName(made("a")), first);
  EXPECT_EQ(all->_objectInSortedArrayWithName(made("c")), nil);

  Named* unnamed = Named::class_()->new_()->autorelease();
  KSArray* some = KSArray::class_()->arrayWithObjects(second, unnamed, third);
  EXPECT_EQ(describe(some->arrayWithValuesForKey(str<"name">())), "(b, a)");  // nil left out
  EXPECT_EQ(some->indexOfObjectMatchingValue_forKey(made("a"), str<"name">()), 2u);
  EXPECT_EQ(some->indexOfObjectMatchingValue_forKey(made("z"), str<"name">()), static_cast<uint32_t>(KSNotFound));
}

TEST(OtherExtensions, LibraryResourceBesideTheMainBundle) {
  ks::AutoreleasePool pool;
  std::string name = "ovcontrol-resource-" + std::to_string(getpid());
  KSString* folder = KSBundle::class_()->mainBundle()->bundlePath();
  std::string path = text(folder) + "/" + name + ".txt";
  FILE* file = fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  fclose(file);
  KSString* found = KSBundle::class_()->pathForLibraryResource_type_directory(made(name.c_str()), str<"txt">(), nil);
  EXPECT_EQ(orNil(found), path);
  unlink(path.c_str());
  EXPECT_EQ(KSBundle::class_()->pathForLibraryResource_type_directory(made(name.c_str()), str<"txt">(), nil),
            nullptr);
}

}  // namespace

KS_CLASS_DEFINITION(Answers, KSObject);
KS_REGISTER_CLASS(Answers, {ks::method<answerNo>("answerNo"), ks::method<answerYesFor>("answerYesFor::"),
                            ks::method<answer200>("answer200"), ks::method<answerMinusTwo>("answerMinusTwo:"),
                            ks::method<answerWide>("answerWide"), ks::method<answerSelf>("answerSelf"),
                            ks::method<answerNothing>("answerNothing"), ks::method<answerReal>("answerReal")});
KS_CLASS_DEFINITION(Collector, KSObject);
KS_REGISTER_CLASS(Collector, {ks::method<note>("add:"), ks::method<note>("remove:")}, {},
                  {ks::ivar<&Collector::log>("log")});
KS_CLASS_DEFINITION(Named, KSObject);
KS_REGISTER_CLASS(Named, {ks::method<nameOf>("name")});

}  // namespace base_extensions_test
