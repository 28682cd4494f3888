// The database context's channels: the choice of a free channel and the
// notification when all are busy, opening through the login-panel road,
// registration and its messages, and the delegate handed to every channel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database_context_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseChannel.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"

// Hears OVDatabaseChannelNeededNotification; registers a new channel with
// the context when _adds is set.
struct DBCChannelNeededListener : KSObject {
  KS_CLASS_FACE(DBCChannelNeededListener)
  int _heard;
  BOOL _adds;
  OVDatabaseChannel* _added;  // not retained: the context holds it
};

// Implements what its switches say: the login-panel question (answering
// _allowsPanel) and one channel operation, which it only records.
struct DBCDelegate : KSObject {
  KS_CLASS_FACE(DBCDelegate)
  BOOL _allowsPanel;
  int _asked;
};

namespace {

void channelNeeded(DBCChannelNeededListener* self, SEL, KSNotification* notification) {
  self->_heard++;
  if (!self->_adds) return;
  auto* context = ks::as<OVDatabaseContext>(notification->object());
  OVDatabaseChannel* channel = OVDatabaseChannel::class_()->alloc()->initWithDatabaseContext(context);
  context->registerChannel(channel);
  self->_added = channel;
  channel->release();
}

BOOL willRunLoginPanel(DBCDelegate* self, SEL, OVDatabaseContext*, OVDatabaseChannel*) {
  self->_asked++;
  return self->_allowsPanel;
}

BOOL shouldSelect(DBCDelegate*, SEL, OVDatabaseContext*, id, OVDatabaseChannel*) { return YES; }

}  // namespace

KS_CLASS_DEFINITION(DBCChannelNeededListener, KSObject);
KS_REGISTER_CLASS(DBCChannelNeededListener, {ks::method<channelNeeded>("channelNeeded:")}, {},
                  {ks::ivar<&DBCChannelNeededListener::_heard>("_heard"),
                   ks::ivar<&DBCChannelNeededListener::_adds>("_adds"),
                   ks::ivar<&DBCChannelNeededListener::_added>("_added")});
KS_CLASS_DEFINITION(DBCDelegate, KSObject);
KS_REGISTER_CLASS(DBCDelegate,
                  {ks::method<willRunLoginPanel>("databaseContext:willRunLoginPanelToOpenDatabaseChannel:"),
                   ks::method<shouldSelect>("databaseContext:shouldSelectObjectsWithFetchSpecification:databaseChannel:")},
                  {},
                  {ks::ivar<&DBCDelegate::_allowsPanel>("_allowsPanel"), ks::ivar<&DBCDelegate::_asked>("_asked")});

namespace dbctest {
namespace {

class ContextChannels : public DatabaseContextTest {
 protected:
  void SetUp() override {
    DatabaseContextTest::SetUp();
    model = addModel("Wanted", "{db = a;}", "WantedE");
    context = OVDatabaseContext::class_()->registeredDatabaseContextForModel_coordinator(model, coordinator);
    listener = DBCChannelNeededListener::class_()->new_();
    KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
        listener, ks::sel<"channelNeeded:">(), OVDatabaseChannelNeededNotification, context);
  }
  void TearDown() override {
    KSNotificationCenter::class_()->defaultCenter()->removeObserver(listener);
    listener->release();
    DatabaseContextTest::TearDown();
  }
  OVDatabaseChannel* addChannel() {
    OVDatabaseChannel* channel = OVDatabaseChannel::class_()->alloc()->initWithDatabaseContext(context);
    context->registerChannel(channel);
    channel->release();
    return channel;
  }

  OVModel* model = nullptr;
  OVDatabaseContext* context = nullptr;
  DBCChannelNeededListener* listener = nullptr;
};

TEST_F(ContextChannels, TheAvailableChannelIsTheLastFreeOneAndBusyChannelsAreNotMultiplied) {
  struct Case {
    const char* name;
    std::vector<bool> busy;  // the registered channels, busy or free
    bool observerAdds;
    int expected;       // index into the registered channels; -1 nil, -2 the observer's, -3 a new one
    int notifications;  // OVDatabaseChannelNeededNotification posts heard
  };
  const Case cases[] = {
      {"no channel: one is made", {}, false, -3, 1},
      {"the last free one", {false, false}, false, 1, 0},
      {"a free one behind a busy one", {false, true}, false, 0, 0},
      {"two busy: the notification and nil, no third", {true, true}, false, -1, 1},
      {"two busy and an observer adding one", {true, true}, true, -2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<OVDatabaseChannel*> channels;
    for (bool busy : c.busy) {
      channels.push_back(addChannel());
      setBusy(channels.back(), busy);
    }
    listener->_adds = c.observerAdds;
    OVDatabaseChannel* answered = context->_availableChannel();
    EXPECT_EQ(listener->_heard, c.notifications);
    uint32_t registered = context->registeredChannels()->count();
    switch (c.expected) {
      case -1:
        EXPECT_EQ(answered, nullptr);
        EXPECT_EQ(registered, c.busy.size());
        break;
      case -2:
        EXPECT_EQ(answered, listener->_added);
        EXPECT_EQ(registered, c.busy.size() + 1);
        break;
      case -3:
        ASSERT_NE(answered, nullptr);
        EXPECT_EQ(registered, 1u);
        EXPECT_EQ(context->registeredChannels()->objectAtIndex(0), answered);
        EXPECT_EQ(answered->databaseContext(), context);
        break;
      default:
        EXPECT_EQ(answered, channels[c.expected]);
        EXPECT_EQ(registered, c.busy.size());
    }
    for (OVDatabaseChannel* channel : channels) setBusy(channel, false);
    context->_forceDisconnect();
    listener->_heard = 0;
    listener->_added = nullptr;
  }
}

TEST_F(ContextChannels, OpeningAChannelGoesThroughTheLoginPanelOnlyWhenTheAdaptorFails) {
  enum Delegate { kNone, kAllows, kRefuses };
  struct Case {
    const char* name;
    bool failFirst;      // the first open raises OVGeneralAdaptorException "first"
    Delegate delegate;
    bool panelAnswer;    // what the login panel answers
    bool panelRuns;
    const char* raised;  // "" when the channel ends open
  };
  const Case cases[] = {
      {"opens at once", false, kNone, false, false, ""},
      {"no panel: the adaptor's first exception", true, kNone, false, true, "first"},
      {"the delegate refuses the panel: the first exception", true, kRefuses, true, false, "first"},
      {"a confirmed panel opens it", true, kAllows, true, true, ""},
      {"a confirmed panel with a second failure: the second", true, kNone, true, true, "second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVAdaptor* adaptor = context->database()->adaptor();
    failOpens(adaptor, c.failFirst ? "first" : "");
    if (*c.raised && std::string(c.raised) == "second") failOpens(adaptor, "second", 2);
    setLoginPanelAnswer(adaptor, c.panelAnswer);
    DBCDelegate* delegate = nullptr;
    if (c.delegate != kNone) {
      delegate = DBCDelegate::class_()->new_()->autorelease();
      delegate->_allowsPanel = c.delegate == kAllows;
      context->setDelegate(delegate);
    }
    OVDatabaseChannel* channel = nullptr;
    Raised raised = raisedBy([&] { channel = context->_obtainOpenChannel(); });
    if (*c.raised) {
      EXPECT_EQ(raised.name, "OVGeneralAdaptorException");
      EXPECT_EQ(raised.reason, c.raised);
    } else {
      EXPECT_EQ(raised.name, "") << raised.reason;
      EXPECT_TRUE(isOpen(channel));
    }
    EXPECT_EQ(loginPanelRan(adaptor), c.panelRuns);
    if (delegate) {
      EXPECT_EQ(delegate->_asked, c.failFirst ? 1 : 0);
    }
    context->setDelegate(nullptr);
    failOpens(adaptor, "");
    context->_forceDisconnect();
  }
}

TEST_F(ContextChannels, BothObtainMessagesNameTheOperationAndTheContext) {
  OVDatabaseChannel* channel = addChannel();
  std::string prefix = "_obtainOpenChannel -- OVDatabaseContext " + describe(ks::format("0x%x", context));
  setBusy(channel, true);
  Raised noChannel = raisedBy([&] { context->_obtainOpenChannel(); });
  EXPECT_EQ(noChannel.name, "KSInternalInconsistencyException");
  EXPECT_EQ(noChannel.reason, prefix + ": no database channel is available");
  setBusy(channel, false);
  // A channel that stays closed without any exception, and a panel that
  // does not help.
  opensWithoutEffect(channel);
  setLoginPanelAnswer(context->database()->adaptor(), true);
  Raised notOpened = raisedBy([&] { context->_obtainOpenChannel(); });
  EXPECT_EQ(notOpened.name, "KSInternalInconsistencyException");
  EXPECT_EQ(notOpened.reason, prefix + ": failed to open database channel");
  EXPECT_TRUE(loginPanelRan(context->database()->adaptor()));
}

TEST_F(ContextChannels, RegistrationMessagesNameTheChannelFirst) {
  OVDatabaseChannel* channel = addChannel();
  OVDatabaseContext* other = OVDatabaseContext::class_()->alloc()->initWithDatabase(context->database())->autorelease();
  OVDatabaseChannel* foreign = OVDatabaseChannel::class_()->alloc()->initWithDatabaseContext(other)->autorelease();
  std::string ch = describe(ks::format("0x%x", channel));
  std::string fo = describe(ks::format("0x%x", foreign));
  std::string co = describe(ks::format("0x%x", context));
  struct Case {
    const char* name;
    std::function<void()> act;
    std::string reason;
  };
  const Case cases[] = {
      {"twice", [&] { context->registerChannel(channel); },
       "Attempt to register databaseChannel:" + ch + " twice with databaseContext:" + co},
      {"not its parent", [&] { context->registerChannel(foreign); },
       "registerChannel:: databaseChannel:" + fo + " attempted to register with databaseContext:" + co +
           " that is not its parent"},
      {"unknown", [&] { context->unregisterChannel(foreign); },
       "Attempt to unregister unknown databaseChannel:" + fo + " with databaseContext:" + co},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raised raised = raisedBy(c.act);
    EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
    EXPECT_EQ(raised.reason, c.reason);
  }
  EXPECT_EQ(context->registeredChannels()->count(), 1u);
  context->unregisterChannel(channel);
  EXPECT_EQ(context->registeredChannels()->count(), 0u);
}

TEST_F(ContextChannels, TheDelegateIsAskedOnceAndHandedToEveryChannel) {
  OVDatabaseChannel* before = addChannel();
  DBCDelegate* delegate = DBCDelegate::class_()->new_()->autorelease();
  context->setDelegate(delegate);
  OVDatabaseChannel* after = addChannel();
  EXPECT_EQ(before->delegate(), delegate);
  EXPECT_EQ(after->delegate(), delegate);
  EXPECT_EQ(context->_delegateRespondsTo, uint32_t{OVDatabaseContext::kDelegateWillRunLoginPanel});
  EXPECT_EQ(before->_delegateRespondsTo, uint32_t{OVDatabaseChannel::kDelegateShouldSelectObjects});
  context->setDelegate(nullptr);
  EXPECT_EQ(context->_delegateRespondsTo, 0u);
  EXPECT_EQ(after->delegate(), nullptr);
  EXPECT_EQ(after->_delegateRespondsTo, 0u);
}

}  // namespace
}  // namespace dbctest
