// The application's sessions and pages: creation, restoration and saving
// through the store with their notifications, the count of active sessions
// and the rule that ends a refusing instance, the page cache settings, page
// creation by name through the definition cache (languages, misses kept,
// compiled components without a directory), the three error pages, and a
// request's session ID as the component request handler reads it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLBundle.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSession.h"
#include "velora/server/VLMultiKeyDictionary.h"
#include "velora/server/VLSessionStore.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/pages/elements/VLComponentDefinition.h"
#include "velora/pages/elements/VLComponentReference.h"
#include "velora/server/tests/message_test_support.h"
#include "velora/server/tests/session_test_support.h"
#include "velora/server/tests/velora_test_support.h"

using vltest::S;
using vltest::text;

// A compiled page without a component directory.
struct Main : VLComponent {
  KS_CLASS_FACE(Main)
};
// An application whose session class makes no session.
struct VLNoSessionApplication : VLEchoApplication {
  KS_CLASS_FACE(VLNoSessionApplication)
};
// An application of the earlier release: it asks for that request handling
// and defines the older operations, each answering what shows it ran.
struct VLEarlierReleaseApplication : VLEchoApplication {
  KS_CLASS_FACE(VLEarlierReleaseApplication)
};
struct VLTestNotificationLog : KSObject {
  KS_CLASS_FACE(VLTestNotificationLog)
  std::vector<std::pair<std::string, id>>* _seen;
};
// A definition of a subclass that answers it never caches, whatever its flag.
struct VLTestUncachedDefinition : VLComponentDefinition {
  KS_CLASS_FACE(VLTestUncachedDefinition)
};
// No definition at all, handed to the cache by the loader: it never caches
// and counts its clearings.
struct VLTestStandInDefinition : KSObject {
  KS_CLASS_FACE(VLTestStandInDefinition)
  int _cleared;
};

namespace {

// Component directories the tests' application finds, as "name/language"
// ("name/" without language), and every look-up it was asked for.
std::set<std::string> directories;
std::vector<std::string> lookUps;

// Where the directories are made: one place per process.
std::string componentsRoot() {
  return (std::filesystem::temp_directory_path() / ("vl-pages-" + std::to_string(getpid()))).string();
}

// The class the loader makes definitions of (VLComponentDefinition when
// nil), or an object it hands out instead.
Class madeDefinitions = nil;
id handedOut = nil;

id loadDefinition(VLEchoApplication*, SEL, KSString* name, KSString* language) {
  std::string key = text(name) + "/" + (language ? text(language) : "");
  lookUps.push_back(key);
  if (!directories.count(key)) return nil;
  if (handedOut) return handedOut;
  std::string path = componentsRoot() + "/components/" + key;
  std::filesystem::create_directories(path);
  auto* cls = ks::asClass<VLComponentDefinition>(madeDefinitions ? madeDefinitions : VLComponentDefinition::class_());
  return KSAutorelease(cls->alloc()->initWithName_path_baseURL_frameworkName(name, S(path.c_str()), S("/base"), nil));
}

BOOL neverCaches(id, SEL) { return NO; }
void countClearing(VLTestStandInDefinition* self, SEL) { self->_cleared++; }

id noSession(VLNoSessionApplication*, SEL, VLRequest*) { return nil; }

std::vector<std::string> warnings;
BOOL requiresEarlier(VLEarlierReleaseApplication*, SEL) { return YES; }
void raiseIfMT(VLEarlierReleaseApplication*, SEL, SEL old, KSString*) { warnings.push_back(sel_getName(old)); }
id olderPage(VLEarlierReleaseApplication*, SEL, KSString* name) { return name; }
VLResponse* olderError(VLEarlierReleaseApplication*, SEL) {
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  response->appendContentString(S("older error page"));
  return response;
}

void noted(VLTestNotificationLog* self, SEL, KSNotification* n) {
  self->_seen->emplace_back(text(n->name()), n->object());
}

class VLApplicationPagesTest : public ::testing::Test {
 protected:
  vltest::SessionWorld world;
  VLApplication* app = world.app();

  VLApplicationPagesTest() {
    directories.clear();
    lookUps.clear();
  }
  ~VLApplicationPagesTest() override { app->setPageCacheSize(30); }

  VLContext* context(const char* uri = "/Velora/Shop.vla") {
    return VLContext::class_()->contextWithRequest(vltest::request(uri));
  }
};

TEST_F(VLApplicationPagesTest, APageCacheSizeOfZeroTurnsPageRecreationOn) {
  struct Case {
    uint32_t size;
    BOOL recreates;
  } cases[] = {{0, YES}, {5, NO}, {0, YES}, {30, NO}};
  for (const Case& c : cases) {
    app->setPageCacheSize(c.size);
    EXPECT_EQ(app->pageCacheSize(), c.size);
    EXPECT_EQ(app->_isPageRecreationEnabled(), c.recreates) << c.size;
  }
}

TEST_F(VLApplicationPagesTest, DefinitionsAreFoundByLanguageAndMissesAreKept) {
  directories = {"Catalog/French"};
  KSArray* germanFrench = KSArray::class_()->arrayWithObjects(S("German"), S("French"));
  id found = app->_componentDefinitionWithName_languages(S("Catalog"), germanFrench);
  EXPECT_EQ(text(ks::as<VLComponentDefinition>(found)->path()), componentsRoot() + "/components/Catalog/French");
  EXPECT_EQ(lookUps, (std::vector<std::string>{"Catalog/German", "Catalog/French"}));
  EXPECT_EQ(app->_componentDefinitionWithName_languages(S("Catalog"), germanFrench), found);
  EXPECT_EQ(lookUps.size(), 2u) << "the German miss is not looked up again";
  KSArray* german = KSArray::class_()->arrayWithObject(S("German"));
  for (int round = 0; round < 2; round++) {
    EXPECT_EQ(vltest::raised([&] { app->_componentDefinitionWithName_languages(S("Catalog"), german); }),
              "KSGenericException: Unable to create component definition for Catalog.");
  }
  EXPECT_EQ(lookUps, (std::vector<std::string>{"Catalog/German", "Catalog/French", "Catalog/"}));
}

TEST_F(VLApplicationPagesTest, ACompiledComponentWithoutDirectoryGetsTheErrorBaseURL) {
  id found = app->_componentDefinitionWithName_languages(S("Main"), nil);
  VLComponentDefinition* definition = ks::as<VLComponentDefinition>(found);
  EXPECT_EQ(text(definition->baseURL()), "/ERROR/RelativeUrlsNotSupportedWhenComponentHasNoWrapper");
  KSString* bundlePath = KSBundle::class_()->bundleForClass(Main::class_())->bundlePath();
  EXPECT_EQ(text(definition->path()), text(bundlePath));
  EXPECT_EQ(text(definition->_frameworkName), text(bundlePath->lastPathComponent()->stringByDeletingPathExtension()));
  EXPECT_EQ(app->_componentDefinitionWithName_languages(S("Main"), nil), found);
  EXPECT_EQ(lookUps, (std::vector<std::string>{"Main/"}));
}

TEST_F(VLApplicationPagesTest, ResettingClearsOnlyDefinitionsThatDoNotCache) {
  directories = {"Catalog/"};
  auto* main = ks::as<VLComponentDefinition>(app->_componentDefinitionWithName_languages(S("Main"), nil));
  auto* catalog = ks::as<VLComponentDefinition>(app->_componentDefinitionWithName_languages(S("Catalog"), nil));
  main->setCachingEnabled(NO);
  // A look-up each, remembered by the bundles until their caches are cleared.
  for (VLComponentDefinition* d : {main, catalog}) d->pathForResourceNamed_ofType_languages(S("none"), S("gif"), nil);
  app->_resetCache();  // the cache also holds the marker of Main's miss
  EXPECT_EQ(main->_bundle->_pathCache->count(), 0u);
  EXPECT_NE(catalog->_bundle->_pathCache->count(), 0u);
  app->_resetCacheForGeneration();
  EXPECT_NE(app->_componentDefinitionWithName_languages(S("Catalog"), nil), catalog) << "looked up anew";
}

// A reset that finds nothing to ask skips the cache; what came before it
// must not hide a definition that stopped caching, one of a subclass that
// answers otherwise, or an entry that is no definition at all.
TEST_F(VLApplicationPagesTest, ResettingFindsWhatDoesNotCacheWhateverCameBefore) {
  enum Kind { kDefinition, kSubclass, kStandIn };
  struct Case {
    const char* name;
    Kind kind;
    std::vector<BOOL> flags;
    bool cleared;
  } cases[] = {
      {"caching", kDefinition, {YES}, false},
      {"turned off", kDefinition, {NO}, true},
      {"turned off and on again", kDefinition, {NO, YES}, false},
      {"turned on, off and off again", kDefinition, {YES, NO, NO}, true},
      {"of a subclass answering no", kSubclass, {YES}, true},
      {"no definition", kStandIn, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ks::AutoreleasePool pool;  // each case's definitions are gone before the next
    directories = {"Catalog/"};
    madeDefinitions = c.kind == kSubclass ? VLTestUncachedDefinition::class_() : nil;
    VLTestStandInDefinition* standIn =
        c.kind == kStandIn ? KSAutorelease(VLTestStandInDefinition::class_()->alloc()->init()) : nil;
    handedOut = reinterpret_cast<id>(standIn);
    id found = app->_componentDefinitionWithName_languages(S("Catalog"), nil);
    madeDefinitions = nil;
    handedOut = nil;
    app->_resetCache();  // first with the flags as they came
    auto* catalog = standIn ? nullptr : ks::as<VLComponentDefinition>(found);
    if (catalog) {
      for (BOOL flag : c.flags) catalog->setCachingEnabled(flag);
      catalog->pathForResourceNamed_ofType_languages(S("none"), S("gif"), nil);
      ASSERT_NE(catalog->_bundle->_pathCache->count(), 0u);
    }
    int clearedBefore = standIn ? standIn->_cleared : 0;
    app->_resetCache();
    if (catalog) EXPECT_EQ(catalog->_bundle->_pathCache->count() == 0, c.cleared);
    else EXPECT_EQ(standIn->_cleared > clearedBefore, c.cleared);
    app->_resetCacheForGeneration();
  }
}

// The definition cache's values, as one added to its class answers them: none.
KSEnumerator* noDefinitions(VLMultiKeyDictionary*, SEL) { return KSArray::class_()->array()->objectEnumerator(); }

// A reset walks the definition cache itself only while the cache's class
// answers its values with its own enumerator.
TEST_F(VLApplicationPagesTest, ResettingAsksTheDefinitionsAsTheCachesClassAnswersThem) {
  obrt_method_list* replaced = ks::makeMethodList({ks::method<noDefinitions>("objectEnumerator")});
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced in the class" : "own");
    auto* main = ks::as<VLComponentDefinition>(app->_componentDefinitionWithName_languages(S("Main"), nil));
    main->setCachingEnabled(NO);
    main->pathForResourceNamed_ofType_languages(S("none"), S("gif"), nil);
    ASSERT_NE(main->_bundle->_pathCache->count(), 0u);
    if (replace) class_addMethods(VLMultiKeyDictionary::class_(), replaced);
    app->_resetCache();
    if (replace) class_removeMethods(VLMultiKeyDictionary::class_(), replaced);
    EXPECT_EQ(main->_bundle->_pathCache->count() == 0, !replace);
  }
  free(replaced);
}

TEST_F(VLApplicationPagesTest, DynamicElementsNeedANameAndReferToComponents) {
  std::string unnamed =
      vltest::raised([&] { app->dynamicElementWithName_associations_template_languages(nil, nil, nil, nil); });
  EXPECT_TRUE(unnamed.starts_with("KSInvalidArgumentException: ")) << unnamed;
  EXPECT_TRUE(unnamed.ends_with(": No name provided for dynamic element creation.")) << unnamed;
  id reference = app->dynamicElementWithName_associations_template_languages(S("Main"), nil, nil, nil);
  ASSERT_TRUE(ks::rootFace(reference)->isKindOfClass(VLComponentReference::class_()));
  EXPECT_EQ(text(ks::as<VLComponentReference>(reference)->_name), "Main");
}

TEST_F(VLApplicationPagesTest, PagesAreMadeByNameAndANilNameIsMain) {
  VLContext* c = context();
  id page = app->pageWithName_inContext(nil, c);
  ASSERT_TRUE(ks::rootFace(page)->isKindOfClass(Main::class_()));
  EXPECT_EQ(text(ks::as<Main>(page)->_name), "Main");
  EXPECT_TRUE(ks::as<Main>(page)->_isPage);
  EXPECT_EQ(ks::as<Main>(page)->_context, c);
  std::string noContext = vltest::raised([&] { app->pageWithName_inContext(S("Main"), nil); });
  EXPECT_TRUE(noContext.ends_with(": Unable to create page 'Main'.  No context was passed.")) << noContext;
  EXPECT_EQ(vltest::raised([&] { app->pageWithName_inContext(S("Nowhere"), c); }),
            "KSGenericException: Unable to create component definition for Nowhere.");
}

TEST_F(VLApplicationPagesTest, SessionsAreCreatedCheckedInAndRestoredWithTheirNotifications) {
  std::vector<std::pair<std::string, id>> seen;
  VLTestNotificationLog* log = KSAutorelease(VLTestNotificationLog::class_()->alloc()->init());
  log->_seen = &seen;
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  for (KSString* name : {VLSessionDidCreateNotification, VLSessionDidRestoreNotification})
    center->addObserver_selector_name_object(log, ks::sel<"noted:">(), name, nil);
  int before = app->activeSessionsCount();
  VLContext* first = context();
  VLSession* session = app->_initializeSessionInContext(first);
  EXPECT_EQ(first->_session(), session);
  EXPECT_EQ(app->activeSessionsCount(), before + 1);
  KSString* sessionID = session->sessionID();
  app->saveSessionForContext(first);
  EXPECT_EQ(first->_session(), nil);
  VLContext* second = context();
  EXPECT_EQ(app->restoreSessionWithID_inContext(sessionID, second), session);
  EXPECT_EQ(second->_session(), session);
  EXPECT_EQ(second->_requestSessionID(), nil) << "the recorded ID is cleared again";
  app->saveSessionForContext(second);
  EXPECT_EQ(app->restoreSessionWithID_inContext(S("unknown"), context()), nil);
  center->removeObserver(log);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_pair(std::string("VLSessionDidCreateNotification"), id(session)));
  EXPECT_EQ(seen[1], std::make_pair(std::string("VLSessionDidRestoreNotification"), id(session)));
  EXPECT_EQ(seen[2], std::make_pair(std::string("VLSessionDidRestoreNotification"), id(nil)));
}

TEST_F(VLApplicationPagesTest, MissingStoresAndSessionsRaiseWithTheirTexts) {
  VLContext* withSession = context();
  VLSession* session = app->_initializeSessionInContext(withSession);
  VLSessionStore* store = KSRetain(app->sessionStore());
  app->setSessionStore(nil);
  std::string restoring = vltest::raised([&] { app->restoreSessionWithID_inContext(S("x"), context()); });
  std::string saving = vltest::raised([&] { app->saveSessionForContext(withSession); });
  app->setSessionStore(store);
  KSRelease(store);
  app->saveSessionForContext(withSession);
  EXPECT_TRUE(restoring.starts_with("KSInternalInconsistencyException: ")) << restoring;
  EXPECT_TRUE(restoring.ends_with(": Session store missing when trying to restore session.")) << restoring;
  EXPECT_TRUE(saving.ends_with(": Session store missing when trying to save session with ID '" +
                               text(session->sessionID()) + "'."))
      << saving;
  int before = app->activeSessionsCount();
  Class saved = app->isa;
  app->isa = VLNoSessionApplication::class_();
  std::string creating = vltest::raised([&] { app->_initializeSessionInContext(context()); });
  app->isa = saved;
  EXPECT_TRUE(creating.starts_with("KSGenericException: ")) << creating;
  EXPECT_TRUE(creating.ends_with(": Unable to create new session.")) << creating;
  EXPECT_EQ(app->activeSessionsCount(), before) << "the count is given back";
}

TEST_F(VLApplicationPagesTest, TheActiveSessionCountNeverGoesBelowZero) {
  EXPECT_EQ(app->_decrementActiveSessionCount(), 0);
  EXPECT_EQ(app->_incrementActiveSessionCount(), 1);
  EXPECT_EQ(app->_decrementActiveSessionCount(), 0);
  EXPECT_EQ(app->_decrementActiveSessionCount(), 0);
  EXPECT_EQ(app->activeSessionsCount(), 0);
}

TEST(VLApplicationRefusal, ARefusingInstanceEndsWhenItsLastSessionEndsUnlessTold) {
  struct Case {
    BOOL shouldKill;
    bool terminates;
  } cases[] = {{YES, true}, {NO, false}};
  for (const Case& c : cases) {
    vltest::SessionWorld world;
    VLApplication* app = world.app();
    vltest::LogCapture log;
    app->_incrementActiveSessionCount();
    app->_setShouldKill(c.shouldKill);
    app->refuseNewSessions(YES);
    ASSERT_FALSE(app->isTerminating()) << "one session is still alive";
    app->_discountTerminatedSession();
    EXPECT_EQ(static_cast<bool>(app->isTerminating()), c.terminates) << int(c.shouldKill);
    std::string lines;
    for (const std::string& line : log.captured) lines += line + "\n";
    bool logged = lines.find("VLApplication: refusing new clients and below min active session threshold") !=
                      std::string::npos &&
                  lines.find("VLApplication: about to terminate...") != std::string::npos;
    EXPECT_EQ(logged, c.terminates) << lines;
  }
}

TEST_F(VLApplicationPagesTest, TheBuiltInErrorPagesAreFixedTexts) {
  struct Case {
    VLResponse* (*answer)(VLApplication*, VLContext*);
    const char* title;
    const char* message;
  } cases[] = {
      {[](VLApplication* a, VLContext* c) { return a->handleSessionCreationErrorInContext(c); },
       "Session Creation Error", "Your session could not be created."},
      {[](VLApplication* a, VLContext* c) { return a->handleSessionRestorationErrorInContext(c); },
       "Missing Session Error", "Your session has timed out."},
      {[](VLApplication* a, VLContext* c) { return a->handlePageRestorationErrorInContext(c); },
       "Missing Page Error",
       "You backtracked too far.\nThe application backtracking limit of 30 has been exceeded.\n"},
  };
  for (const Case& c : cases) {
    VLResponse* response = c.answer(app, context());
    EXPECT_EQ(text(response->headerForKey(S("content-type"))), "text/html");
    EXPECT_EQ(velora_test::bytes(response->content()),
              std::string("<HTML>\n<HEAD><TITLE>") + c.title + "</TITLE></HEAD>\n<BODY>\n<HR>\n<STRONG>\n" +
                  c.message + "</STRONG>\n<HR>\n</BODY>\n</HTML>\n");
  }
}

TEST_F(VLApplicationPagesTest, AnEarlierReleaseApplicationGetsItsOlderOperationsWarnedOnce) {
  warnings.clear();
  Class saved = app->isa;
  app->isa = VLEarlierReleaseApplication::class_();
  std::string page, errors;
  for (int round = 0; round < 2; round++) {
    page = text(ks::as<KSString>(app->pageWithName_inContext(S("Older"), context())));
    // One after the other: the order of the warnings is checked.
    errors = velora_test::bytes(app->handleSessionRestorationErrorInContext(context())->content()) + "|";
    errors += velora_test::bytes(app->handlePageRestorationErrorInContext(context())->content());
  }
  app->isa = saved;
  EXPECT_EQ(page, "Older");
  EXPECT_EQ(errors, "older error page|older error page");
  EXPECT_EQ(warnings,
            (std::vector<std::string>{"pageWithName:", "handleSessionRestorationError", "handlePageRestorationError"}));
  // An application that does not answer it keeps the current operations.
  EXPECT_NE(velora_test::bytes(app->handlePageRestorationErrorInContext(context())->content())
                .find("You backtracked too far."),
            std::string::npos);
}

TEST_F(VLApplicationPagesTest, ARequestsSessionIDComesFromThePathThenTheFormThenTheCookie) {
  struct Case {
    const char* uri;
    const char* cookie;
    const char* sessionID;
  } cases[] = {
      {"/Velora/Shop.vla/vc/PATHID/1.0?vlsid=FORMID", "vlsid=COOKIEID", "PATHID"},
      {"/Velora/Shop.vla/vc/Main.vl/1.0?vlsid=FORMID", "vlsid=COOKIEID", "FORMID"},
      {"/Velora/Shop.vla/vc/Main.vl/1.0", "vlsid=COOKIEID", "COOKIEID"},
      {"/Velora/Shop.vla/vc/Main.vl/1.0", nullptr, "(nil)"},
      {"/Velora/Shop.vla?vlsid=FORMID", "vlsid=COOKIEID", "(nil)"},
  };
  for (const Case& c : cases) {
    VLRequest* request = c.cookie ? vltest::request(c.uri, {{"cookie", c.cookie}}) : vltest::request(c.uri);
    EXPECT_EQ(text(request->sessionID()), c.sessionID) << c.uri;
  }
}

}  // namespace

KS_CLASS_DEFINITION(Main, VLComponent);
KS_REGISTER_CLASS(Main, {}, {}, {});
KS_CLASS_DEFINITION(VLNoSessionApplication, VLEchoApplication);
KS_REGISTER_CLASS(VLNoSessionApplication, {ks::method<noSession>("createSessionForRequest:")}, {}, {});
KS_CLASS_DEFINITION(VLEarlierReleaseApplication, VLEchoApplication);
KS_REGISTER_CLASS(VLEarlierReleaseApplication,
                  {ks::method<requiresEarlier>("requiresVLF35RequestHandling"),
                   ks::method<raiseIfMT>("raiseIfMT:newAPI:"), ks::method<olderPage>("pageWithName:"),
                   ks::method<olderError>("handleSessionRestorationError"),
                   ks::method<olderError>("handlePageRestorationError")},
                  {}, {});
KS_CLASS_DEFINITION(VLTestNotificationLog, KSObject);
KS_REGISTER_CLASS(VLTestNotificationLog, {ks::method<noted>("noted:")}, {}, {});
KS_CLASS_DEFINITION(VLTestUncachedDefinition, VLComponentDefinition);
KS_REGISTER_CLASS(VLTestUncachedDefinition, {ks::method<neverCaches>("isCachingEnabled")}, {}, {});
KS_CLASS_DEFINITION(VLTestStandInDefinition, KSObject);
KS_REGISTER_CLASS(VLTestStandInDefinition,
                  {ks::method<neverCaches>("isCachingEnabled"), ks::method<countClearing>("_clearCache")}, {}, {});
KS_REGISTER_CATEGORY(VLEchoApplication, ComponentDirectories,
                     {ks::method<loadDefinition>("_loadComponentDefinitionWithName:language:")});
