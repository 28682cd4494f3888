// Run-length arrays: the edit table (each result checked run by run and at
// every position, forwards and backwards, so a stale lookup cache shows),
// the capacity after removing everything, copies that share a block until
// one side edits, and the failure reports of positions past the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSRLEArray.h"

namespace {

id object(char name) {
  switch (name) {
    case 'A': return ks::str<"A">();
    case 'B': return ks::str<"B">();
    case 'C': return ks::str<"C">();
    default: return ks::str<"D">();
  }
}

char nameOf(id o) {
  for (char c : {'A', 'B', 'C', 'D'})
    if (object(c) == o) return c;
  return '?';
}

// "[A:3][B:2]" as runs appended one after the other.
KSMutableRLEArray* arrayOf(const std::string& runs) {
  KSMutableRLEArray* array = KSMutableRLEArray::class_()->alloc()->init()->autorelease();
  for (size_t i = 0; i < runs.size(); i = runs.find(']', i) + 1)
    array->insertObject_range(object(runs[i + 1]), KSMakeRange(array->count(), std::stoul(runs.substr(i + 3))));
  return array;
}

std::string runsOf(KSRLEArray* array) {
  std::string text;
  uint32_t length = 0;
  for (uint32_t i = 0; id o = array->objectAtRunIndex_length(i, &length); i++)
    text += std::string("[") + nameOf(o) + ":" + std::to_string(length) + "]";
  return text;
}

// Every position's object, asked last to first and then first to last,
// against the expected runs.
void expectLookups(KSRLEArray* array, const std::string& runs) {
  std::string expected;
  for (size_t i = 0; i < runs.size(); i = runs.find(']', i) + 1)
    expected += std::string(std::stoul(runs.substr(i + 3)), runs[i + 1]);
  ASSERT_EQ(array->count(), expected.size());
  for (uint32_t p = uint32_t(expected.size()); p-- > 0;)
    EXPECT_EQ(nameOf(array->objectAtIndex_effectiveRange(p, nullptr)), expected[p]) << "backwards at " << p;
  for (uint32_t p = 0; p < expected.size(); p++) {
    KSRange r;
    EXPECT_EQ(nameOf(array->objectAtIndex_effectiveRange(p, &r)), expected[p]) << "forwards at " << p;
    EXPECT_TRUE(r.location <= p && p < r.location + r.length);
  }
}

struct EditCase {
  const char* start;
  bool insert;  // else replaceObjectsInRange:withObject:length:
  char with;    // 0: nil
  uint32_t location, length, newLength;
  const char* expected;
  uint32_t probe;  // looked up first, before any other lookup; ~0u for none
  char probed;
};

TEST(RLEArray, EditsGiveTheRunsOfTheTable) {
  const EditCase cases[] = {
      {"[A:10]", true, 'B', 3, 2, 0, "[A:3][B:2][A:7]", ~0u, 0},
      {"[A:10]", true, 'A', 3, 2, 0, "[A:12]", ~0u, 0},
      {"[A:5][B:5]", true, 'B', 0, 2, 0, "[B:2][A:5][B:5]", ~0u, 0},
      {"[A:5][B:5]", true, 'B', 5, 2, 0, "[A:5][B:7]", ~0u, 0},
      {"[A:5][B:5]", true, 'A', 5, 2, 0, "[A:7][B:5]", 7, 'B'},
      {"[A:5]", true, 'A', 5, 2, 0, "[A:7]", ~0u, 0},
      {"[A:5]", true, 'B', 5, 2, 0, "[A:5][B:2]", ~0u, 0},
      {"", true, 'A', 0, 3, 0, "[A:3]", ~0u, 0},
      {"[A:5][B:5][A:5]", false, 0, 5, 5, 0, "[A:10]", 9, 'A'},
      {"[A:5][B:5][A:5]", false, 'A', 5, 5, 1, "[A:11]", 10, 'A'},
      {"[A:5][B:5][C:5]", false, 'D', 3, 7, 1, "[A:3][D:1][C:5]", ~0u, 0},
      {"[A:5][B:5][C:5]", false, 0, 3, 9, 0, "[A:3][C:3]", 4, 'C'},
      {"[A:10]", false, 'B', 3, 2, 2, "[A:3][B:2][A:5]", ~0u, 0},
      {"[A:5][B:5]", false, 'C', 0, 10, 4, "[C:4]", ~0u, 0},
      {"[A:5][B:5][C:5]", false, 'B', 2, 8, 3, "[A:2][B:3][C:5]", ~0u, 0},
      {"[A:5][B:5]", false, 'B', 2, 3, 0, "[A:2][B:5]", ~0u, 0},
      {"[A:5][B:5]", true, 'C', 3, 0, 0, "[A:5][B:5]", ~0u, 0},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(std::string(c.start) + (c.insert ? " insert " : " replace ") + std::to_string(c.location) + "+" +
                 std::to_string(c.length));
    KSMutableRLEArray* array = arrayOf(c.start);
    // A lookup at the far end leaves the cache away from the edit.
    if (array->count()) array->objectAtIndex_effectiveRange(array->count() - 1, nullptr);
    id with = c.with ? object(c.with) : nil;
    if (c.insert)
      array->insertObject_range(with, KSMakeRange(c.location, c.length));
    else
      array->replaceObjectsInRange_withObject_length(KSMakeRange(c.location, c.length), with, c.newLength);
    if (c.probe != ~0u) {
      EXPECT_EQ(nameOf(array->objectAtIndex_effectiveRange(c.probe, nullptr)), c.probed);
    }
    EXPECT_EQ(runsOf(array), c.expected);
    expectLookups(array, c.expected);
  }
}

TEST(RLEArray, AnObjectHeldOnlyByTheRunsItReplacesStaysAlive) {
  KSMutableRLEArray* array = arrayOf("[A:2]");
  Counted* only = newCounted()->init();
  array->insertObject_range(only, KSMakeRange(2, 3));
  only->release();
  int before = countedDeallocs;
  array->replaceObjectsInRange_withObject_length(KSMakeRange(1, 4), array->objectAtIndex_effectiveRange(3, nullptr), 2);
  EXPECT_EQ(countedDeallocs, before);
  EXPECT_EQ(array->objectAtIndex_effectiveRange(2, nullptr), only);
  EXPECT_EQ(nameOf(array->objectAtIndex_effectiveRange(0, nullptr)), 'A');
  EXPECT_EQ(array->count(), 3u);
}

TEST(RLEArray, RemovingEverythingKeepsASmallBlockAndShrinksALargeOne) {
  struct Case {
    const char* runs;
    bool copiedFirst;  // a copy's block holds exactly its runs
    uint32_t capacity;
  };
  const Case cases[] = {
      {"[A:1]", true, 1},
      {"[A:1]", false, 2},
      {"[A:1][B:1][C:1]", true, 3},
      {"[A:1][B:1][C:1][D:1][A:1][B:1][C:1][D:1][A:1]", false, 4},
      {"[A:1][B:1][C:1][D:1][A:1][B:1][C:1][D:1][A:1]", true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runs);
    KSMutableRLEArray* array = arrayOf(c.runs);
    if (c.copiedFirst) array = array->copyWithZone(nullptr)->autorelease()->mutableCopyWithZone(nullptr)->autorelease();
    array->deleteObjectsInRange(KSMakeRange(0, array->count()));
    EXPECT_EQ(array->theList->runCount, 0u);
    EXPECT_EQ(array->theList->totalLength, 0u);
    EXPECT_EQ(array->theList->runCapacity, c.capacity);
  }
}

TEST(RLEArray, CopiesKeepTheirContentsWhenTheOtherSideEdits) {
  KSMutableRLEArray* original = arrayOf("[A:3][B:3]");
  KSRLEArray* copy = original->copyWithZone(nullptr)->autorelease();
  EXPECT_EQ(copy->theList, original->theList);
  EXPECT_EQ(original->theList->shareCount, 2u);
  original->insertObject_range(object('C'), KSMakeRange(1, 2));
  EXPECT_EQ(runsOf(copy), "[A:3][B:3]");
  EXPECT_EQ(runsOf(original), "[A:1][C:2][A:2][B:3]");
  EXPECT_EQ(copy->theList->shareCount, 1u);

  KSMutableRLEArray* mutableCopy = copy->mutableCopyWithZone(nullptr)->autorelease();
  mutableCopy->deleteObjectsInRange(KSMakeRange(0, 4));
  EXPECT_EQ(runsOf(mutableCopy), "[B:2]");
  EXPECT_EQ(runsOf(copy), "[A:3][B:3]");
  EXPECT_EQ(copy->copyWithZone(nullptr), copy) << "an immutable array's copy is itself";
  copy->release();
}

TEST(RLEArray, PositionsPastTheEndFailThroughTheAssertionHandler) {
  struct Case {
    const char* what;
    std::function<void(KSMutableRLEArray*)> act;
    const char* description;
  };
  const Case cases[] = {
      {"lookup at the length", [](KSMutableRLEArray* a) { a->objectAtIndex_effectiveRange(10, nullptr); },
       "Access invalid attribute location 10 (length 10)"},
      {"lookup with run index",
       [](KSMutableRLEArray* a) { a->objectAtIndex_effectiveRange_runIndex(11, nullptr, nullptr); },
       "Access invalid attribute location 11 (length 10)"},
      {"empty insert past the end", [](KSMutableRLEArray* a) { a->insertObject_range(nil, KSMakeRange(11, 0)); },
       "Insert at invalid attribute location 11 (length 10)"},
      {"delete past the end", [](KSMutableRLEArray* a) { a->deleteObjectsInRange(KSMakeRange(8, 3)); },
       "Delete invalid attribute range {8, 3} (length 10)"},
      {"a range whose end wraps",
       [](KSMutableRLEArray* a) {
         a->replaceObjectsInRange_withObject_length(KSMakeRange(2, 0xFFFFFFFF), object('A'), 1);
       },
       "Delete invalid attribute range {2, 4294967295} (length 10)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KSMutableRLEArray* array = arrayOf("[A:4][B:6]");
    Raised raised = raisedBy([&] { c.act(array); });
    EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
    EXPECT_EQ(raised.reason, c.description);
    EXPECT_EQ(runsOf(array), "[A:4][B:6]");
  }
  uint32_t length = 7;
  EXPECT_EQ(arrayOf("[A:4][B:6]")->objectAtRunIndex_length(2, &length), nil);
  EXPECT_EQ(length, 7u);
}

}  // namespace
