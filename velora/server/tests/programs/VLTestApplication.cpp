// A web application of the tests' own, whose main calls VLApplicationMain
// as a real program's does. Its application class registers a handler
// under "t" answering "t: <uri>" and the complete URL of "t/x", one under "quit" that terminates the
// application, one under "tomonitor" that also logs "to the monitor: <uri>" through the monitor link, one under
// "class" answering "class <name>: loaded" (or "absent") for the class named by the URI's last component,
// one under "classfromname" answering what KSClassFromString finds for the form value "name" before and while the
// application resolves scripted class names, and whether the earlier hook came back, one under "res" answering the URL of the Velora framework's
// resource "Languages.plist" for the request, and a default handler
// answering "default: <uri>". The
// environment variable VL_TEST_MODE chooses another start-up: "defaults"
// prints the settings one per line and exits, "alloc" prints the classes
// that alloc answers, "components" keeps the component request handler as
// the default: its page "Main" shows a counter and links whose actions
// raise it (element 0), raise an exception (1), answer a response object
// (2) or raise it slowly, showing when the action ran (3). Then
// VL_TEST_PAGE_CACHE sets the page cache size, VL_TEST_REFRESH=YES turns
// page refresh on backtrack on, VL_TEST_REFUSE=YES makes the instance
// refuse new sessions (without ending), and the handler "lookups" answers
// the component definitions looked up, one name a line, and "sessions" the
// live sessions ("active=<counted> allocated=<objects>"). VL_TEST_SESSION_IDS
// says how new sessions send their IDs: "cookies" (in cookies only) or
// "both"; unset, in URLs only. The pages Parent
// and Child are templates in the wrapper VL_TEST_WRAPPER names, which is
// then the application's main bundle; Child's action click counts up its
// clicks, which its binding pushes into Parent's. The template page Links
// repeats a link over its five rows: its action pick keeps the turn's
// index in clicked, a disabled link has the same action, away answers
// a 302 redirection to "/elsewhere", and a last link makes the page Parent. The direct actions are in
// VLTestDirectActions.cpp, the template page Forms in VLTestForms.cpp, the
// page Lists in VLTestLists.cpp and the template page Employees (a display
// group) in VLTestEmployees.cpp.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <mutex>
#include <type_traits>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLRequestHandler.h"
#include "velora/server/VLResourceManager.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSession.h"
#include "velora/pages/dynamic/VLRedirectionElement.h"
#include "velora/pages/elements/VLComponent.h"

struct VLTestApplication : VLApplication {
  KS_CLASS_FACE(VLTestApplication)
};
struct VLOtherTestApplication : VLApplication {
  KS_CLASS_FACE(VLOtherTestApplication)
};
// The components mode's page.
struct Main : VLComponent {
  KS_CLASS_FACE(Main)
  int _count;
  KSString* _slow;  // "<start>-<end>" in milliseconds of the last slow action
};
// The template pages' classes: their keys, and Child's action.
struct Parent : VLComponent {
  KS_CLASS_FACE(Parent)
  KSString* title;
  KSString* note;
  int clicks;
};
struct Child : VLComponent {
  KS_CLASS_FACE(Child)
  KSString* label;
  int clicks;
};
struct Links : VLComponent {
  KS_CLASS_FACE(Links)
  KSArray* rows;
  KSString* row;
  int turn;
  int clicked;
};
struct VLTestHandler : VLRequestHandler {
  KS_CLASS_FACE(VLTestHandler)
  const char* _label;
};

namespace {

using ks::sel;
using ks::str;

std::string text(KSString* s) { return s ? std::string(s->cString()) : "(nil)"; }

VLResponse* textResponse(const std::string& body) {
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  response->setHeader_forKey(str<"text/plain">(), str<"content-type">());
  response->setContent(KSData::class_()->dataWithBytes_length(body.data(), static_cast<uint32_t>(body.size())));
  return response;
}

VLResponse* answerLookUps();

VLResponse* handleRequest(VLTestHandler* self, SEL, VLRequest* request) {
  if (!strcmp(self->_label, "lookups")) return answerLookUps();
  if (!strcmp(self->_label, "sessions"))
    return textResponse("active=" + std::to_string(ks::as<VLApplication>(VLApp)->activeSessionsCount()) +
                        " allocated=" + std::to_string(velora::allocatedSessionCount()));
  if (!strcmp(self->_label, "res")) {
    VLResourceManager* resources = ks::as<VLApplication>(VLApp)->resourceManager();
    return textResponse(text(resources->urlForResourceNamed_inFramework_languages_request(
        str<"Languages.plist">(), str<"Velora">(), nil, request)));
  }
  std::string uri = text(ks::rootFace(ks::send<id>(request, sel<"uri">()))->description());
  if (!strcmp(self->_label, "quit")) ks::as<VLApplication>(VLApp)->terminate();
  if (!strcmp(self->_label, "class")) {
    KSString* name = ks::as<KSString>(ks::send<id>(request, sel<"uri">()))->lastPathComponent();
    return textResponse("class " + text(name) + ": " + (KSClassFromString(name) ? "loaded" : "absent") + "\n");
  }
  if (!strcmp(self->_label, "classfromname")) {
    KSString* name = ks::as<KSString>(request->formValueForKey(str<"name">()));
    auto savedHook = _KSAltClassNameFromString;
    auto named = [&] {
      Class found = KSClassFromString(name);
      return std::string(found ? class_getName(found) : "(nil)");
    };
    std::string before = named();
    ks::send<void>(VLApp, sel<"_setClassFromNameResolutionEnabled:">(), BOOL(YES));
    std::string with = named();
    ks::send<void>(VLApp, sel<"_setClassFromNameResolutionEnabled:">(), BOOL(NO));
    bool restored = _KSAltClassNameFromString == savedHook;
    return textResponse("before=" + before + " with=" + with + " hook " + (restored ? "restored" : "not restored") + "\n");
  }
  if (!strcmp(self->_label, "tomonitor"))
    ks::send<void>(VLApp, sel<"logToMonitorWithFormat:">(), str<"to the monitor: %s">(),
                   ks::FormatArgs<const char*>(uri.c_str()).list());
  // The URL back to the application, as the page of a web server's visitor would hold it.
  std::string complete;
  KS_DURING
    complete = text(request->_completeURLWithRequestHandlerKey_path_queryString_isSecure_port(str<"t">(), str<"x">(),
                                                                                               nil, NO, 0));
  KS_HANDLER
    complete = "raised " + text(localException->reason());
  KS_ENDHANDLER
  return textResponse(std::string(self->_label) + ": " + uri + "\ncomplete: " + complete + "\n");
}

// The definitions looked up, one name a line.
std::mutex lookUpsMutex;
std::string lookUps;

id loadDefinition(VLTestApplication* self, SEL cmd, KSString* name, KSString* language) {
  {
    std::lock_guard<std::mutex> held(lookUpsMutex);
    lookUps += text(name) + "\n";
  }
  return ks::sendSuper<id>(&VLTestApplication::_obrt_class, self, cmd, name, language);
}

VLResponse* answerLookUps() {
  std::lock_guard<std::mutex> held(lookUpsMutex);
  return textResponse(lookUps);
}

long long milliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void appendMain(Main* self, SEL, VLResponse* response, VLContext* context) {
  std::string head = "<html><body>Main count=" + std::to_string(self->_count) + " slow=" + text(self->_slow);
  response->appendContentString(KSString::class_()->stringWithCString(head.c_str()));
  context->appendZeroElementIDComponent();
  for (int link = 0; link < 4; link++) {
    response->appendContentString(str<" <a href=\"">());
    response->appendContentString(context->componentActionURL());
    response->appendContentString(str<"\">link</a>">());
    context->incrementLastElementIDComponent();
  }
  context->deleteLastElementIDComponent();
  response->appendContentString(str<"</body></html>\n">());
}

id invokeMain(Main* self, SEL, VLRequest*, VLContext* context) {
  std::string sender = text(context->senderID());
  if (sender == "0") self->_count++;
  if (sender == "1") ks::raise(KSGenericException, "the action failed");
  if (sender == "2") return textResponse("a response of the action\n");
  if (sender == "3") {
    long long start = milliseconds();
    usleep(400000);
    KSRelease(self->_slow);
    self->_slow = KSRetain(ks::format("%lld-%lld", start, milliseconds()));
  }
  return nil;
}

void mainDealloc(Main* self, SEL cmd) {
  KSRelease(self->_slow);
  ks::sendSuper<void>(&Main::_obrt_class, self, cmd);
}

void parentDealloc(Parent* self, SEL cmd) {
  KSRelease(self->title);
  KSRelease(self->note);
  ks::sendSuper<void>(&Parent::_obrt_class, self, cmd);
}

id click(Child* self, SEL) {
  self->clicks++;
  return nil;
}

void childDealloc(Child* self, SEL cmd) {
  KSRelease(self->label);
  ks::sendSuper<void>(&Child::_obrt_class, self, cmd);
}

id pick(Links* self, SEL) {
  self->clicked = self->turn;
  return nil;
}

id away(Links*, SEL) { return VLRedirectionElement::class_()->redirectionWithURL_permanent(str<"/elsewhere">(), NO); }

void linksDealloc(Links* self, SEL cmd) {
  KSRelease(self->rows);
  KSRelease(self->row);
  ks::sendSuper<void>(&Links::_obrt_class, self, cmd);
}

VLTestHandler* handlerLabelled(const char* label) {
  VLTestHandler* handler = VLTestHandler::class_()->handler();
  handler->_label = label;
  return handler;
}

// The wrapper the test names, else the program's own directory.
KSBundle* mainBundle(Class self, SEL cmd) {
  if (const char* wrapper = getenv("VL_TEST_WRAPPER"))
    return KSBundle::class_()->bundleWithPath(KSString::class_()->stringWithCString(wrapper));
  return ks::sendSuper<KSBundle*>(&VLTestApplication::_obrt_class, self, cmd);
}

id createSession(VLTestApplication* self, SEL cmd, VLRequest* request) {
  VLSession* session = ks::sendSuper<VLSession*>(&VLTestApplication::_obrt_class, self, cmd, request);
  const char* ids = getenv("VL_TEST_SESSION_IDS");
  if (session && ids) {
    session->setStoresIDsInCookies(YES);
    session->setStoresIDsInURLs(strcmp(ids, "both") ? NO : YES);
  }
  return session;
}

void registerRequestHandlers(VLTestApplication* self, SEL) {
  ks::sendSuper<void>(&VLTestApplication::_obrt_class, self, sel<"registerRequestHandlers">());
  self->registerRequestHandler_forKey(handlerLabelled("t"), str<"t">());
  self->registerRequestHandler_forKey(handlerLabelled("quit"), str<"quit">());
  self->registerRequestHandler_forKey(handlerLabelled("res"), str<"res">());
  self->registerRequestHandler_forKey(handlerLabelled("tomonitor"), str<"tomonitor">());
  self->registerRequestHandler_forKey(handlerLabelled("class"), str<"class">());
  self->registerRequestHandler_forKey(handlerLabelled("classfromname"), str<"classfromname">());
  const char* mode = getenv("VL_TEST_MODE");
  if (!mode || strcmp(mode, "components")) {
    self->setDefaultRequestHandler(handlerLabelled("default"));
    return;
  }
  self->registerRequestHandler_forKey(handlerLabelled("lookups"), str<"lookups">());
  self->registerRequestHandler_forKey(handlerLabelled("sessions"), str<"sessions">());
  if (const char* size = getenv("VL_TEST_PAGE_CACHE")) self->setPageCacheSize(static_cast<uint32_t>(atoi(size)));
  if (const char* refresh = getenv("VL_TEST_REFRESH"); refresh && !strcmp(refresh, "YES"))
    self->setPageRefreshOnBacktrackEnabled(YES);
  if (const char* refuse = getenv("VL_TEST_REFUSE"); refuse && !strcmp(refuse, "YES")) {
    self->_setShouldKill(NO);
    self->refuseNewSessions(YES);
  }
}

// ---- The modes that print instead of serving.

template <class T>
std::string shown(T value) {
  if constexpr (std::is_same_v<T, BOOL>) return value ? "YES" : "NO";
  else if constexpr (std::is_same_v<T, int>) return std::to_string(value);
  else return value ? text(ks::rootFace(value)->description()) : "(nil)";
}

void printDefaults() {
  auto meta = VLApplication::class_();
  // VL_TEST_SETTER names settings to set before any getter runs.
  const char* setter = getenv("VL_TEST_SETTER");
  if (setter && strstr(setter, "timeout")) meta->setSessionTimeOut(KSNumber::class_()->numberWithInt(-7));
  if (setter && strstr(setter, "port")) meta->setPort(KSNumber::class_()->numberWithInt(4321));
  if (setter && strstr(setter, "adaptor")) meta->setAdaptor(str<"SetAdaptor">());
  if (setter && strstr(setter, "unregister")) {
    // The framework's values are registered at the class's set-up; take the search path out again.
    meta->application();
    KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
    KSMutableDictionary* registered =
        KSAutorelease(defaults->volatileDomainForName(KSRegistrationDomain)->mutableCopy());
    registered->removeObjectForKey(KSProjectSearchPathKey);
    defaults->removeVolatileDomainForName(KSRegistrationDomain);
    defaults->setVolatileDomain_forName(registered, KSRegistrationDomain);
  }
  std::printf("frameworksBaseURL=%s\n", shown(meta->frameworksBaseURL()).c_str());
  std::printf("applicationBaseURL=%s\n", shown(meta->applicationBaseURL()).c_str());
  std::printf("sessionTimeOut=%s\n", shown(meta->sessionTimeOut()).c_str());
  std::printf("port=%s\n", shown(meta->port()).c_str());
  std::printf("adaptor=%s\n", shown(meta->adaptor()).c_str());
  std::printf("workerThreadCount=%s\n", shown(meta->workerThreadCount()).c_str());
  std::printf("listenQueueSize=%s\n", shown(meta->listenQueueSize()).c_str());
  std::printf("resourceRequestHandlerKey=%s\n", shown(meta->resourceRequestHandlerKey()).c_str());
  std::printf("isCachingEnabled=%s\n", shown(meta->isCachingEnabled()).c_str());
  std::printf("isDebuggingEnabled=%s\n", shown(meta->isDebuggingEnabled()).c_str());
  std::printf("repeatCount=%s\n", shown(meta->_garbageCollectionRepeatCount()).c_str());
  std::printf("lockDefaultEditingContext=%s\n", shown(meta->_lockDefaultEditingContext()).c_str());
  std::printf("requiresVLF35RequestHandling=%s\n", shown(meta->_requiresVLF35RequestHandling()).c_str());
  std::printf("requiresVLF35TemplateParser=%s\n", shown(meta->_requiresVLF35TemplateParser()).c_str());
  std::printf("requiresVLF35Scripting=%s\n", shown(meta->_requiresVLF35Scripting()).c_str());
  std::printf("sessionStoreClassName=%s\n", shown(meta->_sessionStoreClassName()).c_str());
  std::printf("allowsConcurrent=%s\n", shown(meta->_allowsConcurrentRequestHandling()).c_str());
  KS_DURING
    std::printf("projectSearchPath=%s\n", shown(meta->projectSearchPath()).c_str());
  KS_HANDLER
    std::printf("projectSearchPath raised %s: %s\n", text(localException->name()).c_str(),
                text(localException->reason()).c_str());
  KS_ENDHANDLER
}

void printAllocs() {
  Class chosen = VLApplicationClass(str<"VLTestApplication">());
  id first = ks::send<id>(chosen, sel<"alloc">());
  id other = ks::send<id>(VLOtherTestApplication::class_(), sel<"alloc">());
  id base = ks::send<id>(VLApplication::class_(), sel<"alloc">());
  std::printf("chosen=%s first=%s other=%s base=%s\n", class_getName(chosen), class_getName(first->isa),
              class_getName(other->isa), class_getName(base->isa));
  std::printf("unknown=%s\n", class_getName(VLApplicationClass(str<"NoSuchApplicationClass">())));
  KSRelease(first);
  KSRelease(other);
  KSRelease(base);
}

}  // namespace

KS_CLASS_DEFINITION(VLTestApplication, VLApplication);
KS_REGISTER_CLASS(VLTestApplication,
                  {ks::method<registerRequestHandlers>("registerRequestHandlers"),
                   ks::method<loadDefinition>("_loadComponentDefinitionWithName:language:"),
                   ks::method<createSession>("createSessionForRequest:")},
                  {ks::method<mainBundle>("_mainBundle")}, {});
KS_CLASS_DEFINITION(Main, VLComponent);
KS_REGISTER_CLASS(Main,
                  {ks::method<appendMain>("appendToResponse:inContext:"),
                   ks::method<invokeMain>("invokeActionForRequest:inContext:"), ks::method<mainDealloc>("dealloc")},
                  {}, {});
KS_CLASS_DEFINITION(Parent, VLComponent);
KS_REGISTER_CLASS(Parent, {ks::method<parentDealloc>("dealloc")}, {},
                  {ks::ivar<&Parent::title>("title"), ks::ivar<&Parent::note>("note"),
                   ks::ivar<&Parent::clicks>("clicks")});
KS_CLASS_DEFINITION(Child, VLComponent);
KS_REGISTER_CLASS(Child, {ks::method<click>("click"), ks::method<childDealloc>("dealloc")}, {},
                  {ks::ivar<&Child::label>("label"), ks::ivar<&Child::clicks>("clicks")});
KS_CLASS_DEFINITION(Links, VLComponent);
KS_REGISTER_CLASS(Links,
                  {ks::method<pick>("pick"), ks::method<away>("away"), ks::method<linksDealloc>("dealloc")}, {},
                  {ks::ivar<&Links::rows>("rows"), ks::ivar<&Links::row>("row"), ks::ivar<&Links::turn>("turn"),
                   ks::ivar<&Links::clicked>("clicked")});
KS_CLASS_DEFINITION(VLOtherTestApplication, VLApplication);
KS_REGISTER_CLASS(VLOtherTestApplication, {}, {}, {});
KS_CLASS_DEFINITION(VLTestHandler, VLRequestHandler);
KS_REGISTER_CLASS(VLTestHandler, {ks::method<handleRequest>("handleRequest:")}, {}, {});

int main(int argc, char** argv) {
  const char* mode = getenv("VL_TEST_MODE");
  std::string m = mode ? mode : "";
  if (m == "defaults" || m == "alloc") {
    ks::AutoreleasePool pool;
    if (m == "defaults") printDefaults();
    else printAllocs();
    std::fflush(stdout);
    return 0;
  }
  return VLApplicationMain("VLTestApplication", argc, argv);
}
