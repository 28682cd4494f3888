// Tests of the script type descriptors: the seven matching rules as one
// table, the descriptions, and the look-ups through a table of variable
// types.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSType.h"
#include "lexorin_fixtures.h"

namespace {

LXSType* voidType() { return LXSType::class_()->voidType(); }
LXSType* atomic(const char* name) { return LXSAtomicType::class_()->atomicTypeWithClassName(S(name)); }
LXSType* named(const char* name) { return LXSNamedType::class_()->namedTypeWithName(S(name)); }
LXSType* arrayOfType(LXSType* base) { return LXSArrayType::class_()->arrayTypeWithBaseType(base); }
LXSType* typeOf(LXSType* type) { return LXSTypeType::class_()->typeTypeWithType(type); }
LXSType* composite(std::initializer_list<std::pair<const char*, LXSType*>> fields) {
  KSMutableDictionary* all = KSMutableDictionary::class_()->dictionary();
  for (auto& [name, type] : fields) all->setObject_forKey(type, S(name));
  return LXSCompositeType::class_()->compositeTypeWithFields(all);
}
LXSType* proc(KSArray* arguments, BOOL variable, LXSType* result) {
  return LXSProcType::class_()->procTypeWithArgumentTypes_variable_returnType(arguments, variable, result);
}
KSDictionary* table(const char* name, LXSType* type) {
  return KSDictionary::class_()->dictionaryWithObjectsAndKeys(type, S(name));
}
KSDictionary* empty() { return KSDictionary::class_()->dictionary(); }

struct MatchCase {
  const char* what;
  std::function<LXSType*()> receiver;
  std::function<LXSType*()> other;
  std::function<KSDictionary*()> varTypes;
  bool matches;
};

TEST(ScriptTypes, MatchingFollowsEachClassRuleAndResolvesNames) {
  const MatchCase cases[] = {
      {"object type, itself", objectType, objectType, empty, true},
      {"object type, an atomic KSObject", objectType, [] { return atomic("KSObject"); }, empty, false},
      {"atomic types made apart, same class", [] { return atomic("KSString"); }, [] { return atomic("KSString"); },
       empty, true},
      {"atomic types, other class", [] { return atomic("KSString"); }, [] { return atomic("KSArray"); }, empty, false},
      {"name denoting the object type, against it", [] { return named("Any"); }, objectType,
       [] { return table("Any", typeOf(objectType())); }, true},
      {"object type, against that name", objectType, [] { return named("Any"); },
       [] { return table("Any", typeOf(objectType())); }, true},
      {"name with an empty table", [] { return named("Any"); }, objectType, empty, false},
      {"object type, against a name the table lacks", objectType, [] { return named("Any"); }, empty, false},
      {"name whose entry is no type of a type", [] { return named("Any"); }, objectType,
       [] { return table("Any", objectType()); }, false},
      {"arrays of the named type int", [] { return arrayOfType(named("int")); }, [] { return arrayOfType(named("int")); },
       [] { return table("int", typeOf(atomic("KSNumber"))); }, true},
      {"arrays of different class types", [] { return arrayOfType(atomic("A")); }, [] { return arrayOfType(atomic("B")); },
       empty, false},
      {"composites with fields in another order",
       [] { return composite({{"x", atomic("A")}, {"y", objectType()}}); },
       [] { return composite({{"y", objectType()}, {"x", atomic("A")}}); }, empty, true},
      {"composite missing a field", [] { return composite({{"x", atomic("A")}, {"y", objectType()}}); },
       [] { return composite({{"x", atomic("A")}}); }, empty, false},
      {"composite field types differ", [] { return composite({{"x", atomic("A")}}); },
       [] { return composite({{"x", atomic("B")}}); }, empty, false},
      {"procedures, one variable, one not", [] { return proc(arrayOf({atomic("A")}), YES, objectType()); },
       [] { return proc(arrayOf({atomic("A")}), NO, objectType()); }, empty, true},
      {"procedure without result, one returning the object type", [] { return proc(nullptr, NO, nullptr); },
       [] { return proc(nullptr, NO, objectType()); }, empty, false},
      {"procedures with argument lists of other lengths", [] { return proc(arrayOf({atomic("A")}), NO, nullptr); },
       [] { return proc(nullptr, NO, nullptr); }, empty, false},
      {"procedures whose arguments differ", [] { return proc(arrayOf({atomic("A")}), NO, nullptr); },
       [] { return proc(arrayOf({atomic("B")}), NO, nullptr); }, empty, false},
      {"types of equal types", [] { return typeOf(atomic("A")); }, [] { return typeOf(atomic("A")); }, empty, true},
      {"types of other types", [] { return typeOf(atomic("A")); }, [] { return typeOf(voidType()); }, empty, false},
      {"an array against a type of its type", [] { return arrayOfType(objectType()); },
       [] { return typeOf(arrayOfType(objectType())); }, empty, false},
      {"void, against the object type", voidType, objectType, empty, false},
  };
  for (const MatchCase& c : cases) {
    ks::AutoreleasePool pool;
    EXPECT_EQ(bool(c.receiver()->matchesType_varTypes(c.other(), c.varTypes())), c.matches) << c.what;
  }
}

TEST(ScriptTypes, DescriptionsNameWhatEachTypeHolds) {
  ks::AutoreleasePool pool;
  const std::pair<LXSType*, std::string> cases[] = {
      {objectType(), "id"},
      {voidType(), "void"},
      {LXSType::class_()->alloc()->init()->autorelease(), "Type[LXSType]"},
      {atomic("KSString"), "KSString"},
      {named("int"), "int"},
      {arrayOfType(named("int")), "int[]"},
      {composite({{"x", named("int")}}), "Composite {x = int; }"},
      {proc(nullptr, NO, nullptr), "Proc () Returning void"},
      {proc(arrayOf({named("int")}), YES, objectType()), "Proc (int) ... Returning id"},
      {typeOf(objectType()), "TYPE (id)"},
  };
  for (const auto& [type, expected] : cases) {
    EXPECT_EQ(describe(type), expected);
    EXPECT_EQ(text(type->descriptionCStyle()), expected);
  }
}

TEST(ScriptTypes, DescriptorsAreTheirOwnCopiesAndLookThroughNames) {
  ks::AutoreleasePool pool;
  LXSType* base = atomic("KSNumber");
  LXSType* array = arrayOfType(base);
  EXPECT_EQ(ks::rootFace(array)->copyWithZone(nullptr), array);
  ks::rootFace(array)->release();

  KSDictionary* fields = KSDictionary::class_()->dictionaryWithObjectsAndKeys(base, S("n"));
  LXSType* record = LXSCompositeType::class_()->compositeTypeWithFields(fields);
  KSMutableDictionary* types = KSMutableDictionary::class_()->dictionary();
  types->setObject_forKey(typeOf(array), S("Numbers"));
  types->setObject_forKey(typeOf(record), S("Record"));

  auto* numbers = ks::as<LXSNamedType>(named("Numbers"));
  EXPECT_EQ(numbers->referedTypeUsingVarTypes(types), array);
  EXPECT_EQ(numbers->baseTypeUsingVarTypes(types), base);
  EXPECT_EQ(named("Record")->fieldsUsingVarTypes(types), fields);
  EXPECT_EQ(array->baseTypeUsingVarTypes(empty()), base);
  EXPECT_EQ(record->fieldsUsingVarTypes(empty()), fields);
  EXPECT_EQ(base->baseTypeUsingVarTypes(types), nullptr);
  EXPECT_EQ(array->fieldsUsingVarTypes(types), nullptr);
  EXPECT_EQ(named("Missing")->baseTypeUsingVarTypes(types), nullptr);
}

TEST(ScriptTypes, TheGenericMethodTypeIsOneSharedVariableProcedure) {
  ks::AutoreleasePool pool;
  LXSType::class_()->_initVLType();
  LXSType* generic = LXSType::class_()->genericMethodType();
  LXSType::class_()->_initVLType();
  EXPECT_EQ(LXSType::class_()->genericMethodType(), generic);
  auto* procedure = ks::as<LXSProcType>(generic);
  EXPECT_EQ(procedure->argumentTypes(), nullptr);
  EXPECT_TRUE(procedure->isVariable());
  EXPECT_EQ(procedure->returnType(), objectType());
  EXPECT_EQ(describe(generic), "Proc () ... Returning id");
}

}  // namespace

// Descriptors count their references in a field of their own: the count
// follows every retain and release, past the runtime's side table's range
// too, and the last release frees the descriptor once (a count off by one
// shows as a leak or a second free under the sanitizers).
TEST(ScriptTypes, DescriptorsCountTheirReferencesInTheirOwnField) {
  ks::AutoreleasePool pool;
  LXSType* type = LXSNamedType::class_()->alloc()->initWithName(S("Count"));
  for (int i = 0; i < 300; i++) type->retain();
  EXPECT_EQ(type->retainCount(), 301u);
  for (int i = 0; i < 300; i++) type->release();
  EXPECT_EQ(type->retainCount(), 1u);
  LXSType* shared = LXSType::class_()->objectType();
  uint32_t before = shared->retainCount();
  shared->retain();
  EXPECT_EQ(shared->retainCount(), before + 1);
  shared->release();
  EXPECT_EQ(shared->retainCount(), before);
  type->release();
}
