// The component request handler inside the process: the notification of a
// handled request carries the request's context, a request that fails
// after its session was made answers the exception page with the session
// back in the store, and a page name from a URL is taken only as a plain
// relative path, however its string holds the text.
#include <gtest/gtest.h>

#include <string>

#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSMutableString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLComponentRequestHandler.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSession.h"
#include "velora/server/VLSessionStore.h"
#include "velora/server/tests/message_test_support.h"
#include "velora/server/tests/session_test_support.h"
#include "velora/server/tests/velora_test_support.h"

using vltest::S;
using vltest::text;

struct VLTestHandledLog : KSObject {
  KS_CLASS_FACE(VLTestHandledLog)
  id _context;
  int _count;
};

namespace {

void handled(VLTestHandledLog* self, SEL, KSNotification* n) {
  KSRelease(self->_context);
  self->_context = KSRetain(n->object());  // the request's pools end before the test looks
  self->_count++;
}

TEST(VLComponentRequestHandler, AHandledRequestIsPostedWithItsContext) {
  vltest::SessionWorld world;
  VLTestHandledLog* log = KSAutorelease(VLTestHandledLog::class_()->alloc()->init());
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->addObserver_selector_name_object(log, ks::sel<"handled:">(), VLRequestHandlerDidHandleRequestNotification,
                                           nil);
  VLComponentRequestHandler* handler = VLComponentRequestHandler::class_()->handler();
  // The stand-in "Main" (a compiled component of the tests) renders nothing.
  VLResponse* response = handler->handleRequest(vltest::request("/Velora/Shop.vla/vc/Main.vl"));
  center->removeObserver(log);
  EXPECT_EQ(log->_count, 1);
  ASSERT_NE(log->_context, nil);
  EXPECT_EQ(ks::as<VLContext>(log->_context)->response(), response);
  EXPECT_EQ(text(response->headerForKey(S("content-type"))), "text/html; charset=iso-8859-1");
  KSRelease(log->_context);
}

TEST(VLComponentRequestHandler, AnUnknownPageAnswersTheExceptionPageAndChecksTheSessionIn) {
  vltest::SessionWorld world;
  VLApplication* app = world.app();
  vltest::LogCapture log;
  VLTestHandledLog* created = KSAutorelease(VLTestHandledLog::class_()->alloc()->init());
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->addObserver_selector_name_object(created, ks::sel<"handled:">(), VLSessionDidCreateNotification, nil);
  VLComponentRequestHandler* handler = VLComponentRequestHandler::class_()->handler();
  VLResponse* response = handler->handleRequest(vltest::request("/Velora/Shop.vla/vc/Nowhere.vl"));
  center->removeObserver(created);
  EXPECT_NE(velora_test::bytes(response->content()).find("KSGenericException exception"), std::string::npos);
  ASSERT_EQ(created->_count, 1);
  KSString* sessionID = ks::as<VLSession>(created->_context)->sessionID();
  VLContext* next = VLContext::class_()->contextWithRequest(vltest::request("/Velora/Shop.vla"));
  EXPECT_EQ(app->restoreSessionWithID_inContext(sessionID, next), created->_context) << "checked back in";
  app->saveSessionForContext(next);
  KSRelease(created->_context);
  std::string lines;
  for (const std::string& line : log.captured) lines += line + "\n";
  // A log entry is one line: the reason's line break is written escaped.
  EXPECT_NE(lines.find("<VLApplication 'Shop'>: KSGenericException exception occurred while handling request:\\n"
                       "Unable to create component definition for Nowhere."),
            std::string::npos)
      << lines;
}

// The same text held as C-string bytes, as 16-bit characters (an "\u0101"
// keeps it wide) and in a mutable string; a long name is read whole, and a
// NUL hides nothing behind it.
TEST(VLComponentRequestHandler, OnlyPlainRelativePageNamesPass) {
  const std::string longName(100, 'a');
  const struct Case {
    std::string name;
    bool plain;
  } cases[] = {
      {"Main", true},           {"forms/Lists", true},  {"a.b/c..d/.e", true},     {"", false},
      {"/Main", false},         {"x/../Secret", false}, {"../Secret", false},      {"x/..", false},
      {"./Main", false},        {"x/.", false},         {"x//Main", false},        {"Main/", false},
      {"..", false},            {".", false},           {"...", true},             {longName + "/b", true},
      {longName + "/..", false}, {std::string("x\0/../Secret", 12), false},
  };
  for (const Case& c : cases) {
    std::u16string chars(c.name.begin(), c.name.end());
    std::u16string wide = u"\u0101/" + chars;
    auto made = [](const std::u16string& text) {
      return KSString::class_()->stringWithCharacters_length(reinterpret_cast<const unichar*>(text.data()),
                                                             static_cast<uint32_t>(text.size()));
    };
    KSString* held = c.name.find('\0') == std::string::npos ? S(c.name.c_str()) : made(chars);
    KSMutableString* editable = KSMutableString::class_()->stringWithString(held);
    EXPECT_EQ(vl::isPlainPageName(held), c.plain) << c.name;
    EXPECT_EQ(vl::isPlainPageName(editable), c.plain) << "mutable " << c.name;
    // Behind a first segment of its own the name is plain exactly when it is
    // and not empty (an empty one leaves a trailing "/").
    EXPECT_EQ(vl::isPlainPageName(made(wide)), c.plain) << "wide " << c.name;
  }
}

}  // namespace

KS_CLASS_DEFINITION(VLTestHandledLog, KSObject);
KS_REGISTER_CLASS(VLTestHandledLog, {ks::method<handled>("handled:")}, {}, {});
