// VLBundle over the fixtures' component directory Main.vl and wrapper
// Shop.vla: its checks at creation, templates with their declarations,
// settings archives and encodings, caching on and off, URLs, classes and
// objects set up from settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/pages/templates/VLHTMLBareString.h"
#include "velora/pages/templates/VLHTMLStaticForm.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLBundle.h"
#include "velora/server/VLRequest.h"
#include "velora/server/tests/resources_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::languages;
using vltest::S;
using vltest::text;

class VLBundleTest : public ::testing::Test {
 protected:
  vltest::ResourceWorld world;
  VLBundle* component = bundle("Shop.vla/Main.vl", "/Velora/Apps/Shop.vla/Main.vl");
  VLBundle* app = bundle("Shop.vla", "/Velora/Apps/Shop.vla");

  VLBundle* bundle(const char* relative, const char* url) {
    return KSAutorelease(VLBundle::class_()->alloc()->initWithPath_baseURL(world.fixtures.path(relative), S(url)));
  }
  // The template's text, its dynamic element written as "{<value's key path>}".
  std::string parsedTemplate(VLBundle* b, const char* name, KSArray* langs) {
    auto* parsed = ks::as<VLHTMLStaticGroup>(b->templateNamed_languages(S(name), langs));
    if (!parsed) return "(nil)";
    std::string written;
    KSArray* children = parsed->dynamicChildren();
    for (uint32_t i = 0; i < children->count(); i++) {
      id child = children->objectAtIndex(i);
      bool bare = ks::rootFace(child)->isKindOfClass(VLHTMLBareString::class_());
      written += text(bare ? ks::as<VLHTMLBareString>(child)->_string : ks::rootFace(child)->description());
    }
    return written;
  }
};

TEST_F(VLBundleTest, RefusesAFileOrARelativeBaseURLWithTheirTexts) {
  struct Case {
    const char* path;
    const char* url;
    const char* reason;
  } cases[] = {
      {"Shop.vla/Session.vlo", "/x", "There is no directory at path '<root>/Shop.vla/Session.vlo'."},
      {"Shop.vla", "Apps/Shop", "Relative instead of absolute base URL was provided (Apps/Shop)."},
      {nullptr, "/x", "No path was provided."},
      {"Shop.vla", nullptr, "No base URL was provided."},
  };
  for (const Case& c : cases) {
    std::string reason = c.reason;
    if (size_t at = reason.find("<root>"); at != std::string::npos) reason.replace(at, 6, world.fixtures.root);
    std::string what = vltest::raised([&] {
      VLBundle::class_()->alloc()->initWithPath_baseURL(c.path ? world.fixtures.path(c.path) : nil, c.url ? S(c.url) : nil);
    });
    EXPECT_EQ(what.rfind("KSInvalidArgumentException: <VLBundle>: Cannot initialize because:\n", 0), 0u) << what;
    EXPECT_NE(what.find("<VLBundle>: " + reason), std::string::npos) << what;
  }
}

TEST_F(VLBundleTest, TakesTheTemplateAndItsDeclarationsFromOnePlace) {
  EXPECT_EQ(parsedTemplate(component, "Main", languages({"German", "English"})),
            "<html><body>english {englishName}</body></html>\n");
  EXPECT_EQ(parsedTemplate(component, "Main", languages({"German"})),
            "<html><body>neutral {neutralName}</body></html>\n");
  // A French template without French declarations does not borrow the
  // neutral ones: its tag has no declaration.
  world.fixtures.write("Shop.vla/Main.vl/French.lproj/Main.html", "french");
  EXPECT_EQ(parsedTemplate(component, "Main", languages({"French"})), "french");
  world.fixtures.write("Shop.vla/Main.vl/Italian.lproj/Main.html", "<velorid name=Name/>");
  std::string undeclared = vltest::raised([&] { parsedTemplate(component, "Main", languages({"Italian"})); });
  EXPECT_NE(undeclared.find("No declaration for dynamic element named Name."), std::string::npos) << undeclared;
  EXPECT_EQ(parsedTemplate(component, "Absent", nil), "(nil)");
}

TEST_F(VLBundleTest, ReadsSettingsEncodingsAndRefusesBadOnes) {
  world.fixtures.write("Shop.vla/Main.vl/Numbered.vlo", "{ encoding = 12; }");
  world.fixtures.write("Shop.vla/Main.vl/Bogus.vlo", "{ encoding = Bogus; }");
  world.fixtures.write("Shop.vla/Main.vl/Listed.vlo", "( a, b )");
  struct Case {
    const char* name;
    int encoding;  // -1: raises
    const char* raised;
  } cases[] = {
      {"Main", 4, ""},
      {"Plain", static_cast<int>(_KSDefaultCStringEncoding()), ""},
      {"Numbered", 12, ""},
      {"Bogus", -1, "Unknown encoding 'Bogus'."},
      {"Listed", -1, "Error reading archive file '<root>/Shop.vla/Main.vl/Listed.vlo':\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t got = 0;
    std::string what = vltest::raised([&] { got = component->encodingForResourcesNamed(S(c.name)); });
    if (c.encoding >= 0) {
      EXPECT_EQ(what, "");
      EXPECT_EQ(got, static_cast<uint32_t>(c.encoding));
      continue;
    }
    std::string expected = c.raised;
    if (size_t at = expected.find("<root>"); at != std::string::npos) expected.replace(at, 6, world.fixtures.root);
    EXPECT_EQ(what.rfind("KSGenericException: ", 0), 0u) << what;
    EXPECT_NE(what.find(expected), std::string::npos) << what;
  }
  std::string listed = vltest::raised([&] { component->archiveNamed(S("Listed")); });
  EXPECT_NE(listed.find("Archive is not a dictionary"), std::string::npos) << listed;
}

TEST_F(VLBundleTest, AMissingSettingsFileIsLookedForOnce) {
  EXPECT_EQ(component->archiveNamed(S("Later")), nil);
  world.fixtures.write("Shop.vla/Main.vl/Later.vlo", "{ encoding = 5; }");
  EXPECT_EQ(component->archiveNamed(S("Later")), nil);
  EXPECT_NE(component->archiveNamed(S("Main")), nil);
}

TEST_F(VLBundleTest, ReparsesEditedTemplatesOnlyWithCachingOff) {
  auto meta = VLApplication::class_();
  KSArray* english = languages({"English"});
  meta->setCachingEnabled(YES);
  parsedTemplate(component, "Main", english);
  int before = vltest::templatesParsed();
  world.fixtures.touch("Shop.vla/Main.vl/English.lproj/Main.html", 10);
  parsedTemplate(component, "Main", english);
  EXPECT_EQ(vltest::templatesParsed(), before);
  meta->setCachingEnabled(NO);
  struct Step {
    const char* touched;  // nullptr: no edit
    int parses;
  } steps[] = {
      {nullptr, 1},  // never read with caching off: counts as changed
      {nullptr, 0},
      {"Shop.vla/Main.vl/English.lproj/Main.html", 1},
      {"Shop.vla/Main.vl/English.lproj/Main.vld", 1},
      {"Shop.vla/Main.vl/Main.vld", 0},  // not the declarations of this template
  };
  int step = 0;
  for (const Step& s : steps) {
    if (s.touched) world.fixtures.touch(s.touched, 20 + step);
    int count = vltest::templatesParsed();
    parsedTemplate(component, "Main", english);
    EXPECT_EQ(vltest::templatesParsed() - count, s.parses) << "step " << step;
    step++;
  }
  // Caching on again answers the template read last, not one answered
  // before caching went off.
  id last = component->templateNamed_languages(S("Main"), english);
  meta->setCachingEnabled(YES);
  EXPECT_EQ(component->templateNamed_languages(S("Main"), english), last);
  EXPECT_EQ(component->templateNamed_languages(S("Main"), english), last);
}

// The template found last is answered again only for its own name and
// languages, each asked for twice in turn.
TEST_F(VLBundleTest, TheTemplateFoundLastServesOnlyItsNameAndLanguages) {
  VLApplication::class_()->setCachingEnabled(YES);
  world.fixtures.write("Shop.vla/Main.vl/Other.html", "other");
  struct Ask {
    const char* name;
    std::vector<const char*> languages;
    const char* written;
  } asks[] = {
      {"Main", {"German", "English"}, "<html><body>english {englishName}</body></html>\n"},
      {"Main", {"German"}, "<html><body>neutral {neutralName}</body></html>\n"},
      {"Other", {"German"}, "other"},
      {"Main", {"German", "English"}, "<html><body>english {englishName}</body></html>\n"},
  };
  for (int round = 0; round < 2; round++)
    for (const Ask& ask : asks)
      for (int twice = 0; twice < 2; twice++) {
        KSMutableArray* langs = KSMutableArray::class_()->array();
        for (const char* language : ask.languages) langs->addObject(S(language));
        EXPECT_EQ(parsedTemplate(component, ask.name, langs), ask.written) << ask.name << " " << round;
      }
}

TEST_F(VLBundleTest, AnswersPathsAndURLsInsideTheDirectoryOnly) {
  world.fixtures.write("Shop.vla/English.lproj/parts/Part.html", "part");
  KSArray* langs = languages({"French", "English"});
  VLRequest* direct = vltest::resourceRequest("/Velora/Shop.vla/vc/Main", false);
  VLRequest* forwarded = vltest::resourceRequest("/Velora/Shop.vla/vc/Main", true);
  EXPECT_EQ(text(app->urlForResourceNamed_ofType_languages_request(S("parts/Part"), S("html"), langs, nil)),
            "/Velora/Apps/Shop.vla/English.lproj/parts/Part.html");
  EXPECT_EQ(text(app->urlForResourceNamed_ofType_languages_request(S("parts/Part"), S("html"), langs, forwarded)),
            "/Velora/Apps/Shop.vla/English.lproj/parts/Part.html");
  EXPECT_EQ(app->urlForResourceNamed_ofType_languages_request(S("parts/Part"), S("html"), langs, direct), nil);
  EXPECT_EQ(text(app->pathForResourceNamed_ofType_languages(S("parts/Part"), S("html"), langs)),
            world.fixtures.root + "/Shop.vla/English.lproj/parts/Part.html");
  EXPECT_EQ(text(app->stringForKey_inTableNamed_withDefaultValue_languages(S("greeting"), S("Localizable"), S("x"), langs)),
            "Bonjour");
  // Names that climb out of the directory, as page names from URLs could.
  for (const char* name : {"../Extras.framework/WebServerResources/banner", "parts/../../../Tools.framework/WebServerResources/banner"})
    EXPECT_EQ(app->pathForResourceNamed_ofType_languages(S(name), S("gif"), nil), nil) << name;
  EXPECT_EQ(text(component->pathForResourceNamed_ofType_languages(S("../Session"), S("vlo"), nil)), "(nil)");
}

TEST_F(VLBundleTest, SetsAnObjectUpFromItsSettings) {
  world.fixtures.write("Shop.vla/Old.vlo",
                       "{ \"Velora Release\" = \"Velora 3.5\"; variables = { greeting = Hi; }; }");
  struct Case {
    const char* archive;
    const char* greeting;
    bool mutableBasket;
  } cases[] = {{"Session", "Hello", true}, {"Old", "Hi", false}};
  for (const Case& c : cases) {
    KSMutableDictionary* object = KSMutableDictionary::class_()->dictionary();
    app->initializeObject_fromArchiveNamed(object, S(c.archive));
    EXPECT_EQ(text(ks::as<KSString>(object->objectForKey(S("greeting")))), c.greeting) << c.archive;
    id basket = object->objectForKey(S("basket"));
    EXPECT_EQ(basket != nil, c.mutableBasket) << c.archive;
    if (basket) {
      EXPECT_TRUE(ks::rootFace(basket)->isKindOfClass(KSMutableArray::class_()));
      ks::as<KSMutableArray>(basket)->addObject(S("plum"));
      EXPECT_EQ(ks::as<KSArray>(basket)->count(), 3u);
    }
  }
  KSMutableDictionary* untouched = KSMutableDictionary::class_()->dictionary();
  app->initializeObject_fromArchiveNamed(untouched, S("Nothing"));
  EXPECT_EQ(untouched->count(), 0u);
}

TEST_F(VLBundleTest, FindsClassesByNameAndMakesClassesOfItsScripts) {
  EXPECT_EQ(app->compiledClassWithName_superclass(S("VLBundle"), KSObject::class_()), VLBundle::class_());
  EXPECT_EQ(app->compiledClassWithName_superclass(S("VLBundle"), VLApplication::class_()), nullptr);
  EXPECT_EQ(app->compiledClassWithName_superclass(S("NoSuchClass"), KSObject::class_()), nullptr);
  EXPECT_NE(vltest::raised([&] { app->compiledClassWithName_superclass(nil, KSObject::class_()); })
                .find("No name provided for class lookup."),
            std::string::npos);
  EXPECT_NE(vltest::raised([&] { app->compiledClassWithName_superclass(S("VLBundle"), nullptr); })
                .find("No superclass provided for class lookup."),
            std::string::npos);
  // A script's class is named after its path, below the superclass given.
  world.fixtures.write("Shop.vla/Application.vls", "- greeting\n{\n    return \"hello\";\n}\n");
  Class scripted = app->scriptedClassWithName_superclassName(S("Application"), S("VLApplication"));
  ASSERT_NE(scripted, nullptr);
  EXPECT_EQ(text(KSStringFromClass(scripted)), "VLScriptedClass(" + world.fixtures.root + "/Shop.vla/Application)");
  EXPECT_EQ(class_getSuperclass(scripted), VLApplication::class_());
  EXPECT_EQ(app->scriptedClassWithName_superclassName(S("Application"), S("VLApplication")), scripted);
  EXPECT_EQ(app->scriptedClassWithName_superclassName(S("NoSuchScript"), S("VLApplication")), nullptr);
  world.fixtures.write("Shop.vla/Broken.vls", "- broken\n{\n    return [;\n}\n");
  EXPECT_NE(vltest::raised([&] { app->scriptedClassWithName_superclassName(S("Broken"), S("KSObject")); })
                .find("Errors parsing script file '" + world.fixtures.root + "/Shop.vla/Broken.vls':\n"),
            std::string::npos);
}

TEST_F(VLBundleTest, NamesScriptedClassesAndReadsTheirNamesBack) {
  EXPECT_EQ(text(component->scriptedClassNameFromClassName(S("Main"))),
            "VLScriptedClass(" + world.fixtures.root + "/Shop.vla/Main.vl/Main)");
  struct Case {
    const char* runtimeName;
    const char* scriptPath;
  } cases[] = {
      {"VLScriptedClass(/srv/Shop.vla/Main.vl/Main)", "Main"},
      {"VLScriptedClass(/srv/Shop.vla/Pages/Cart.vl/Cart)", "Pages/Cart"},
      {"VLScriptedClass(/srv/Shop.vla/Application)", "Application"},
      {"VLScriptedClass(/srv/Shop/Main.vl/Main)", "(nil)"},
      {"Main", "(nil)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text(component->scriptPathNameFromScriptedClassName(S(c.runtimeName))), c.scriptPath) << c.runtimeName;
}

}  // namespace
