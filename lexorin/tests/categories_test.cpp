// Tests of script categories and method lists: a category's methods are
// installed once, bound to the context of its latest run, in a fresh
// scope and in the same scope again; a class that does not exist, a
// category never defined and the tables before any module ran are
// refused; subclasses find the methods through the context table's walk;
// a method of two colons takes both arguments; a missing context logs the
// invariant line and answers nil; and a category method's super send
// starts above the class the category extends, whatever the receiver's
// class.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "evaluator_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSDebugger.h"
#include "lexorin/LXSGenericImplementations.h"
#include "lexorin/LXSMethodLists.h"
#include "lexorin/LXSScope.h"
#include "lexorin/LXSScriptedClassSupport.h"
#include "lexorin/LXSSource.h"
#include "lexorin/LXSType.h"
#include "lexorin/Tindle.h"
#include "lexorin/VLCategory.h"
#include "lexorin/VLModule.h"

// Compiled classes the categories extend: each test names its own methods.
struct LXSCategoryBase : KSObject {
  KS_CLASS_FACE(LXSCategoryBase)
};
struct LXSCategoryMid : LXSCategoryBase {
  KS_CLASS_FACE(LXSCategoryMid)
};
struct LXSCategoryLeaf : LXSCategoryMid {
  KS_CLASS_FACE(LXSCategoryLeaf)
};

namespace {

KSString* categoryBaseGreet(id, SEL) { return ks::str<"base">(); }
KSString* categoryMidGreet(id, SEL) { return ks::str<"mid">(); }

}  // namespace

KS_CLASS_DEFINITION(LXSCategoryBase, KSObject);
KS_REGISTER_CLASS(LXSCategoryBase, {ks::method<categoryBaseGreet>("greet")}, {});
KS_CLASS_DEFINITION(LXSCategoryMid, LXSCategoryBase);
KS_REGISTER_CLASS(LXSCategoryMid, {ks::method<categoryMidGreet>("greet")}, {});
KS_CLASS_DEFINITION(LXSCategoryLeaf, LXSCategoryMid);
KS_REGISTER_CLASS(LXSCategoryLeaf, {}, {});

namespace {

using ks::sel;

// Parsed in scope, whose variables the script may name.
VLModule* parse(const std::string& text, LXSScope* scope) {
  Tindle* tindle = Tindle::class_()->tindle();
  LXSSource* source = LXSStringSource::class_()->stringSourceWithString_syntacticUnit_scriptFlavor(
      S(text.c_str()), S("Module"), tindle);
  return ks::as<VLModule>(
      tindle->parseModuleForSource_inScope_useClassName_superClassName(source, scope, S("CategoryScript"),
                                                                       S("KSObject")));
}

// Runs every category of the script in scope; "" or what it raised.
std::string runCategories(const std::string& text, LXSScope* scope) {
  Raised raised = raisedBy([&] {
    KSArray* categories = parse(text, scope)->categories();
    for (uint32_t i = 0; i < categories->count(); i++)
      ks::as<VLCategory>(categories->objectAtIndex(i))->executeInScope_debugger(scope, LXSDebugger::class_()->defaultDebugger());
  });
  return raised.name.empty() ? "" : raised.reason;
}

// A scope under the global one that records its variables' types, so
// that scripts parsed in it may name them.
LXSScope* freshScope() {
  return KSAutorelease(LXSTypedScope::class_()->alloc()->initWithParentScope(Tindle::class_()->globalScope()));
}

// How many entries of cls's own method lists have the selector.
int entriesFor(Class cls, const char* name) {
  SEL wanted = sel_registerName(name);
  int n = 0;
  void* iterator = nullptr;
  while (obrt_method_list* list = class_nextMethodList(cls, &iterator))
    for (int i = 0; i < list->method_count; i++) n += list->method_list[i].method_name == wanted;
  return n;
}

std::string answer(id receiver, const char* selector) {
  return describe(ks::send<id>(receiver, sel_registerName(selector)));
}

TEST(TindleCategories, ARunAgainLeavesEachMethodOnceBoundToTheLatestRun) {
  ks::AutoreleasePool pool;
  id object = KSAutorelease(LXSCategoryBase::class_()->alloc()->init());
  auto script = [](const char* category, const char* value) {
    return std::string("@implementation LXSCategoryBase (") + category + ")\n- " + category +
           "Tag\n{\n    return tag;\n}\n- " + category + "Other\n{\n    return \"" + value + "\";\n}\n@end\n";
  };
  struct Case {
    const char* name;
    bool sameScope;
  } cases[] = {{"Fresh", false}, {"Same", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LXSScope* first = freshScope();
    first->declareKey_type_initialValue(S("tag"), LXSType::class_()->objectType(), S("first"));
    ASSERT_EQ(runCategories(script(c.name, "one"), first), "");
    LXSScope* second = first;
    if (!c.sameScope) {
      second = freshScope();
      second->declareKey_type_initialValue(S("tag"), LXSType::class_()->objectType(), S("second"));
    } else {
      second->takeValue_forKey(S("second"), S("tag"));
    }
    EXPECT_EQ(runCategories(script(c.name, "two"), second), "");
    std::string tag = std::string(c.name) + "Tag", other = std::string(c.name) + "Other";
    EXPECT_EQ(entriesFor(LXSCategoryBase::class_(), tag.c_str()), 1);
    EXPECT_EQ(entriesFor(LXSCategoryBase::class_(), other.c_str()), 1);
    EXPECT_EQ(answer(object, tag.c_str()), "second");
    EXPECT_EQ(answer(object, other.c_str()), "two");
  }
}

TEST(TindleCategories, RefusedCategoriesAddNothing) {
  ks::AutoreleasePool pool;
  LXSDebugger* debugger = LXSDebugger::class_()->defaultDebugger();
  IMP imp = lx::genericImplementation(lx::Generic::categoryMethod, LXSTypeForObjectMethod(0));
  struct Case {
    const char* name;
    std::function<std::string()> reason;
    const char* expected;
  } cases[] = {
      {"no such class",
       [] {
         return runCategories("@implementation LXSNoSuchClass (Extras)\n- refused\n{\n    return 1;\n}\n@end\n",
                              freshScope());
       },
       "Cannot define category Extras for class LXSNoSuchClass: Class does not exist"},
      {"category never defined",
       [&] {
         return raisedBy([&] {
                  LXSAddMethodToCategory(S("LXSCategoryBase"), S("NeverDefined"), S("refused"),
                                         LXSTypeForObjectMethod(0), imp, nullptr, freshScope(), debugger);
                }).reason;
       },
       "Cannot execute refused category NeverDefined for class LXSCategoryBase: Module not executed"},
      {"list of a class that does not exist",
       [&] { return raisedBy([&] { LXSRemoveMethodList(S("LXSNoSuchClass"), S("Extras"), freshScope(), debugger); }).reason; },
       "Cannot define method list Extras for class LXSNoSuchClass: Class does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(innermost(c.reason()), c.expected);
    EXPECT_FALSE(class_respondsToMethod(LXSCategoryBase::class_(), sel<"refused">()));
  }
}

// Before any statement class has run, the tables do not exist: a process
// of its own shows it.
TEST(TindleCategoriesDeathTest, AMethodAddedBeforeAnyModuleRanIsOutsideAModule) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ks::AutoreleasePool pool;
        IMP imp = lx::genericImplementation(lx::Generic::categoryMethod, LXSTypeForObjectMethod(0));
        Raised raised = raisedBy([&] {
          LXSAddMethodToCategory(S("KSObject"), S("Early"), S("early"), LXSTypeForObjectMethod(0), imp, nullptr,
                                 nullptr, nullptr);
        });
        std::exit(raised.reason == "Cannot execute early category Early for class KSObject: Outside a module" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(TindleCategories, SubclassesFindTheMethodsAndTwoColonsTakeTwoArguments) {
  ks::AutoreleasePool pool;
  ASSERT_EQ(runCategories("@implementation LXSCategoryMid (Joining)\n- join:a with:b\n{\n    return [a "
                          "stringByAppendingString: b];\n}\n- ownClass\n{\n    return [self class];\n}\n@end\n",
                          Tindle::class_()->globalScope()),
            "");
  EXPECT_STREQ(class_getInstanceMethod(LXSCategoryMid::class_(), sel<"join:with:">())->method_types,
               "@16@8:12@16@20");
  id leaf = KSAutorelease(LXSCategoryLeaf::class_()->alloc()->init());
  EXPECT_EQ(text(ks::send<KSString*>(leaf, sel<"join:with:">(), S("left-"), S("right"))), "left-right");
  EXPECT_EQ(ks::send<id>(leaf, sel<"ownClass">()), ks::classAsObject(LXSCategoryLeaf::class_()));
}

TEST(TindleCategories, AMissingContextLogsTheInvariantAndAnswersNil) {
  ks::AutoreleasePool pool;
  ASSERT_EQ(runCategories("@implementation LXSCategoryBase (Orphans)\n- orphan\n{\n    return \"found\";\n}\n@end\n",
                          Tindle::class_()->globalScope()),
            "");
  id object = KSAutorelease(LXSCategoryBase::class_()->alloc()->init());
  ASSERT_EQ(answer(object, "orphan"), "found");
  // The same implementation reached under a selector nobody installed.
  IMP imp = class_lookupMethod(LXSCategoryBase::class_(), sel<"orphan">());
  LogCapture log;
  EXPECT_EQ(ks::callIMP<id>(imp, object, sel_registerName("strayCategorySelector")), nullptr);
  EXPECT_EQ(LXSMethodContextForClassAndSel(LXSCategoryBase::class_(), sel_registerName("strayCategorySelector")),
            nullptr);
  EXPECT_EQ(log.count("*** Internal invariant broken in -[LXSCategoryBase strayCategorySelector]: source method to be "
                      "interpreted not found"),
            2u);
}

// The category replaces Mid's greet with one that asks super: for a Leaf
// the search must start above Mid, reaching Base once, not Mid's own
// method again.
TEST(TindleCategories, ASuperSendOfACategoryMethodStartsAboveTheExtendedClass) {
  ks::AutoreleasePool pool;
  ASSERT_EQ(runCategories("@implementation LXSCategoryMid (Polite)\n- greet\n{\n    return [[super greet] "
                          "stringByAppendingString: \"+\"];\n}\n@end\n",
                          Tindle::class_()->globalScope()),
            "");
  for (Class cls : {static_cast<Class>(LXSCategoryMid::class_()), static_cast<Class>(LXSCategoryLeaf::class_())}) {
    SCOPED_TRACE(class_getName(cls));
    id object = KSAutorelease(ks::send<id>(ks::send<id>(cls, sel<"alloc">()), sel<"init">()));
    EXPECT_EQ(answer(object, "greet"), "base+");
  }
}

}  // namespace
