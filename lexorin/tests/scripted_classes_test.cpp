// Tests of scripted classes: the class a script makes (its names, reused
// on a second run and for a compiled class's name), its instances made
// and messaged from C++, the installed types of methods and accessors,
// variables read and written by messages and key-value coding, archiving,
// the instance's added word, the refused superclasses and variables, a
// send node of another script that follows a re-run, and a method whose
// own re-run and recursive send leave the frame running it intact.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "evaluator_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/os/KSBundle.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString+Encodings.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSGenericImplementations.h"
#include "lexorin/LXSMethodLists.h"
#include "lexorin/LXSScriptedClass.h"
#include "lexorin/LXSScriptedObject.h"
#include "lexorin/Tindle.h"
#include "lexorin/_LXSKVCPBinding.h"

// A compiled superclass with instance variables of its own and a method
// count, whose name no script variable may take.
struct LXSScriptBase : KSObject {
  KS_CLASS_FACE(LXSScriptBase)
  int number;
  id thing;
};
struct LXSScriptOther : KSObject {
  KS_CLASS_FACE(LXSScriptOther)
};

namespace {

int baseCount(id, SEL) { return 7; }
void baseSetSize(id, SEL, id) {}
KSString* compiledAnswer(id, SEL) { return ks::str<"compiled">(); }

}  // namespace

KS_CLASS_DEFINITION(LXSScriptBase, KSObject);
KS_REGISTER_CLASS(LXSScriptBase, {ks::method<baseCount>("count"), ks::method<baseSetSize>("setSize:")}, {},
                  {ks::ivar<&LXSScriptBase::number>("number"), ks::ivar<&LXSScriptBase::thing>("thing")});
KS_CLASS_DEFINITION(LXSScriptOther, KSObject);
KS_REGISTER_CLASS(LXSScriptOther, {ks::method<compiledAnswer>("answer")}, {});

namespace {

using ks::sel;

Class make(const std::string& text, const char* name = nullptr, const char* super = nullptr) {
  return LXSScriptedObject::class_()->scriptedClassForString_scriptFlavor_usingClassName_superClassName(
      S(text.c_str()), Tindle::class_()->tindle(), name ? S(name) : nullptr, super ? S(super) : nullptr);
}

id instanceOf(Class cls) { return KSAutorelease(ks::send<id>(ks::send<id>(cls, sel<"alloc">()), sel<"init">())); }

std::string reasonMaking(const std::string& text, const char* name = nullptr, const char* super = nullptr) {
  return raisedBy([&] { make(text, name, super); }).reason;
}

const char* typesOf(Class cls, const char* selector) {
  obrt_method* method = class_getInstanceMethod(cls, sel_registerName(selector));
  return method ? method->method_types : "(none)";
}

TEST(ScriptedClasses, TheClassIsNamedByTheInterfaceElseByTheCaller) {
  ks::AutoreleasePool pool;
  const char* declared = "@interface LXSFoo : LXSScriptBase\n@end\n@implementation LXSFoo\n- hello\n{\n    return \"hi\";\n}\n@end\n";
  Class foo = make(declared);
  ASSERT_NE(foo, nullptr);
  EXPECT_STREQ(class_getName(foo), "LXSFoo");
  EXPECT_EQ(class_getSuperclass(foo), LXSScriptBase::class_());
  EXPECT_EQ(make(declared, "LXSOtherName", "KSObject"), foo);
  EXPECT_EQ(KSClassFromString(S("LXSOtherName")), nullptr);
  Class plain = make("- hello\n{\n    return \"plain\";\n}\n", "LXSPlainScript", "KSObject");
  EXPECT_STREQ(class_getName(plain), "LXSPlainScript");
  EXPECT_EQ(text(ks::send<KSString*>(instanceOf(plain), sel<"hello">())), "plain");
}

TEST(ScriptedClasses, AnInstanceIsMadeAndMessagedFromCompiledCode) {
  ks::AutoreleasePool pool;
  Class shop = make(
      "@interface LXSShop : LXSScriptBase\n{\n    id owner;\n}\n@end\n@implementation LXSShop\n"
      "- greet:who\n{\n    return [[who stringByAppendingString: \" from \"] stringByAppendingString: owner];\n}\n"
      "- total\n{\n    return [self count] * 10;\n}\n@end\n");
  id instance = ks::send<id>(ks::send<id>(shop, sel<"alloc">()), sel<"init">());
  ks::send<void>(instance, sel<"setOwner:">(), S("Ada"));
  EXPECT_EQ(text(ks::send<KSString*>(instance, sel<"owner">())), "Ada");
  EXPECT_EQ(text(ks::send<KSString*>(instance, sel<"greet:">(), S("Bob"))), "Bob from Ada");
  // total reaches the compiled superclass's count.
  EXPECT_EQ(describe(ks::send<id>(instance, sel<"total">())), "70");
  // The scope's "self" holds no reference of its own: one release frees
  // the object and its scope (the leak checker sees either left over).
  EXPECT_EQ(ks::rootFace(instance)->retainCount(), 1u);
  KSRelease(instance);
}

TEST(ScriptedClasses, MethodsAndAccessorsAreInstalledWithTheirTypes) {
  ks::AutoreleasePool pool;
  Class cls = make(
      "@interface LXSTyped : KSObject\n{\n    id name, size;\n}\n@end\n@implementation LXSTyped\n"
      "- setSize:value\n{\n    size = value;\n}\n- setColour:value\n{\n    return value;\n}\n"
      "- put:a at:b with:c\n{\n    return c;\n}\n@end\n");
  Class pairs = make("function pair(a, b)\n{\n    return [a stringByAppendingString: b];\n}\n", "LXSPairs", "KSObject");
  const struct {
    const char* selector;
    const char* types;
  } cases[] = {
      {"name", "@8@8:12"},         {"setName:", "v12@8:12@16"},           {"setSize:", "v12@8:12@16"},
      {"size", "@8@8:12"},         {"setColour:", "@12@8:12@16"},         {"put:at:with:", "@20@8:12@16@20@24"},
  };
  for (const auto& c : cases) EXPECT_STREQ(typesOf(cls, c.selector), c.types) << c.selector;
  id instance = instanceOf(cls);
  EXPECT_STREQ(typesOf(pairs, "pair::"), "@16@8:12@16@20");
  EXPECT_EQ(text(ks::send<KSString*>(instanceOf(pairs), sel_registerName("pair::"), S("left"), S("right"))), "leftright");
  EXPECT_EQ(describe(ks::send<id>(instance, sel<"setColour:">(), S("red"))), "red");
}

// Up to three object arguments a method is reached through a plain
// function, past that through a closure of its type string: either way the
// arguments arrive in order, and both are known as the kind they are.
TEST(ScriptedClasses, MethodsOfEveryArgumentCountGetTheirArgumentsInOrder) {
  ks::AutoreleasePool pool;
  Class cls = make(
      "@interface LXSArities : KSObject\n{\n    id kept;\n}\n@end\n@implementation LXSArities\n"
      "- none\n{\n    return \"-\";\n}\n"
      "- one:a\n{\n    return a;\n}\n"
      "- two:a and:b\n{\n    return [a stringByAppendingString: b];\n}\n"
      "- three:a and:b and:c\n{\n    return [[a stringByAppendingString: b] stringByAppendingString: c];\n}\n"
      "- four:a and:b and:c and:d\n{\n    return [[[a stringByAppendingString: b] stringByAppendingString: c] "
      "stringByAppendingString: d];\n}\n"
      "- setKept:value\n{\n    kept = [value stringByAppendingString: \"!\"];\n}\n@end\n");
  id o = instanceOf(cls);
  KSString *a = S("a"), *b = S("b"), *c = S("c"), *d = S("d");
  const struct {
    const char* selector;
    std::function<id()> send;
    const char* answer;
  } cases[] = {
      {"none", [&] { return ks::send<id>(o, sel<"none">()); }, "-"},
      {"one:", [&] { return ks::send<id>(o, sel<"one:">(), a); }, "a"},
      {"two:and:", [&] { return ks::send<id>(o, sel<"two:and:">(), a, b); }, "ab"},
      {"three:and:and:", [&] { return ks::send<id>(o, sel<"three:and:and:">(), a, b, c); }, "abc"},
      {"four:and:and:and:", [&] { return ks::send<id>(o, sel<"four:and:and:and:">(), a, b, c, d); }, "abcd"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(describe(k.send()), k.answer) << k.selector;
    IMP imp = class_lookupMethod(cls, sel_registerName(k.selector));
    EXPECT_TRUE(lx::isGenericImplementation(imp, lx::Generic::method)) << k.selector;
    EXPECT_FALSE(lx::isGenericImplementation(imp, lx::Generic::getter)) << k.selector;
  }
  // A void method with one argument, and the variable's getter.
  ks::send<void>(o, sel<"setKept:">(), S("x"));
  EXPECT_EQ(describe(ks::send<id>(o, sel<"kept">())), "x!");
  EXPECT_EQ(describe(ks::rootFace(o)->valueForKey(S("kept"))), "x!");
  EXPECT_TRUE(lx::isGenericImplementation(class_lookupMethod(cls, sel<"kept">()), lx::Generic::getter));
  EXPECT_TRUE(lx::isGenericImplementation(class_lookupMethod(cls, sel<"setKept:">()), lx::Generic::voidMethod));
}

TEST(ScriptedClasses, VariablesAreReadAndWrittenByMessagesAndKeyValueCoding) {
  ks::AutoreleasePool pool;
  Class cls = make("@interface LXSNamed : KSObject\n{\n    id name;\n    id other;\n}\n@end\n@implementation LXSNamed\n@end\n");
  KSObject* instance = ks::rootFace(instanceOf(cls));
  EXPECT_EQ(ks::send<id>(instance, sel<"name">()), nullptr);
  EXPECT_EQ(instance->valueForKey(S("name")), nullptr);
  ks::send<void>(instance, sel<"setName:">(), S("first"));
  EXPECT_EQ(text(ks::as<KSString>(instance->valueForKey(S("name")))), "first");
  instance->takeValue_forKey(S("second"), S("name"));
  EXPECT_EQ(text(ks::send<KSString*>(instance, sel<"name">())), "second");
  instance->takeValue_forKey(nullptr, S("name"));
  EXPECT_EQ(ks::send<id>(instance, sel<"name">()), nullptr);
  EXPECT_EQ(instance->valueForKey(S("name")), nullptr);
  // Both reads went through bindings of the variable's slot.
  EXPECT_TRUE(ks::rootFace(instance->_ovkvcGetBindingForKey_useStoredAccessor(S("name"), NO))
                  ->isKindOfClass(_LXSKVCPGetBinding::class_()));
  EXPECT_TRUE(ks::rootFace(instance->_ovkvcSetBindingForKey_useStoredAccessor(S("other"), NO))
                  ->isKindOfClass(_LXSKVCPSetBinding::class_()));
}

int countedWillChanges = 0;
void countedWillChange(id, SEL) { countedWillChanges++; }

// A variable written through its binding tells the object first with the
// willChange its class runs now: one added to a class after the first
// write is the one sent, to objects of that class only, and once removed
// the class's own runs again.
TEST(ScriptedClasses, AVariablesWriteSendsTheWillChangeItsClassRunsNow) {
  ks::AutoreleasePool pool;
  Class watched = make("@interface LXSWatched : KSObject\n{\n    id name;\n}\n@end\n@implementation LXSWatched\n@end\n");
  Class plain = make("@interface LXSUnwatched : KSObject\n{\n    id name;\n}\n@end\n@implementation LXSUnwatched\n@end\n");
  id objects[] = {instanceOf(watched), instanceOf(plain)};
  auto put = [&](int which, const char* value) {
    id binding = ks::rootFace(objects[which])->_ovkvcSetBindingForKey_useStoredAccessor(S("name"), NO);
    ks::send<void>(binding, sel<"putValue:inObject:">(), S(value), objects[which]);
    return text(ks::as<KSString>(ks::rootFace(objects[which])->valueForKey(S("name"))));
  };
  obrt_method_list* counting = ks::makeMethodList({ks::method<countedWillChange>("willChange")});
  countedWillChanges = 0;
  const struct {
    const char* step;
    int which;
    int added;  // -1 removes the counting method, 1 adds it, 0 leaves it
    int counted;
  } steps[] = {
      {"watched, before", 0, 0, 0},    {"plain, before", 1, 0, 0}, {"watched, added", 0, 1, 1},
      {"plain, beside it", 1, 0, 1},   {"watched again", 0, 0, 2}, {"watched, removed", 0, -1, 2},
  };
  int n = 0;
  for (const auto& step : steps) {
    if (step.added > 0) class_addMethods(watched, counting);
    if (step.added < 0) class_removeMethods(watched, counting);
    std::string value = "v" + std::to_string(n++);
    EXPECT_EQ(put(step.which, value.c_str()), value) << step.step;
    EXPECT_EQ(countedWillChanges, step.counted) << step.step;
  }
  free(counting);
}

// The description follows the superclass's with each variable in the
// module's order (_allKeys), the class and address of its value, nil for
// none.
TEST(ScriptedClasses, TheDescriptionListsEachVariablesValue) {
  ks::AutoreleasePool pool;
  Class cls = make(
      "@interface LXSDescribed : KSObject\n{\n    id name;\n    id other;\n}\n@end\n@implementation LXSDescribed\n@end\n");
  id instance = instanceOf(cls);
  KSString* name = S("given");
  ks::send<void>(instance, sel<"setName:">(), name);
  auto* keys = ks::send<KSArray*>(instance, sel<"_allKeys">());
  ASSERT_EQ(keys->count(), 2u);
  std::string expected = "<" + text(ks::sendSuper<KSString*>(cls, instance, sel<"description">()));
  for (uint32_t i = 0; i < 2; i++) {
    std::string key = text(ks::as<KSString>(keys->objectAtIndex(i)));
    expected += " " + key + " = <";
    expected += key == "name" ? std::string(name->isa->name) + " 0x" + text(ks::format("%x", name)) : "*nil* 0x0";
    expected += ">";
  }
  EXPECT_EQ(text(ks::send<KSString*>(instance, sel<"description">())), expected + ">");
}

TEST(ScriptedClasses, ArchivingWritesTheVariablesInTheModulesOrder) {
  ks::AutoreleasePool pool;
  // The slot order is the declarations from the last: second, then first.
  Class cls = make("@interface LXSArchived : KSObject\n{\n    id first;\n    id second;\n}\n@end\n"
                   "@implementation LXSArchived\n@end\n");
  id instance = instanceOf(cls);
  ASSERT_EQ(text(ks::as<KSString>(ks::as<KSArray>(ks::send<id>(instance, sel<"_allKeys">()))->componentsJoinedByString(S(",")))),
            "second,first");
  ks::send<void>(instance, sel<"setFirst:">(), S("value-of-first"));
  ks::send<void>(instance, sel<"setSecond:">(), S("value-of-second"));
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(instance);
  std::string bytes(static_cast<const char*>(archive->bytes()), archive->length());
  size_t first = bytes.find("value-of-first"), second = bytes.find("value-of-second");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(second, first);
  id copy = KSUnarchiver::class_()->unarchiveObjectWithData(archive);
  ASSERT_EQ(copy->isa, cls);
  EXPECT_EQ(text(ks::send<KSString*>(copy, sel<"first">())), "value-of-first");
  EXPECT_EQ(text(ks::send<KSString*>(copy, sel<"second">())), "value-of-second");
}

TEST(ScriptedClasses, AnInstanceIsOnePointerLargerAndKeepsItsSuperclassVariables) {
  ks::AutoreleasePool pool;
  Class cls = make("@interface LXSLarger : LXSScriptBase\n{\n    id extra;\n}\n@end\n@implementation LXSLarger\n@end\n");
  EXPECT_EQ(cls->instance_size, LXSScriptBase::class_()->instance_size + sizeof(id));
  auto* instance = static_cast<LXSScriptBase*>(static_cast<void*>(instanceOf(cls)));
  instance->number = 41;
  instance->thing = S("kept");
  EXPECT_EQ(*lx::scopeSlot(instance), nullptr);
  ks::send<void>(instance, sel<"setExtra:">(), S("extra"));
  EXPECT_NE(*lx::scopeSlot(instance), nullptr);
  EXPECT_EQ(instance->number, 41);
  EXPECT_EQ(text(ks::as<KSString>(instance->thing)), "kept");
  EXPECT_EQ(text(ks::send<KSString*>(instance, sel<"extra">())), "extra");
}

TEST(ScriptedClasses, RunningAScriptAgainReusesItsClassAndReplacesItsMethods) {
  ks::AutoreleasePool pool;
  auto script = [](const char* version) {
    return std::string("@interface LXSAgain : KSObject\n@end\n@implementation LXSAgain\n- version\n{\n    return \"") +
           version + "\";\n}\n@end\n";
  };
  Class first = make(script("one"));
  id instance = instanceOf(first);
  EXPECT_EQ(text(ks::send<KSString*>(instance, sel<"version">())), "one");
  EXPECT_EQ(make(script("two")), first);
  EXPECT_EQ(text(ks::send<KSString*>(instance, sel<"version">())), "two");
  // A compiled class of the name gets the script's methods.
  EXPECT_EQ(make("@interface LXSScriptOther : KSObject\n@end\n@implementation LXSScriptOther\n- added\n{\n    return "
                 "\"added\";\n}\n@end\n"),
            LXSScriptOther::class_());
  id other = instanceOf(LXSScriptOther::class_());
  EXPECT_EQ(text(ks::send<KSString*>(other, sel<"added">())), "added");
  EXPECT_EQ(text(ks::send<KSString*>(other, sel<"answer">())), "compiled");
}

// A node of another script keeps a plan per receiver class; the re-run
// replaces the method list, so the plans made before must not serve.
TEST(ScriptedClasses, ASendNodeFollowsAReRunOfTheReceiversScript) {
  ks::AutoreleasePool pool;
  Class cls = make("@interface LXSFollowed : KSObject\n@end\n@implementation LXSFollowed\n- kind\n{\n    return "
                   "\"one\";\n}\n- setLabel:x\n{\n    return \"method\";\n}\n- gone\n{\n    return \"here\";\n}\n@end\n");
  id target = instanceOf(cls);
  ScriptObject caller("- kindOf:x\n{\n    return [x kind];\n}\n- label:x\n{\n    return [x setLabel: \"v\"];\n}\n"
                      "- goneOf:x\n{\n    return [x gone];\n}\n");
  EXPECT_EQ(caller.result("kindOf:", {target}), "one");
  EXPECT_EQ(caller.result("label:", {target}), "method");
  EXPECT_EQ(caller.result("goneOf:", {target}), "here");
  make("@interface LXSFollowed : KSObject\n{\n    id label;\n}\n@end\n@implementation LXSFollowed\n- kind\n{\n"
       "    return \"two\";\n}\n@end\n");
  EXPECT_EQ(caller.result("kindOf:", {target}), "two");
  // setLabel: is the variable's setter now, which answers nothing; the
  // variable lives in the scopes of instances made from now on.
  id fresh = instanceOf(cls);
  EXPECT_EQ(caller.result("label:", {fresh}), "nil");
  EXPECT_EQ(text(ks::send<KSString*>(fresh, sel<"label">())), "v");
  EXPECT_NE(innermost(caller.result("goneOf:", {target})).find("gone"), std::string::npos);
}

// A method that re-runs its own script and then sends its own selector
// again: the inner send finds the new module and lets go of what it had
// found, while the outer frame still runs the old module's nodes.
const char* const kReRunSelf =
    "@interface LXSReRunSelf : KSObject\n@end\n@implementation LXSReRunSelf\n- deep:n\n{\n    id x;\n"
    "    if (n) return @\"inner\";\n    [LXSScriptReRunner rerun];\n    x = [self deep:1];\n"
    "    return [x stringByAppendingString:@\"-outer\"];\n}\n@end\n";

}  // namespace

namespace {
Class reRunScript(Class, SEL) { return make(kReRunSelf); }
}  // namespace

struct LXSScriptReRunner : KSObject {
  KS_CLASS_FACE(LXSScriptReRunner)
};
KS_CLASS_DEFINITION(LXSScriptReRunner, KSObject);
KS_REGISTER_CLASS(LXSScriptReRunner, {}, {ks::method<reRunScript>("rerun")});

namespace {

TEST(ScriptedClasses, AMethodOutlivesARerunOfItsScriptDuringARecursiveSend) {
  ks::AutoreleasePool pool;
  id instance;
  {
    // Made and found once, kept by this thread: no pool holds the module.
    ks::AutoreleasePool first;
    instance = KSRetain(instanceOf(make(kReRunSelf)));
    EXPECT_EQ(text(ks::send<KSString*>(instance, sel<"deep:">(), ks::str<"1">())), "inner");
  }
  KSString* answer = ks::send<KSString*>(instance, sel<"deep:">(), static_cast<id>(nullptr));
  EXPECT_EQ(text(answer), "inner-outer");
  KSRelease(instance);
}

TEST(ScriptedClasses, RefusedScriptsMakeNothing) {
  ks::AutoreleasePool pool;
  make("@interface LXSScriptedParent : KSObject\n@end\n@implementation LXSScriptedParent\n@end\n");
  make("@interface LXSScriptOther : KSObject\n@end\n@implementation LXSScriptOther\n@end\n");
  const struct {
    const char* name;
    std::string script;
    const char* made;  // a class that must not exist afterwards
    std::string reason;
  } cases[] = {
      {"scripted superclass", "@interface LXSScriptedChild : LXSScriptedParent\n@end\n@implementation LXSScriptedChild\n@end\n",
       "LXSScriptedChild",
       "Scripted class 'LXSScriptedChild' cannot have 'LXSScriptedParent' as its superclass: 'LXSScriptedParent' is "
       "itself made from a script."},
      {"compiled class extended by a script", "@interface LXSOtherChild : LXSScriptOther\n@end\n@implementation LXSOtherChild\n@end\n",
       "LXSOtherChild",
       "Scripted class 'LXSOtherChild' cannot have 'LXSScriptOther' as its superclass: 'LXSScriptOther' is itself made "
       "from a script."},
      {"no superclass", "@interface LXSOrphan : LXSNoSuchClass\n@end\n@implementation LXSOrphan\n@end\n", "LXSOrphan",
       "Cannot add scripted class 'LXSOrphan' to runtime. Specified superclass ('LXSNoSuchClass') does not exist."},
      {"variable named like a method", "@interface LXSCounted : LXSScriptBase\n{\n    id count;\n}\n@end\n@implementation LXSCounted\n@end\n",
       nullptr,
       "Variable name: 'count' in scripted subclass: 'LXSCounted' conflicts with instance method of the same name in "
       "superclass:'LXSScriptBase'.\nPlease, rename this variable.\n"},
      {"variable named like a setter", "@interface LXSSized : LXSScriptBase\n{\n    id size;\n}\n@end\n@implementation LXSSized\n@end\n",
       nullptr,
       "Variable name: 'size' in scripted subclass: 'LXSSized' conflicts with instance method of the same name in "
       "superclass:'LXSScriptBase'.\nPlease, rename this variable.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reasonMaking(c.script), c.reason);
    if (c.made) {
      EXPECT_EQ(KSClassFromString(S(c.made)), nullptr);
    }
  }
  // A conflict raises before any method is installed.
  ASSERT_NE(KSClassFromString(S("LXSCounted")), nullptr);
  EXPECT_EQ(lx::methodNamesOfList(S("LXSCounted"), S("ScriptedMethods")), nullptr);
}

TEST(ScriptedClasses, PathsAndBundlesWithoutScripts) {
  ks::AutoreleasePool pool;
  char pattern[] = "/tmp/lxsclassXXXXXX";
  std::string directory = mkdtemp(pattern);
  std::string path = directory + "/Script.txt";
  FILE* file = fopen(path.c_str(), "w");
  fputs("- hello\n{\n    return 1;\n}\n", file);
  fclose(file);
  KSStringEncoding encoding = ks::defaultCStringEncoding();
  EXPECT_EQ(raisedBy([&] {
              LXSScriptedObject::class_()->scriptedClassForPath_encoding(S(path.c_str()), encoding);
            }).reason,
            "Scripts of type '*nil*' cannot be automatically mapped to a Class object in the Velora application "
            "runtime. Such scripts must be compiled, first.");
  EXPECT_EQ(raisedBy([&] {
              LXSScriptedObject::class_()->scriptedClassForPath_encoding(S((directory + "/None.vls").c_str()), encoding);
            }).reason,
            "Cannot read file: " + directory + "/None.vls");
  KSBundle* bundle = KSBundle::class_()->bundleWithPath(S(directory.c_str()));
  KSArray* classes = LXSScriptedObject::class_()->scriptedClassesForBundle_inDirectory(bundle, nullptr);
  ASSERT_NE(classes, nullptr);
  EXPECT_EQ(classes->count(), 0u);
  std::remove(path.c_str());
  rmdir(directory.c_str());
}

}  // namespace
