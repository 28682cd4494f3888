// The earlier release's operations: each forwards to its replacement,
// warns once with its own text (and never while 3.5 request handling is
// required), raises at every call where requests are handled concurrently;
// two always raise; subclasses overriding one are refused by their
// initialisers; and a real page's relative src is completed through the
// component's resource lookup.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSProcessInfo.h"
#include "keelson/os/tests/own_process.h"
#include "keelson/text/KSConstantString.h"
#include "velora/pages/displaygroup/VLDisplayGroup.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/pages/elements/tests/components_test_support.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResourceManager.h"
#include "velora/server/VLSession.h"
#include "velora/server/VLSessionStore.h"
#include "velora/server/VLStatisticsStore.h"
#include "velora/server/tests/velora_test_support.h"

using vltest::raised;
using vltest::S;
using vltest::text;

// Subclasses that override one replaced operation, and ones that add an
// operation of their own only.
struct VLOldSessionApplication : VLApplication {
  KS_CLASS_FACE(VLOldSessionApplication)
};
struct VLPlainSubApplication : VLApplication {
  KS_CLASS_FACE(VLPlainSubApplication)
};
struct VLOldSessionStore : VLSessionStore {
  KS_CLASS_FACE(VLOldSessionStore)
};
struct VLPlainSessionStore : VLSessionStore {
  KS_CLASS_FACE(VLPlainSessionStore)
};
struct VLOldStatisticsStore : VLStatisticsStore {
  KS_CLASS_FACE(VLOldStatisticsStore)
};
struct VLPlainStatisticsStore : VLStatisticsStore {
  KS_CLASS_FACE(VLPlainStatisticsStore)
};
struct VLOldResourceManager : VLResourceManager {
  KS_CLASS_FACE(VLOldResourceManager)
};
struct VLPlainResourceManager : VLResourceManager {
  KS_CLASS_FACE(VLPlainResourceManager)
};
struct VLOldSession : VLSession {
  KS_CLASS_FACE(VLOldSession)
};
struct VLPlainSession : VLSession {
  KS_CLASS_FACE(VLPlainSession)
};
struct VLOldRequest : VLRequest {
  KS_CLASS_FACE(VLOldRequest)
};
struct VLPlainRequest : VLRequest {
  KS_CLASS_FACE(VLPlainRequest)
};

namespace {

using ks::str;

id nothing(id, SEL) { return nil; }
BOOL no(id, SEL, KSString*) { return NO; }
void noArgument(id, SEL, id) {}

std::vector<std::string> deprecations(const vltest::LogCapture& log) {
  std::vector<std::string> found;
  for (const std::string& line : log.captured)
    if (line.find("WARNING: Using deprecated API") != std::string::npos) found.push_back(line);
  return found;
}

VLRequest* request(const char* uri) {
  return VLRequest::class_()
      ->alloc()
      ->initWithMethod_uri_httpVersion_headers_content_userInfo(str<"GET">(), S(uri), str<"HTTP/1.1">(), nil, nil, nil)
      ->autorelease();
}

}  // namespace

KS_CLASS_DEFINITION(VLOldSessionApplication, VLApplication);
KS_REGISTER_CLASS(VLOldSessionApplication, {ks::method<nothing>("session")}, {}, {});
KS_CLASS_DEFINITION(VLPlainSubApplication, VLApplication);
KS_REGISTER_CLASS(VLPlainSubApplication, {ks::method<nothing>("ownOperation")}, {}, {});
KS_CLASS_DEFINITION(VLOldSessionStore, VLSessionStore);
KS_REGISTER_CLASS(VLOldSessionStore, {ks::method<noArgument>("saveSession:")}, {}, {});
KS_CLASS_DEFINITION(VLPlainSessionStore, VLSessionStore);
KS_REGISTER_CLASS(VLPlainSessionStore, {ks::method<nothing>("ownOperation")}, {}, {});
KS_CLASS_DEFINITION(VLOldStatisticsStore, VLStatisticsStore);
KS_REGISTER_CLASS(VLOldStatisticsStore, {ks::method<no>("validateLogin:")}, {}, {});
KS_CLASS_DEFINITION(VLPlainStatisticsStore, VLStatisticsStore);
KS_REGISTER_CLASS(VLPlainStatisticsStore, {ks::method<nothing>("ownOperation")}, {}, {});
KS_CLASS_DEFINITION(VLOldResourceManager, VLResourceManager);
KS_REGISTER_CLASS(VLOldResourceManager, {ks::method<nothing>("urlForResourceNamed:inFramework:")}, {}, {});
KS_CLASS_DEFINITION(VLPlainResourceManager, VLResourceManager);
KS_REGISTER_CLASS(VLPlainResourceManager, {ks::method<nothing>("ownOperation")}, {}, {});
KS_CLASS_DEFINITION(VLOldSession, VLSession);
KS_REGISTER_CLASS(VLOldSession, {ks::method<nothing>("application")}, {}, {});
KS_CLASS_DEFINITION(VLPlainSession, VLSession);
KS_REGISTER_CLASS(VLPlainSession, {ks::method<nothing>("ownOperation")}, {}, {});
KS_CLASS_DEFINITION(VLOldRequest, VLRequest);
KS_REGISTER_CLASS(VLOldRequest, {ks::method<nothing>("pageName")}, {}, {});
KS_CLASS_DEFINITION(VLPlainRequest, VLRequest);
KS_REGISTER_CLASS(VLPlainRequest, {ks::method<nothing>("ownOperation")}, {}, {});

// Every row in one process, as the warned flags are the process's: first
// with 3.5 request handling (silent forwards), then without (one warning
// each), then with concurrent handling (every call raises).
TEST(EarlierRelease, EachOperationForwardsAndWarnsOnceWithItsText) {
  if (ostest::ranInOwnProcess()) return;
  vltest::ComponentWorld world;
  VLApplication* app = world.app();
  VLContext* context = world.newContext();
  VLSession* session = KSAutorelease(VLSession::class_()->alloc()->init());
  context->_setSession(session);
  session->_awakeInContext(context);
  context->_setSenderID(S("0.3"));
  app->_setContext(context);
  VLAssociation* constant = VLAssociation::class_()->associationWithValue(S("fixed"));
  VLDisplayGroup* group = KSAutorelease(VLDisplayGroup::class_()->alloc()->init());
  VLRequest* asked = request("/Velora/Shop.vla/wa/x");
  id appObject = reinterpret_cast<id>(app);

  struct Row {
    const char* receiver;  // the class of the object called, as the warning names it
    const char* selector;
    const char* text;
    std::function<void()> call;
  };
  const std::vector<Row> rows = {
      {"VLApplication", "savePage:", "-savePage on VLSession instead",
       [&] { ks::send<void>(appObject, ks::sel<"savePage:">(), static_cast<id>(nil)); }},
      {"VLApplication", "restorePageForContextID:",
       "(VLComponent*)restorePageForContextID:(KSString*)contextID on VLSession instead",
       [&] { ks::send<id>(appObject, ks::sel<"restorePageForContextID:">(), S("9")); }},
      {"VLApplication", "pageWithName:",
       "-pageWithName:inContext: instead.  Or if pageWithName: is being called from within a component, use "
       "-pageWithName: on self/this (VLComponent).",
       [&] { ks::send<id>(appObject, ks::sel<"pageWithName:">(), S("Plain")); }},
      {"VLApplication", "context", "VLContext instance passed as an argument to your method",
       [&] { EXPECT_EQ(ks::send<id>(appObject, ks::sel<"context">()), reinterpret_cast<id>(context)); }},
      {"VLApplication", "session", "- session method on the VLContext instance passed as an argument to your method",
       [&] { EXPECT_EQ(ks::send<id>(appObject, ks::sel<"session">()), reinterpret_cast<id>(session)); }},
      {"VLApplication", "restoreSession", "-restoreSessionWithID:inContext:",
       [&] { ks::send<id>(appObject, ks::sel<"restoreSession">()); }},
      {"VLApplication", "saveSession:", "-saveSessionForContext:",
       [&] { ks::send<void>(appObject, ks::sel<"saveSession:">(), reinterpret_cast<id>(session)); }},
      {"VLApplication", "createSession", "- (VLSession*)createSessionForRequest:(VLRequest *)aRequest",
       [&] { EXPECT_NE(ks::send<id>(appObject, ks::sel<"createSession">()), nil); }},
      {"VLApplication", "handleSessionCreationError", "- handleSessionCreationErrorInContext: instead",
       [&] { ks::send<id>(appObject, ks::sel<"handleSessionCreationError">()); }},
      {"VLApplication", "handleSessionRestorationError", "- handleSessionRestorationErrorInContext: instead",
       [&] { ks::send<id>(appObject, ks::sel<"handleSessionRestorationError">()); }},
      {"VLApplication", "handlePageRestorationError", "- handlePageRestorationErrorInContext: instead",
       [&] { ks::send<id>(appObject, ks::sel<"handlePageRestorationError">()); }},
      {"VLApplication", "handleException:",
       "- (VLResponse*)handleException:(KSException*)anException inContext:(VLContext *)aContext instead",
       [&] {
         id e = KSException::class_()->exceptionWithName_reason_userInfo(S("E"), S("R"), nil);
         EXPECT_NE(ks::send<id>(appObject, ks::sel<"handleException:">(), e), nil);
       }},
      {"VLApplication", "pathForResourceNamed:ofType:", "-pathForResourceNamed:inFramework:languages:languages instead",
       [&] { ks::send<id>(appObject, ks::sel<"pathForResourceNamed:ofType:">(), S("none"), S("gif")); }},
      {"VLApplication", "urlForResourceNamed:ofType:",
       "urlForResourceNamed:inFramework:languages:request: in VLResourceManager instead",
       [&] { ks::send<id>(appObject, ks::sel<"urlForResourceNamed:ofType:">(), S("none.gif"), static_cast<id>(nil)); }},
      {"VLApplication", "stringForKey:inTableNamed:withDefaultValue:",
       "- (KSString *)stringForKey:(KSString *)aKey inTableNamed:(KSString *)aTableName withDefaultValue:(KSString "
       "*)aDefaultValue inFramework:(KSString *)aFrameworkName languages:(KSArray *)aLanguagesList instead",
       [&] {
         EXPECT_EQ(text(ks::send<KSString*>(appObject, ks::sel<"stringForKey:inTableNamed:withDefaultValue:">(),
                                            S("k"), S("NoTable"), S("dflt"))),
                   "dflt");
       }},
      {"VLApplication", "dynamicElementWithName:associations:template:",
       "- (VLDynamicElement*)dynamicElementWithName:(KSString*)aName associations:(KSDictionary*)someAssociations "
       "template:(VLElement*)anElement languages:(KSArray *)languages instead",
       [&] {
         ks::send<id>(appObject, ks::sel<"dynamicElementWithName:associations:template:">(), S("NoSuchElement"),
                      static_cast<id>(nil), static_cast<id>(nil));
       }},
      {"VLConstantValueAssociation", "value", "-valueInComponent: instead",
       [&] { EXPECT_EQ(text(ks::send<KSString*>(constant, ks::sel<"value">())), "fixed"); }},
      {"VLConstantValueAssociation", "setValue:", "-setValue:inComponent: instead",
       [&] { ks::send<void>(constant, ks::sel<"setValue:">(), S("x")); }},
      {"VLServerSessionStore", "restoreSession", "-restoreSessionWithID:inContext:",
       [&] { ks::send<id>(app->sessionStore(), ks::sel<"restoreSession">()); }},
      {"VLServerSessionStore", "saveSession:", "-saveSessionForContext:",
       [&] { ks::send<void>(app->sessionStore(), ks::sel<"saveSession:">(), reinterpret_cast<id>(session)); }},
      {"VLStatisticsStore", "validateLogin:", "-validateLogin:inSession:",
       [&] { EXPECT_FALSE(ks::send<BOOL>(app->statisticsStore(), ks::sel<"validateLogin:">(), S("pw"))); }},
      {"VLResourceManager", "pathForResourceNamed:inFramework:",
       "- (KSString*)pathForResourceNamed:(KSString*)aName inFramework:(KSString*)aFrameworkName languages:(KSArray "
       "*)languagesList",
       [&] { ks::send<id>(app->resourceManager(), ks::sel<"pathForResourceNamed:inFramework:">(), S("none"), static_cast<id>(nil)); }},
      {"VLResourceManager", "urlForResourceNamed:inFramework:",
       "- (KSString*)urlForResourceNamed:(KSString*)aResourceName inFramework:(KSString*)aFrameworkName "
       "languages:(KSArray *)languagesList request:(VLRequest *)aRequest instead",
       [&] { ks::send<id>(app->resourceManager(), ks::sel<"urlForResourceNamed:inFramework:">(), S("none"), static_cast<id>(nil)); }},
      {"VLContext", "setDistributionEnabled:", "setDistributionEnabled: on VLSession instead",
       [&] {
         ks::send<void>(context, ks::sel<"setDistributionEnabled:">(), BOOL(YES));
         EXPECT_TRUE(ks::send<BOOL>(session, ks::sel<"isDistributionEnabled">()));
       }},
      {"VLContext", "isDistributionEnabled", "isDistributionEnabled on VLSession instead",
       [&] {
         EXPECT_EQ(ks::send<BOOL>(context, ks::sel<"isDistributionEnabled">()),
                   ks::send<BOOL>(session, ks::sel<"isDistributionEnabled">()));
       }},
      {"VLContext", "application", "application on VLApplication instead",
       [&] { EXPECT_EQ(ks::send<id>(context, ks::sel<"application">()), appObject); }},
      {"VLContext", "url", "-componentActionURL instead",
       [&] { EXPECT_EQ(text(ks::send<KSString*>(context, ks::sel<"url">())), text(context->componentActionURL())); }},
      {"VLSession", "application", "application on VLApplication instead",
       [&] { EXPECT_EQ(ks::send<id>(session, ks::sel<"application">()), appObject); }},
      {"VLRequest", "senderID", "senderID on VLContext instead",
       [&] { EXPECT_EQ(text(ks::send<KSString*>(asked, ks::sel<"senderID">())), "0.3"); }},
      {"VLRequest", "contextID", "contextID on VLContext instead",
       [&] { EXPECT_EQ(text(ks::send<KSString*>(asked, ks::sel<"contextID">())), text(context->contextID())); }},
      {"VLRequest", "applicationHost", "[[KSProcessInfo processInfo] hostName]",
       [&] {
         EXPECT_EQ(text(ks::send<KSString*>(asked, ks::sel<"applicationHost">())),
                   text(KSProcessInfo::class_()->processInfo()->hostName()));
       }},
      {"VLComponent", "templateWithHTMLString:declarationString:",
       "+ (VLElement*)templateWithHTMLString:(KSString*)anHTMLString declarationString:(KSString*)aDeclarationString "
       "languages:(KSArray *)languages instead",
       [&] {
         EXPECT_NE(ks::send<id>(ks::classAsObject(VLComponent::class_()),
                                ks::sel<"templateWithHTMLString:declarationString:">(), S("<b>x</b>"), S("")),
                   nil);
       }},
      {"VLDisplayGroup", "setSortOrdering:", "setSortOrderings: (note the s) instead",
       [&] {
         ks::send<void>(group, ks::sel<"setSortOrdering:">(), KSArray::class_()->array());
         EXPECT_EQ(group->sortOrderings()->count(), 0u);
       }},
      {"VLDisplayGroup", "sortOrdering", "sortOrderings: (note the s) instead",
       [&] { EXPECT_EQ(ks::send<id>(group, ks::sel<"sortOrdering">()), reinterpret_cast<id>(group->sortOrderings())); }},
      // Last: the request it handles ends with the application's current context cleared.
      {"VLApplication", "handleRequest:", "- (VLResponse*)dispatchRequest:(VLRequest*)aRequest instead",
       [&] { ks::send<id>(appObject, ks::sel<"handleRequest:">(), asked); }},
  };

  // The application rows name the application's own class.
  std::string appClass = text(KSStringFromClass(ks::rootFace(appObject)->getClass()));
  auto warning = [&](const Row& row) {
    std::string receiver = std::string(row.receiver) == "VLApplication" ? appClass : row.receiver;
    return "WARNING: Using deprecated API: [" + receiver + " " + row.selector + "]. Please use " + row.text;
  };
  auto call = [&](const Row& row) {
    app->_setContext(context);
    context->_setSession(session);
    return raised(row.call);
  };

  // With 3.5 handling the request road's own branches may warn (their
  // texts), but no replaced operation does.
  VLApplication::class_()->_setRequiresVLF35RequestHandling(YES);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("3.5 ") + row.selector);
    vltest::LogCapture log;
    call(row);
    for (const std::string& line : deprecations(log)) EXPECT_EQ(line.find(warning(row)), std::string::npos) << line;
  }
  VLApplication::class_()->_setRequiresVLF35RequestHandling(NO);
  // Most rows reach the context first: its own warning goes out here.
  {
    vltest::LogCapture contextFirst;
    call(rows[3]);
    std::vector<std::string> seen = deprecations(contextFirst);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].substr(0, warning(rows[3]).size()), warning(rows[3]));
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.receiver) + " " + row.selector);
    vltest::LogCapture first;
    call(row);
    std::vector<std::string> seen = deprecations(first);
    std::vector<std::string> expected = {warning(row)};
    if (std::string(row.selector) == "context") expected = {};  // warned above
    ASSERT_EQ(seen.size(), expected.size()) << (seen.empty() ? "" : seen[0]);
    if (!seen.empty()) {
      EXPECT_EQ(seen[0].substr(0, warning(row).size()), warning(row));
    }
    vltest::LogCapture second;
    call(row);
    EXPECT_EQ(deprecations(second), std::vector<std::string>{}) << "warned twice";
  }

  // Two operations cannot be kept: they raise at every call.
  struct Broken {
    std::function<void()> call;
    const char* failure;
  } broken[] = {
      {[&] { ks::send<id>(context, ks::sel<"urlSessionPrefix">()); },
       "KSGenericException: <VLContext> Cannot return -urlSessionPrefix in VLF4.0, even with compatibility flags on."},
      {[&] { ks::send<id>(asked, ks::sel<"pageName">()); },
       "KSGenericException: <VLRequest> Cannot return -pageName in VLF4.0, even with compatibility flags on."},
  };
  for (const Broken& b : broken)
    for (int n = 0; n < 2; n++) EXPECT_EQ(raised(b.call), b.failure) << n;

  // Concurrent handling: no current context to trust, every call raises.
  app->_isMultiThreadedFlag = YES;
  VLApplication::class_()->_setAllowsConcurrentRequestHandling(S("YES"));
  for (const Row& row : rows) {
    std::string receiver = std::string(row.receiver) == "VLApplication" ? appClass : row.receiver;
    for (int n = 0; n < 2; n++) {
      std::string failure = call(row);
      EXPECT_EQ(failure, "KSGenericException: FATAL: Attempt to use a deprecated API in a multithreaded application ! [" +
                             receiver + " " + row.selector + "]")
          << row.selector << " call " << n;
    }
  }
  app->_isMultiThreadedFlag = NO;
  VLApplication::class_()->_setAllowsConcurrentRequestHandling(nil);
  app->_setContext(nil);
  session->_sleepInContext(context);
}

TEST(EarlierRelease, SubclassesOverridingAReplacedOperationAreRefused) {
  if (ostest::ranInOwnProcess()) return;
  vltest::ComponentWorld world;
  vltest::LogCapture quiet;
  struct Case {
    std::function<id()> make;
    const char* failure;  // nullptr: made
  } cases[] = {
      {[] { return reinterpret_cast<id>(VLOldSessionStore::class_()->alloc()->init()); },
       "<VLOldSessionStore> should not implement deprecated API '-saveSession:' even with compatibility flags on."},
      {[] { return reinterpret_cast<id>(VLPlainSessionStore::class_()->alloc()->init()); }, nullptr},
      {[] { return reinterpret_cast<id>(VLOldStatisticsStore::class_()->alloc()->init()); },
       "<VLOldStatisticsStore> should not implement deprecated API '-validateLogin:' even with compatibility flags "
       "on."},
      {[] { return reinterpret_cast<id>(VLPlainStatisticsStore::class_()->alloc()->init()); }, nullptr},
      {[] { return reinterpret_cast<id>(VLOldResourceManager::class_()->alloc()->init()); },
       "<VLOldResourceManager> should not implement deprecated API '-urlForResourceNamed:inFramework:' even with "
       "compatibility flags on."},
      {[] { return reinterpret_cast<id>(VLPlainResourceManager::class_()->alloc()->init()); }, nullptr},
      {[] { return reinterpret_cast<id>(VLOldSession::class_()->alloc()->init()); },
       "<VLOldSession> should not implement deprecated API '-application' even with compatibility flags on."},
      {[] { return reinterpret_cast<id>(VLPlainSession::class_()->alloc()->init()); }, nullptr},
      {[] {
         return reinterpret_cast<id>(VLOldRequest::class_()->alloc()->initWithMethod_uri_httpVersion_headers_content_userInfo(
             str<"GET">(), S("/Velora/Shop.vla/wa/x"), str<"HTTP/1.1">(), nil, nil, nil));
       },
       "<VLOldRequest> should not implement deprecated API '-pageName' even with compatibility flags on."},
      {[] {
         return reinterpret_cast<id>(VLPlainRequest::class_()->alloc()->initWithMethod_uri_httpVersion_headers_content_userInfo(
             str<"GET">(), S("/Velora/Shop.vla/wa/x"), str<"HTTP/1.1">(), nil, nil, nil));
       },
       nullptr},
  };
  for (const Case& c : cases) {
    id made = nil;
    std::string failure = raised([&] { made = c.make(); });
    if (c.failure) {
      EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
    } else {
      EXPECT_EQ(failure, "");
      EXPECT_NE(made, nil);
      KSRelease(made);
    }
  }
}

// The application class is chosen once per process: one test each.
TEST(EarlierRelease, AnApplicationOverridingSessionIsRefused) {
  if (ostest::ranInOwnProcess()) return;
  vltest::LogCapture quiet;
  VLApplication::class_()->setPort(KSNumber::class_()->numberWithInt(0));
  std::string failure = raised([] { VLOldSessionApplication::class_()->alloc()->init(); });
  EXPECT_NE(failure.find("<VLOldSessionApplication> should not implement deprecated API '-session' even with "
                         "compatibility flags on."),
            std::string::npos)
      << failure;
  EXPECT_EQ(VLApplication::class_()->application(), nil);
}

TEST(EarlierRelease, AnApplicationAddingItsOwnOperationsIsMade) {
  if (ostest::ranInOwnProcess()) return;
  vltest::LogCapture quiet;
  VLApplication::class_()->setPort(KSNumber::class_()->numberWithInt(0));
  VLApplication* app = nil;
  EXPECT_EQ(raised([&] { app = VLPlainSubApplication::class_()->alloc()->init(); }), "");
  ASSERT_NE(app, nil);
  app->cancelInitialTimer();
  KSNotificationCenter::class_()->defaultCenter()->removeObserver(app);
  VLApplication::class_()->_setApplication(nil);
  KSRelease(app);
}

// Elements complete a relative URL by asking the page for the resource: a
// real page answers, here through the resource manager (the component's
// own directory has no such file), whose data URL names what was missing.
TEST(EarlierRelease, ARealPageCompletesARelativeURL) {
  vltest::ComponentWorld world;
  world.define("RelativeLink");
  VLContext* context = world.newContext();
  VLComponent* page = world.page("RelativeLink", context);
  std::string rendered;
  EXPECT_EQ(raised([&] { rendered = world.render(page, context); }), "");
  EXPECT_EQ(rendered, "<p><A href=\"/Velora/Shop.vla/wr?vldata=ERROR_NOT_FOUND_framework_*nil*_filename_logo.gif\">logo</a></p>");
}
