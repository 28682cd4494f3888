// Sessions: their time-out, the ID cookies and their clearing, the cookie
// path fixed once, termination told once, the default editing context,
// joining and leaving a request, the request phases, the statistics kept
// for the first 50 responses, archiving and the count of live sessions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "ovcontrol/OVEditingContext.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLCookie.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSession.h"
#include "velora/server/tests/session_test_support.h"
#include "velora/server/tests/velora_test_support.h"

using vltest::S;
using vltest::text;

struct VLTestObserver : KSObject {
  KS_CLASS_FACE(VLTestObserver)
  int _count;
  id _object;
};

namespace {

void observed(VLTestObserver* self, SEL, KSNotification* n) {
  self->_count++;
  self->_object = n->object();
}

using vltest::now;

class VLSessionTest : public ::testing::Test {
 protected:
  vltest::SessionWorld world;
  VLApplication* app = world.app();

  std::vector<VLSession*> joinedSessions;

  // The sessions leave their requests, as the store's check-in makes them.
  ~VLSessionTest() override {
    for (VLSession* session : joinedSessions) session->_sleepInContext(nil);
  }
  VLSession* newSession() { return KSAutorelease(VLSession::class_()->alloc()->init()); }
  // A session joined to a context of a request for uri.
  VLContext* joined(VLSession* session, const std::string& uri = "/cgi-bin/Velora.exe/Shop.vla/3/vc/Main/1.0",
                    std::initializer_list<std::pair<const char*, const char*>> headers = {}) {
    VLContext* context = VLContext::class_()->contextWithRequest(vltest::request(uri, headers));
    context->_setSession(session);
    session->_awakeInContext(context);
    joinedSessions.push_back(session);
    return context;
  }
  static VLCookie* cookie(VLResponse* response, const char* name) {
    KSArray* cookies = response->cookies();
    for (uint32_t i = 0; i < cookies->count(); i++) {
      VLCookie* c = ks::as<VLCookie>(cookies->objectAtIndex(i));
      if (text(c->name()) == name) return c;
    }
    return nil;
  }
};

TEST_F(VLSessionTest, ATimeOutOfZeroNeverEnds) {
  VLApplication::class_()->setSessionTimeOut(KSNumber::class_()->numberWithInt(0));
  VLSession* session = newSession();
  VLApplication::class_()->setSessionTimeOut(nil);
  double distant = KSDate::class_()->distantFuture()->timeIntervalSinceReferenceDate() - now();
  EXPECT_NEAR(session->timeOut(), distant, 5);
  session->setTimeOut(90);
  EXPECT_EQ(session->timeOut(), 90);
  EXPECT_EQ(session->sessionID()->length() >= 23, true);
}

TEST_F(VLSessionTest, CookiesCarryTheIDsUnderTheApplicationsPath) {
  struct Case {
    BOOL distribution;
    const char* instance;
    bool expired;
  } cases[] = {{NO, "3", false}, {YES, "-1", true}};
  for (const Case& c : cases) {
    VLSession* session = newSession();
    session->setStoresIDsInCookies(YES);
    session->setDistributionEnabled(c.distribution);
    VLContext* context = joined(session);
    VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
    session->appendToResponse_inContext(response, context);
    VLCookie* sid = cookie(response, "vlsid");
    VLCookie* inst = cookie(response, "vlinst");
    ASSERT_NE(sid, nil);
    ASSERT_NE(inst, nil);
    EXPECT_EQ(text(sid->value()), text(session->sessionID()));
    EXPECT_EQ(text(sid->path()), "/cgi-bin/Velora.exe/Shop.vla");
    EXPECT_EQ(text(inst->path()), "/cgi-bin/Velora.exe/Shop.vla");
    EXPECT_EQ(sid->expires(), nil);
    EXPECT_EQ(text(inst->value()), c.instance);
    if (c.expired) {
      ASSERT_NE(inst->expires(), nil);
      EXPECT_LT(inst->expires()->timeIntervalSinceReferenceDate(), now() - 27 * 86400);
    } else {
      EXPECT_EQ(inst->expires(), nil);
    }
  }
  // Without IDs in cookies none is written.
  VLSession* session = newSession();
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  session->appendToResponse_inContext(response, joined(session));
  EXPECT_EQ(response->cookies()->count(), 0u);
}

TEST_F(VLSessionTest, StaleIDCookiesAreClearedAndThePathStaysTheFirst) {
  VLSession* first = newSession();
  first->setStoresIDsInCookies(YES);
  VLResponse* ignored = KSAutorelease(VLResponse::class_()->alloc()->init());
  first->_appendCookieToResponse(ignored);
  EXPECT_EQ(text(cookie(ignored, "vlsid")->path()), "/Velora/Shop.vla") << "before any request: the application's";
  joined(first, "/srv/Velora/Shop.vla/vc/Main/1.0");
  EXPECT_EQ(text(first->domainForIDCookies()), "/srv/Velora/Shop.vla");
  struct Case {
    const char* cookieHeader;
    size_t written;
  } cases[] = {{"vlsid=old; other=1", 2}, {"vlinst=2", 2}, {"other=1", 0}, {nullptr, 0}};
  for (const Case& c : cases) {
    VLSession* session = newSession();
    VLContext* context = c.cookieHeader ? joined(session, "/cgi-bin/Velora.exe/Shop.vla/vc/Main/1.0",
                                                 {{"cookie", c.cookieHeader}})
                                        : joined(session, "/cgi-bin/Velora.exe/Shop.vla/vc/Main/1.0");
    EXPECT_EQ(text(session->domainForIDCookies()), "/srv/Velora/Shop.vla") << "fixed by the first request";
    VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
    session->_clearCookieFromResponse(response);
    ASSERT_EQ(response->cookies()->count(), c.written) << (c.cookieHeader ? c.cookieHeader : "(none)");
    if (!c.written) continue;
    EXPECT_EQ(text(cookie(response, "vlsid")->value()), text(session->sessionID()));
    EXPECT_EQ(text(cookie(response, "vlinst")->value()), "-1");
    for (const char* name : {"vlsid", "vlinst"})
      EXPECT_LT(cookie(response, name)->expires()->timeIntervalSinceReferenceDate(), now() - 27 * 86400) << name;
    (void)context;
  }
}

TEST_F(VLSessionTest, TerminatingTwiceTellsEveryoneOnce) {
  VLTestStatisticsStore* store = KSAutorelease(VLTestStatisticsStore::class_()->alloc()->init());
  app->setStatisticsStore(reinterpret_cast<VLStatisticsStore*>(store));  // a stand-in store
  VLTestObserver* observer = KSAutorelease(VLTestObserver::class_()->alloc()->init());
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->addObserver_selector_name_object(observer, ks::sel<"observed:">(), VLSessionDidTimeOutNotification, nil);
  VLSession* session = newSession();
  int counted = app->_incrementActiveSessionCount();
  EXPECT_EQ(store->_created, 1);
  EXPECT_FALSE(session->isTerminating());
  session->terminate();
  session->terminate();
  center->removeObserver(observer);
  EXPECT_TRUE(session->isTerminating());
  EXPECT_EQ(observer->_count, 1);
  EXPECT_EQ(observer->_object, session->sessionID());
  EXPECT_EQ(app->activeSessionsCount(), counted - 1);
  EXPECT_EQ(store->_terminated, 1);
  app->setStatisticsStore(nil);
}

TEST_F(VLSessionTest, TheDefaultEditingContextIsSetOnlyBeforeItExists) {
  VLSession* session = newSession();
  OVEditingContext* given = KSAutorelease(OVEditingContext::class_()->alloc()->init());
  session->setDefaultEditingContext(given);
  EXPECT_EQ(session->defaultEditingContext(), given);
  OVEditingContext* other = KSAutorelease(OVEditingContext::class_()->alloc()->init());
  EXPECT_EQ(vltest::raised([&] { session->setDefaultEditingContext(other); }),
            "KSGenericException: VLSession: Cannot use -setDefaultEditingContext: once the defaultEditingContext "
            "exists.");
  EXPECT_EQ(session->defaultEditingContext(), given);
  // The session locks it (the application asks it to by default) and
  // unlocks it when it leaves its request.
  EXPECT_TRUE(session->_hasSessionLockedEditingContext);
  joined(session);
  session->_sleepInContext(nil);
  EXPECT_FALSE(session->_hasSessionLockedEditingContext);
  joined(session);
  EXPECT_TRUE(session->_hasSessionLockedEditingContext);
  session->_sleepInContext(nil);
}

TEST_F(VLSessionTest, JoiningARequestAdvancesTheCountersAndPassesThePhasesToThePage) {
  VLSession* session = newSession();
  EXPECT_EQ(session->context(), nil);
  VLContext* context = joined(session);
  EXPECT_EQ(text(context->contextID()), "0") << "the counter before the join";
  EXPECT_EQ(session->_contextCounter(), 1);
  EXPECT_EQ(session->_requestCounter(), 1);
  EXPECT_EQ(session->context(), context);
  VLTestPage* page = vltest::page("Main");
  context->_setPageComponent(reinterpret_cast<VLComponent*>(page));
  context->_setPageElement(reinterpret_cast<VLElement*>(page));
  session->takeValuesFromRequest_inContext(context->request(), context);
  EXPECT_EQ(session->invokeActionForRequest_inContext(context->request(), context), page);
  EXPECT_EQ(page->_phases, 2);
  EXPECT_EQ(context->component(), nil) << "the current component is cleared after each phase";
  session->_sleepInContext(nil);
  EXPECT_EQ(session->context(), nil);
  joined(session);
  EXPECT_EQ(session->_contextCounter(), 2);
}

TEST_F(VLSessionTest, OnlyTheFirstFiftyResponsesAreDescribedAndLogged) {
  VLTestStatisticsStore* store = KSAutorelease(VLTestStatisticsStore::class_()->alloc()->init());
  store->_logFile = S("/tmp/never-written.log");
  app->setStatisticsStore(reinterpret_cast<VLStatisticsStore*>(store));
  VLSession* session = newSession();
  ASSERT_NE(session->statistics(), nil);
  ASSERT_NE(session->_birthDate(), nil);
  VLContext* context = joined(session);
  for (int i = 0; i < 60; i++)
    session->appendToResponse_inContext(KSAutorelease(VLResponse::class_()->alloc()->init()), context);
  EXPECT_EQ(store->_recorded, 60);
  EXPECT_EQ(session->statistics()->count(), 50u);
  EXPECT_EQ(text(ks::as<KSString>(session->statistics()->lastObject())), "response 50");
  std::string log = text(session->_formattedStatistics());
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 50);
  EXPECT_TRUE(log.ends_with("response 50\n"));
  std::string description = text(session->description());
  EXPECT_NE(description.find(" terminating=NO "), std::string::npos) << description;
  EXPECT_NE(description.find(" URLRendezVousEnabled=YES>"), std::string::npos) << description;
  app->setStatisticsStore(nil);
}

TEST_F(VLSessionTest, AnUnarchivedSessionStartsWithItsIDsInURLsOnly) {
  VLSession* session = newSession();
  session->setTimeOut(120);
  session->setLanguages(KSArray::class_()->arrayWithObject(S("French")));
  session->setObject_forKey(S("blue"), S("colour"));
  session->setStoresIDsInCookies(YES);
  session->setStoresIDsInURLs(NO);
  session->setDistributionEnabled(YES);
  session->_allowToViewStatistics();
  session->_terminating = YES;
  joined(session);
  int before = velora::allocatedSessionCount();
  VLSession* back = ks::as<VLSession>(
      KSUnarchiver::class_()->unarchiveObjectWithData(KSArchiver::class_()->archivedDataWithRootObject(session)));
  ASSERT_NE(back, nil);
  EXPECT_EQ(velora::allocatedSessionCount(), before + 1);
  EXPECT_EQ(text(back->sessionID()), text(session->sessionID()));
  EXPECT_EQ(back->timeOut(), 120);
  EXPECT_EQ(back->_contextCounter(), 1);
  EXPECT_EQ(back->_requestCounter(), 1);
  EXPECT_EQ(text(ks::as<KSString>(back->languages()->objectAtIndex(0))), "French");
  EXPECT_EQ(text(ks::as<KSString>(back->objectForKey(S("colour")))), "blue");
  EXPECT_TRUE(back->storesIDsInURLs());
  EXPECT_FALSE(back->storesIDsInCookies());
  EXPECT_FALSE(back->isDistributionEnabled());
  EXPECT_FALSE(back->isTerminating());
  EXPECT_FALSE(back->_allowedToViewStatistics());
  EXPECT_EQ(back->_currentContext, nil);
  // A copy is an archive read back, keeping the transport flags and the context.
  VLSession* copy = ks::as<VLSession>(KSAutorelease(session->copy()));
  EXPECT_EQ(text(copy->sessionID()), text(session->sessionID()));
  EXPECT_TRUE(copy->storesIDsInCookies());
  EXPECT_FALSE(copy->storesIDsInURLs());
  EXPECT_EQ(copy->_currentContext, session->_currentContext);
}

TEST_F(VLSessionTest, TheLiveSessionCountFollowsMakingAndFreeing) {
  int before = velora::allocatedSessionCount();
  VLSession* session = VLSession::class_()->alloc()->init();
  EXPECT_EQ(velora::allocatedSessionCount(), before + 1);
  KSRelease(session);
  EXPECT_EQ(velora::allocatedSessionCount(), before);
  EXPECT_EQ(vltest::raised([] { VLSession::class_()->alloc()->_initWithSessionID(nil); }),
            "KSInvalidArgumentException: <VLSession>: Cannot initialize because:\n"
            "<VLSession>: No session ID provided for initialization.");
  EXPECT_EQ(velora::allocatedSessionCount(), before) << "a failed initialisation frees what it counted";
}

}  // namespace

KS_CLASS_DEFINITION(VLTestObserver, KSObject);
KS_REGISTER_CLASS(VLTestObserver, {ks::method<observed>("observed:")}, {}, {});
