// Associations: the kind a key path selects, reads and writes in a
// component (through its parent's bindings for "^"), constants, copies,
// descriptions, refused writes and what becomes of the exceptions a write
// meets.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSThread.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSSimpleCString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVGenericRecord.h"
#include "ovcontrol/OVKeyValueCoding.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVValidation.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/pages/elements/tests/component_test_support.h"
#include "velora/server/tests/velora_test_support.h"

// Components of their own classes, for the reads and writes that a
// component answering key paths and validation as every component does
// takes without the generic sends: a setter that counts, a subclass that
// refuses negative numbers, one that answers key paths itself and one that
// answers keys itself.
struct VLPathTestComponent : VLComponent {
  KS_CLASS_FACE(VLPathTestComponent)
  id item;
  int sets;
};
struct VLRefusingPathComponent : VLPathTestComponent {
  KS_CLASS_FACE(VLRefusingPathComponent)
  KSString* refusedKey;
};
struct VLOwnPathComponent : VLPathTestComponent {
  KS_CLASS_FACE(VLOwnPathComponent)
};
struct VLOwnKeyComponent : VLPathTestComponent {
  KS_CLASS_FACE(VLOwnKeyComponent)
};
// Generic records: a description whose entity (itself) gives each record
// a known-key dictionary over its key set, as the model's do; one without
// an entity, whose records keep an ordinary dictionary; and a record class
// that answers keys itself.
struct VLRecordTestDescription : OVClassDescription {
  KS_CLASS_FACE(VLRecordTestDescription)
  _OVMKKDInitializer* keySet;
};
struct VLPlainRecordTestDescription : OVClassDescription {
  KS_CLASS_FACE(VLPlainRecordTestDescription)
};
struct VLOwnKeyRecord : OVGenericRecord {
  KS_CLASS_FACE(VLOwnKeyRecord)
};
// Only an instance variable: key-value coding reads and writes it directly
// until the class is given accessors.
struct VLPlainPathComponent : VLComponent {
  KS_CLASS_FACE(VLPlainPathComponent)
  id item;
  int sets;
};

namespace {

using vltest::raised;
using vltest::S;
using vltest::text;

VLAssociation* keyPath(const char* path) { return VLAssociation::class_()->associationWithKeyPath(S(path)); }

std::string address(const void* p) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%p", p);
  return buffer;
}

class VLAssociationTest : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  VLBindingsTestComponent* main = vltest::component("Main");
  VLBindingsTestComponent* row = vltest::component("Row");
};

TEST_F(VLAssociationTest, TheKeyPathChoosesTheKind) {
  struct Case {
    const char* path;
    const char* kind;
    BOOL settable;
  } const cases[] = {
      {"^item", "VLBindingNameAssociation", YES},
      {"^item.name", "VLBindingNameAssociation", YES},
      {"person.@count", "VLReadOnlyKeyValueAssociation", NO},
      {"@sum.price", "VLReadOnlyKeyValueAssociation", NO},
      {"person.count", "VLKeyValueAssociation", YES},
      {"person", "VLKeyValueAssociation", YES},
      {"", "VLKeyValueAssociation", NO},
  };
  for (const Case& c : cases) {
    VLAssociation* a = keyPath(c.path);
    EXPECT_STREQ(class_getName(a->isa), c.kind) << c.path;
    EXPECT_EQ(a->isValueSettable(), c.settable) << c.path;
    EXPECT_FALSE(a->isValueConstant()) << c.path;
  }
  VLAssociation* constant = VLAssociation::class_()->associationWithValue(S("x"));
  EXPECT_STREQ(class_getName(constant->isa), "VLConstantValueAssociation");
  EXPECT_FALSE(constant->isValueSettable());
  EXPECT_TRUE(constant->isValueConstant());
}

TEST_F(VLAssociationTest, ReadsInTheComponentAndThroughItsParentsBindings) {
  main->title = KSRetain(S("Shop"));
  row->title = KSRetain(S("Pears"));
  vltest::setParentBinding(main, "item", row);
  EXPECT_EQ(text(ks::as<KSString>(keyPath("title")->valueInComponent(main))), "Shop");
  EXPECT_EQ(keyPath("^item")->valueInComponent(main), static_cast<id>(row));
  EXPECT_EQ(text(ks::as<KSString>(keyPath("^item.title")->valueInComponent(main))), "Pears");
  EXPECT_EQ(keyPath("^missing")->valueInComponent(main), nil);
  // An action binding runs the method of that name.
  EXPECT_EQ(keyPath("save")->valueInComponent(main), static_cast<id>(main));
  EXPECT_EQ(main->saves, 1);
  EXPECT_TRUE(keyPath("^item")->_isImplementedForComponent(main));
  EXPECT_FALSE(keyPath("^missing")->_isImplementedForComponent(main));
  EXPECT_TRUE(keyPath("missing")->_isImplementedForComponent(main));
}

TEST_F(VLAssociationTest, WritesInTheComponentAndThroughItsParentsBindings) {
  vltest::setParentBinding(main, "item", row);
  keyPath("title")->setValue_inComponent(S("Shop"), main);
  EXPECT_EQ(text(main->title), "Shop");
  keyPath("^item.title")->setValue_inComponent(S("Plums"), main);
  EXPECT_EQ(text(row->title), "Plums");
  keyPath("^item")->setValue_inComponent(S("replaced"), main);
  EXPECT_EQ(text(ks::as<KSString>(vltest::parentBinding(main, "item"))), "replaced");
  // nil reaches the component like any value.
  keyPath("title")->setValue_inComponent(nil, main);
  EXPECT_EQ(main->title, nil);
}

// An element asked without a component (a list control in a template
// rendered alone) reads nothing and writes nowhere, as a message to no
// object does.
TEST_F(VLAssociationTest, NoComponentReadsNilAndTakesNothing) {
  for (const char* path : {"title", "^item", "item.title", "a.b.c"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(keyPath(path)->valueInComponent(nil), nil);
    EXPECT_EQ(raised([&] { keyPath(path)->setValue_inComponent(S("x"), nil); }), "");
  }
}

TEST_F(VLAssociationTest, ConstantsKeepTheirValue) {
  EXPECT_EQ(VLAssociation::class_()->associationWithValue(nil)->valueInComponent(main), nil);
  VLAssociation* number = VLAssociation::class_()->associationWithValue(KSNumber::class_()->numberWithInt(12));
  id twelve = number->valueInComponent(main);
  EXPECT_EQ(ks::as<KSNumber>(twelve)->intValue(), 12);
  // An ASCII string given with 16-bit characters, and a mutable one, are
  // kept as new 8-bit strings.
  const unichar wide[] = {'a', 'b', 'c'};
  KSString* sources[] = {KSString::class_()->stringWithCharacters_length(wide, 3),
                         KSMutableString::class_()->stringWithCString("abc")};
  for (KSString* source : sources) {
    id kept = VLAssociation::class_()->associationWithValue(source)->valueInComponent(main);
    EXPECT_NE(kept, static_cast<id>(source));
    EXPECT_TRUE(ks::as<KSString>(kept)->isEqualToString(S("abc")));
    EXPECT_TRUE(ks::rootFace(kept)->isKindOfClass(KSSimpleCString::class_()) ||
                ks::rootFace(kept)->isKindOfClass(KSInlineCString::class_()))
        << class_getName(kept->isa);
  }
  // A string that is not ASCII is kept as given.
  const unichar accented[] = {'c', 0xE9};
  KSString* notASCII = KSString::class_()->stringWithCharacters_length(accented, 2);
  EXPECT_EQ(VLAssociation::class_()->associationWithValue(notASCII)->valueInComponent(main), static_cast<id>(notASCII));
}

TEST_F(VLAssociationTest, CopiesAreEqualExceptForBindingNames) {
  VLAssociation* kinds[] = {VLAssociation::class_()->associationWithValue(S("v")), keyPath("person.count"),
                            keyPath("person.@count"), keyPath("^item.name")};
  for (VLAssociation* original : kinds) {
    auto* copy = ks::as<VLAssociation>(original->copy());
    EXPECT_EQ(copy->isa, original->isa) << class_getName(original->isa);
    if (original->isKindOfClass(VLBindingNameAssociation::class_())) {
      EXPECT_EQ(copy, original);
    } else {
      EXPECT_NE(copy, original) << class_getName(original->isa);
      EXPECT_EQ(text(copy->_keyPath()), text(original->_keyPath())) << class_getName(original->isa);
    }
    copy->release();
  }
  auto* constantCopy = ks::as<VLConstantValueAssociation>(kinds[0]->copy());
  EXPECT_TRUE(ks::as<KSString>(constantCopy->_value)->isEqualToString(S("v")));
  constantCopy->release();
}

TEST_F(VLAssociationTest, DescriptionsNameTheKindAddressAndPath) {
  VLAssociation* constant = VLAssociation::class_()->associationWithValue(S("v"));
  VLAssociation* cases[] = {constant, keyPath("person.count"), keyPath("person.@count"), keyPath("^item.name"),
                            keyPath("^item")};
  const char* expected[] = {"<VLConstantValueAssociation: %s value=v>",
                            "<VLKeyValueAssociation: %s keyPath=person.count>",
                            "<VLReadOnlyKeyValueAssociation: %s keyPath=person.@count>",
                            "<VLBindingNameAssociation: %s keyPath=^item.name>",
                            "<VLBindingNameAssociation: %s keyPath=^item>"};
  for (int i = 0; i < 5; i++) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, expected[i], address(cases[i]).c_str());
    EXPECT_EQ(text(cases[i]->description()), buffer);
  }
}

TEST_F(VLAssociationTest, RefusesWritesThatCannotBeSettable) {
  main->title = KSRetain(S("Shop"));
  VLAssociation* cases[] = {VLAssociation::class_()->associationWithValue(S("v")), keyPath("title.@count"),
                            keyPath("")};
  for (VLAssociation* a : cases) {
    std::string expected = "KSInternalInconsistencyException: " + text(a->description()) +
                           ": Cannot set value to 'New' in component 'Main' because value is not settable.";
    EXPECT_EQ(raised([&] { a->setValue_inComponent(S("New"), main); }), expected);
  }
  EXPECT_EQ(text(main->title), "Shop");
}

TEST_F(VLAssociationTest, ValidationFailuresGoToTheComponentNotUp) {
  main->age = KSRetain(KSNumber::class_()->numberWithInt(30));
  row->age = KSRetain(KSNumber::class_()->numberWithInt(7));
  vltest::setParentBinding(main, "item", row);
  KSNumber* negative = KSNumber::class_()->numberWithInt(-1);
  struct Case {
    const char* path;
    VLBindingsTestComponent* told;
    VLBindingsTestComponent* untold;
  } const cases[] = {{"age", main, row}, {"^item.age", row, main}};
  for (const Case& c : cases) {
    EXPECT_EQ(raised([&] { keyPath(c.path)->setValue_inComponent(negative, main); }), "") << c.path;
    ASSERT_NE(c.told->_failedException, nil) << c.path;
    EXPECT_EQ(text(c.told->_failedException->name()), text(OVValidationException)) << c.path;
    EXPECT_EQ(c.told->_failedValue, static_cast<id>(negative)) << c.path;
    EXPECT_EQ(text(c.told->_failedKeyPath), "age") << c.path;
    EXPECT_EQ(c.untold->_failedException, nil) << c.path;
    KSRelease(c.told->_failedException);
    c.told->_failedException = nil;
  }
  EXPECT_EQ(main->age->intValue(), 30);
  EXPECT_EQ(row->age->intValue(), 7);
}

TEST_F(VLAssociationTest, OtherExceptionsAreRaisedAgain) {
  vltest::setParentBinding(main, "item", row);
  // An unknown key goes up as it was raised.
  std::string direct = raised([&] { ks::rootFace(main)->valueForKeyPath(S("nosuchkey")); });
  ASSERT_EQ(direct.rfind("OVUnknownKeyException: ", 0), 0u) << direct;
  EXPECT_EQ(raised([&] { keyPath("nosuchkey")->valueInComponent(main); }), direct);
  std::string directSet = raised([&] { ks::rootFace(main)->validateTakeValue_forKeyPath(S("x"), S("nosuchkey")); });
  EXPECT_EQ(raised([&] { keyPath("nosuchkey")->setValue_inComponent(S("x"), main); }), directSet);
  // Any other names the key path and the target.
  struct Case {
    const char* path;
    VLBindingsTestComponent* target;
  } const cases[] = {{"broken", main}, {"^item.broken", row}};
  for (const Case& c : cases) {
    std::string expected = "KSGenericException: Exception while evaluating takeValue:forKeyPath:'broken', on "
                           "target:<VLBindingsTestComponent " + address(c.target) + ">";
    std::string got = raised([&] { keyPath(c.path)->setValue_inComponent(S("x"), main); });
    EXPECT_EQ(got.rfind(expected, 0), 0u) << got;
    EXPECT_NE(got.find("broken on purpose"), std::string::npos) << got;
  }
}

// ---- The paths of components that answer as every component does.

void setPathItem(VLPathTestComponent* self, SEL, id value) {
  self->sets++;
  KSRetain(value);
  KSRelease(self->item);
  self->item = value;
}
void pathDealloc(VLPathTestComponent* self, SEL cmd) {
  KSRelease(self->item);
  ks::sendSuper<void>(&VLPathTestComponent::_obrt_class, self, cmd);
}
id refuseNegative(VLPathTestComponent*, SEL, id* value, KSString*) {
  if (ks::rootFace(*value)->isKindOfClass(KSNumber::class_()) && ks::as<KSNumber>(*value)->intValue() < 0)
    return KSException::class_()->validationExceptionWithFormat(ks::str<"never negative">());
  return nil;
}
void noteRefusal(VLRefusingPathComponent* self, SEL, KSException*, id, KSString* key) {
  KSRelease(self->refusedKey);
  self->refusedKey = ks::as<KSString>(key->copy());
}
void refusingDealloc(VLRefusingPathComponent* self, SEL cmd) {
  KSRelease(self->refusedKey);
  ks::sendSuper<void>(&VLRefusingPathComponent::_obrt_class, self, cmd);
}
id ownPath(VLOwnPathComponent*, SEL, KSString* path) { return S(("own " + text(path)).c_str()); }

using vltest::made;

id recordEntity(VLRecordTestDescription* self, SEL) { return self; }
id recordDictionary(VLRecordTestDescription* self, SEL) {
  return KSAutorelease(_OVMutableKnownKeyDictionary::class_()->newWithInitializer(self->keySet));
}
void recordDescriptionDealloc(VLRecordTestDescription* self, SEL cmd) {
  KSRelease(self->keySet);
  ks::sendSuper<void>(&VLRecordTestDescription::_obrt_class, self, cmd);
}
id ownRecordKey(VLOwnKeyRecord*, SEL, KSString* key) { return S(("own " + text(key)).c_str()); }

VLRecordTestDescription* recordDescription(std::initializer_list<const char*> keys) {
  auto* description = made<VLRecordTestDescription>();
  KSMutableArray* array = KSMutableArray::class_()->array();
  for (const char* key : keys) array->addObject(S(key));
  description->keySet = _OVMutableKnownKeyDictionary::class_()->initializerFromKeyArray(array);
  return description;
}

// A record of the class, over the description, holding the values given
// (OVNull's null for a null pointer).
OVGenericRecord* record(Class cls, OVClassDescription* description,
                        std::initializer_list<std::pair<const char*, const char*>> values) {
  auto* made = ks::asUnchecked<OVGenericRecord>(ks::send<id>(ks::classAsObject(cls), ks::sel<"alloc">()));
  made = KSAutorelease(made->initWithEditingContext_classDescription_globalID(nil, description, nil));
  for (auto& [key, value] : values)
    made->takeValue_forKey(value ? static_cast<id>(S(value)) : OVNull::class_()->null(), S(key));
  return made;
}

// A value is stored only when it differs from the one there: an equal copy
// is not stored, nil is.
TEST_F(VLAssociationTest, AComponentTakesAnItemOnlyWhenItDiffers) {
  auto* c = made<VLPathTestComponent>();
  VLAssociation* item = keyPath("item");
  KSString* pears = S("Pears");
  item->setValue_inComponent(pears, c);
  EXPECT_EQ(c->item, static_cast<id>(pears));
  item->setValue_inComponent(KSAutorelease(KSMutableString::class_()->alloc()->initWithString(pears)), c);
  EXPECT_EQ(c->item, static_cast<id>(pears)) << "an equal value is not stored";
  item->setValue_inComponent(S("Plums"), c);
  EXPECT_EQ(text(ks::as<KSString>(c->item)), "Plums");
  item->setValue_inComponent(nil, c);
  EXPECT_EQ(c->item, nil);
  EXPECT_EQ(c->sets, 3);
}

// A component class with a validation of its own has it run, whether the
// class has it from the start or is given it while the process runs (and
// loses it again).
TEST_F(VLAssociationTest, AComponentsOwnValidationStillRefuses) {
  KSNumber* negative = KSNumber::class_()->numberWithInt(-1);
  auto* refusing = made<VLRefusingPathComponent>();
  keyPath("item")->setValue_inComponent(negative, refusing);
  EXPECT_EQ(refusing->item, nil);
  EXPECT_EQ(text(refusing->refusedKey), "item");

  auto* c = made<VLPathTestComponent>();
  keyPath("item")->setValue_inComponent(KSNumber::class_()->numberWithInt(1), c);
  obrt_method_list* validation = ks::makeMethodList({ks::method<refuseNegative>("validateValue:forKey:")});
  class_addMethods(VLPathTestComponent::class_(), validation);
  keyPath("item")->setValue_inComponent(negative, c);
  int refusedAt = ks::as<KSNumber>(c->item)->intValue();
  class_removeMethods(VLPathTestComponent::class_(), validation);
  free(validation);
  EXPECT_EQ(refusedAt, 1) << "a validation added later refuses";
  keyPath("item")->setValue_inComponent(negative, c);
  EXPECT_EQ(ks::as<KSNumber>(c->item)->intValue(), -1) << "and once removed no longer does";
}

// Reads through a dotted path reach the object the first key answers; a
// component class that answers key paths itself answers them all.
TEST_F(VLAssociationTest, AComponentsOwnKeyPathsStillAnswer) {
  auto* c = made<VLPathTestComponent>();
  c->item = KSRetain(S("Pears"));
  EXPECT_EQ(ks::as<KSNumber>(keyPath("item.length")->valueInComponent(c))->intValue(), 5);
  EXPECT_EQ(text(ks::as<KSString>(keyPath("item")->valueInComponent(c))), "Pears");
  auto* own = made<VLOwnPathComponent>();
  own->item = KSRetain(S("Pears"));
  EXPECT_EQ(text(ks::as<KSString>(keyPath("item.length")->valueInComponent(own))), "own item.length");
  EXPECT_EQ(text(ks::as<KSString>(keyPath("item")->valueInComponent(own))), "own item");
}


// ---- What an association keeps of the classes it met: every read and
// write still answers as the generic sends would, after the classes change
// while the process runs.

id ownKey(VLPathTestComponent*, SEL, KSString* key) { return S(("key " + text(key)).c_str()); }
id itemGetter(VLPlainPathComponent* self, SEL) {
  return S(("got " + text(ks::as<KSString>(self->item))).c_str());
}
void itemSetter(VLPlainPathComponent* self, SEL, id value) {
  self->sets++;
  KSRetain(value);
  KSRelease(self->item);
  self->item = value;
}
void countTake(VLPlainPathComponent* self, SEL, id, KSString*) { self->sets++; }
void countChange(VLPlainPathComponent* self, SEL) { self->sets++; }
void plainDealloc(VLPlainPathComponent* self, SEL cmd) {
  KSRelease(self->item);
  ks::sendSuper<void>(&VLPlainPathComponent::_obrt_class, self, cmd);
}

// Runs with methods added to cls, then takes them away again.
template <class Body>
void withMethods(Class cls, std::initializer_list<obrt_method> methods, Body body) {
  obrt_method_list* list = ks::makeMethodList(methods);
  class_addMethods(cls, list);
  body();
  class_removeMethods(cls, list);
  free(list);
}

std::string read(const char* path, id component) {
  id value = keyPath(path)->valueInComponent(component);
  return value ? text(ks::rootFace(value)->description()) : "nil";
}

KSMutableDictionary* entries(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  KSMutableDictionary* d = KSMutableDictionary::class_()->dictionaryWithCapacity(4);
  for (auto& [key, value] : pairs) d->setObject_forKey(S(value), S(key));
  return d;
}

// Reads through a component's variable and the object it holds, as
// valueForKeyPath: answers them.
TEST_F(VLAssociationTest, KeptReadsAnswerAsKeyPaths) {
  auto* c = made<VLPathTestComponent>();
  auto* inner = made<VLPathTestComponent>();
  inner->item = KSRetain(S("Plums"));
  auto* ownKeys = made<VLOwnKeyComponent>();
  struct Case {
    const char* path;
    id item;
  } const cases[] = {
      {"item.name", entries({{"name", "Pears"}})},
      {"item.name", entries({{"other", "Pears"}})},  // a missing entry reads nil
      {"item.a.b", entries({{"a.b", "whole"}})},     // a dictionary holds keys with dots
      {"item.item", inner},                          // through an object's own binding
      {"item.item.length", inner},
      {"item.name", ownKeys},  // the second key through the object's own valueForKey:
      {"item.name", nil},
  };
  for (const Case& k : cases) {
    KSRelease(c->item);
    c->item = KSRetain(k.item);
    id direct = ks::rootFace(c)->valueForKeyPath(S(k.path));
    std::string expected = direct ? text(ks::rootFace(direct)->description()) : "nil";
    VLAssociation* a = keyPath(k.path);
    for (int round = 0; round < 2; round++) {  // found, then kept
      id value = a->valueInComponent(c);
      EXPECT_EQ(value ? text(ks::rootFace(value)->description()) : "nil", expected) << k.path;
    }
  }
}

// The second key read in generic records answers what valueForKey: does,
// one association reading records of two key sets (the key in other slots),
// of values kept in an ordinary dictionary and of a class answering keys
// itself, by turns.
TEST_F(VLAssociationTest, KeptReadsOfGenericRecordsAnswerAsValueForKey) {
  auto* items = recordDescription({"name", "quantity"});
  auto* others = recordDescription({"code", "quantity", "name"});
  auto* plain = made<VLPlainRecordTestDescription>();
  Class generic = OVGenericRecord::class_();
  OVGenericRecord* const records[] = {
      record(generic, items, {{"name", "Plums"}, {"quantity", "4"}}),
      record(generic, items, {{"quantity", "5"}}),  // an empty slot
      record(generic, items, {{"name", nullptr}, {"quantity", nullptr}}),
      record(generic, others, {{"code", "F"}, {"name", "Figs"}, {"quantity", "7"}}),
      record(generic, plain, {{"name", "Dates"}, {"quantity", "8"}}),
      record(VLOwnKeyRecord::class_(), items, {{"name", "Pears"}, {"quantity", "9"}}),
  };
  auto* c = made<VLPathTestComponent>();
  for (const char* path : {"item.name", "item.quantity", "item.code"}) {
    VLAssociation* a = keyPath(path);
    for (int round = 0; round < 2; round++) {  // found, then kept
      for (OVGenericRecord* r : records) {
        KSRelease(c->item);
        c->item = KSRetain(r);
        id direct = ks::rootFace(r)->valueForKey(S(path + 5));
        std::string expected = direct ? text(ks::rootFace(direct)->description()) : "nil";
        id value = a->valueInComponent(c);
        EXPECT_EQ(value ? text(ks::rootFace(value)->description()) : "nil", expected) << path;
      }
    }
  }
}

// Threads reading generic records through one association, from its first
// read on, each answer their own record's values while one of them keeps
// the key set's copy of the key.
TEST_F(VLAssociationTest, ThreadsReadGenericRecordsThroughOneAssociation) {
  auto* items = recordDescription({"name", "quantity"});
  constexpr int kThreads = 4;
  VLPathTestComponent* components[kThreads];
  std::string names[kThreads];
  for (int i = 0; i < kThreads; i++) {
    names[i] = "Item " + std::to_string(i);
    components[i] = made<VLPathTestComponent>();
    components[i]->item = KSRetain(record(OVGenericRecord::class_(), items, {{"name", names[i].c_str()}}));
  }
  VLAssociation* a = keyPath("item.name");
  _KSBecomeMultiThreaded();  // as the first thread the process starts does
  std::atomic<bool> go{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; i++)
    threads.emplace_back([&, i] {
      ks::AutoreleasePool threadPool;
      while (!go.load()) std::this_thread::yield();
      for (int n = 0; n < 500; n++) {
        id value = a->valueInComponent(components[i]);
        if (!value || text(ks::as<KSString>(value)) != names[i]) wrong++;
      }
    });
  go = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Methods given to the component's class, or to the class of the value it
// holds, while the process runs are obeyed at the next read, and no longer
// once taken away.
TEST_F(VLAssociationTest, KeptReadsFollowMethodsChangedAtRunTime) {
  auto* c = made<VLPathTestComponent>();
  c->item = KSRetain(entries({{"name", "Pears"}}));
  VLAssociation* single = keyPath("item");
  VLAssociation* dotted = keyPath("item.name");
  ASSERT_EQ(text(ks::as<KSString>(dotted->valueInComponent(c))), "Pears");
  single->valueInComponent(c);
  withMethods(VLPathTestComponent::class_(), {ks::method<ownKey>("valueForKey:")}, [&] {
    EXPECT_EQ(text(ks::as<KSString>(single->valueInComponent(c))), "key item");
  });
  withMethods(VLPathTestComponent::class_(), {ks::method<ownPath>("valueForKeyPath:")}, [&] {
    EXPECT_EQ(text(ks::as<KSString>(dotted->valueInComponent(c))), "own item.name");
  });
  // The dictionary's own class given key paths and entries of its own.
  withMethods(ks::rootFace(c->item)->isa, {ks::method<ownPath>("valueForKeyPath:")}, [&] {
    EXPECT_EQ(text(ks::as<KSString>(dotted->valueInComponent(c))), "own name");
  });
  withMethods(ks::rootFace(c->item)->isa, {ks::method<ownKey>("objectForKey:")}, [&] {
    EXPECT_EQ(text(ks::as<KSString>(dotted->valueInComponent(c))), "key name");
  });
  EXPECT_EQ(text(ks::as<KSString>(dotted->valueInComponent(c))), "Pears");
  EXPECT_EQ(ks::as<KSDictionary>(single->valueInComponent(c)), c->item);
}

// A getter or setter a class is given is used once key-value coding's
// bindings are flushed, as valueForKey: and takeValue:forKey: use it; not
// before, as they do not either.
TEST_F(VLAssociationTest, KeptBindingsServeUntilTheBindingsAreFlushed) {
  auto* c = made<VLPlainPathComponent>();
  auto* holder = made<VLPathTestComponent>();
  holder->item = KSRetain(c);
  VLAssociation* item = keyPath("item");
  VLAssociation* through = keyPath("item.item");
  item->setValue_inComponent(S("Pears"), c);
  ASSERT_EQ(read("item", c), "Pears");
  ASSERT_EQ(text(ks::as<KSString>(through->valueInComponent(holder))), "Pears");
  withMethods(VLPlainPathComponent::class_(),
              {ks::method<itemGetter>("item"), ks::method<itemSetter>("setItem:")}, [&] {
    auto direct = [&] { return text(ks::as<KSString>(ks::rootFace(c)->valueForKey(S("item")))); };
    EXPECT_EQ(text(ks::as<KSString>(item->valueInComponent(c))), direct());
    KSObject::class_()->flushAllKeyBindings();
    EXPECT_EQ(text(ks::as<KSString>(item->valueInComponent(c))), "got Pears");
    EXPECT_EQ(text(ks::as<KSString>(through->valueInComponent(holder))), "got Pears");
    item->setValue_inComponent(S("Plums"), c);
    EXPECT_EQ(c->sets, 1) << "the setter given takes the value";
    EXPECT_EQ(text(ks::as<KSString>(c->item)), "Plums");
  });
  KSObject::class_()->flushAllKeyBindings();
  item->setValue_inComponent(S("Figs"), c);
  EXPECT_EQ(c->sets, 1);
  EXPECT_EQ(read("item", c), "Figs");
}

// A write takes a class's own takeValue:forKey: or validation given at run
// time, and stores only a value that differs either way.
TEST_F(VLAssociationTest, KeptWritesFollowMethodsChangedAtRunTime) {
  auto* c = made<VLPlainPathComponent>();
  VLAssociation* item = keyPath("item");
  item->setValue_inComponent(S("Pears"), c);
  c->sets = 0;
  withMethods(VLPlainPathComponent::class_(), {ks::method<countTake>("takeValue:forKey:")},
              [&] { item->setValue_inComponent(S("Plums"), c); });
  EXPECT_EQ(c->sets, 1);
  EXPECT_EQ(read("item", c), "Pears") << "the class's own write stored nothing";
  withMethods(VLPlainPathComponent::class_(), {ks::method<refuseNegative>("validateValue:forKey:")}, [&] {
    item->setValue_inComponent(KSNumber::class_()->numberWithInt(-1), c);
  });
  EXPECT_EQ(read("item", c), "Pears") << "the validation given refused";
  c->sets = 0;
  withMethods(VLPlainPathComponent::class_(), {ks::method<countChange>("willChange")},
              [&] { item->setValue_inComponent(S("Figs"), c); });
  EXPECT_EQ(c->sets, 1) << "the class's own willChange hears of the change";
  item->setValue_inComponent(S("Pears"), c);
  id equal = KSAutorelease(KSMutableString::class_()->alloc()->initWithString(S("Pears")));
  id before = c->item;
  item->setValue_inComponent(equal, c);
  EXPECT_EQ(c->item, before) << "an equal value is not stored";
  item->setValue_inComponent(nil, c);
  EXPECT_EQ(c->item, nil);
}

// One association read in components of two classes by turns answers each
// in its own way.
TEST_F(VLAssociationTest, KeptReadsTellClassesApart) {
  auto* plain = made<VLPathTestComponent>();
  plain->item = KSRetain(entries({{"name", "Pears"}}));
  auto* own = made<VLOwnPathComponent>();
  own->item = KSRetain(entries({{"name", "Plums"}}));
  VLAssociation* a = keyPath("item.name");
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(text(ks::as<KSString>(a->valueInComponent(plain))), "Pears");
    EXPECT_EQ(text(ks::as<KSString>(a->valueInComponent(own))), "own item.name");
  }
}

}  // namespace

KS_CLASS_DEFINITION(VLPathTestComponent, VLComponent);
KS_REGISTER_CLASS(VLPathTestComponent,
                  {ks::method<setPathItem>("setItem:"), ks::method<pathDealloc>("dealloc")}, {},
                  {ks::ivar<&VLPathTestComponent::item>("item"), ks::ivar<&VLPathTestComponent::sets>("sets")});
KS_CLASS_DEFINITION(VLRefusingPathComponent, VLPathTestComponent);
KS_REGISTER_CLASS(VLRefusingPathComponent,
                  {ks::method<refuseNegative>("validateValue:forKey:"),
                   ks::method<noteRefusal>("validationFailedWithException:value:keyPath:"),
                   ks::method<refusingDealloc>("dealloc")},
                  {}, {ks::ivar<&VLRefusingPathComponent::refusedKey>("refusedKey")});
KS_CLASS_DEFINITION(VLOwnPathComponent, VLPathTestComponent);
KS_REGISTER_CLASS(VLOwnPathComponent, {ks::method<ownPath>("valueForKeyPath:")}, {});
KS_CLASS_DEFINITION(VLOwnKeyComponent, VLPathTestComponent);
KS_REGISTER_CLASS(VLOwnKeyComponent, {ks::method<ownKey>("valueForKey:")}, {});
KS_CLASS_DEFINITION(VLRecordTestDescription, OVClassDescription);
KS_REGISTER_CLASS(VLRecordTestDescription,
                  {ks::method<recordEntity>("entity"), ks::method<recordDictionary>("_dictionaryForProperties"),
                   ks::method<recordDescriptionDealloc>("dealloc")},
                  {});
KS_CLASS_DEFINITION(VLPlainRecordTestDescription, OVClassDescription);
KS_REGISTER_CLASS(VLPlainRecordTestDescription, {}, {});
KS_CLASS_DEFINITION(VLOwnKeyRecord, OVGenericRecord);
KS_REGISTER_CLASS(VLOwnKeyRecord, {ks::method<ownRecordKey>("valueForKey:")}, {});
KS_CLASS_DEFINITION(VLPlainPathComponent, VLComponent);
KS_REGISTER_CLASS(VLPlainPathComponent, {ks::method<plainDealloc>("dealloc")}, {},
                  {ks::ivar<&VLPlainPathComponent::item>("item"), ks::ivar<&VLPlainPathComponent::sets>("sets")});
