// Hivebox's application and session classes. The user default
// "HiveboxDataSource" ("-HiveboxDataSource <name>" on the command line)
// names the data source the model reads instead of its own "Hivebox", for
// example one on PostgreSQL. Pages go out in UTF-8 and forms are read in
// it, as the model's connection names UTF-8 for the database, so that a
// name in any script reaches the table and comes back as it was typed. Hivebox says where it answers at start-up
// also while debugging is off (the framework prints that line only while
// it is on). Requests run concurrently, each on its worker: a session is
// used by one request at a time, and its default editing context, over
// the shared coordinator, is locked while the session is awake.
#include "examples/hivebox/HiveboxClasses.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "ovaccess/model/OVModel.h"
#include "keelson/text/KSStringEncoding.h"
#include "ovaccess/model/OVModelGroup.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"

namespace {

using ks::str;

Application* init(Application* self, SEL cmd) {
  self = ks::sendSuper<Application*>(&Application::_obrt_class, self, cmd);
  if (!self) return nil;
  VLResponse::class_()->setDefaultEncoding(KSUTF8StringEncoding);
  if (KSString* source = KSUserDefaults::class_()->standardUserDefaults()->stringForKey(str<"HiveboxDataSource">())) {
    OVModel* model = OVModelGroup::class_()->defaultGroup()->modelNamed(str<"Hivebox">());
    KSMutableDictionary* connection = KSAutorelease(model->connectionDictionary()->mutableCopy());
    connection->setObject_forKey(source, str<"dataSource">());
    model->setConnectionDictionary(connection);
  }
  return self;
}

// A browser posts a form in the encoding its page came in.
VLResponse* dispatchRequest(Application* self, SEL cmd, VLRequest* request) {
  request->setDefaultFormValueEncoding(KSUTF8StringEncoding);
  return ks::sendSuper<VLResponse*>(&Application::_obrt_class, self, cmd, request);
}

// A page of a session that timed out or never was answers the page
// "Expired", which leads back to the list in a new session.
VLResponse* restorationError(Application* self, SEL, VLContext* context) {
  return ks::send<VLResponse*>(self->pageWithName_inContext(str<"Expired">(), context), ks::sel<"generateResponse">());
}

BOOL allowsConcurrentRequestHandling(Application*, SEL) { return YES; }

void openInitialURL(Application* self, SEL cmd) {
  auto meta = VLApplication::class_();
  if (meta->isDebuggingEnabled() || meta->autoOpenInBrowser()) {
    ks::sendSuper<void>(&Application::_obrt_class, self, cmd);
    return;
  }
  KSString* url = meta->isDirectConnectEnabled() ? self->_directConnectURL() : self->_webserverConnectURL();
  if (!url) return;
  // One log call is one line: the URL stands alone on its own, ready to be
  // copied. It is an argument, not the format: a URL may hold "%".
  self->logWithFormat(str<"Your application's URL is:">());
  self->logWithFormat(str<"%@">(), url);
}

}  // namespace

KS_CLASS_DEFINITION(Application, VLApplication);
KS_REGISTER_CLASS(Application, {ks::method<init>("init"), ks::method<dispatchRequest>("dispatchRequest:"),
                              ks::method<restorationError>("handleSessionRestorationErrorInContext:"),
                              ks::method<allowsConcurrentRequestHandling>("allowsConcurrentRequestHandling"),
                              ks::method<openInitialURL>("_openInitialURL")}, {}, {});
KS_CLASS_DEFINITION(Session, VLSession);
KS_REGISTER_CLASS(Session, {}, {}, {});
