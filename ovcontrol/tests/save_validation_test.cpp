// Tests of whole-object validation where the description's own check is
// the stock one: a key's validate<Key>: is reached exactly when a send of
// respondsToSelector: would have said so, whatever class was validated
// with the same key before, a description that checks values itself is
// always asked unless its check for the keys passes the value, methods
// added to a class after a validation are reached, and every key is
// validated with what the object's valueForKey: answers, also where a
// generic record's values are read straight from its known-key dictionary.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "class_description_fixtures.h"
#include "ovcontrol_fixtures.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVValidation.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"

namespace save_validation_test {

// Refuses the code "bad" through its own validateCode:.
struct CodeCheckedRecord : TestRecord {
  KS_CLASS_FACE(CodeCheckedRecord)
};
// Has a validateCode: refusing every code, but denies answering it.
struct ShyRecord : TestRecord {
  KS_CLASS_FACE(ShyRecord)
};
// Gains a validateCode: while the test runs.
struct LateRecord : TestRecord {
  KS_CLASS_FACE(LateRecord)
};
// A description that refuses the code "bad" itself.
struct StrictDescription : TestDescription {
  KS_CLASS_FACE(StrictDescription)
};
// A description that refuses every value but answers a check passing every
// value, so that it is never asked.
struct CheckedDescription : TestDescription {
  KS_CLASS_FACE(CheckedDescription)
};
// An entity as far as a record asks it: a dictionary over its key set.
struct EchoEntity : KSObject {
  KS_CLASS_FACE(EchoEntity)
  _OVMKKDInitializer* _keySet;  // owned
};
// A description from the model (its records keep known-key dictionaries)
// that refuses every value, naming the key and the value it was given.
struct EchoDescription : TestDescription {
  KS_CLASS_FACE(EchoDescription)
  EchoEntity* _entityObject;  // owned
};
// Notes every key it is asked about; asked about "shrink", it drops the
// first key of its list.
struct NotingDescription : TestDescription {
  KS_CLASS_FACE(NotingDescription)
};
// A key list of its own class, answering count and objectAtIndex: from
// the list it wraps.
struct WrappedKeys : KSArray {
  KS_CLASS_FACE(WrappedKeys)
  KSArray* _wrapped;  // owned
};
// Answers its own value for the code, whatever it stores.
struct OwnReadRecord : TestRecord {
  KS_CLASS_FACE(OwnReadRecord)
};
// Gains a valueForKey: of its own while the test runs.
struct LateReadRecord : TestRecord {
  KS_CLASS_FACE(LateReadRecord)
};

namespace {

using ks::sel;
using ks::str;

KSMutableDictionary* echoDictionary(EchoEntity* self, SEL) {
  return _OVMutableKnownKeyDictionary::class_()->newWithInitializer(self->_keySet)->autorelease();
}
void echoEntityDealloc(EchoEntity* self, SEL cmd) {
  KSRelease(self->_keySet);
  ks::sendSuper<void>(&EchoEntity::_obrt_class, self, cmd);
}
EchoEntity* echoEntity(EchoDescription* self, SEL) { return self->_entityObject; }
id echoValue(EchoDescription*, SEL, id* value, KSString* key) {
  KSString* shown = *value ? ks::rootFace(*value)->description() : str<"nil">();
  return KSException::class_()->validationExceptionWithFormat(str<"%@: %@">(), key, shown);
}
KSString* echoPresentable(EchoDescription*, SEL, id) { return str<"made text">(); }
void echoDescriptionDealloc(EchoDescription* self, SEL cmd) {
  KSRelease(self->_entityObject);
  ks::sendSuper<void>(&EchoDescription::_obrt_class, self, cmd);
}
id ownRead(KSObject* self, SEL cmd, KSString* k) {
  if (k->isEqualToString(str<"code">())) return str<"own">();
  return ks::sendSuper<id>(&TestRecord::_obrt_class, self, cmd, k);
}

EchoDescription* echoDescription(std::initializer_list<const char*> attributes) {
  EchoDescription* made = EchoDescription::class_()->alloc()->init()->autorelease();
  made->_attributes = KSRetain(keys(attributes));
  made->_entityObject = EchoEntity::class_()->alloc()->init();
  made->_entityObject->_keySet =
      _OVMutableKnownKeyDictionary::class_()->initializerFromKeyArray(keys({"code", "userPresentableDescription"}));
  return made;
}

id refuseBad(id, SEL, id value) {
  if (!value || !ks::as<KSString>(value)->isEqualToString(str<"bad">())) return nil;
  return KSException::class_()->validationExceptionWithFormat(str<"code refused by the object">());
}
id refuseAll(id, SEL, id) { return KSException::class_()->validationExceptionWithFormat(str<"shy validator ran">()); }
BOOL denyValidateCode(KSObject* self, SEL cmd, SEL asked) {
  if (asked == sel<"validateCode:">()) return NO;
  return ks::sendSuper<BOOL>(&ShyRecord::_obrt_class, self, cmd, asked);
}
id strictValidate(StrictDescription*, SEL, id* value, KSString* key) {
  if (!key->isEqualToString(str<"code">()) || !*value || !ks::as<KSString>(*value)->isEqualToString(str<"bad">()))
    return nil;
  return KSException::class_()->validationExceptionWithFormat(str<"code refused by the description">());
}

id refuseEveryValue(CheckedDescription*, SEL, id*, KSString*) {
  return KSException::class_()->validationExceptionWithFormat(str<"refused by the description">());
}
bool passEveryValue(ov::KeyListCheck*, id, uint32_t, KSString*, id) { return true; }
ov::KeyListCheck passingCheck{passEveryValue};
void* passingCheckForKeys(CheckedDescription*, SEL, KSArray*) { return &passingCheck; }
id refuseEveryKey(KSObject*, SEL, id*, KSString*) {
  return KSException::class_()->validationExceptionWithFormat(str<"refused by the object's own validateValue:forKey:">());
}

uint32_t wrappedCount(WrappedKeys* self, SEL) { return self->_wrapped->count(); }
id wrappedAt(WrappedKeys* self, SEL, uint32_t index) { return self->_wrapped->objectAtIndex(index); }
void wrappedDealloc(WrappedKeys* self, SEL cmd) {
  KSRelease(self->_wrapped);
  ks::sendSuper<void>(&WrappedKeys::_obrt_class, self, cmd);
}

std::vector<std::string> notedKeys;
id noteKey(NotingDescription* self, SEL, id*, KSString* k) {
  notedKeys.push_back(text(k));
  if (k->isEqualToString(str<"shrink">())) ks::as<KSMutableArray>(self->_attributes)->removeObjectAtIndex(0);
  return nil;
}

template <class T>
T* record(OVClassDescription* description, const char* code) {
  id made = T::class_()->alloc()->initWithEditingContext_classDescription_globalID(nil, description, nil);
  if (code) ks::rootFace(made)->takeStoredValue_forKey(key(code), key("code"));
  return ks::as<T>(ks::rootFace(made)->autorelease());
}

std::string reasonOf(id answer) { return answer ? text(ks::as<KSException>(answer)->reason()) : "valid"; }

TEST(SaveValidation, EachClassReachesTheValidatorsItAnswers) {
  ks::AutoreleasePool pool;
  TestDescription* plain = makeDescription("Badge", {"code", "label"});
  StrictDescription* strict = StrictDescription::class_()->alloc()->init()->autorelease();
  strict->_attributes = KSRetain(keys({"code", "label"}));
  CheckedDescription* checked = CheckedDescription::class_()->alloc()->init()->autorelease();
  checked->_attributes = KSRetain(keys({"code", "label"}));
  struct Case {
    const char* name;
    id object;
    std::string expected;
  } cases[] = {
      {"plain record", record<TestRecord>(plain, "bad"), "valid"},
      {"own validator", record<CodeCheckedRecord>(plain, "bad"), "code refused by the object"},
      {"own validator, good code", record<CodeCheckedRecord>(plain, "good"), "valid"},
      {"validator denied by respondsToSelector:", record<ShyRecord>(plain, "bad"), "valid"},
      {"description that checks", record<TestRecord>(strict, "bad"), "code refused by the description"},
      // The check stands for the description, not for the object's own validator.
      {"passing check", record<TestRecord>(checked, "bad"), "valid"},
      {"passing check, own validator", record<CodeCheckedRecord>(checked, "bad"), "code refused by the object"},
  };
  // Every case after a plain record validated the same key on this thread.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reasonOf(record<TestRecord>(plain, "bad")->validateForSave()), "valid");
    EXPECT_EQ(reasonOf(ks::rootFace(c.object)->validateForSave()), c.expected);
  }
}

// A method added to the record's class after it was validated once is
// reached from the next validation on: a validate<Key>: of its own, or a
// validateValue:forKey: that takes over every key.
TEST(SaveValidation, AValidatorAddedAfterAValidationIsReached) {
  ks::AutoreleasePool pool;
  TestDescription* plain = makeDescription("Badge", {"code"});
  struct Case {
    const char* name;
    obrt_method_list* added;
    std::string expected;
  } cases[] = {
      {"validateCode:", ks::makeMethodList({ks::method<refuseBad>("validateCode:")}), "code refused by the object"},
      {"validateValue:forKey:", ks::makeMethodList({ks::method<refuseEveryKey>("validateValue:forKey:")}),
       "refused by the object's own validateValue:forKey:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LateRecord* late = record<LateRecord>(plain, "bad");
    EXPECT_EQ(reasonOf(late->validateForSave()), "valid");
    class_addMethods(LateRecord::class_(), c.added);
    EXPECT_EQ(reasonOf(late->validateForSave()), c.expected);
    class_removeMethods(LateRecord::class_(), c.added);
    free(c.added);
  }
}

// The value a key is validated with is the one valueForKey: answers: the
// null object and an empty slot read as nil, an empty slot's answer may be
// made rather than stored, and a class with its own valueForKey: is asked,
// also when it gains one after a validation.
TEST(SaveValidation, KeysAreValidatedWithTheValuesTheObjectAnswers) {
  ks::AutoreleasePool pool;
  EchoDescription* codes = echoDescription({"code"});
  EchoDescription* presented = echoDescription({"userPresentableDescription"});
  id null = OVNull::class_()->null();
  struct Case {
    const char* name;
    id object;
    id stored;  // under the description's one key; nil stores nothing
    std::string expected;
  } cases[] = {
      {"stored text", record<TestRecord>(codes, nullptr), key("abc"), "code: abc"},
      {"the null object", record<TestRecord>(codes, nullptr), null, "code: nil"},
      {"nothing stored", record<TestRecord>(codes, nullptr), nil, "code: nil"},
      {"a made value", record<TestRecord>(presented, nullptr), nil, "userPresentableDescription: made text"},
      {"own valueForKey:", record<OwnReadRecord>(codes, nullptr), key("abc"), "code: own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KSObject* object = ks::rootFace(c.object);
    auto* k = ks::as<KSString>(object->attributeKeys()->objectAtIndex(0));
    object->takeStoredValue_forKey(c.stored, k);
    // A plain record of the same description validated just before.
    record<TestRecord>(codes, "x")->validateForSave();
    EXPECT_EQ(reasonOf(object->validateForSave()), c.expected);
    EXPECT_EQ(reasonOf(object->validateForSave()), c.expected);
  }

  LateReadRecord* late = record<LateReadRecord>(codes, "abc");
  EXPECT_EQ(reasonOf(late->validateForSave()), "code: abc");
  obrt_method_list* added = ks::makeMethodList({ks::method<ownRead>("valueForKey:")});
  class_addMethods(LateReadRecord::class_(), added);
  EXPECT_EQ(reasonOf(late->validateForSave()), "code: own");
  class_removeMethods(LateReadRecord::class_(), added);
  free(added);
}

// The keys are read from the list as it stands at each step, whatever its
// class: a list of another class than the array cluster's own, and one
// that a validation shrinks on the way (the walk goes from the last key).
TEST(SaveValidation, KeysAreReadFromTheListAsItStandsAtEachStep) {
  ks::AutoreleasePool pool;
  WrappedKeys* other = WrappedKeys::class_()->alloc()->autorelease();
  other->_wrapped = KSRetain(keys({"code", "other"}));
  struct Case {
    const char* name;
    KSArray* list;
    std::vector<std::string> expected;
  } cases[] = {
      {"another class", other, {"other", "code"}},
      {"shrunk by the walk", keys({"code", "shrink"}), {"shrink", "shrink"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NotingDescription* description = NotingDescription::class_()->alloc()->init()->autorelease();
    description->_attributes = KSRetain(c.list);
    notedKeys.clear();
    EXPECT_EQ(reasonOf(record<TestRecord>(description, "abc")->validateForSave()), "valid");
    EXPECT_EQ(notedKeys, c.expected);
  }
}

}  // namespace

KS_CLASS_DEFINITION(EchoEntity, KSObject);
KS_REGISTER_CLASS(EchoEntity,
                  {ks::method<echoDictionary>("_dictionaryForProperties"), ks::method<echoEntityDealloc>("dealloc")});
KS_CLASS_DEFINITION(EchoDescription, TestDescription);
KS_REGISTER_CLASS(EchoDescription, {ks::method<echoEntity>("entity"), ks::method<echoValue>("validateValue:forKey:"),
                                    ks::method<echoPresentable>("userPresentableDescriptionForObject:"),
                                    ks::method<echoDescriptionDealloc>("dealloc")});
KS_CLASS_DEFINITION(WrappedKeys, KSArray);
KS_REGISTER_CLASS(WrappedKeys,
                  {ks::method<wrappedCount>("count"), ks::method<wrappedAt>("objectAtIndex:"),
                   ks::method<wrappedDealloc>("dealloc")},
                  {}, {ks::ivar<&WrappedKeys::_wrapped>("_wrapped")});
KS_CLASS_DEFINITION(NotingDescription, TestDescription);
KS_REGISTER_CLASS(NotingDescription, {ks::method<noteKey>("validateValue:forKey:")});
KS_CLASS_DEFINITION(OwnReadRecord, TestRecord);
KS_REGISTER_CLASS(OwnReadRecord, {ks::method<ownRead>("valueForKey:")});
KS_CLASS_DEFINITION(LateReadRecord, TestRecord);
KS_REGISTER_CLASS(LateReadRecord, {});
KS_CLASS_DEFINITION(CodeCheckedRecord, TestRecord);
KS_REGISTER_CLASS(CodeCheckedRecord, {ks::method<refuseBad>("validateCode:")});
KS_CLASS_DEFINITION(ShyRecord, TestRecord);
KS_REGISTER_CLASS(ShyRecord,
                  {ks::method<refuseAll>("validateCode:"), ks::method<denyValidateCode>("respondsToSelector:")});
KS_CLASS_DEFINITION(LateRecord, TestRecord);
KS_REGISTER_CLASS(LateRecord, {});
KS_CLASS_DEFINITION(StrictDescription, TestDescription);
KS_REGISTER_CLASS(StrictDescription, {ks::method<strictValidate>("validateValue:forKey:")});
KS_CLASS_DEFINITION(CheckedDescription, TestDescription);
KS_REGISTER_CLASS(CheckedDescription, {ks::method<refuseEveryValue>("validateValue:forKey:"),
                                       ks::method<passingCheckForKeys>("_valueCheckForKeys:")});

}  // namespace save_validation_test
