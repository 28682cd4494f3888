// The session's page cache: context arrays bounded by the page cache size,
// restoring that moves a run of answers to the top, the permanent cache of
// its size plus one, record signatures that recognise a repeated request,
// stopped context counters and replaced pages.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSession.h"
#include "velora/server/VLTransactionRecord.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/server/tests/session_test_support.h"
#include "velora/server/tests/velora_test_support.h"

using vltest::S;
using vltest::text;

// A compiled page; each test page takes its own name after it is made.
struct VLCachedTestPage : VLComponent {
  KS_CLASS_FACE(VLCachedTestPage)
};
KS_CLASS_DEFINITION(VLCachedTestPage, VLComponent);
KS_REGISTER_CLASS(VLCachedTestPage, {}, {}, {});

namespace {

class VLPageCacheTest : public ::testing::Test {
 protected:
  vltest::SessionWorld world;
  VLApplication* app = world.app();
  VLSession* session = KSAutorelease(VLSession::class_()->alloc()->init());
  std::map<char, VLComponent*> pages;

  ~VLPageCacheTest() override { app->setPageCacheSize(30); }

  VLComponent* page(char name) {
    VLComponent*& made = pages[name];
    if (!made) {
      made = KSAutorelease(VLCachedTestPage::class_()->alloc()->init());
      KSRelease(made->_name);
      made->_name = KSRetain(S(std::string(1, name).c_str()));
      made->_isPage = YES;
    }
    return made;
  }

  // One request of the session: it joins a context (the context ID is its
  // counter), runs as told and leaves; the context is answered.
  template <class Work>
  VLContext* request(Work work) {
    VLContext* context = VLContext::class_()->contextWithRequest(vltest::request("/Velora/Shop.vla/vc/1/0.0"));
    context->_setSession(session);
    session->_awakeInContext(context);
    context->_setResponse(KSAutorelease(VLResponse::class_()->alloc()->init()));
    work(context);
    // As the request handler's end does: the pages awake in it go to sleep,
    // which lets go of the context they hold.
    for (auto& [name, made] : pages)
      if (made->_context == context) made->_sleepInContext(context);
    session->_sleepInContext(nil);
    return context;
  }

  // Answers with page p (a new run when changed) at the end of a request.
  std::string answer(char p, bool changed) {
    VLContext* context = request([&](VLContext* c) {
      c->_setPageComponent(page(p));
      c->_setPageChanged(changed ? YES : NO);
      session->_saveCurrentPage();
    });
    return text(context->contextID());
  }

  // The page restored for an ID, as its name ("-" for none).
  std::string restore(const std::string& id) {
    std::string name = "-";
    request([&](VLContext*) {
      if (VLComponent* found = session->restorePageForContextID(S(id.c_str()))) name = text(found->_name);
    });
    return name;
  }

  // The stack, oldest array first: "[0 1][2]".
  std::string layout() {
    std::string shown;
    KSArray* stack = session->_contextArrayStack;
    for (uint32_t s = 0; stack && s < stack->count(); s++) {
      KSArray* ids = ks::as<KSArray>(stack->objectAtIndex(s));
      shown += "[";
      for (uint32_t i = 0; i < ids->count(); i++) {
        if (i) shown += ' ';
        shown += text(ks::as<KSString>(ids->objectAtIndex(i)));
      }
      shown += "]";
    }
    return shown;
  }
};

TEST_F(VLPageCacheTest, ContextArraysStayWithinThePageCacheSize) {
  // Steps: "A+" answers page A as a changed page, "A" unchanged, "r0" restores ID 0.
  struct Case {
    const char* what;
    uint32_t size;
    std::vector<std::string> steps;
    const char* layout;
    std::string gone, kept;  // IDs that no longer restore / still restore
  } cases[] = {
      {"three different pages keep two runs", 2, {"A+", "B+", "C+"}, "[1][2]", "0", "1"},
      {"one unchanged page keeps the two newest IDs", 2, {"A", "A", "A"}, "[1 2]", "0", "2"},
      {"a restored run moves up, so another is evicted", 2, {"A+", "B+", "r0", "C+"}, "[0][3]", "1", "0"},
      {"a size of 0 saves nothing", 0, {"A+", "B+"}, "", "1", ""},
      {"a new page after a run starts another", 3, {"A", "A", "B"}, "[0 1][2]", "", "0"},
      {"an evicted run of two takes both IDs along", 2, {"A", "A", "B+", "C+"}, "[2][3]", "1", "2"},
      {"one ID per array for many pages", 3, {"A+", "B+", "C+", "D+", "E+"}, "[2][3][4]", "1", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session = KSAutorelease(VLSession::class_()->alloc()->init());
    app->setPageCacheSize(c.size);
    for (const std::string& step : c.steps) {
      if (step[0] == 'r') restore(step.substr(1));
      else answer(step[0], step.size() > 1);
    }
    EXPECT_EQ(layout(), c.layout);
    if (!c.gone.empty()) {
      EXPECT_EQ(restore(c.gone), "-");
    }
    if (!c.kept.empty()) {
      EXPECT_NE(restore(c.kept), "-");
    }
  }
}

TEST_F(VLPageCacheTest, AnEvictedArrayStillHeldIsEmptiedAndNotRefilled) {
  app->setPageCacheSize(2);
  answer('A', true);
  answer('B', true);
  KSMutableArray* held =
      KSRetain(session->_contextArrayForContextID_stackIndex_contextArrayIndex(S("0"), nullptr, nullptr));
  ASSERT_NE(held, nil);
  answer('C', true);
  EXPECT_EQ(held->count(), 0u);
  EXPECT_EQ(layout(), "[1][2]");
  EXPECT_EQ(restore("0"), "-");
  KSRelease(held);
}

TEST_F(VLPageCacheTest, ARefiledIDMovesItsRunUpBeforeLeavingIt) {
  app->setPageCacheSize(3);
  answer('A', true);
  answer('A', false);
  answer('B', true);
  ASSERT_EQ(layout(), "[0 1][2]");
  // A request filed again under ID 0, as when counters stop.
  request([&](VLContext* c) {
    c->_contextID = 0;
    c->_setPageComponent(page('C'));
    c->_setPageChanged(YES);
    session->_saveCurrentPage();
  });
  EXPECT_EQ(layout(), "[2][1][0]");
  EXPECT_EQ(restore("1"), "A");
}

TEST_F(VLPageCacheTest, RestoringAnswersThePageAwakenedInTheCurrentContext) {
  app->setPageCacheSize(2);
  std::string first = answer('A', true);
  answer('B', true);
  request([&](VLContext* c) {
    EXPECT_EQ(session->restorePageForContextID(S(first.c_str())), page('A'));
    EXPECT_EQ(page('A')->_context, c);
  });
  EXPECT_EQ(restore("77"), "-");
}

TEST_F(VLPageCacheTest, ThePermanentCacheHoldsItsSizePlusOne) {
  app->setPermanentPageCacheSize(1);
  for (char p : {'A', 'B', 'C'}) request([&](VLContext*) { session->savePageInPermanentCache(page(p)); });
  app->setPermanentPageCacheSize(30);
  EXPECT_EQ(restore("0"), "-");
  EXPECT_EQ(restore("1"), "B");
  EXPECT_EQ(restore("2"), "C");
  EXPECT_EQ(session->_permanentContextIDArray->count(), 2u);
}

TEST_F(VLPageCacheTest, OnlyARequestThatForbadeCachingIsRecognisedWhenRepeated) {
  struct Case {
    const char* what;
    bool forbidsCaching;
    const char* askedSender;
    bool matches;
  } cases[] = {
      {"the same request again", true, "0.1", true},
      {"another element of that page", true, "0.2", false},
      {"an answer the browser may cache", false, "0.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session = KSAutorelease(VLSession::class_()->alloc()->init());
    std::string named = answer('A', true);
    // The next request names that context and element 0.1; its ID is the following one.
    VLContext* following = request([&](VLContext* context) {
      context->_setRequestContextID(S(named.c_str()));
      context->_setSenderID(S("0.1"));
      if (c.forbidsCaching) context->response()->disableClientCaching();
      context->_setPageComponent(page('B'));
      context->_setPageChanged(YES);
      session->_saveCurrentPage();
    });
    KSString* found = session->_contextIDMatchingContextID_requestSenderID(S(named.c_str()), S(c.askedSender));
    EXPECT_EQ(text(found), c.matches ? text(following->contextID()) : "(nil)");
  }
}

TEST_F(VLPageCacheTest, StoppedCountersFileEveryRequestUnderOneID) {
  vltest::LogCapture log;
  VLSession::class_()->__setContextCounterIncrementingEnabled(NO);
  std::string first = answer('A', true);
  std::string second = answer('B', true);
  VLSession::class_()->__setContextCounterIncrementingEnabled(YES);
  EXPECT_EQ(VLSession::class_()->__counterIncrementingEnabledFlag(), 0);
  EXPECT_EQ(first, second);
  EXPECT_EQ(restore(first), "B");
  EXPECT_EQ(layout(), "[" + first + "]");
  ASSERT_EQ(log.captured.size(), 2u);
  EXPECT_NE(log.captured[0].find("setting TheCounterIncrementingEnabledFlag == 1"), std::string::npos);
  EXPECT_NE(log.captured[1].find("setting TheCounterIncrementingEnabledFlag == 0"), std::string::npos);
}

TEST_F(VLPageCacheTest, AReplacedPageKeepsItsIDAndRecord) {
  std::string id;
  request([&](VLContext* context) {
    id = text(context->contextID());
    context->_setPageComponent(page('A'));
    session->_saveCurrentPage();
    VLTransactionRecord* record = ks::as<VLTransactionRecord>(session->_contextRecords->objectForKey(S(id.c_str())));
    context->_setPageReplaced(YES);
    session->savePage(page('B'));
    EXPECT_EQ(session->_contextRecords->objectForKey(S(id.c_str())), record);
  });
  EXPECT_EQ(layout(), "[" + id + "]");
  EXPECT_EQ(restore(id), "B");
}

TEST_F(VLPageCacheTest, ARecordIsArchivedWithItsPageAndSignature) {
  VLContext* context = request([&](VLContext* c) {
    c->_setRequestContextID(S("4"));
    c->_setSenderID(S("0.3"));
    c->response()->disableClientCaching();
  });
  VLTransactionRecord* record =
      KSAutorelease(VLTransactionRecord::class_()->alloc()->initWithResponsePage_context(nil, context));
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(record);
  VLTransactionRecord* copy = ks::as<VLTransactionRecord>(KSUnarchiver::class_()->unarchiveObjectWithData(archive));
  EXPECT_TRUE(copy->isMatchingContextID_requestSenderID(S("4"), S("0.3")));
  EXPECT_FALSE(copy->isMatchingContextID_requestSenderID(S("4"), S("0.4")));
  EXPECT_EQ(copy->responsePage(), nil);
}

}  // namespace
