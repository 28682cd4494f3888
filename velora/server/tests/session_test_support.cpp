// The session tests' page object, statistics store, world and requests.
#include "velora/server/tests/session_test_support.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLSession.h"
#include "velora/server/VLSessionStore.h"

namespace {

using ks::sel;

KSString* pageName(VLTestPage* self, SEL) { return self->_name; }
BOOL isPage(VLTestPage* self, SEL) { return self->_page; }
void phase(VLTestPage* self, SEL, id, id) { self->_phases++; }
id invokePhase(VLTestPage* self, SEL, id, id) {
  self->_phases++;
  return self;
}
void pageDealloc(VLTestPage* self, SEL _cmd) {
  KSRelease(self->_name);
  ks::sendSuper<void>(&VLTestPage::_obrt_class, self, _cmd);
}

void created(VLTestStatisticsStore* self, SEL, id) { self->_created++; }
void terminating(VLTestStatisticsStore* self, SEL, id) { self->_terminated++; }
void recorded(VLTestStatisticsStore* self, SEL, id, id) { self->_recorded++; }
KSString* described(VLTestStatisticsStore* self, SEL, id, id) {
  return ks::format("response %d", ++self->_described);
}
KSString* logFile(VLTestStatisticsStore* self, SEL) { return self->_logFile; }
KSString* formatted(VLTestStatisticsStore*, SEL, KSString* text, id, id) { return ks::format("%@\n", text); }

}  // namespace

KS_CLASS_DEFINITION(VLTestPage, KSObject);
KS_REGISTER_CLASS(VLTestPage,
                  {ks::method<pageName>("name"), ks::method<isPage>("_isPage"),
                   ks::method<phase>("takeValuesFromRequest:inContext:"),
                   ks::method<invokePhase>("invokeActionForRequest:inContext:"),
                   ks::method<phase>("appendToResponse:inContext:"), ks::method<pageDealloc>("dealloc")},
                  {}, {});

KS_CLASS_DEFINITION(VLTestStatisticsStore, KSObject);
KS_REGISTER_CLASS(VLTestStatisticsStore,
                  {ks::method<created>("_applicationCreatedSession:"), ks::method<terminating>("_sessionTerminating:"),
                   ks::method<recorded>("recordStatisticsForResponse:inContext:"),
                   ks::method<described>("descriptionForResponse:inContext:"), ks::method<logFile>("logFile"),
                   ks::method<formatted>("formatDescription:forResponse:inContext:")},
                  {}, {});

namespace vltest {

SessionWorld::SessionWorld() : EngineWorld("Shop") {}

SessionWorld::~SessionWorld() { velora::forgetIDCookiePath(); }

VLApplication* SessionWorld::app() const { return ks::as<VLApplication>(VLApp); }

VLTestPage* page(const char* name, BOOL isPage) {
  VLTestPage* made = KSAutorelease(VLTestPage::class_()->alloc()->init());
  made->_name = KSRetain(KSString::class_()->stringWithCString(name));
  made->_page = isPage;
  return made;
}

VLRequest* request(const std::string& uri, std::initializer_list<std::pair<const char*, const char*>> headers) {
  KSMutableDictionary* all = KSMutableDictionary::class_()->dictionary();
  for (auto& [name, value] : headers)
    all->setObject_forKey(KSArray::class_()->arrayWithObject(KSString::class_()->stringWithCString(value)),
                          KSString::class_()->stringWithCString(name));
  return KSAutorelease(VLRequest::class_()->alloc()->initWithMethod_uri_httpVersion_headers_content_userInfo(
      ks::str<"GET">(), KSString::class_()->stringWithCString(uri.c_str()), ks::str<"HTTP/1.1">(), all, nil, nil));
}

}  // namespace vltest
