// Tests of whole-object validation where the description's own check is
// the stock one: a key's validate<Key>: is reached exactly when a send of
// respondsToSelector: would have said so, whatever class was validated
// with the same key before, a description that checks values itself is
// always asked unless its check for the keys passes the value, and methods
// added to a class after a validation are reached.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "class_description_fixtures.h"
#include "ovcontrol_fixtures.h"
#include "ovcontrol/OVValidation.h"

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

namespace {

using ks::sel;
using ks::str;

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

template <class T>
T* record(OVClassDescription* description, const char* code) {
  id made = T::class_()->alloc()->initWithEditingContext_classDescription_globalID(nil, description, nil);
  ks::rootFace(made)->takeStoredValue_forKey(key(code), key("code"));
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

}  // namespace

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
