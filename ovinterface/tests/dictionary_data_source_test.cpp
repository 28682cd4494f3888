// The dictionary data source: new empty dictionaries not yet inserted,
// appending, deleting every equal dictionary, the array itself fetched,
// and no array before one is given.
#include <gtest/gtest.h>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "ovinterface/OVDictionaryDataSource.h"
#include "ovinterface/tests/display_group_test_support.h"

namespace {

using ovitest::names;
using ovitest::person;

TEST(DictionaryDataSource, KeepsDictionariesInMemory) {
  ks::AutoreleasePool pool;
  OVDictionaryDataSource* source = OVDictionaryDataSource::class_()->alloc()->init()->autorelease();
  EXPECT_EQ(source->fetchObjects(), nil);
  EXPECT_EQ(source->editingContext(), nil);
  EXPECT_EQ(source->classDescriptionForObjects(), nil);
  EXPECT_TRUE(source->canDelete());
  id made = source->createObject();
  ASSERT_NE(made, nil);
  EXPECT_TRUE(ks::rootFace(made)->isKindOfClass(KSMutableDictionary::class_()));
  EXPECT_EQ(ks::as<KSDictionary>(made)->count(), 0u);
  EXPECT_EQ(source->fetchObjects(), nil);  // made, not inserted
  // An insert before any array keeps the object.
  source->insertObject(person("Ann", 5));
  EXPECT_EQ(names(source->fetchObjects()), "Ann");
  source->setArray(KSArray::class_()->arrayWithObjects(person("Ann", 5), person("Bob", 3), person("Ann", 5)));
  source->insertObject(person("Cid", 9));
  EXPECT_EQ(names(source->fetchObjects()), "Ann,Bob,Ann,Cid");
  EXPECT_EQ(source->fetchObjects(), source->fetchObjects());  // the array itself
  // Every equal dictionary goes, not only the one given.
  source->deleteObject(person("Ann", 5));
  EXPECT_EQ(names(source->fetchObjects()), "Bob,Cid");
  source->deleteObject(person("Ann", 6));
  source->deleteObject(nil);
  source->insertObject(nil);
  EXPECT_EQ(names(source->fetchObjects()), "Bob,Cid");
  source->setArray(nil);
  EXPECT_EQ(source->fetchObjects(), nil);
}

}  // namespace
