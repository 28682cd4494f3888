// Tests of fetch specifications: defaults, the hints and their three keys,
// setters announcing the change before it happens, copying, binding
// substitution, the description, the typed-stream forms of versions 1
// and 0, key-value archives and the model property-list form.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVKeyValueArchiver.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/OVSortOrdering.h"
#include "ovcontrol_fixtures.h"

namespace fetch_description_test {

// Hears objectWillChange: and runs the test's probe at that moment.
struct FetchSpecWatcher : KSObject {
  KS_CLASS_FACE(FetchSpecWatcher)
};

// Writes what a version-0 archive holds: the four objects and four flags,
// under the class name of fetch specifications.
struct VersionZeroFetchSpec : KSObject {
  KS_CLASS_FACE(VersionZeroFetchSpec)
  id objects[4];  // qualifier, sort orderings, entity name, hints
  char flags[4];  // distinct, deep, locks, refreshes
};

// Stands for the model editor's application class, which names the fetches
// of a model when it is loaded. Registered only by the test that uses
// it (each test runs in a process of its own).
struct OVModelerApp : KSObject {
  KS_CLASS_FACE(OVModelerApp)
};

namespace {

std::function<void()>& probe() {
  static std::function<void()> f;
  return f;
}

void watcherWillChange(FetchSpecWatcher*, SEL, id) {
  if (probe()) probe()();
}

Class classForCoder(VersionZeroFetchSpec*, SEL) { return OVFetchSpecification::class_(); }
void encodeVersionZero(VersionZeroFetchSpec* self, SEL, KSCoder* coder) {
  coder->encodeValuesOfObrtTypes("@@@@", &self->objects[0], &self->objects[1], &self->objects[2], &self->objects[3]);
  coder->encodeValuesOfObrtTypes("cccc", &self->flags[0], &self->flags[1], &self->flags[2], &self->flags[3]);
}

KSArray* strings(std::initializer_list<const char*> items) {
  KSMutableArray* array = KSMutableArray::class_()->array();
  for (const char* item : items) array->addObject(KSString::class_()->stringWithCString(item));
  return array;
}

KSString* s(const char* text) { return KSString::class_()->stringWithCString(text); }

OVFetchSpecification* newSpec() { return OVFetchSpecification::class_()->alloc()->init()->autorelease(); }

TEST(FetchSpecification, InitGivesADeepSpecificationWithNoLimitAndNoHints) {
  ks::AutoreleasePool pool;
  OVFetchSpecification* f = newSpec();
  EXPECT_TRUE(f->isDeep());
  EXPECT_FALSE(f->usesDistinct());
  EXPECT_FALSE(f->locksObjects());
  EXPECT_FALSE(f->refreshesRefetchedObjects());
  EXPECT_FALSE(f->promptsAfterFetchLimit());
  EXPECT_FALSE(f->requiresAllQualifierBindingVariables());
  EXPECT_EQ(f->fetchLimit(), 0u);
  EXPECT_FALSE(f->fetchesRawRows());
  EXPECT_EQ(f->hints(), nullptr);
  EXPECT_EQ(OVFetchSpecification::class_()->version(), 1);
  OVFetchSpecification* made = OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(
      s("Person"), nullptr, nullptr);
  EXPECT_TRUE(made->isDeep());
  EXPECT_FALSE(made->usesDistinct());
  EXPECT_EQ(text(made->entityName()), "Person");
}

TEST(FetchSpecification, SetHintsMovesTheThreeKeysIntoTheirFields) {
  ks::AutoreleasePool pool;
  OVFetchSpecification* f = newSpec();
  f->setHints(KSDictionary::class_()->dictionaryWithObjectsAndKeys(KSNumber::class_()->numberWithInt(100),
                                                                   OVFetchLimitHintKey, s("blue"), s("color")));
  EXPECT_EQ(f->fetchLimit(), 100u);
  ASSERT_NE(f->_hints_(), nullptr);
  EXPECT_EQ(f->_hints_()->count(), 1u);
  EXPECT_EQ(text(ks::as<KSString>(f->_hints_()->objectForKey(s("color")))), "blue");
  KSDictionary* all = f->hints();
  EXPECT_EQ(all->count(), 2u);
  EXPECT_EQ(ks::as<KSNumber>(all->objectForKey(OVFetchLimitHintKey))->unsignedIntValue(), 100u);
  EXPECT_EQ(text(ks::as<KSString>(all->objectForKey(s("color")))), "blue");
}

TEST(FetchSpecification, HintsShowTheFieldsThatAreSet) {
  ks::AutoreleasePool pool;
  OVFetchSpecification* f = newSpec();
  EXPECT_EQ(f->hints(), nullptr);
  f->setFetchLimit(10);
  ASSERT_NE(f->hints(), nullptr);
  EXPECT_EQ(f->hints()->count(), 1u);
  EXPECT_EQ(f->_hints_(), nullptr);
}

TEST(FetchSpecification, SetHintsOfTheAnswerOfHintsRestoresTheSameSettings) {
  ks::AutoreleasePool pool;
  OVFetchSpecification* f = newSpec();
  f->setFetchLimit(7);
  f->setPromptsAfterFetchLimit(YES);
  f->setPrefetchingRelationshipKeyPaths(strings({"department", "manager.department"}));
  f->setHints(KSDictionary::class_()->dictionaryWithObjectsAndKeys(s("v"), s("k")));
  OVFetchSpecification* g = newSpec();
  g->setHints(f->hints());
  EXPECT_EQ(g->fetchLimit(), 7u);
  EXPECT_TRUE(g->promptsAfterFetchLimit());
  EXPECT_TRUE(g->prefetchingRelationshipKeyPaths()->isEqual(f->prefetchingRelationshipKeyPaths()));
  EXPECT_TRUE(g->_hints_()->isEqual(f->_hints_()));
  EXPECT_TRUE(g->hints()->isEqual(f->hints()));
}

TEST(FetchSpecification, FetchesRawRowsSetsAnEmptyArrayOrNone) {
  ks::AutoreleasePool pool;
  OVFetchSpecification* f = newSpec();
  f->setFetchesRawRows(YES);
  ASSERT_NE(f->rawRowKeyPaths(), nullptr);
  EXPECT_EQ(f->rawRowKeyPaths()->count(), 0u);
  EXPECT_TRUE(f->fetchesRawRows());
  f->setFetchesRawRows(NO);
  EXPECT_EQ(f->rawRowKeyPaths(), nullptr);
  EXPECT_FALSE(f->fetchesRawRows());
  // The key paths are copied: changing the caller's array later changes nothing.
  KSMutableArray* paths = KSMutableArray::class_()->arrayWithObject(s("name"));
  f->setRawRowKeyPaths(paths);
  paths->addObject(s("age"));
  EXPECT_EQ(f->rawRowKeyPaths()->count(), 1u);
}

// Every setter must let observers see the value before the change.
TEST(FetchSpecification, EverySetterTellsObserversBeforeItStores) {
  ks::AutoreleasePool pool;
  OVFetchSpecification* f = newSpec();
  FetchSpecWatcher* watcher = FetchSpecWatcher::class_()->alloc()->init();
  OVObserverCenter::class_()->addObserver_forObject(watcher, f);
  OVQualifier* q = OVQualifier::class_()->qualifierWithQualifierFormat(s("a = 1"));
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<std::string()> read;
  } cases[] = {
      {"setFetchLimit:", [&] { f->setFetchLimit(3); }, [&] { return std::to_string(f->fetchLimit()); }},
      {"setPromptsAfterFetchLimit:", [&] { f->setPromptsAfterFetchLimit(YES); },
       [&] { return std::to_string(f->promptsAfterFetchLimit()); }},
      {"setRequiresAllQualifierBindingVariables:", [&] { f->setRequiresAllQualifierBindingVariables(YES); },
       [&] { return std::to_string(f->requiresAllQualifierBindingVariables()); }},
      {"setPrefetchingRelationshipKeyPaths:", [&] { f->setPrefetchingRelationshipKeyPaths(strings({"a"})); },
       [&] { return describe(f->prefetchingRelationshipKeyPaths()); }},
      {"setRawRowKeyPaths:", [&] { f->setRawRowKeyPaths(strings({"b"})); },
       [&] { return describe(f->rawRowKeyPaths()); }},
      {"setFetchesRawRows:", [&] { f->setFetchesRawRows(NO); }, [&] { return describe(f->rawRowKeyPaths()); }},
      {"setEntityName:", [&] { f->setEntityName(s("Person")); }, [&] { return describe(f->entityName()); }},
      {"setSortOrderings:", [&] { f->setSortOrderings(strings({"x"})); },
       [&] { return describe(f->sortOrderings()); }},
      {"setQualifier:", [&] { f->setQualifier(q); }, [&] { return describe(f->qualifier()); }},
      {"setUsesDistinct:", [&] { f->setUsesDistinct(YES); }, [&] { return std::to_string(f->usesDistinct()); }},
      {"setIsDeep:", [&] { f->setIsDeep(NO); }, [&] { return std::to_string(f->isDeep()); }},
      {"setLocksObjects:", [&] { f->setLocksObjects(YES); }, [&] { return std::to_string(f->locksObjects()); }},
      {"setRefreshesRefetchedObjects:", [&] { f->setRefreshesRefetchedObjects(YES); },
       [&] { return std::to_string(f->refreshesRefetchedObjects()); }},
      {"setHints:", [&] { f->setHints(KSDictionary::class_()->dictionaryWithObjectsAndKeys(s("v"), s("k"))); },
       [&] { return describe(f->_hints_()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The center passes on one announcement per object in a row: another
    // object's comes between.
    newSpec()->willChange();
    std::string before = c.read(), heard = "(not told)";
    probe() = [&] { heard = c.read(); };
    c.set();
    probe() = nullptr;
    EXPECT_EQ(heard, before);
    EXPECT_NE(c.read(), before);
  }
  OVObserverCenter::class_()->removeObserver_forObject(watcher, f);
  watcher->release();
}

TEST(FetchSpecification, CopySharesQualifierAndSortOrderingsAndKeepsEverySetting) {
  ks::AutoreleasePool pool;
  OVQualifier* q = OVQualifier::class_()->qualifierWithQualifierFormat(s("age > 30"));
  KSArray* orderings = strings({"name"});
  OVFetchSpecification* f =
      OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(s("Person"), q,
                                                                                               orderings);
  f->setUsesDistinct(YES);
  f->setIsDeep(NO);
  f->setLocksObjects(YES);
  f->setRefreshesRefetchedObjects(YES);
  f->setPrefetchingRelationshipKeyPaths(strings({"department"}));
  f->setRawRowKeyPaths(strings({"name"}));
  f->setFetchLimit(12);
  f->setPromptsAfterFetchLimit(YES);
  f->setRequiresAllQualifierBindingVariables(YES);
  f->setHints(KSDictionary::class_()->dictionaryWithObjectsAndKeys(s("v"), s("k")));
  OVFetchSpecification* c = f->copy()->autorelease();
  ASSERT_NE(c, f);
  EXPECT_EQ(c->qualifier(), q);
  EXPECT_EQ(c->sortOrderings(), orderings);
  EXPECT_EQ(text(c->description()), text(f->description()));
  EXPECT_TRUE(c->locksObjects());
  EXPECT_TRUE(c->refreshesRefetchedObjects());
  EXPECT_TRUE(c->rawRowKeyPaths()->isEqual(f->rawRowKeyPaths()));
}

TEST(FetchSpecification, QualifierBindingsAnswerTheReceiverUnlessSomethingIsSubstituted) {
  ks::AutoreleasePool pool;
  KSDictionary* bindings = KSDictionary::class_()->dictionaryWithObjectsAndKeys(s("Ann"), s("name"));
  OVFetchSpecification* plain = newSpec();
  EXPECT_EQ(plain->fetchSpecificationWithQualifierBindings(bindings), plain);
  plain->setQualifier(OVQualifier::class_()->qualifierWithQualifierFormat(s("age > 3")));
  EXPECT_EQ(plain->fetchSpecificationWithQualifierBindings(bindings), plain);

  OVFetchSpecification* f = newSpec();
  f->setEntityName(s("Person"));
  f->setFetchLimit(4);
  f->setQualifier(OVQualifier::class_()->qualifierWithQualifierFormat(s("name = $name and age > $age")));
  OVFetchSpecification* bound = f->fetchSpecificationWithQualifierBindings(bindings);
  ASSERT_NE(bound, f);
  EXPECT_EQ(describe(bound->qualifier()), "(name = 'Ann')");
  EXPECT_EQ(bound->fetchLimit(), 4u);
  EXPECT_EQ(describe(f->qualifier()), "((name = $name) and (age > $age))");
  // With every variable required, the missing age is an error.
  f->setRequiresAllQualifierBindingVariables(YES);
  EXPECT_FALSE(raisedBy([&] { f->fetchSpecificationWithQualifierBindings(bindings); }).name.empty());
  // Nothing bound and nothing required: no condition is left.
  f->setRequiresAllQualifierBindingVariables(NO);
  EXPECT_EQ(f->fetchSpecificationWithQualifierBindings(KSDictionary::class_()->dictionary())->qualifier(), nullptr);
}

TEST(FetchSpecification, DescriptionNamesTheSortOrderingsInTheSingular) {
  ks::AutoreleasePool pool;
  OVFetchSpecification* f = newSpec();
  f->setEntityName(s("Person"));
  f->setSortOrderings(strings({"name"}));
  f->setFetchLimit(25);
  std::string shown = text(f->description());
  EXPECT_NE(shown.find("sortOrdering = "), std::string::npos) << shown;
  EXPECT_EQ(shown.find("sortOrderings"), std::string::npos) << shown;
  EXPECT_NE(shown.find("entityName = Person"), std::string::npos) << shown;
  EXPECT_NE(shown.find("isDeep = YES"), std::string::npos) << shown;
  EXPECT_NE(shown.find("usesDistinct = NO"), std::string::npos) << shown;
  EXPECT_NE(shown.find("qualifier = nil"), std::string::npos) << shown;
  EXPECT_NE(shown.find("fetchLimit = 25"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("locksObjects"), std::string::npos) << shown;
}

OVFetchSpecification* roundTrip(id object) {
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(object);
  return ks::as<OVFetchSpecification>(KSUnarchiver::class_()->unarchiveObjectWithData(archive));
}

TEST(FetchSpecification, TypedStreamVersionOneKeepsEveryField) {
  ks::AutoreleasePool pool;
  OVFetchSpecification* f = newSpec();
  f->setEntityName(s("Person"));
  f->setQualifier(OVQualifier::class_()->qualifierWithQualifierFormat(s("name like 'A*' or age < 18")));
  f->setSortOrderings(strings({"name"}));
  f->setHints(KSDictionary::class_()->dictionaryWithObjectsAndKeys(s("v"), s("k")));
  f->setUsesDistinct(YES);
  f->setIsDeep(NO);
  f->setLocksObjects(YES);
  f->setRefreshesRefetchedObjects(YES);
  f->setFetchLimit(99);
  f->setPrefetchingRelationshipKeyPaths(strings({"department"}));
  f->setRawRowKeyPaths(strings({"name", "age"}));
  f->setPromptsAfterFetchLimit(YES);
  f->setRequiresAllQualifierBindingVariables(YES);
  OVFetchSpecification* g = roundTrip(f);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(text(g->description()), text(f->description()));
  EXPECT_TRUE(g->locksObjects());
  EXPECT_TRUE(g->refreshesRefetchedObjects());
  EXPECT_FALSE(g->isDeep());
  EXPECT_TRUE(g->rawRowKeyPaths()->isEqual(f->rawRowKeyPaths()));

  OVFetchSpecification* empty = roundTrip(newSpec());
  EXPECT_TRUE(empty->isDeep());
  EXPECT_EQ(empty->rawRowKeyPaths(), nullptr);
  EXPECT_EQ(empty->hints(), nullptr);
}

TEST(FetchSpecification, VersionZeroStreamMovesTheSpecialHintsIntoTheirFields) {
  ks::AutoreleasePool pool;
  // The class sets its version when it is first used; the writer's archive
  // must carry 0, so that is set afterwards.
  ASSERT_EQ(OVFetchSpecification::class_()->version(), 1);
  VersionZeroFetchSpec* old = VersionZeroFetchSpec::class_()->alloc()->init()->autorelease();
  old->objects[2] = s("Person");
  old->objects[3] = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      KSNumber::class_()->numberWithInt(50), OVFetchLimitHintKey, KSNumber::class_()->numberWithBool(YES),
      OVPromptAfterFetchLimitHintKey, strings({"department"}), OVPrefetchingRelationshipHintKey, s("blue"),
      s("color"));
  old->flags[0] = 1;  // distinct
  old->flags[1] = 0;  // not deep
  class_setVersion(OVFetchSpecification::class_(), 0);
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(old);
  class_setVersion(OVFetchSpecification::class_(), 1);
  auto* f = ks::as<OVFetchSpecification>(KSUnarchiver::class_()->unarchiveObjectWithData(archive));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(text(f->entityName()), "Person");
  EXPECT_TRUE(f->usesDistinct());
  EXPECT_FALSE(f->isDeep());
  EXPECT_EQ(f->fetchLimit(), 50u);
  EXPECT_TRUE(f->promptsAfterFetchLimit());
  EXPECT_EQ(describe(f->prefetchingRelationshipKeyPaths()), describe(strings({"department"})));
  EXPECT_EQ(f->_hints_()->count(), 1u);
  EXPECT_EQ(f->rawRowKeyPaths(), nullptr);
}

KSDictionary* keyValueArchive(OVFetchSpecification* f) {
  OVKeyValueArchiver* archiver = OVKeyValueArchiver::class_()->alloc()->init()->autorelease();
  archiver->encodeObject_forKey(f, ks::str<"spec">());
  return ks::as<KSDictionary>(archiver->dictionary()->objectForKey(ks::str<"spec">()));
}

OVFetchSpecification* fromKeyValueArchive(KSDictionary* archive) {
  OVKeyValueUnarchiver* unarchiver = OVKeyValueUnarchiver::class_()->alloc()->initWithDictionary(
      KSDictionary::class_()->dictionaryWithObjectsAndKeys(archive, ks::str<"spec">()))->autorelease();
  return ks::as<OVFetchSpecification>(unarchiver->decodeObjectForKey(ks::str<"spec">()));
}

TEST(FetchSpecification, KeyValueArchivesKeepEveryFieldAndWriteOnlyTrueFlags) {
  ks::AutoreleasePool pool;
  OVFetchSpecification* f = newSpec();
  f->setEntityName(s("Person"));
  f->setQualifier(OVQualifier::class_()->qualifierWithQualifierFormat(s("name like 'A*' and age < 18")));
  f->setSortOrderings(KSArray::class_()->arrayWithObject(
      OVSortOrdering::class_()->sortOrderingWithKey_selector(s("name"), ks::sel<"compareAscending:">())));
  f->setHints(KSDictionary::class_()->dictionaryWithObjectsAndKeys(s("v"), s("k")));
  f->setPrefetchingRelationshipKeyPaths(strings({"department"}));
  f->setRawRowKeyPaths(strings({"name"}));
  f->setFetchLimit(30);
  f->setUsesDistinct(YES);
  f->setIsDeep(NO);
  f->setLocksObjects(YES);
  f->setPromptsAfterFetchLimit(YES);
  KSDictionary* archive = keyValueArchive(f);
  EXPECT_EQ(text(ks::as<KSString>(archive->objectForKey(s("class")))), "OVFetchSpecification");
  EXPECT_EQ(archive->objectForKey(s("isDeep")), nullptr);
  EXPECT_EQ(archive->objectForKey(s("refreshesRefetchedObjects")), nullptr);
  EXPECT_EQ(text(ks::as<KSString>(archive->objectForKey(s("usesDistinct")))), "YES");
  EXPECT_EQ(text(ks::as<KSString>(archive->objectForKey(s("fetchLimit")))), "30");
  OVFetchSpecification* g = fromKeyValueArchive(archive);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(text(g->description()), text(f->description()));
  EXPECT_TRUE(g->locksObjects());
  EXPECT_FALSE(g->refreshesRefetchedObjects());
  EXPECT_TRUE(g->rawRowKeyPaths()->isEqual(f->rawRowKeyPaths()));
  // The stored hints come back as stored, the three keys staying in fields.
  EXPECT_TRUE(g->_hints_()->isEqual(f->_hints_()));
}

TEST(FetchSpecification, AnArchiveWithoutIsDeepReadsShallow) {
  ks::AutoreleasePool pool;
  // Written by hand, as a model file may be: no flags at all.
  auto* archive = ks::as<KSDictionary>(
      s("{class = OVFetchSpecification; entityName = Person; fetchLimit = 5; }")->propertyList());
  OVFetchSpecification* f = fromKeyValueArchive(archive);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(text(f->entityName()), "Person");
  EXPECT_EQ(f->fetchLimit(), 5u);
  EXPECT_FALSE(f->isDeep());
  // An entry that is not exactly "YES" is NO too.
  archive = ks::as<KSDictionary>(s("{class = OVFetchSpecification; isDeep = yes; usesDistinct = YES; }")->propertyList());
  f = fromKeyValueArchive(archive);
  EXPECT_FALSE(f->isDeep());
  EXPECT_TRUE(f->usesDistinct());
}

std::string modelName(OVFetchSpecification* f) {
  KSMutableDictionary* plist = KSMutableDictionary::class_()->dictionaryWithCapacity(4);
  plist->setObject_forKey(s("kept"), s("other"));
  f->encodeIntoPropertyList(plist);
  EXPECT_EQ(text(ks::as<KSString>(plist->objectForKey(s("other")))), "kept");
  EXPECT_EQ(text(ks::as<KSString>(plist->objectForKey(s("class")))), "OVFetchSpecification");
  EXPECT_EQ(text(ks::as<KSString>(plist->objectForKey(s("entityName")))), "Person");
  // The same dictionary reads back as the fetch specification.
  OVFetchSpecification* back = OVFetchSpecification::class_()->alloc()->initWithPropertyList_owner(plist, nullptr);
  EXPECT_EQ(text(back->description()), text(f->description()));
  back->awakeWithPropertyList(plist);
  back->release();
  return describe(plist->objectForKey(s("_OVFetchSpecificationName")));
}

OVFetchSpecification* personSpec() {
  OVFetchSpecification* f = newSpec();
  f->setEntityName(s("Person"));
  f->setQualifier(OVQualifier::class_()->qualifierWithQualifierFormat(s("age > 3")));
  return f;
}

TEST(FetchSpecification, ModelFormNamesTheSpecificationFetchSpecWithoutTheModeler) {
  ks::AutoreleasePool pool;
  EXPECT_EQ(modelName(personSpec()), "FetchSpec");
}

KSString* modelerName(Class, SEL, OVFetchSpecification* f) {
  return f->fetchLimit() ? ks::str<"Limited">() : nullptr;
}

TEST(FetchSpecification, ModelFormAsksTheModelerForTheName) {
  ks::AutoreleasePool pool;
  ASSERT_EQ(obrt_getClass("OVModelerApp"), nullptr);
  static ks::ClassRegistration<OVModelerApp> modeler(std::initializer_list<obrt_method>{},
                                                     {ks::method<modelerName>("nameForFetchSpecification:")});
  ASSERT_NE(obrt_getClass("OVModelerApp"), nullptr);
  OVFetchSpecification* f = personSpec();
  f->setFetchLimit(3);
  EXPECT_EQ(modelName(f), "Limited");
  // A modeler that answers nil leaves the default name.
  EXPECT_EQ(modelName(personSpec()), "FetchSpec");
}

}  // namespace

KS_CLASS_DEFINITION(OVModelerApp, KSObject);
KS_CLASS_DEFINITION(FetchSpecWatcher, KSObject);
KS_REGISTER_CLASS(FetchSpecWatcher, {ks::method<watcherWillChange>("objectWillChange:")}, {});
KS_CLASS_DEFINITION(VersionZeroFetchSpec, KSObject);
KS_REGISTER_CLASS(VersionZeroFetchSpec,
                  {ks::method<classForCoder>("classForCoder"), ks::method<encodeVersionZero>("encodeWithCoder:")},
                  {});

}  // namespace fetch_description_test
