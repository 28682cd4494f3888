// Tests of sort orderings and the in-memory sort: the null object's place
// in all four comparisons for strings and numbers, stability, several
// orderings, one key-path read per element and ordering, the merge sort's
// presorted shortcut around 64 elements, and the stored forms with the
// selectors they may name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVKeyValueArchiver.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/OVSortOrdering.h"
#include "ovcontrol_fixtures.h"

namespace sort_ordering_test {

// A person whose getters count how often key-value coding reads them.
struct SOPerson : KSObject {
  KS_CLASS_FACE(SOPerson)
  id last;
  id first;
  int tag;
  int lastReads;
  int firstReads;
};

// A value whose methods count their calls: one comparison and methods
// that take or answer something else.
struct SOValue : KSObject {
  KS_CLASS_FACE(SOValue)
  int rank;
};

// A coder that answers only whether it sends by reference.
struct SOPortCoder : KSObject {
  KS_CLASS_FACE(SOPortCoder)
  BOOL byref;
};

namespace {

using ks::sel;
using ks::str;

id lastName(SOPerson* self, SEL) {
  self->lastReads++;
  return self->last;
}
id firstName(SOPerson* self, SEL) {
  self->firstReads++;
  return self->first;
}
void deallocPerson(SOPerson* self, SEL) {
  ks::rootFace(self->last)->release();
  ks::rootFace(self->first)->release();
  ks::sendSuper<void>(&SOPerson::_obrt_class, self, sel<"dealloc">());
}
BOOL isByref(SOPortCoder* self, SEL) { return self->byref; }

int valueCalls = 0;
int32_t compareRank(SOValue* self, SEL, SOValue* other) {
  valueCalls++;
  return self->rank < other->rank ? -1 : self->rank > other->rank ? 1 : 0;
}
int32_t compareRankOptions(SOValue* self, SEL, SOValue* other, uint32_t) { return compareRank(self, nullptr, other); }
int32_t compareRankAlone(SOValue*, SEL) { return valueCalls++; }
int32_t compareRankTo(SOValue* self, SEL, int rank) {
  valueCalls++;
  return self->rank - rank;
}
BOOL isAbove(SOValue* self, SEL, SOValue* other) { return compareRank(self, nullptr, other) > 0; }
id rankAfter(SOValue* self, SEL, SOValue* other) { return compareRank(self, nullptr, other) > 0 ? self : other; }

}  // namespace

KS_CLASS_DEFINITION(SOPerson, KSObject);
KS_REGISTER_CLASS(SOPerson, {ks::method<lastName>("lastName"), ks::method<firstName>("firstName"),
                             ks::method<deallocPerson>("dealloc")});
KS_CLASS_DEFINITION(SOValue, KSObject);
KS_REGISTER_CLASS(SOValue, {ks::method<compareRank>("compareRank:"),
                            ks::method<compareRankOptions>("compareRank:options:"),
                            ks::method<compareRankAlone>("compareRank"), ks::method<compareRankTo>("compareRankTo:"),
                            ks::method<isAbove>("isAbove:"), ks::method<rankAfter>("rankAfter:")});
KS_CLASS_DEFINITION(SOPortCoder, KSObject);
KS_REGISTER_CLASS(SOPortCoder, {ks::method<isByref>("isByref")});

namespace {

SOPerson* person(id last, id first, int tag) {
  auto* p = SOPerson::class_()->alloc()->init()->autorelease();
  p->last = ks::rootFace(last)->retain();
  p->first = ks::rootFace(first)->retain();
  p->tag = tag;
  return p;
}

KSString* s(const char* text) { return text ? KSString::class_()->stringWithUTF8String(text) : nil; }

OVSortOrdering* by(const char* key, const char* selector) {
  return OVSortOrdering::class_()->sortOrderingWithKey_selector(s(key), sel_registerName(selector));
}

std::vector<int> tags(KSArray* people) {
  std::vector<int> out;
  for (uint32_t i = 0; i < people->count(); i++) out.push_back(ks::as<SOPerson>(people->objectAtIndex(i))->tag);
  return out;
}

class SortOrdering : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
};

TEST_F(SortOrdering, NoOrderingsAnswersTheArrayItselfAndLeavesItAlone) {
  KSMutableArray* people = KSMutableArray::class_()->arrayWithObjects(person(s("b"), nil, 0), person(s("a"), nil, 1));
  EXPECT_EQ(people->sortedArrayUsingKeyOrderArray(KSArray::class_()->array()), static_cast<KSArray*>(people));
  people->sortUsingKeyOrderArray(KSArray::class_()->array());
  EXPECT_EQ(tags(people), (std::vector<int>{0, 1}));
}

// Nulls first ascending and last descending, in both case forms; equal
// values (pear and Pear case-insensitively) keep their input order.
TEST_F(SortOrdering, NullsSortFirstAscendingAndLastDescending) {
  struct Case {
    const char* selector;
    std::vector<int> stringOrder;  // over pear, nil, Pear, apple, nil
    std::vector<int> numberOrder;  // over 3, nil, 1, 2, nil
  } cases[] = {
      {"compareAscending:", {1, 4, 2, 3, 0}, {1, 4, 2, 3, 0}},
      {"compareDescending:", {0, 3, 2, 1, 4}, {0, 3, 2, 1, 4}},
      {"compareCaseInsensitiveAscending:", {1, 4, 3, 0, 2}, {1, 4, 2, 3, 0}},
      {"compareCaseInsensitiveDescending:", {0, 2, 3, 1, 4}, {0, 3, 2, 1, 4}},
  };
  KSArray* strings =
      KSArray::class_()->arrayWithObjects(person(s("pear"), nil, 0), person(nil, nil, 1), person(s("Pear"), nil, 2),
                                          person(s("apple"), nil, 3), person(OVNull::class_()->null(), nil, 4));
  KSNumber* (*n)(int) = [](int v) { return KSNumber::class_()->numberWithInt(v); };
  KSArray* numbers =
      KSArray::class_()->arrayWithObjects(person(n(3), nil, 0), person(nil, nil, 1), person(n(1), nil, 2),
                                          person(n(2), nil, 3), person(OVNull::class_()->null(), nil, 4));
  for (const Case& c : cases) {
    KSArray* orderings = KSArray::class_()->arrayWithObjects(by("lastName", c.selector));
    EXPECT_EQ(tags(strings->sortedArrayUsingKeyOrderArray(orderings)), c.stringOrder) << c.selector << " strings";
    EXPECT_EQ(tags(numbers->sortedArrayUsingKeyOrderArray(orderings)), c.numberOrder) << c.selector << " numbers";
  }
}

TEST_F(SortOrdering, NullComparesAsTheTableSays) {
  OVNull* null = OVNull::class_()->null();
  KSString* word = s("word");
  struct Case {
    const char* name;
    int32_t got;
    int32_t expected;
  } cases[] = {
      {"null asc null", null->compareAscending(null), 0},
      {"null asc word", null->compareAscending(word), -1},
      {"null desc word", null->compareDescending(word), 1},
      {"null ci asc word", null->compareCaseInsensitiveAscending(word), -1},
      {"null ci desc null", null->compareCaseInsensitiveDescending(null), 0},
      {"word asc null", word->compareAscending(null), 1},
      {"word desc null", word->compareDescending(null), -1},
      {"word ci asc null", word->compareCaseInsensitiveAscending(null), 1},
      {"word ci desc null", word->compareCaseInsensitiveDescending(null), -1},
      {"word ci asc WORD", word->compareCaseInsensitiveAscending(s("WORD")), 0},
      {"word desc zebra", word->compareDescending(s("zebra")), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST_F(SortOrdering, ALaterOrderingDecidesOnlyAmongTies) {
  KSMutableArray* people = KSMutableArray::class_()->arrayWithObjects(
      person(s("Smith"), s("Al"), 0), person(s("Jones"), s("Bo"), 1), person(s("Smith"), s("Cy"), 2),
      person(s("Adams"), s("Al"), 3), person(s("Smith"), s("Al"), 4));
  KSArray* byLast = KSArray::class_()->arrayWithObjects(by("lastName", "compareAscending:"));
  EXPECT_EQ(tags(people->sortedArrayUsingKeyOrderArray(byLast)), (std::vector<int>{3, 1, 0, 2, 4}));
  KSArray* both =
      KSArray::class_()->arrayWithObjects(by("lastName", "compareAscending:"), by("firstName", "compareDescending:"));
  people->sortUsingKeyOrderArray(both);
  EXPECT_EQ(tags(people), (std::vector<int>{3, 1, 2, 0, 4}));
}

// Each value is read at most once per sort; a later key only where the
// earlier ones tie.
TEST_F(SortOrdering, EachKeyPathIsReadAtMostOncePerElement) {
  KSMutableArray* people = KSMutableArray::class_()->array();
  const char* lasts[] = {"k", "c", "x", "a", "m", "c", "q", "b", "z", "e", "f", "y"};
  for (int i = 0; i < 12; i++) people->addObject(person(s(lasts[i]), s("same"), i));
  KSArray* both =
      KSArray::class_()->arrayWithObjects(by("lastName", "compareAscending:"), by("firstName", "compareAscending:"));
  KSArray* sorted = people->sortedArrayUsingKeyOrderArray(both);
  EXPECT_EQ(tags(sorted), (std::vector<int>{3, 7, 1, 5, 9, 10, 0, 4, 6, 2, 11, 8}));
  for (uint32_t i = 0; i < people->count(); i++) {
    auto* p = ks::as<SOPerson>(people->objectAtIndex(i));
    EXPECT_EQ(p->lastReads, 1) << p->tag;
    EXPECT_EQ(p->firstReads, p->tag == 1 || p->tag == 5 ? 1 : 0) << p->tag;
  }
}

// Around the size where the shortcut for halves already in order switches
// on, the order equals a stable sort's for sorted, reversed, half-sorted
// and shuffled inputs with many ties.
TEST_F(SortOrdering, PresortedShortcutKeepsTheStableOrderAround64) {
  std::mt19937 random(41);
  KSArray* byLast = KSArray::class_()->arrayWithObjects(by("lastName", "compareAscending:"));
  for (int n : {63, 64, 65}) {
    std::vector<std::vector<int>> inputs(4);
    for (int i = 0; i < n; i++) {
      inputs[0].push_back(i / 3);
      inputs[1].push_back((n - i) / 3);
      inputs[2].push_back(i < n / 2 ? i / 2 : (i - n / 2) / 2 + n / 4);
      inputs[3].push_back(int(random() % 10));
    }
    for (const std::vector<int>& keys : inputs) {
      KSMutableArray* people = KSMutableArray::class_()->array();
      for (int i = 0; i < n; i++) people->addObject(person(KSNumber::class_()->numberWithInt(keys[size_t(i)]), nil, i));
      std::vector<int> expected(static_cast<size_t>(n));
      for (int i = 0; i < n; i++) expected[size_t(i)] = i;
      std::stable_sort(expected.begin(), expected.end(),
                       [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
      EXPECT_EQ(tags(people->sortedArrayUsingKeyOrderArray(byLast)), expected) << n;
    }
  }
}

TEST_F(SortOrdering, IsImmutableAndTravelsByCopy) {
  OVSortOrdering* ordering = by("lastName", "compareAscending:");
  EXPECT_EQ(ordering->copy(), static_cast<id>(ordering));
  ordering->release();  // the copy's reference
  auto* byCopy = SOPortCoder::class_()->alloc()->init()->autorelease();
  EXPECT_EQ(ordering->replacementObjectForPortCoder(ks::asUnchecked<KSCoder>(byCopy)), static_cast<id>(ordering));
  EXPECT_EQ(describe(ordering), describe(KSArray::class_()->arrayWithObjects(s("lastName"), s("compareAscending:"))));
}

TEST_F(SortOrdering, RoundTripsThroughTypedStreamsAndKeyValueArchives) {
  KSArray* orderings = KSArray::class_()->arrayWithObjects(
      by("lastName", "compareAscending:"), by("manager.firstName", "compareCaseInsensitiveDescending:"));
  id decoded =
      KSUnarchiver::class_()->unarchiveObjectWithData(KSArchiver::class_()->archivedDataWithRootObject(orderings));
  EXPECT_EQ(describe(decoded), describe(orderings));

  auto* archiver = OVKeyValueArchiver::class_()->alloc()->init()->autorelease();
  archiver->encodeObject_forKey(orderings, str<"sortOrderings">());
  KSDictionary* first = ks::as<KSDictionary>(
      ks::as<KSArray>(archiver->dictionary()->objectForKey(str<"sortOrderings">()))->objectAtIndex(0));
  EXPECT_EQ(
      describe(first),
      describe(
          str<"{class = OVSortOrdering; key = lastName; selectorName = \"compareAscending:\";}">()->propertyList()));
  auto* reader = OVKeyValueUnarchiver::class_()->alloc()->initWithDictionary(archiver->dictionary())->autorelease();
  decoded = reader->decodeObjectForKey(str<"sortOrderings">());
  EXPECT_EQ(describe(decoded), describe(orderings));
  auto* second = ks::as<OVSortOrdering>(ks::as<KSArray>(decoded)->objectAtIndex(1));
  EXPECT_EQ(second->selector(), sel_registerName("compareCaseInsensitiveDescending:"));
}

// A selector read from a stored form is sent to every sorted value:
// without a filter only comparisons are taken, with one the filter decides.
TEST_F(SortOrdering, StoredSelectorsAreComparisonsUnlessTheFilterSaysOtherwise) {
  auto typedStream = [](const char* selector) {
    return KSUnarchiver::class_()->unarchiveObjectWithData(
        KSArchiver::class_()->archivedDataWithRootObject(by("lastName", selector)));
  };
  auto keyValueArchive = [](const char* selector) {
    KSMutableDictionary* form = KSMutableDictionary::class_()->dictionary();
    form->setObject_forKey(s("OVSortOrdering"), s("class"));
    form->setObject_forKey(s("lastName"), s("key"));
    form->setObject_forKey(s(selector), s("selectorName"));
    KSMutableDictionary* archive = KSMutableDictionary::class_()->dictionary();
    archive->setObject_forKey(form, s("s"));
    return OVKeyValueUnarchiver::class_()->alloc()->initWithDictionary(archive)->autorelease()->decodeObjectForKey(
        s("s"));
  };
  const char* notAllowed = "not allowed";
  const char* notOneArgument = "does not take one argument";
  struct Case {
    const char* selector;
    bool filtered;        // with a filter that refuses compareAscending: and allows all else
    const char* refusal;  // the reason's end, nullptr when taken
  } cases[] = {
      {"compareAscending:", false, nullptr},
      {"caseInsensitiveCompare:", false, nullptr},
      {"setString:", false, notAllowed},
      {"release", false, notAllowed},
      {"isEqual:", false, notAllowed},
      {"compareAscending:", true, notAllowed},
      {"reverseCompare:", true, nullptr},
      // A comparison takes the other value and nothing more.
      {"compare:options:", false, notOneArgument},
      {"compare", false, notOneArgument},
      {"compareAscending", false, notOneArgument},
      {"compare:x", false, notOneArgument},
      {"caseInsensitiveCompare::", false, notOneArgument},
      {"reverseCompare:with:", true, notOneArgument},
      {"reverseCompare", true, notOneArgument},
  };
  for (const Case& c : cases) {
    for (auto decode : {+typedStream, +keyValueArchive}) {
      OVQualifierSelectorFilter allButOne = [](const char* name) -> BOOL {
        return strcmp(name, "compareAscending:") != 0;
      };
      OVSetQualifierSelectorFilter(c.filtered ? allButOne : nullptr);
      id decoded = nil;
      Raised raised = raisedBy([&] { decoded = decode(c.selector); });
      OVSetQualifierSelectorFilter(nullptr);
      if (!c.refusal) {
        EXPECT_EQ(raised.name, "") << c.selector << ": " << raised.reason;
        ASSERT_NE(decoded, nil) << c.selector;
        EXPECT_EQ(ks::as<OVSortOrdering>(decoded)->selector(), sel_registerName(c.selector));
      } else {
        EXPECT_EQ(raised.name, "KSInconsistentArchiveException") << c.selector;
        EXPECT_EQ(raised.reason, std::string("*** sort ordering selector '") + c.selector + "' " + c.refusal);
      }
    }
  }
}

// An ordering read without a selector name has none; sorting passes over it.
TEST_F(SortOrdering, AnOrderingWithoutASelectorDecidesNothing) {
  auto* reader = OVKeyValueUnarchiver::class_()
                     ->alloc()
                     ->initWithDictionary(ks::as<KSDictionary>(
                         str<"{s = {class = OVSortOrdering; key = firstName;};}">()->propertyList()))
                     ->autorelease();
  auto* blank = ks::as<OVSortOrdering>(reader->decodeObjectForKey(str<"s">()));
  ASSERT_NE(blank, nil);
  EXPECT_EQ(blank->selector(), nullptr);
  KSArray* people = KSArray::class_()->arrayWithObjects(person(s("b"), s("x"), 0), person(s("a"), s("y"), 1),
                                                        person(s("a"), s("x"), 2));
  KSArray* orderings = KSArray::class_()->arrayWithObjects(blank, by("lastName", "compareAscending:"));
  EXPECT_EQ(tags(people->sortedArrayUsingKeyOrderArray(orderings)), (std::vector<int>{1, 2, 0}));
}

// An ordering made in code is sent as it was made: a selector whose method
// takes other than one object or answers other than an integer raises when
// the sort would first send it, and never runs.
TEST_F(SortOrdering, ASelectorThatIsNoComparisonRaisesInsteadOfRunning) {
  // Each person's first name is a counting value, its last name a string.
  const char* values = "firstName";
  const char* strings = "lastName";
  struct Case {
    const char* key;
    const char* selector;
    bool compares;
  } cases[] = {
      {values, "compareRank:", true},
      {values, "compareRank:options:", false},
      {values, "compareRank", false},
      {values, "compareRankTo:", false},
      {values, "isAbove:", false},
      {values, "rankAfter:", false},
      {strings, "compare:options:", false},
      {strings, "isEqual:", false},
      {strings, "characterAtIndex:", false},
      {strings, "uppercaseString", false},
      {strings, "compareAscending:", true},
  };
  for (const Case& c : cases) {
    KSMutableArray* people = KSMutableArray::class_()->array();
    for (int rank : {3, 1, 2}) {
      auto* value = SOValue::class_()->alloc()->init()->autorelease();
      value->rank = rank;
      people->addObject(person(s(std::string(1, char('a' + rank)).c_str()), value, rank));
    }
    valueCalls = 0;
    KSArray* sorted = nil;
    KSArray* orderings = KSArray::class_()->arrayWithObject(by(c.key, c.selector));
    Raised raised = raisedBy([&] { sorted = people->sortedArrayUsingKeyOrderArray(orderings); });
    if (c.compares) {
      EXPECT_EQ(raised.name, "") << c.selector << ": " << raised.reason;
      ASSERT_NE(sorted, nil) << c.selector;
      EXPECT_EQ(tags(sorted), (std::vector<int>{1, 2, 3})) << c.selector;
    } else {
      EXPECT_EQ(raised.name, "KSInvalidArgumentException") << c.selector;
      EXPECT_EQ(raised.reason.rfind(std::string("*** sort ordering selector '") + c.selector + "' of ", 0), 0u)
          << c.selector << ": " << raised.reason;
      EXPECT_EQ(valueCalls, 0) << c.selector << " ran";
    }
  }
}

}  // namespace

}  // namespace sort_ordering_test
