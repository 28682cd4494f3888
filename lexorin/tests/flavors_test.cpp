// Tests of the script flavours: the registry found by name and by path,
// the Tindle global scope and the application published into it, what the
// flavour answers for editors, its archived form, and logWithFormat:.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSScope.h"
#include "lexorin/LXSType.h"
#include "lexorin/Tindle.h"
#include "lexorin/VLParser.h"
#include "lexorin_fixtures.h"

// Holds text as a text field does: setString: and string.
struct TextHolder : KSObject {
  KS_CLASS_FACE(TextHolder)
  KSString* text_;
};

namespace {

void holderSetString(TextHolder* self, SEL, KSString* value) {
  KSAutorelease(self->text_);
  self->text_ = KSRetain(value);
}
KSString* holderString(TextHolder* self, SEL) { return self->text_; }
void holderDealloc(TextHolder* self, SEL) {
  KSRelease(self->text_);
  ks::sendSuper<void>(&TextHolder::_obrt_class, self, ks::sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(TextHolder, KSObject);
KS_REGISTER_CLASS(TextHolder,
                  {ks::method<holderSetString>("setString:"), ks::method<holderString>("string"),
                   ks::method<holderDealloc>("dealloc")},
                  {});

namespace {

TEST(ScriptFlavors, TheRegistryFindsTindleByNameAndPath) {
  ks::AutoreleasePool pool;
  Tindle* tindle = Tindle::class_()->tindle();
  KSArray* all = LXSScriptFlavor::class_()->allScriptFlavors();
  ASSERT_EQ(all->count(), 1u);
  EXPECT_EQ(all->objectAtIndex(0), tindle);
  const struct {
    const char* path;
    LXSScriptFlavor* flavor;
  } paths[] = {{"Main.vls", tindle}, {"/apps/Shop/../Shop/Main.vls", tindle}, {"Main.VLS", nullptr},
               {"Main", nullptr},    {"Main.vls.bak", nullptr},              {".vls", nullptr}};
  for (const auto& p : paths) EXPECT_EQ(LXSScriptFlavor::class_()->scriptFlavorForPath(S(p.path)), p.flavor) << p.path;
  EXPECT_EQ(LXSScriptFlavor::class_()->scriptFlavorForName(S("Tindle")), tindle);
  EXPECT_EQ(LXSScriptFlavor::class_()->scriptFlavorForName(S("Java")), nullptr);
  EXPECT_EQ(LXSScriptFlavor::class_()->defaultScriptFlavor(), nullptr);
  LXSScriptFlavor::class_()->setDefaultScriptFlavor(tindle);
  EXPECT_EQ(LXSScriptFlavor::class_()->defaultScriptFlavor(), tindle);
  LXSScriptFlavor::class_()->setDefaultScriptFlavor(nullptr);
}

TEST(ScriptFlavors, TindleAnswersForItsScriptsAndEditors) {
  ks::AutoreleasePool pool;
  Tindle* tindle = Tindle::class_()->tindle();
  EXPECT_EQ(text(tindle->name()), "Tindle");
  EXPECT_EQ(describe(tindle), "Tindle");
  EXPECT_EQ(describe(tindle->fileExtensions()), describe(arrayOf({S("vls")})));
  EXPECT_EQ(text(tindle->nameOfLoggingVariable()), "output");
  EXPECT_TRUE(tindle->supportsScriptedClassRepresentation());
  EXPECT_EQ(tindle->objectType(), LXSType::class_()->objectType());
  EXPECT_EQ(text(tindle->templateForSyntacticUnit(S("Function1"))), "- myMethod {\n    ...\n    return self;\n}\n");
  EXPECT_EQ(text(tindle->templateForSyntacticUnit(S("Statement"))),
            "[someObject doThis];\n...\n[someObject doThat];\n");
  auto* base = LXSScriptFlavor::class_()->alloc()->init()->autorelease();
  EXPECT_EQ(text(base->templateForSyntacticUnit(S("Loop"))), "Some Loop");
  EXPECT_EQ(base->name(), nullptr);
  EXPECT_EQ(base->parseModuleForSource_inScope_useClassName_superClassName(nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(ks::as<KSNumber>(tindle->valueForBool(7))->intValue(), 1);
  EXPECT_EQ(ks::as<KSNumber>(tindle->valueForBool(0))->intValue(), 0);
  EXPECT_EQ(tindle->valueForBool(1), tindle->valueForBool(2));

  // Each parser is new and knows the global variables.
  auto* first = ks::as<VLParser>(tindle->parser());
  EXPECT_NE(first, tindle->parser());
  EXPECT_TRUE(first->isModern());
  EXPECT_EQ(first->variableTypes()->objectForKey(S("KSNotFound")), LXSType::class_()->objectType());

  // The archived flavour reads back as the shared one.
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(tindle);
  EXPECT_EQ(KSUnarchiver::class_()->unarchiveObjectWithData(archive), tindle);

  EXPECT_FALSE(Tindle::class_()->requiresVLF35Compatibility());
  Tindle::class_()->setRequiresVLF35Compatibility(YES);
  EXPECT_TRUE(Tindle::class_()->requiresVLF35Compatibility());
  Tindle::class_()->setRequiresVLF35Compatibility(NO);
}

TEST(ScriptFlavors, TheGlobalScopeHoldsTheFiveVariablesAndTheApplication) {
  ks::AutoreleasePool pool;
  LXSScope* global = Tindle::class_()->globalScope();
  EXPECT_EQ(global, Tindle::class_()->tindle()->theGlobalScope());
  EXPECT_EQ(global->valueForKey(S("nil")), nullptr);
  EXPECT_EQ(global->valueForKey(S("NO")), nullptr);
  EXPECT_TRUE(global->hasKey(S("NO")));
  EXPECT_EQ(ks::as<KSNumber>(global->valueForKey(S("YES")))->intValue(), 1);
  EXPECT_EQ(ks::as<KSNumber>(global->valueForKey(S("KSNotFound")))->intValue(), 2147483647);
  EXPECT_EQ(text(KSStringFromClass(ks::rootFace(global->valueForKey(S("output")))->isa)), "KSObject");
  for (const char* name : {"nil", "YES", "NO", "output", "KSNotFound"})
    EXPECT_EQ(global->variableTypes()->objectForKey(S(name)), LXSType::class_()->objectType()) << name;

  // The application is declared in every flavour's scope once, then set.
  KSArray* flavors = LXSScriptFlavor::class_()->allScriptFlavors();
  for (id application : {id(S("first application")), id(S("second application")), id(nullptr)}) {
    static bool declared = false;
    for (uint32_t i = 0; i < flavors->count(); i++) {
      LXSScope* scope = ks::as<LXSScriptFlavor>(flavors->objectAtIndex(i))->theGlobalScope();
      if (!declared)
        scope->declareKey_type_initialValue(S("VLApp"), LXSType::class_()->objectType(), application);
      else
        scope->takeValue_forKey(application, S("VLApp"));
    }
    declared = true;
    EXPECT_EQ(global->valueForKey(S("VLApp")), application);
  }
  EXPECT_EQ(raisedBy([&] {
              global->declareKey_type_initialValue(S("VLApp"), LXSType::class_()->objectType(), nullptr);
            }).reason,
            "Redefinition of variable 'VLApp'");
  global->undeclareKey(S("VLApp"));
}

TEST(ScriptFlavors, LogWithFormatWritesToTextHoldersOrTheLog) {
  ks::AutoreleasePool pool;
  TextHolder* holder = TextHolder::class_()->alloc()->init()->autorelease();
  LogCapture log;
  ks::send<void>(holder, ks::sel<"logWithFormat:">(), S("%@ %d"), ks::FormatArgs<KSString*, int>(S("one"), 1).list());
  ks::send<void>(holder, ks::sel<"logWithFormat:">(), S("two"), ks::FormatArgs<>().list());
  EXPECT_EQ(text(holder->text_), "one 1\ntwo\n");
  KSObject* plain = KSObject::class_()->alloc()->init()->autorelease();
  ks::send<void>(plain, ks::sel<"logWithFormat:">(), S("%d lines"), ks::FormatArgs<int>(2).list());
  std::vector<std::string> expected = {"2 lines"};
  EXPECT_EQ(log.captured, expected);
}

}  // namespace
