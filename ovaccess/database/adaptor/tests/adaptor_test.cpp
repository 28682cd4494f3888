// What an adaptor does once made: its expression class from the registry,
// the database encoding, fetched-value conversion and its hooks, prototype
// attributes from its bundle, names given to models, the abstract
// operations (silent in the none adaptor), its contexts and the connection
// dictionary that cannot change while a channel is open.
#include <sched.h>

#include <atomic>
#include <string>
#include <vector>

#include "adaptor_loading_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString+Encodings.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovaccess/model/tests/attribute_fixtures.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/tests/run_threads.h"

namespace adaptor_test {

using adaptortest::S;

// An adaptor that names its default expression class and records which
// fetched-value hook it was asked.
struct AdaptorTestHooks : OVAdaptor {
  KS_CLASS_FACE(AdaptorTestHooks)
};
struct AdaptorTestExpression : KSObject {
  KS_CLASS_FACE(AdaptorTestExpression)
};
struct AdaptorTestOtherExpression : KSObject {
  KS_CLASS_FACE(AdaptorTestOtherExpression)
};
// A delegate that converts every fetched value to "converted".
struct AdaptorTestDelegate : KSObject {
  KS_CLASS_FACE(AdaptorTestDelegate)
};

namespace {

std::string lastHook;

Class defaultExpression(AdaptorTestHooks*, SEL) { return AdaptorTestExpression::class_(); }
template <const char* Name>
id hook(AdaptorTestHooks*, SEL, id value, OVAttribute*) {
  lastHook = Name;
  return value;
}
constexpr char stringHook[] = "string", numberHook[] = "number", dateHook[] = "date", dataHook[] = "data";
id delegateValue(AdaptorTestDelegate*, SEL, OVAdaptor*, id, OVAttribute*) { return S("converted"); }

}  // namespace

KS_CLASS_DEFINITION(AdaptorTestHooks, OVAdaptor);
KS_REGISTER_CLASS(AdaptorTestHooks, {
                                        ks::method<defaultExpression>("defaultExpressionClass"),
                                        ks::method<hook<stringHook>>("fetchedValueForStringValue:attribute:"),
                                        ks::method<hook<numberHook>>("fetchedValueForNumberValue:attribute:"),
                                        ks::method<hook<dateHook>>("fetchedValueForDateValue:attribute:"),
                                        ks::method<hook<dataHook>>("fetchedValueForDataValue:attribute:"),
                                    });
KS_CLASS_DEFINITION(AdaptorTestExpression, KSObject);
KS_REGISTER_CLASS(AdaptorTestExpression, {});
KS_CLASS_DEFINITION(AdaptorTestOtherExpression, KSObject);
KS_REGISTER_CLASS(AdaptorTestOtherExpression, {});
KS_CLASS_DEFINITION(AdaptorTestDelegate, KSObject);
KS_REGISTER_CLASS(AdaptorTestDelegate, {ks::method<delegateValue>("adaptor:fetchedValueForValue:attribute:")});

namespace {

std::string className(Class cls) { return cls ? class_getName(cls) : "nil"; }

template <class T>
T* made(const char* name) {
  return ks::as<T>(T::class_()->alloc()->initWithName(S(name))->autorelease());
}

class AdaptorBehaviour : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
};

}  // namespace

TEST_F(AdaptorBehaviour, TheExpressionClassFollowsTheRegistry) {
  AdaptorTestHooks* adaptor = made<AdaptorTestHooks>("Hooks");
  auto expressionClass = [&] {
    Class answer = nullptr;
    Raised raised = raisedBy([&] { answer = adaptor->expressionClass(); });
    return raised.reason.empty() ? className(answer) : raised.name + ": " + raised.reason;
  };
  std::string absent = text(ks::format("expressionClass -- AdaptorTestHooks 0x%x: Specified expression class "
                                       "'AdaptorTestAbsentExpression' is not in memory",
                                       adaptor));
  struct Step {
    const char* registered;  // nullptr: the registration removed
    std::string answer;
  } steps[] = {
      {nullptr, "AdaptorTestExpression"},
      {"AdaptorTestOtherExpression", "AdaptorTestOtherExpression"},
      {"AdaptorTestAbsentExpression", "KSInternalInconsistencyException: " + absent},
      {"AdaptorTestAbsentExpression", "KSInternalInconsistencyException: " + absent},
      {"AdaptorTestOtherExpression", "AdaptorTestOtherExpression"},
      {nullptr, "AdaptorTestExpression"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.registered ? step.registered : "nil");
    OVAdaptor::class_()->setExpressionClassName_adaptorClassName(step.registered ? S(step.registered) : nullptr,
                                                                  S("AdaptorTestHooks"));
    EXPECT_EQ(expressionClass(), step.answer);
    EXPECT_EQ(expressionClass(), step.answer) << "asked again";
  }
  for (const char* adaptorClass : {"", static_cast<const char*>(nullptr)}) {
    Raised raised = raisedBy([&] {
      OVAdaptor::class_()->setExpressionClassName_adaptorClassName(S("AdaptorTestExpression"),
                                                                    adaptorClass ? S(adaptorClass) : nullptr);
    });
    EXPECT_EQ(raised.name, "KSInvalidArgumentException");
    EXPECT_EQ(raised.reason,
              text(ks::format("setExpressionClassName:adaptorClassName: -- OVAdaptor 0x%x: Adaptor class name has nil "
                              "or 0 length value",
                              OVAdaptor::class_())));
  }
}

TEST_F(AdaptorBehaviour, TheDatabaseEncodingIsMatchedByNameWithoutRegardToCase) {
  auto adaptorWith = [](KSString* value) {
    OVAdaptor* adaptor = made<AdaptorTestLinked>("Linked");
    adaptor->setConnectionDictionary(value ? KSDictionary::class_()->dictionaryWithObject_forKey(value, S("databaseEncoding"))
                                           : KSDictionary::class_()->dictionary());
    return adaptor;
  };
  EXPECT_EQ(adaptorWith(nullptr)->databaseEncoding(), ks::defaultCStringEncoding());
  for (const KSStringEncoding* e = ks::availableStringEncodings(); *e; e++) {
    KSString* name = ks::localizedNameOfStringEncoding(*e);
    SCOPED_TRACE(text(name));
    EXPECT_EQ(adaptorWith(name->uppercaseString())->databaseEncoding(), *e);
    EXPECT_EQ(adaptorWith(name->lowercaseString())->databaseEncoding(), *e);
  }
  OVAdaptor* bad = adaptorWith(S("Klingon"));
  for (int call = 0; call < 2; call++) {
    Raised raised = raisedBy([&] { bad->databaseEncoding(); });
    EXPECT_EQ(raised.reason,
              "databaseEncoding: illegal value for key 'databaseEncoding' in connection dictionary for adaptor named: "
              "'Linked'\n");
    EXPECT_EQ(bad->_encoding, 0u);
  }
}

TEST_F(AdaptorBehaviour, FetchedValuesGoToTheHookOfTheirClass) {
  OVAttribute* plain = OVAttribute::class_()->alloc()->init()->autorelease();
  OVAttribute* factory = OVAttribute::class_()->alloc()->init()->autorelease();
  factory->setValueClassName(S("KSString"));
  factory->setValueFactoryMethodName(S("stringWithString:"));
  ASSERT_NE(factory->valueFactoryMethod(), nullptr);
  struct Case {
    const char* title;
    id value;
    OVAttribute* attribute;
    const char* hook;  // "" when the value comes back untouched
  } cases[] = {
      {"string", S("x"), plain, "string"},
      {"number", KSNumber::class_()->numberWithInt(3), plain, "number"},
      {"date", KSDate::class_()->date(), plain, "date"},
      {"data", KSData::class_()->data(), plain, "data"},
      {"other value", KSArray::class_()->array(), plain, ""},
      {"null", OVNull::class_()->null(), plain, ""},
      {"value of a factory attribute", S("x"), factory, ""},
  };
  AdaptorTestHooks* adaptor = made<AdaptorTestHooks>("Hooks");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    lastHook.clear();
    EXPECT_EQ(adaptor->fetchedValueForValue_attribute(c.value, c.attribute), c.value);
    EXPECT_EQ(lastHook, c.hook);
  }
  // The delegate alone decides, for every value, null and factory values too.
  AdaptorTestDelegate* delegate = AdaptorTestDelegate::class_()->alloc()->init()->autorelease();
  adaptor->setDelegate(delegate);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    lastHook.clear();
    EXPECT_EQ(describe(adaptor->fetchedValueForValue_attribute(c.value, c.attribute)), "converted");
    EXPECT_EQ(lastHook, "");
  }
  // The base hooks give every value back.
  OVAdaptor* base = made<AdaptorTestLinked>("Linked");
  KSNumber* n = KSNumber::class_()->numberWithInt(4);
  EXPECT_EQ(base->fetchedValueForValue_attribute(n, plain), n);
}

TEST_F(AdaptorBehaviour, PrototypesComeFromTheAdaptorsBundle) {
  const adaptortest::LoadedModule& module = adaptortest::loadedModule();
  ASSERT_NE(module.cls, nullptr) << module.raised;
  OVAdaptor* withPrototypes = ks::as<OVAdaptor>(ks::asClass<OVAdaptor>(module.cls)->alloc()->initWithName(S("Test"))->autorelease());
  KSArray* prototypes = withPrototypes->prototypeAttributes();
  std::vector<std::string> names;
  for (uint32_t i = 0; i < prototypes->count(); i++)
    names.push_back(text(ks::as<OVAttribute>(prototypes->objectAtIndex(i))->name()));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"amount", "shortText"}));
  EXPECT_EQ(withPrototypes->prototypeAttributes(), prototypes);
  // A class whose bundle holds no prototype model: an empty array, the same one later.
  OVAdaptor* without = made<AdaptorTestLinked>("Linked");
  KSArray* none = without->prototypeAttributes();
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->count(), 0u);
  EXPECT_EQ(made<AdaptorTestLinked>("Linked")->prototypeAttributes(), none);
}

TEST_F(AdaptorBehaviour, AbstractOperationsReportAndTheNoneAdaptorIsSilent) {
  OVAdaptor* linked = made<AdaptorTestLinked>("Linked");
  OVAdaptor* none = made<OVNoneAdaptor>("None");
  struct Case {
    const char* selector;
    std::function<void(OVAdaptor*)> send;
  } cases[] = {
      {"isValidQualifierType:model:", [](OVAdaptor* a) { EXPECT_FALSE(a->isValidQualifierType_model(S("INT"), nil)); }},
      {"assertConnectionDictionaryIsValid", [](OVAdaptor* a) { a->assertConnectionDictionaryIsValid(); }},
      {"defaultExpressionClass",
       [](OVAdaptor* a) { EXPECT_EQ(a->defaultExpressionClass(), KSClassFromString(S("OVSQLExpression"))); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    Raised raised = raisedBy([&] { c.send(linked); });
    EXPECT_EQ(raised.name, "KSInvalidArgumentException");
    EXPECT_EQ(raised.reason, std::string("*** -") + c.selector + " only defined for abstract class.  Define -[" +
                                 "AdaptorTestLinked " + c.selector + "]!");
    EXPECT_EQ(raisedBy([&] { c.send(none); }).reason, "");
  }
  // The class-side ones, and an object of the abstract class itself.
  Raised raised = raisedBy([] { AdaptorTestLinked::class_()->externalTypesWithModel(nil); });
  EXPECT_EQ(raised.reason,
            "*** -externalTypesWithModel: only defined for abstract class.  Define -[AdaptorTestLinked "
            "externalTypesWithModel:]!");
  EXPECT_EQ(raisedBy([] { OVNoneAdaptor::class_()->internalTypeForExternalType_model(S("INT"), nil); }).reason, "");
  OVAdaptor* abstract = ks::as<OVAdaptor>(class_createInstanceFromZone(OVAdaptor::class_(), 0, nullptr));
  raised = raisedBy([&] { abstract->createAdaptorContext(); });
  EXPECT_EQ(raised.reason,
            "*** -createAdaptorContext cannot be sent to an abstract object of class OVAdaptor: Create a concrete "
            "instance!");
  abstract->release();
  // No login panel on a server; the none adaptor accepts at once.
  EXPECT_FALSE(linked->runLoginPanelAndValidateConnectionDictionary());
  EXPECT_EQ(linked->runLoginPanel(), nullptr);
  EXPECT_TRUE(none->runLoginPanelAndValidateConnectionDictionary());
  ASSERT_NE(none->runLoginPanel(), nullptr);
  EXPECT_EQ(none->runLoginPanel()->count(), 0u);
}

TEST_F(AdaptorBehaviour, ContextsAreListedNewestFirstAndHoldTheConnectionDictionary) {
  OVAdaptor* adaptor = made<AdaptorTestLinked>("Linked");
  // Lists made in a pool of their own, so they hold no context afterwards.
  auto listed = [&] {
    ks::AutoreleasePool inner;
    return describe(adaptor->contexts());
  };
  auto expected = [](std::initializer_list<OVAdaptorContext*> contexts) {
    ks::AutoreleasePool inner;
    KSMutableArray* array = KSMutableArray::class_()->array();
    for (OVAdaptorContext* c : contexts) array->addObject(c);
    return describe(array);
  };
  EXPECT_EQ(listed(), expected({}));
  OVAdaptorContext *first, *second, *third;
  {
    ks::AutoreleasePool inner;  // so a release frees a context at once
    first = adaptor->createAdaptorContext()->retain();
    second = adaptor->createAdaptorContext()->retain();
    third = adaptor->createAdaptorContext()->retain();
  }
  EXPECT_EQ(listed(), expected({third, second, first}));
  second->release();
  EXPECT_EQ(listed(), expected({third, first}));

  KSDictionary* kept = KSDictionary::class_()->dictionaryWithObject_forKey(S("db1"), S("path"));
  KSDictionary* other = KSDictionary::class_()->dictionaryWithObject_forKey(S("db2"), S("path"));
  adaptor->setConnectionDictionary(kept);
  AdaptorTestChannel* channel = ks::as<AdaptorTestChannel>(first->createAdaptorChannel());
  adaptor->setConnectionDictionary(kept);  // a closed channel does not hold it
  channel->open = YES;
  EXPECT_TRUE(adaptor->hasOpenChannels());
  Raised raised = raisedBy([&] { adaptor->setConnectionDictionary(other); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason, "*** -setConnectionDictionary::connection dictionary cannot be set while there are open channels");
  EXPECT_TRUE(adaptor->connectionDictionary()->isEqual(kept));
  channel->open = NO;
  adaptor->setConnectionDictionary(other);
  EXPECT_TRUE(adaptor->connectionDictionary()->isEqual(other));
  third->release();
  EXPECT_EQ(listed(), expected({first}));
  first->release();
}

namespace {
using ExternalNames = attributetest::AttributeTest;
}  // namespace

TEST_F(ExternalNames, ModelsGetColumnAndTableNamesFromPropertyNames) {
  struct Case {
    const char* name;
    const char* external;
  } cases[] = {{"lastName", "LAST_NAME"}, {"name", "NAME"}, {"grossAmount", "GROSS_AMOUNT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVAttribute* attribute = attributeFrom((std::string("{name = ") + c.name + "; valueClassName = KSString;}").c_str());
    OVAdaptor::class_()->assignExternalInfoForAttribute(attribute);
    EXPECT_EQ(text(attribute->columnName()), c.external);
  }
  OVAttribute* derived = attributeFrom("{name = fullName; definition = \"name\"; valueClassName = KSString;}");
  ASSERT_TRUE(derived->isDerived());
  OVAdaptor::class_()->assignExternalInfoForAttribute(derived);
  EXPECT_EQ(derived->columnName(), nullptr);

  // The whole model: an entity without names is named, one with names is
  // left alone, and the stored procedures go.
  OVEntity* unnamed = addEntity("{name = PayrollEntry; attributes = ({name = grossAmount; valueClassName = KSNumber;});}");
  OVEntity* named = addEntity(
      "{name = Staff; externalName = PEOPLE; attributes = ({name = lastName; columnName = SURNAME; valueClassName = "
      "KSString;});}");
  OVStoredProcedure* procedure = OVStoredProcedure::class_()->alloc()->initWithName(S("nextKey"));
  model->addStoredProcedure(procedure);
  procedure->release();
  ASSERT_EQ(model->storedProcedures()->count(), 1u);
  OVAdaptor::class_()->assignExternalInfoForEntireModel(model);
  EXPECT_EQ(text(unnamed->externalName()), "PAYROLL_ENTRY");
  EXPECT_EQ(text(ks::as<OVAttribute>(unnamed->attributes()->objectAtIndex(0))->columnName()), "GROSS_AMOUNT");
  EXPECT_EQ(text(named->externalName()), "PEOPLE");
  EXPECT_EQ(text(ks::as<OVAttribute>(named->attributes()->objectAtIndex(0))->columnName()), "SURNAME");
  EXPECT_EQ(model->storedProcedures()->count(), 0u);
}

// Registrations on one thread while others ask their adaptors for the
// expression class: every answer is one of the classes registered (or the
// default), and the registry is never read while it changes or after the
// name read from it was freed.
TEST(AdaptorExpressionClassThread, RegistrationsRaceWithLookups) {
  ks::AutoreleasePool outer;
  constexpr int readers = 3;
  constexpr int rounds = 400;
  const char* const registered[] = {"AdaptorTestOtherExpression", nullptr, "AdaptorTestExpression"};
  std::atomic<int> wrong{0};
  std::atomic<int> readersDone{0};
  runOnThreads(readers + 1, [&](int index) {
    if (index == 0) {
      // Register until every reader is done, a fresh name object each time.
      for (int i = 0; readersDone.load() < readers; i++) {
        ks::AutoreleasePool pool;
        const char* name = registered[i % 3];
        OVAdaptor::class_()->setExpressionClassName_adaptorClassName(name ? S(name) : nullptr, S("AdaptorTestHooks"));
        if (i % 16 == 0) sched_yield();
      }
      return;
    }
    AdaptorTestHooks* adaptor = made<AdaptorTestHooks>("Hooks");
    for (int i = 0; i < rounds; i++) {
      ks::AutoreleasePool pool;
      Class answer = adaptor->expressionClass();
      if (answer != AdaptorTestExpression::class_() && answer != AdaptorTestOtherExpression::class_()) wrong++;
    }
    readersDone++;
  });
  EXPECT_EQ(wrong.load(), 0);
  OVAdaptor::class_()->setExpressionClassName_adaptorClassName(nullptr, S("AdaptorTestHooks"));
}

}  // namespace adaptor_test
