// Query mode of the desktop display group over five people: the special
// keys that reach the five query dictionaries (and the one that raises),
// the qualifier made of them row by row, the setters that replace one
// dictionary each, query mode itself and qualifying the group in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVQualifier.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/tests/display_group_test_support.h"

namespace {

using ks::str;
using ovitest::names;
using ovitest::S;
using ovitest::text;

class DisplayGroupQuery : public ovitest::DisplayGroupTest {};

std::string describe(id object) { return object ? text(ks::rootFace(object)->description()) : "nil"; }

OVQualifier* qualifierOf(const char* format) {
  return format ? OVQualifier::class_()->qualifierWithQualifierFormat(S(format)) : nullptr;
}

// A property list dictionary whose all-digit strings become numbers.
KSDictionary* valuesOf(const char* plist) {
  auto* read = ks::as<KSDictionary>(S(plist)->propertyList());
  KSMutableDictionary* values = KSMutableDictionary::class_()->dictionary();
  KSArray* keys = read->allKeys();
  for (uint32_t i = 0; i < keys->count(); i++) {
    id key = keys->objectAtIndex(i);
    id value = read->objectForKey(key);
    std::string t = ks::rootFace(value)->isKindOfClass(KSString::class_()) ? text(ks::as<KSString>(value)) : "";
    bool digits = !t.empty() && std::all_of(t.begin(), t.end(), ::isdigit);
    values->setObject_forKey(digits ? static_cast<id>(KSNumber::class_()->numberWithInt(std::stoi(t))) : value, key);
  }
  return values;
}

// Less than first, then greater than, then equal to; a string matched for
// equality is a prefix match in any case unless its key names an operator.
TEST_F(DisplayGroupQuery, TheQualifierOfTheQueryValues) {
  struct Case {
    const char* name;
    const char* equalTo;
    const char* operators;
    const char* greaterThan;
    const char* lessThan;
    const char* expected;  // qualifier text; nullptr for none
    int logLines;
  } cases[] = {
      {"every dictionary empty", "{}", "{}", "{}", "{}", nullptr, 0},
      {"an empty string", "{name = \"\"; }", "{}", "{}", "{}", nullptr, 0},
      {"a string", "{name = Smi; }", "{}", "{}", "{}", "name caseInsensitiveLike 'Smi*'", 0},
      {"a number", "{age = 5; }", "{}", "{}", "{}", "age = 5", 0},
      {"an operator for the key", "{name = Smi; }", "{name = like; }", "{}", "{}", "name like 'Smi'", 0},
      {"= still matches strings by prefix", "{name = Smi; }", "{name = \"=\"; }", "{}", "{}",
       "name caseInsensitiveLike 'Smi*'", 0},
      {"an unknown operator drops its key", "{name = Smi; age = 5; }", "{name = about; }", "{}", "{}", "age = 5", 1},
      {"100 under less than and 10 under greater than", "{}", "{}", "{price = 10; }", "{price = 100; }",
       "(price <= 100) and (price >= 10)", 0},
      {"a key path is one flat key", "{\"toDepartment.name\" = Sales; }", "{}", "{}", "{}",
       "toDepartment.name caseInsensitiveLike 'Sales*'", 0},
      {"all three, in that order", "{age = 5; }", "{age = \">\"; }", "{age = 1; }", "{age = 9; }",
       "(age <= 9) and (age >= 1) and (age > 5)", 0},
  };
  for (const Case& c : cases) {
    group->setEqualToQueryValues(valuesOf(c.equalTo));
    group->setQueryOperatorValues(valuesOf(c.operators));
    group->setGreaterThanQueryValues(valuesOf(c.greaterThan));
    group->setLessThanQueryValues(valuesOf(c.lessThan));
    ovitest::LogCapture log;
    OVQualifier* made = group->qualifierFromQueryValues();
    EXPECT_EQ(describe(made), c.expected ? describe(qualifierOf(c.expected)) : "nil") << c.name;
    ASSERT_EQ(static_cast<int>(log.lines.size()), c.logLines) << c.name;
    if (c.logLines) {
      EXPECT_NE(log.lines[0].find("***Error: unknown operator. Discarding query parameter name about Smi."),
                std::string::npos)
          << log.lines[0];
    }
  }
  // The program's own format; the typed text is only its argument.
  group->setEqualToQueryValues(valuesOf("{name = \"%@\"; }"));
  group->setQueryOperatorValues(nullptr);
  group->setGreaterThanQueryValues(nullptr);
  group->setLessThanQueryValues(nullptr);
  group->setDefaultStringMatchFormat(S("*%@*"));
  group->setDefaultStringMatchOperator(S("like"));
  EXPECT_EQ(describe(group->qualifierFromQueryValues()), describe(qualifierOf("name like '*%@*'")));
}

// Each special key names its dictionary and a suffix that may hold dots;
// a key without a "." names none (reads nil, writes dropped); any other
// marker raises, naming the key.
TEST_F(DisplayGroupQuery, SpecialKeysReachTheirDictionaries) {
  struct Case {
    const char* key;
    KSMutableDictionary* (OVDisplayGroup::*dictionary)();
    const char* suffix;
  } cases[] = {
      {"@query=.name", &OVDisplayGroup::equalToQueryValues, "name"},
      {"@query<.price", &OVDisplayGroup::lessThanQueryValues, "price"},
      {"@query>.price", &OVDisplayGroup::greaterThanQueryValues, "price"},
      {"@queryOp.name", &OVDisplayGroup::queryOperatorValues, "name"},
      {"@bindings.limit", &OVDisplayGroup::queryBindingValues, "limit"},
      {"@query=.toDepartment.name", &OVDisplayGroup::equalToQueryValues, "toDepartment.name"},
  };
  for (const Case& c : cases) {
    endOfEvent();
    EXPECT_TRUE(group->setSelectedObjectValue_forKey(S("v"), S(c.key))) << c.key;
    EXPECT_FALSE(group->contentsChanged()) << c.key;
    KSMutableDictionary* values = (group->*c.dictionary)();
    EXPECT_EQ(describe(values->objectForKey(S(c.suffix))), "v") << c.key;
    EXPECT_EQ(describe(group->selectedObjectValueForKey(S(c.key))), "v") << c.key;
    EXPECT_TRUE(group->setSelectedObjectValue_forKey(nil, S(c.key))) << c.key;
    EXPECT_EQ(values->count(), 0u) << c.key;
  }
  EXPECT_EQ(group->equalToQueryValues()->count(), 0u);
  // No dot: nothing written, nothing read.
  EXPECT_TRUE(group->setSelectedObjectValue_forKey(S("v"), S("@query")));
  EXPECT_EQ(group->selectedObjectValueForKey(S("@query")), nil);
  for (KSMutableDictionary* values : {group->equalToQueryValues(), group->lessThanQueryValues(),
                                      group->greaterThanQueryValues(), group->queryOperatorValues(),
                                      group->queryBindingValues()})
    EXPECT_EQ(values->count(), 0u);
  for (const char* bad : {"@queryOperator.name", "@query.name", "@queryX.name"}) {
    std::string name, reason;
    KS_DURING
      group->setSelectedObjectValue_forKey(S("v"), S(bad));
    KS_HANDLER
      name = text(localException->name());
      reason = text(localException->reason());
    KS_ENDHANDLER
    EXPECT_EQ(name, text(KSInvalidArgumentException)) << bad;
    EXPECT_EQ(reason, "*** -[OVDisplayGroup _queryDictForKey:keySuffix:]: Invalid @query key: '" + std::string(bad) +
                          "'.  Must use '=', '>', '<', or 'Op'")
        << bad;
  }
  // The operator dictionary answers the empty string for a key it lacks.
  EXPECT_EQ(describe(group->selectedObjectValueForKey(S("@queryOp.age"))), "");
}

// Each setter replaces only its own dictionary, which stays the same
// object, and redisplays.
TEST_F(DisplayGroupQuery, SettersReplaceOneDictionaryEach) {
  group->setEqualToQueryValues(valuesOf("{name = Ann; }"));
  group->setQueryBindingValues(valuesOf("{limit = 3; }"));
  KSMutableDictionary* operators = group->queryOperatorValues();
  endOfEvent();
  group->setQueryOperatorValues(valuesOf("{name = like; age = \">\"; }"));
  EXPECT_TRUE(group->contentsChanged());
  EXPECT_EQ(group->queryOperatorValues(), operators);
  EXPECT_EQ(operators->count(), 2u);
  EXPECT_EQ(group->equalToQueryValues()->count(), 1u);
  endOfEvent();
  group->setQueryBindingValues(valuesOf("{country = FI; }"));
  EXPECT_TRUE(group->contentsChanged());
  EXPECT_EQ(describe(group->queryBindingValues()), describe(valuesOf("{country = FI; }")));
  EXPECT_EQ(group->queryBindingValues(), group->queryBindings());
  EXPECT_EQ(operators->count(), 2u);
  EXPECT_EQ(group->equalToQueryValues()->count(), 1u);
}

// In query mode the group shows its equal-to dictionary, selected, so what
// is typed into a control becomes a query value; leaving brings back the
// objects held on entering, however often it was entered.
TEST_F(DisplayGroupQuery, QueryModeShowsTheEqualToValues) {
  group->setInQueryMode(NO);
  EXPECT_FALSE(group->inQueryMode());
  EXPECT_EQ(names(group->displayedObjects()), "Ann,Bob,Cid,Dee,Eve");
  group->setInQueryMode(YES);
  group->setInQueryMode(YES);
  EXPECT_TRUE(group->inQueryMode());
  ASSERT_EQ(group->displayedObjects()->count(), 1u);
  EXPECT_EQ(group->displayedObjects()->objectAtIndex(0), static_cast<id>(group->equalToQueryValues()));
  EXPECT_EQ(group->selectedObject(), static_cast<id>(group->equalToQueryValues()));
  EXPECT_TRUE(group->setSelectedObjectValue_forKey(S("d"), str<"name">()));
  EXPECT_EQ(describe(group->equalToQueryValues()->objectForKey(str<"name">())), "d");
  group->qualifyDisplayGroup();
  EXPECT_FALSE(group->inQueryMode());
  EXPECT_EQ(names(group->displayedObjects()), "Dee");
  EXPECT_EQ(names(group->allObjects()), "Ann,Bob,Cid,Dee,Eve");
  // An in-memory qualifier the dictionary does not satisfy hides it too.
  ks::send<void>(group, ks::sel<"enterQueryMode:">(), static_cast<id>(nil));
  EXPECT_TRUE(group->inQueryMode());
  group->setQualifier(qualifierOf("age > 2"));
  group->updateDisplayedObjects();
  EXPECT_EQ(group->displayedObjects()->count(), 0u);
  EXPECT_EQ(group->selectedObject(), nil);
  group->equalToQueryValues()->removeAllObjects();
  ks::send<void>(group, ks::sel<"qualifyDisplayGroup:">(), static_cast<id>(nil));
  EXPECT_EQ(group->qualifier(), nil);
  EXPECT_EQ(names(group->displayedObjects()), "Ann,Bob,Cid,Dee,Eve");
}

}  // namespace
