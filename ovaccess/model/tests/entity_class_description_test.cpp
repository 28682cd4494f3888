// Tests of the class descriptions entities give their objects: inverses up
// the inheritance chain, the deny rule before deletion, dependents made on
// insertion, default formatters, and the model registering descriptions
// when the control layer asks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/collections/KSLanguageContext.h"
#include "keelson/objects/KSException.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSDateFormatter.h"
#include "keelson/text/KSNumberFormatter.h"
#include "keelson/text/KSString.h"
#include "model_fixtures.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVEntityClassDescription.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVGenericRecord.h"
#include "ovcontrol/tests/run_threads.h"

namespace entity_class_description_test {

// Classes of the shop's clubs: a sub-entity's class below its parent's.
// Neither answers entity, so the model finds their entities by class.
struct ShopClub : KSObject {
  KS_CLASS_FACE(ShopClub)
};
struct ShopVipClub : ShopClub {
  KS_CLASS_FACE(ShopVipClub)
};
// An entity class that a test gives a look-up by name of its own.
struct ShopLookUpEntity : OVEntity {
  KS_CLASS_FACE(ShopLookUpEntity)
};
KS_CLASS_DEFINITION(ShopLookUpEntity, OVEntity);
KS_REGISTER_CLASS(ShopLookUpEntity, {}, {});
// An attribute class and a description class that tests give a validation
// of their own.
struct ShopCheckingAttribute : OVAttribute {
  KS_CLASS_FACE(ShopCheckingAttribute)
};
KS_CLASS_DEFINITION(ShopCheckingAttribute, OVAttribute);
KS_REGISTER_CLASS(ShopCheckingAttribute, {}, {});
struct ShopCheckingDescription : OVEntityClassDescription {
  KS_CLASS_FACE(ShopCheckingDescription)
};
KS_CLASS_DEFINITION(ShopCheckingDescription, OVEntityClassDescription);
KS_REGISTER_CLASS(ShopCheckingDescription, {}, {});
KS_CLASS_DEFINITION(ShopClub, KSObject);
KS_REGISTER_CLASS(ShopClub, {}, {});
KS_CLASS_DEFINITION(ShopVipClub, ShopClub);
KS_REGISTER_CLASS(ShopVipClub, {}, {});

namespace {

using modeltest::S;

// Customers own orders (deny) and an account their key propagates to; the
// account's way back is no class property; a VIP customer inherits both.
// Notes are a deny relationship the objects do not show.
const char* kShop = R"({
  entities = (
    {name = Customer; externalName = CUSTOMER;
     attributes = (
       {name = customerID; columnName = ID; valueClassName = KSNumber; valueType = i;},
       {name = name; columnName = NAME; valueClassName = KSString;},
       {name = balance; columnName = BALANCE; valueClassName = KSDecimalNumber;},
       {name = visits; columnName = VISITS; valueClassName = KSNumber;},
       {name = since; columnName = SINCE; valueClassName = KSCalendarDate;},
       {name = photo; columnName = PHOTO; valueClassName = KSData;});
     relationships = (
       {name = orders; destination = Order; isToMany = Y; deleteRule = OVDeleteRuleDeny;
        joins = ({sourceAttribute = customerID; destinationAttribute = customerID;});},
       {name = account; destination = Account; isToMany = N; propagatesPrimaryKey = Y; ownsDestination = Y;
        deleteRule = OVDeleteRuleCascade;
        joins = ({sourceAttribute = customerID; destinationAttribute = customerID;});},
       {name = notes; destination = Order; isToMany = Y; deleteRule = OVDeleteRuleDeny;
        joins = ({sourceAttribute = customerID; destinationAttribute = customerID;});});
     primaryKeyAttributes = (customerID);
     classProperties = (name, balance, visits, since, orders, account);},
    {name = VipCustomer; externalName = CUSTOMER; parent = Customer;
     attributes = (
       {name = customerID; columnName = ID; valueClassName = KSNumber; valueType = i;},
       {name = name; columnName = NAME; valueClassName = KSString;});
     relationships = (
       {name = orders; destination = Order; isToMany = Y; deleteRule = OVDeleteRuleDeny;
        joins = ({sourceAttribute = customerID; destinationAttribute = customerID;});});
     primaryKeyAttributes = (customerID);
     classProperties = (name, orders);},
    {name = Order; externalName = ORDERS;
     attributes = (
       {name = orderID; columnName = ID; valueClassName = KSNumber; valueType = i;},
       {name = customerID; columnName = CUSTOMER_ID; valueClassName = KSNumber; valueType = i;});
     relationships = (
       {name = customer; destination = Customer; isToMany = N; deleteRule = OVDeleteRuleDeny;
        joins = ({sourceAttribute = customerID; destinationAttribute = customerID;});});
     primaryKeyAttributes = (orderID);
     classProperties = (customer);},
    {name = Account; externalName = ACCOUNT;
     attributes = (
       {name = customerID; columnName = CUSTOMER_ID; valueClassName = KSNumber; valueType = i;},
       {name = limit; columnName = LIMIT; valueClassName = KSNumber;});
     relationships = (
       {name = holder; destination = Customer; isToMany = N;
        joins = ({sourceAttribute = customerID; destinationAttribute = customerID;});});
     primaryKeyAttributes = (customerID);
     classProperties = (limit);},
    {name = Tag; externalName = TAG;
     attributes = (
       {name = tagID; columnName = ID; valueClassName = KSNumber; valueType = i;},
       {name = label; columnName = LABEL; valueClassName = KSString; width = 8;},
       {name = uses; columnName = USES; valueClassName = KSNumber; valueType = i;});
     primaryKeyAttributes = (tagID);
     classProperties = (label, uses);},
    {name = Club; className = ShopClub; externalName = CLUB;
     attributes = ({name = clubID; columnName = ID; valueClassName = KSNumber; valueType = i;});
     primaryKeyAttributes = (clubID);},
    {name = VipClub; className = ShopVipClub; externalName = CLUB; parent = Club;
     attributes = ({name = clubID; columnName = ID; valueClassName = KSNumber; valueType = i;});
     primaryKeyAttributes = (clubID);}
  );
})";

struct EntityClassDescriptions : modeltest::ModelTest {
  OVModel* model = nullptr;
  void SetUp() override {
    ModelTest::SetUp();
    modeltest::writeText(dir / "Shop.ovmodel", kShop);
    Raised raised;
    model = modeltest::openModel(dir / "Shop.ovmodel", &raised);
    ASSERT_TRUE(model) << raised.reason;
  }
  void TearDown() override {
    if (model) model->release();
    OVClassDescription::class_()->invalidateClassDescriptionCache();
    ModelTest::TearDown();
  }
  OVEntity* entity(const char* name) { return model->entityNamed(S(name)); }
  OVClassDescription* described(const char* name) { return entity(name)->classDescriptionForInstances(); }
  OVGenericRecord* record(const char* name) {
    return OVGenericRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(nil, described(name),
                                                                                              nil)->autorelease();
  }
};

std::string orNil(KSString* s) { return s ? text(s) : "nil"; }

TEST_F(EntityClassDescriptions, OneDescriptionPerEntityNamingIt) {
  OVClassDescription* d = described("Customer");
  ASSERT_TRUE(d);
  EXPECT_EQ(d, described("Customer"));
  EXPECT_EQ(ks::as<OVEntityClassDescription>(d)->entity(), entity("Customer"));
  // A generic record finds its entity through the description it was made with.
  EXPECT_EQ(record("Customer")->entity(), entity("Customer"));
  EXPECT_EQ(text(d->entityName()), "Customer");
  EXPECT_EQ(d->superClassDescription(), nullptr);
  EXPECT_EQ(described("Order")->classDescriptionForDestinationKey(S("customer")), d);
  EXPECT_EQ(d->classDescriptionForDestinationKey(S("nothing")), nullptr);
}

TEST_F(EntityClassDescriptions, RelationshipAnswersByKey) {
  OVClassDescription* customer = described("Customer");
  struct Case {
    const char* key;
    uint32_t rule;
    bool owns;
    const char* inverse;
  } cases[] = {
      {"orders", OVDeleteRuleDeny, false, "customer"},
      // The way back is no class property of the account.
      {"account", OVDeleteRuleCascade, true, "nil"},
      // Not a class property itself: no inverse through it.
      {"notes", OVDeleteRuleDeny, false, "nil"},
      {"nothing", OVDeleteRuleNullify, false, "nil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(customer->deleteRuleForRelationshipKey(S(c.key)), c.rule);
    EXPECT_EQ(bool(customer->ownsDestinationObjectsForRelationshipKey(S(c.key))), c.owns);
    EXPECT_EQ(orNil(customer->inverseForRelationshipKey(S(c.key))), c.inverse);
  }
  EXPECT_EQ(orNil(described("Order")->inverseForRelationshipKey(S("customer"))), "orders");
}

TEST_F(EntityClassDescriptions, InheritedRelationshipAnswersTheParentsInverse) {
  OVEntity* vip = entity("VipCustomer");
  ASSERT_EQ(vip->parentEntity(), entity("Customer"));
  OVRelationship* own = vip->relationshipNamed(S("orders"));
  ASSERT_TRUE(own);
  // The sub-entity's own relationship finds no way back from the orders,
  // which point at the parent; the parent's answers for it.
  EXPECT_EQ(own->inverseRelationship(), nullptr);
  EXPECT_EQ(orNil(described("VipCustomer")->inverseForRelationshipKey(S("orders"))), "customer");
}

TEST_F(EntityClassDescriptions, DenyRuleBlocksDeletionOnlyWhileItHoldsObjects) {
  struct Case {
    const char* entity;
    const char* key;
    int held;  // -1: nil; for a to-one, 1 is one object
    const char* reason;
  } cases[] = {
      {"Customer", "orders", -1, ""},
      {"Customer", "orders", 0, ""},
      {"Customer", "orders", 1, "Removal of Customer object denied because its orders relationship is not empty"},
      // Not a class property: never blocks.
      {"Customer", "notes", 1, ""},
      {"Order", "customer", -1, ""},
      {"Order", "customer", 1, "Removal of Order object denied because its customer relationship is not empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entity) + "." + c.key + " " + std::to_string(c.held));
    OVGenericRecord* object = record(c.entity);
    bool toMany = entity(c.entity)->relationshipNamed(S(c.key))->isToMany();
    if (c.held >= 0 && toMany) {
      KSMutableArray* held = KSMutableArray::class_()->array();
      for (int i = 0; i < c.held; i++) held->addObject(record("Order"));
      object->takeValue_forKey(held, S(c.key));
    } else if (c.held > 0) {
      object->takeValue_forKey(record("Customer"), S(c.key));
    }
    id refused = described(c.entity)->validateObjectForDelete(object);
    EXPECT_EQ(refused ? text(ks::as<KSException>(refused)->reason()) : "", c.reason);
    if (refused) {
      EXPECT_EQ(text(ks::as<KSException>(refused)->name()), "OVValidationException");
    }
  }
}

TEST_F(EntityClassDescriptions, InsertionMakesTheDependentOfAPropagatingToOneUnlessSet) {
  OVEditingContext* ec = OVEditingContext::class_()->alloc()->init()->autorelease();
  OVClassDescription* d = described("Customer");
  for (bool preset : {false, true}) {
    SCOPED_TRACE(preset ? "account set before" : "no account");
    id customer = d->createInstanceWithEditingContext_globalID_zone(ec, nil, nullptr);
    ASSERT_TRUE(customer);
    EXPECT_EQ(ks::as<OVGenericRecord>(customer)->classDescription(), d);
    OVGenericRecord* existing = preset ? record("Account") : nullptr;
    if (existing) ks::rootFace(customer)->takeValue_forKey(existing, S("account"));
    ec->insertObject(customer);
    id account = ks::rootFace(customer)->valueForKey(S("account"));
    ASSERT_TRUE(account);
    if (existing) {
      EXPECT_EQ(account, existing);
      EXPECT_EQ(ec->globalIDForObject(existing), nullptr);
    } else {
      EXPECT_EQ(text(ks::rootFace(account)->entityName()), "Account");
      EXPECT_NE(ec->globalIDForObject(account), nullptr);
    }
    // The control layer's part still runs: the to-many key gets an empty array.
    id orders = ks::rootFace(customer)->valueForKey(S("orders"));
    ASSERT_TRUE(orders);
    EXPECT_EQ(ks::as<KSArray>(orders)->count(), 0u);
  }
}

TEST_F(EntityClassDescriptions, ValuesAreValidatedByTheirProperty) {
  OVClassDescription* d = described("Customer");
  id value = S("7");
  EXPECT_EQ(d->validateValue_forKey(&value, S("customerID")), nullptr);
  EXPECT_TRUE(ks::rootFace(value)->isKindOfClass(KSNumber::class_()));
  id kept = S("left alone");
  id unchanged = kept;
  EXPECT_EQ(d->validateValue_forKey(&unchanged, S("nothing")), nullptr);
  EXPECT_EQ(unchanged, kept);
}

// The key a save validates under: the very string of the entity's list.
KSString* attributeKey(OVClassDescription* d, const char* name) {
  KSArray* keys = d->attributeKeys();
  for (uint32_t i = 0; i < keys->count(); i++)
    if (text(ks::as<KSString>(keys->objectAtIndex(i))) == name) return ks::as<KSString>(keys->objectAtIndex(i));
  return nullptr;
}

// A key is validated by the attribute the entity holds under it now: after
// "name" (a string) and "visits" (a number with no value type, which no
// text reads into) trade names, the text "12" no longer passes under "name".
TEST_F(EntityClassDescriptions, ValuesFollowAnAttributeRenamedSinceTheLastValue) {
  OVClassDescription* d = described("Customer");
  OVEntity* customer = entity("Customer");
  KSString* key = attributeKey(d, "name");
  ASSERT_TRUE(key);
  // Kept: the renaming lets the entity's old list of names go.
  ks::rootFace(key)->retain();
  ks::rootFace(key)->autorelease();
  id value = S("12");
  EXPECT_EQ(d->validateValue_forKey(&value, key), nullptr);
  customer->attributeNamed(S("name"))->setName(S("formerName"));
  customer->attributeNamed(S("visits"))->setName(S("name"));
  // As a save would, the keys are listed again before the values.
  ASSERT_TRUE(attributeKey(d, "name"));
  value = S("12");
  id refused = d->validateValue_forKey(&value, key);
  ASSERT_TRUE(refused);
  EXPECT_EQ(text(ks::as<KSException>(refused)->reason()).find("attribute 'name'") != std::string::npos, true)
      << text(ks::as<KSException>(refused)->reason());
}

int lookUps = 0;
OVAttribute* countedAttributeNamed(OVEntity* self, SEL cmd, KSString* name) {
  lookUps++;
  return ks::sendSuper<OVAttribute*>(&ShopLookUpEntity::_obrt_class, self, cmd, name);
}

// An entity whose class comes to look names up its own way, by a method
// added to its class or by taking another class, is asked for the name of
// every value from then on.
TEST_F(EntityClassDescriptions, ValuesAskAnEntityClassThatLooksNamesUpItsOwnWay) {
  struct Case {
    const char* what;
    bool methodFirst;  // the class has the method before the entity takes it
  } cases[] = {{"method added", false}, {"class taken", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OVClassDescription* d = described("Customer");
    OVEntity* customer = entity("Customer");
    KSString* key = attributeKey(d, "name");
    ASSERT_TRUE(key);
    obrt_method_list* own = ks::makeMethodList({ks::method<countedAttributeNamed>("attributeNamed:")});
    if (c.methodFirst)
      class_addMethods(ShopLookUpEntity::class_(), own);
    else
      customer->isa = ShopLookUpEntity::class_();
    id value = S("Ann");
    EXPECT_EQ(d->validateValue_forKey(&value, key), nullptr);
    if (c.methodFirst)
      customer->isa = ShopLookUpEntity::class_();
    else
      class_addMethods(ShopLookUpEntity::class_(), own);
    lookUps = 0;
    EXPECT_EQ(d->validateValue_forKey(&value, key), nullptr);
    EXPECT_EQ(d->validateValue_forKey(&value, key), nullptr);
    customer->isa = OVEntity::class_();
    class_removeMethods(ShopLookUpEntity::class_(), own);
    free(own);
    EXPECT_EQ(lookUps, 2);
  }
}

id refusedByClass(id, SEL, id*) {
  return KSException::class_()->validationExceptionWithFormat(S("refused by the class"));
}
id refusedByDescription(id, SEL, id*, KSString*) {
  return KSException::class_()->validationExceptionWithFormat(S("refused by the description"));
}

std::string reasonOf(id answer) { return answer ? text(ks::as<KSException>(answer)->reason()) : "valid"; }

// A tag's label that passed once is validated again after a change to its
// attribute, its class or its description, or with a value of another
// kind, alone through the description and with the whole object, and gets
// what the full validation answers: what was found to pass the first time
// holds for nothing of that.
TEST_F(EntityClassDescriptions, ALabelThatPassedIsValidatedAgainAfterAChange) {
  OVEntity* tag = entity("Tag");
  OVClassDescription* d = described("Tag");
  OVAttribute* label = tag->attributeNamed(S("label"));
  obrt_method_list* ownValidation = ks::makeMethodList({ks::method<refusedByClass>("validateValue:")});
  obrt_method_list* ownKeyValidation =
      ks::makeMethodList({ks::method<refusedByDescription>("validateValue:forKey:")});
  auto none = [] {};
  struct Case {
    const char* what;
    // before runs ahead of the first validation, change between the two.
    std::function<void()> before, change, undo;
    id value;
    const char* reason;  // a part of it
  } cases[] = {
      {"nothing changed", none, none, none, S("short"), "valid"},
      {"width narrowed", none, [&] { label->setWidth(3); }, [&] { label->setWidth(8); }, S("short"),
       "exceeds maximum length of 3"},
      {"value too long", none, none, none, S("much too long"), "exceeds maximum length of 8"},
      {"nil value", none, none, none, nil, "not allowed to be NULL"},
      {"value of another class", none, none, none, KSNumber::class_()->numberWithInt(5),
       "Error encountered converting"},
      {"value class changed", none, [&] { label->setValueClassName(S("KSNumber")); },
       [&] { label->setValueClassName(S("KSString")); }, S("short"), "Error encountered converting"},
      {"conversion method named", none,
       [&] { label->setAdaptorValueConversionMethodName(S("noSuchConversion")); },
       [&] { label->setAdaptorValueConversionMethodName(nullptr); }, S("short"), "Error encountered converting"},
      {"attribute takes a class with its own validation",
       [&] { class_addMethods(ShopCheckingAttribute::class_(), ownValidation); },
       [&] { label->isa = ShopCheckingAttribute::class_(); },
       [&] {
         label->isa = OVAttribute::class_();
         class_removeMethods(ShopCheckingAttribute::class_(), ownValidation);
       },
       S("short"), "refused by the class"},
      {"attribute's class gains its own validation", [&] { label->isa = ShopCheckingAttribute::class_(); },
       [&] { class_addMethods(ShopCheckingAttribute::class_(), ownValidation); },
       [&] {
         label->isa = OVAttribute::class_();
         class_removeMethods(ShopCheckingAttribute::class_(), ownValidation);
       },
       S("short"), "refused by the class"},
      {"description takes a class with its own validation",
       [&] { class_addMethods(ShopCheckingDescription::class_(), ownKeyValidation); },
       [&] { d->isa = ShopCheckingDescription::class_(); },
       [&] {
         d->isa = OVEntityClassDescription::class_();
         class_removeMethods(ShopCheckingDescription::class_(), ownKeyValidation);
       },
       S("short"), "refused by the description"},
  };
  for (bool whole : {false, true}) {
    for (Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (whole ? ", whole object" : ", one value"));
      KSString* key = attributeKey(d, "label");
      ASSERT_TRUE(key);
      OVGenericRecord* object = record("Tag");
      object->takeValue_forKey(KSNumber::class_()->numberWithInt(1), S("uses"));
      auto validate = [&](id value) -> std::string {
        if (!whole) return reasonOf(d->validateValue_forKey(&value, key));
        object->takeValue_forKey(value, S("label"));
        return reasonOf(object->validateForSave());
      };
      c.before();
      EXPECT_EQ(validate(S("fine")), "valid");
      c.change();
      std::string reason = validate(c.value);
      c.undo();
      if (std::string(c.reason) == "valid")
        EXPECT_EQ(reason, "valid");
      else
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
  }
  free(ownValidation);
  free(ownKeyValidation);
}

// Threads validating through one description each find every key's own
// attribute, while the entity makes its list of names: of the text "12.5",
// "balance" makes a decimal number, "name" keeps the text, and "visits" (a
// number with no value type) and "since" (a date) refuse it.
TEST_F(EntityClassDescriptions, ThreadsValidatingThroughOneDescription) {
  OVClassDescription* d = described("Customer");
  const std::map<std::string, std::string> expected = {
      {"name", "kept"}, {"balance", "number"}, {"visits", "refused"}, {"since", "refused"}};
  constexpr int kThreads = 4;
  std::vector<std::string> wrong[kThreads];
  runOnThreads(kThreads, [&](int i) {
    ks::AutoreleasePool pool;
    KSArray* keys = d->attributeKeys();
    if (keys->count() != expected.size()) wrong[i].push_back("keys");
    for (int n = 0; n < 50; n++)
      for (uint32_t k = 0; k < keys->count(); k++) {
        auto* key = ks::as<KSString>(keys->objectAtIndex(k));
        id value = S("12.5");
        const char* got = d->validateValue_forKey(&value, key)                          ? "refused"
                          : ks::rootFace(value)->isKindOfClass(KSNumber::class_()) ? "number"
                                                                                    : "kept";
        auto want = expected.find(text(key));
        if (want == expected.end() || want->second != got) wrong[i].push_back(text(key) + ":" + got);
      }
  });
  for (int i = 0; i < kThreads; i++) EXPECT_TRUE(wrong[i].empty()) << i << " " << wrong[i].front();
}

// For its lifetime the standard defaults search one volatile domain only,
// holding the currency symbol or nothing, so no language's symbol shows.
class CurrencySymbol {
 public:
  explicit CurrencySymbol(const char* symbol) : saved_(defaults()->searchList()) {
    KSRetain(saved_);
    KSMutableDictionary* domain = KSMutableDictionary::class_()->dictionary();
    if (symbol) domain->setObject_forKey(S(symbol), KSCurrencySymbol);
    defaults()->setVolatileDomain_forName(domain, name());
    defaults()->setSearchList(KSArray::class_()->arrayWithObject(name()));
  }
  ~CurrencySymbol() {
    defaults()->setSearchList(saved_);
    KSRelease(saved_);
    defaults()->removeVolatileDomainForName(name());
  }

 private:
  static KSUserDefaults* defaults() { return KSUserDefaults::class_()->standardUserDefaults(); }
  static KSString* name() { return S("EntityClassDescriptionTest"); }
  KSArray* saved_;
};

TEST_F(EntityClassDescriptions, DefaultFormattersFollowTheValueClass) {
  struct Case {
    const char* symbol;  // nullptr: none set
    const char* key;
    const char* positive;  // "nil": no number formatter
    const char* negative;
  } cases[] = {
      {nullptr, "balance", "#,###.00", "-#,###.00"},
      {"$", "balance", "$#,###.00", "$-#,###.00"},
      {nullptr, "visits", "0", "-0"},
      {nullptr, "name", "nil", ""},
      {nullptr, "photo", "nil", ""},
      {nullptr, "nothing", "nil", ""},
  };
  OVClassDescription* d = described("Customer");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + (c.symbol ? c.symbol : "-"));
    CurrencySymbol currency(c.symbol);
    KSFormatter* formatter = d->defaultFormatterForKey(S(c.key));
    if (std::string(c.positive) == "nil") {
      EXPECT_EQ(formatter, nullptr);
      continue;
    }
    ASSERT_TRUE(formatter && ks::rootFace(formatter)->isKindOfClass(KSNumberFormatter::class_()));
    auto* numbers = ks::as<KSNumberFormatter>(formatter);
    EXPECT_EQ(text(numbers->positiveFormat()), c.positive);
    EXPECT_EQ(text(numbers->negativeFormat()), c.negative);
    EXPECT_TRUE(numbers->localizesFormat());
    EXPECT_EQ(numbers->attributedStringForZero(), nullptr);
  }
  KSFormatter* dates = d->defaultFormatterForKey(S("since"));
  ASSERT_TRUE(dates && ks::rootFace(dates)->isKindOfClass(KSDateFormatter::class_()));
  EXPECT_TRUE(ks::as<KSDateFormatter>(dates)->allowsNaturalLanguage());
  KSString* format = KSUserDefaults::class_()->standardUserDefaults()->stringForKey(KSDateFormatString);
  EXPECT_EQ(orNil(ks::as<KSDateFormatter>(dates)->dateFormat()), orNil(format));
}

TEST_F(EntityClassDescriptions, KeyListsOfEveryPropertyAndOfClassProperties) {
  auto names = [](KSArray* list) {
    std::vector<std::string> out;
    for (uint32_t i = 0, n = list ? list->count() : 0; i < n; i++)
      out.push_back(text(ks::as<KSString>(list->objectAtIndex(i))));
    return out;
  };
  OVClassDescription* d = described("Customer");
  using V = std::vector<std::string>;
  EXPECT_EQ(names(d->allAttributeKeys()), (V{"balance", "customerID", "name", "photo", "since", "visits"}));
  EXPECT_EQ(names(d->allToOneRelationshipKeys()), (V{"account"}));
  EXPECT_EQ(names(d->allToManyRelationshipKeys()), (V{"orders", "notes"}));
}

TEST_F(EntityClassDescriptions, ModelRegistersDescriptionsWhenAskedAndSubEntitiesReplaceParents) {
  OVClassDescription* club = described("Club");
  OVClassDescription* vip = described("VipClub");
  // By entity name: the model answers the notification.
  EXPECT_EQ(OVClassDescription::class_()->classDescriptionForEntityName(S("Order")), described("Order"));
  // By class: the sub-entity's class gets the sub-entity's description.
  EXPECT_EQ(OVClassDescription::class_()->classDescriptionForClass(ShopVipClub::class_()), vip);
  // A parent's description registered for the sub-entity's class gives way
  // to the sub-entity's; the other way round it stays.
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  struct Case {
    OVClassDescription* registered;
    Class cls;
    OVClassDescription* after;
  } cases[] = {{club, ShopVipClub::class_(), vip}, {vip, ShopClub::class_(), vip}};
  for (const Case& c : cases) {
    OVClassDescription::class_()->registerClassDescription_forClass(c.registered, c.cls);
    center->postNotificationName_object(OVClassDescriptionNeededForClassNotification, ks::classAsObject(c.cls));
    EXPECT_EQ(OVClassDescription::class_()->classDescriptionForClass(c.cls), c.after);
  }
}

}  // namespace

// Threads asking a fresh entity for its description together all get the
// one it keeps, and the values they make share one kept value class.
TEST_F(EntityClassDescriptions, ThreadsRacingForADescriptionGetOne) {
  OVEntity* order = entity("Order");
  OVAttribute* id_ = order->attributeNamed(S("orderID"));
  constexpr int kThreads = 4;
  OVClassDescription* seen[kThreads] = {};
  runOnThreads(kThreads, [&](int i) {
    seen[i] = order->classDescriptionForInstances();
    for (int n = 0; n < 50; n++) {
      id value = S("12");
      EXPECT_EQ(id_->validateValue(&value), nullptr);
    }
  });
  for (int i = 0; i < kThreads; i++) EXPECT_EQ(seen[i], order->classDescriptionForInstances()) << i;
}

}  // namespace entity_class_description_test
