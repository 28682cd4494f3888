// Adaptor contexts on the test adaptor: the nesting level and the three
// notifications, debug lines and the class-wide debug default, the delegate
// handed to channels, and the channel list.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovaccess/model/tests/relationship_fixtures.h"
#include "test_adaptor.h"

namespace adaptor_context_test {

// Hears the three transaction notifications of one context.
struct AdaptorContextTestListener : KSObject {
  KS_CLASS_FACE(AdaptorContextTestListener)
};

namespace {

using testadaptor::TestStack;

std::vector<std::string>* heardNames = nullptr;
id heardObject = nil;

void heard(AdaptorContextTestListener*, SEL, KSNotification* notification) {
  heardNames->push_back(text(notification->name()));
  heardObject = notification->object();
}

// Listens to the notifications of one context while it lives.
class Listening {
 public:
  explicit Listening(OVAdaptorContext* context) : listener_(AdaptorContextTestListener::class_()->alloc()->init()) {
    heardNames = &names;
    KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
    for (KSString* name : {OVAdaptorContextBeginTransactionNotification, OVAdaptorContextCommitTransactionNotification,
                           OVAdaptorContextRollbackTransactionNotification})
      center->addObserver_selector_name_object(listener_, ks::sel<"heard:">(), name, context);
  }
  ~Listening() {
    KSNotificationCenter::class_()->defaultCenter()->removeObserver(listener_);
    KSRelease(listener_);
    heardNames = nullptr;
  }
  std::vector<std::string> names;

 private:
  AdaptorContextTestListener* listener_;
};

TEST(AdaptorContext, NestingLevelAndNotifications) {
  enum Step { Begin, Commit, Rollback };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    uint32_t level;
    std::vector<std::string> heard;
  } cases[] = {
      {"begin, begin, commit", {Begin, Begin, Commit}, 1,
       {"OVAdaptorContextBeginTransactionNotification", "OVAdaptorContextBeginTransactionNotification",
        "OVAdaptorContextCommitTransactionNotification"}},
      {"three commits from 1", {Begin, Commit, Commit, Commit}, 0,
       {"OVAdaptorContextBeginTransactionNotification", "OVAdaptorContextCommitTransactionNotification",
        "OVAdaptorContextCommitTransactionNotification", "OVAdaptorContextCommitTransactionNotification"}},
      {"rollback at 0", {Rollback}, 0, {"OVAdaptorContextRollbackTransactionNotification"}},
      {"begin, rollback, begin", {Begin, Rollback, Begin}, 1,
       {"OVAdaptorContextBeginTransactionNotification", "OVAdaptorContextRollbackTransactionNotification",
        "OVAdaptorContextBeginTransactionNotification"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ks::AutoreleasePool pool;
    TestStack stack;
    Listening listening(stack.context);
    heardObject = nil;
    for (Step step : c.steps) {
      if (step == Begin) stack.context->transactionDidBegin();
      if (step == Commit) stack.context->transactionDidCommit();
      if (step == Rollback) stack.context->transactionDidRollback();
    }
    EXPECT_EQ(stack.context->transactionNestingLevel(), c.level);
    EXPECT_EQ(listening.names, c.heard);
    EXPECT_EQ(heardObject, ks::toId(stack.context));
  }
}

TEST(AdaptorContext, ConcreteTransactionsMoveTheLevelThroughTheBase) {
  ks::AutoreleasePool pool;
  TestStack stack;
  Listening listening(stack.context);
  stack.context->beginTransaction();
  stack.context->beginTransaction();
  stack.context->commitTransaction();
  EXPECT_EQ(stack.context->transactionNestingLevel(), 1u);
  stack.context->rollbackTransaction();
  EXPECT_EQ(stack.context->transactionNestingLevel(), 0u);
  EXPECT_EQ(stack.script().log,
            (std::vector<std::string>{"beginTransaction", "beginTransaction", "commitTransaction",
                                      "rollbackTransaction"}));
  EXPECT_EQ(listening.names.size(), 4u);
}

TEST(AdaptorContext, DebugLinesOnlyWithDebugging) {
  struct Case {
    BOOL debug;
    std::vector<std::string> lines;
  } cases[] = {
      {YES,
       {" === Begin Internal Transaction", " === Commit Internal Transaction", " === Rollback Internal Transaction"}},
      {NO, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debug ? "debugging" : "not debugging");
    ks::AutoreleasePool pool;
    TestStack stack;
    stack.context->setDebugEnabled(c.debug);
    std::vector<std::string> lines = reltest::loggedBy([&] {
      stack.context->transactionDidBegin();
      stack.context->transactionDidCommit();
      stack.context->transactionDidRollback();
    });
    ASSERT_EQ(lines.size(), c.lines.size());
    // The line feed of the message ends the line; the writer may or may not keep it.
    for (size_t i = 0; i < lines.size(); i++) EXPECT_EQ(lines[i].substr(0, c.lines[i].size()), c.lines[i]);
  }
}

// The checks of the class-wide debug default, which is read once per
// process: they run in a process of their own and exit with 0 when all hold.
void debugDefaultChecks() {
  ks::AutoreleasePool pool;
  std::vector<std::string> wrong;
  auto check = [&](bool holds, const char* what) {
    if (!holds) wrong.push_back(what);
  };
  KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
  auto registerDebug = [&](const char* value) {
    defaults->registerDefaults(KSDictionary::class_()->dictionaryWithObject_forKey(
        KSString::class_()->stringWithCString(value), ks::str<"OVAdaptorDebugEnabled">()));
  };
  registerDebug("YES");
  TestStack first;
  check(first.context->isDebugEnabled(), "the first context takes the user default");
  registerDebug("NO");
  check(OVAdaptorContext::class_()->debugEnabledDefault(), "a changed user default is not read again");
  TestStack second;
  check(second.context->isDebugEnabled(), "a later context keeps the default read first");

  OVAdaptorContext::class_()->setDebugEnabledDefault(NO);
  TestStack third;
  check(!third.context->isDebugEnabled(), "a context made after setDebugEnabledDefault: NO");
  check(first.context->isDebugEnabled(), "a context made before keeps its setting");
  // A channel takes its context's setting, not the default.
  check(first.channel->isDebugEnabled(), "the channel of a debugging context");
  check(!third.channel->isDebugEnabled(), "the channel of a quiet context");
  OVAdaptorContext::class_()->setDebugEnabledDefault(YES);
  TestStack fourth;
  check(fourth.context->isDebugEnabled(), "a context made after setDebugEnabledDefault: YES");
  check(!third.context->isDebugEnabled(), "a quiet context stays quiet");
  for (const std::string& what : wrong) std::fprintf(stderr, "does not hold: %s\n", what.c_str());
  std::_Exit(wrong.empty() ? 0 : 1);
}

TEST(AdaptorContextDeathTest, DebugDefaultIsReadOnceAndOnlyForContextsMadeLater) {
  // A fresh process, in which nothing has read the default yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(debugDefaultChecks(), ::testing::ExitedWithCode(0), "");
}

TEST(AdaptorContext, DebugSettingFollowsToEveryChannel) {
  ks::AutoreleasePool pool;
  TestStack stack;
  stack.context->setDebugEnabled(NO);
  OVAdaptorChannel* second = stack.context->createAdaptorChannel();
  stack.context->setDebugEnabled(YES);
  EXPECT_TRUE(stack.channel->isDebugEnabled());
  EXPECT_TRUE(second->isDebugEnabled());
  // Equal to the context's own: the channels are left as they are.
  second->setDebugEnabled(NO);
  stack.context->setDebugEnabled(YES);
  EXPECT_FALSE(second->isDebugEnabled());
  EXPECT_TRUE(stack.context->createAdaptorChannel()->isDebugEnabled());
}

}  // namespace

// Answers four of the seven context operations and two channel operations.
struct AdaptorContextTestDelegate : KSObject {
  KS_CLASS_FACE(AdaptorContextTestDelegate)
};

namespace {

BOOL answerYes(AdaptorContextTestDelegate*, SEL, id) { return YES; }
void hear(AdaptorContextTestDelegate*, SEL, id) {}
KSArray* passOperations(AdaptorContextTestDelegate*, SEL, id, KSArray* operations) { return operations; }
void hearRow(AdaptorContextTestDelegate*, SEL, id, id) {}

TEST(AdaptorContext, NewDelegateReachesEveryChannelAndTheSameTouchesNone) {
  ks::AutoreleasePool pool;
  TestStack stack;
  OVAdaptorChannel* second = stack.context->createAdaptorChannel();
  id delegate = AdaptorContextTestDelegate::class_()->alloc()->init()->autorelease();
  stack.context->setDelegate(delegate);
  EXPECT_EQ(stack.context->delegate(), delegate);
  EXPECT_EQ(stack.channel->delegate(), delegate);
  EXPECT_EQ(second->delegate(), delegate);
  EXPECT_EQ(stack.context->_delegateRespondsTo,
            OVAdaptorContext::kDelegateShouldBegin | OVAdaptorContext::kDelegateDidBegin |
                OVAdaptorContext::kDelegateShouldRollback | OVAdaptorContext::kDelegateDidCommit);
  EXPECT_EQ(stack.channel->_delegateRespondsTo,
            OVAdaptorChannel::kDelegateWillPerformOperations | OVAdaptorChannel::kDelegateDidFetchRow);
  EXPECT_EQ(stack.context->createAdaptorChannel()->delegate(), delegate);

  // The present delegate again: a channel given another keeps it.
  id other = KSObject::class_()->alloc()->init()->autorelease();
  second->setDelegate(other);
  stack.context->setDelegate(delegate);
  EXPECT_EQ(second->delegate(), other);
  // Taking it away reaches the channels too.
  stack.context->setDelegate(nil);
  EXPECT_EQ(second->delegate(), nil);
  EXPECT_EQ(stack.channel->_delegateRespondsTo, 0u);
  EXPECT_EQ(stack.context->_delegateRespondsTo, 0u);
}

TEST(AdaptorContext, ChannelsNewestFirstWithoutFreedOnes) {
  ks::AutoreleasePool pool;
  TestStack stack;
  OVAdaptorChannel* newest = nil;
  {
    ks::AutoreleasePool inner;
    OVAdaptorChannel* middle = stack.context->createAdaptorChannel();
    newest = KSRetain(stack.context->createAdaptorChannel());
    KSArray* all = stack.context->channels();
    ASSERT_EQ(all->count(), 3u);
    EXPECT_EQ(all->objectAtIndex(0), ks::toId(newest));
    EXPECT_EQ(all->objectAtIndex(1), ks::toId(middle));
    EXPECT_EQ(all->objectAtIndex(2), ks::toId(stack.channel));
  }
  // The middle channel went with the inner pool.
  KSArray* left = stack.context->channels();
  EXPECT_EQ(left->count(), 2u);
  EXPECT_EQ(left->objectAtIndex(0), ks::toId(newest));
  EXPECT_EQ(left->objectAtIndex(1), ks::toId(stack.channel));
  KSRelease(newest);
}

TEST(AdaptorContext, BusyAndOpenChannels) {
  ks::AutoreleasePool pool;
  TestStack stack;
  OVAdaptorChannel* second = stack.context->createAdaptorChannel();
  EXPECT_FALSE(stack.context->hasOpenChannels());
  stack.channel->openChannel();
  second->openChannel();
  EXPECT_TRUE(stack.context->hasOpenChannels());
  EXPECT_FALSE(stack.context->hasBusyChannels());
  OVEntity* entity = reltest::entity(reltest::modelFrom(reltest::twoEntities()), "X");
  second->selectAttributes_fetchSpecification_lock_entity(entity->attributes(), nil, NO, entity);
  EXPECT_TRUE(stack.context->hasBusyChannels());
  second->cancelFetch();
  EXPECT_FALSE(stack.context->hasBusyChannels());
}

TEST(AdaptorContext, AbstractOperationsRaiseOnTheBase) {
  ks::AutoreleasePool pool;
  OVAdaptorContext* bare = OVAdaptorContext::class_()->alloc()->initWithAdaptor(nil)->autorelease();
  const char* abstract[] = {"beginTransaction", "commitTransaction", "rollbackTransaction", "canNestTransactions",
                            "createAdaptorChannel"};
  for (const char* name : abstract) {
    SCOPED_TRACE(name);
    Raised raised = raisedBy([&] { ks::send<id>(bare, sel_registerName(name)); });
    EXPECT_EQ(raised.name, "KSInvalidArgumentException");
    EXPECT_NE(raised.reason.find(name), std::string::npos);
  }
}

}  // namespace

KS_CLASS_DEFINITION(AdaptorContextTestListener, KSObject);
KS_REGISTER_CLASS(AdaptorContextTestListener, {ks::method<heard>("heard:")});
KS_CLASS_DEFINITION(AdaptorContextTestDelegate, KSObject);
KS_REGISTER_CLASS(AdaptorContextTestDelegate, {
                                           ks::method<answerYes>("adaptorContextShouldBegin:"),
                                           ks::method<hear>("adaptorContextDidBegin:"),
                                           ks::method<hear>("adaptorContextDidCommit:"),
                                           ks::method<answerYes>("adaptorContextShouldRollback:"),
                                           ks::method<passOperations>("adaptorChannel:willPerformOperations:"),
                                           ks::method<hearRow>("adaptorChannel:didFetchRow:"),
                                       });

}  // namespace adaptor_context_test
