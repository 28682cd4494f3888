// Tests of the rules both display groups share: a selection is the very
// objects, not equal ones, and a deletion leaves what is left of the
// selection selected at its new rows. The groups' own tests cover the rest
// through each group.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "ovcontrol/OVDisplayGroupRules.h"

namespace display_group_rules_test {

namespace {

KSArray* indexes(std::vector<unsigned> values) {
  KSMutableArray* list = KSMutableArray::class_()->array();
  for (unsigned value : values) list->addObject(KSNumber::class_()->numberWithUnsignedInt(value));
  return list;
}

std::vector<int> values(KSArray* list) {
  std::vector<int> out;
  for (uint32_t i = 0; i < list->count(); i++) out.push_back(ks::as<KSNumber>(list->objectAtIndex(i))->intValue());
  return out;
}

// Distinct objects that are all equal (empty dictionaries).
id fresh() { return KSMutableDictionary::class_()->dictionary(); }

TEST(DisplayGroupRules, SelectionIsTheVeryObjects) {
  ks::AutoreleasePool pool;
  id a = fresh(), b = fresh();
  KSArray* displayed = KSArray::class_()->arrayWithObjects(a, b);
  KSArray* selected = KSArray::class_()->arrayWithObject(a);

  // Row 1 holds an object equal to the selected one, but another object.
  ov::SelectionChange change = ov::selectionChangeTo(indexes({1}), displayed, indexes({0}), selected);
  EXPECT_TRUE(change.indexesChanged);
  EXPECT_TRUE(change.objectsChanged);
  EXPECT_EQ(change.objects->objectAtIndex(0), b);

  change = ov::selectionChangeTo(indexes({0}), displayed, indexes({0}), selected);
  EXPECT_FALSE(change.indexesChanged);
  EXPECT_FALSE(change.objectsChanged);

  // Moved to another row, the selected object is found there, not at the
  // row of an equal one.
  KSArray* reordered = KSArray::class_()->arrayWithObjects(b, a);
  EXPECT_EQ(values(ov::reselectionIndexes(reordered, indexes({0}), selected, NO)), std::vector<int>{1});
}

TEST(DisplayGroupRules, DeletionKeepsWhatIsLeftSelected) {
  ks::AutoreleasePool pool;
  id a = fresh(), b = fresh(), c = fresh(), d = fresh();
  KSMutableArray* all = KSArray::class_()->arrayWithObjects(a, b, c, d)->mutableCopy();
  KSMutableArray* displayed = KSArray::class_()->arrayWithObjects(d, b, a)->mutableCopy();
  KSArray* selection = KSRetain(indexes({0, 2}));  // d and a
  KSMutableArray* selected = nullptr;                // not yet asked for

  // c is not displayed: only all changes.
  ov::removeDeletedObjects(KSArray::class_()->arrayWithObject(c), all, displayed, selection, selected);
  EXPECT_EQ(all->count(), 3u);
  EXPECT_EQ(displayed->count(), 3u);
  EXPECT_EQ(values(selection), (std::vector<int>{0, 2}));

  ov::removeDeletedObjects(KSArray::class_()->arrayWithObject(d), all, displayed, selection, selected);
  ASSERT_EQ(displayed->count(), 2u);
  EXPECT_EQ(displayed->objectAtIndex(0), b);
  EXPECT_EQ(displayed->objectAtIndex(1), a);
  ASSERT_NE(selected, nullptr);
  ASSERT_EQ(selected->count(), 1u);
  EXPECT_EQ(selected->objectAtIndex(0), a);
  EXPECT_EQ(values(selection), std::vector<int>{1});

  ov::removeDeletedObjects(nullptr, all, displayed, selection, selected);
  EXPECT_EQ(all->count(), 2u);

  KSRelease(all);
  KSRelease(displayed);
  KSRelease(selection);
  KSRelease(selected);
}

}  // namespace

}  // namespace display_group_rules_test
