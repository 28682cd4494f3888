// A web application of the tests' own, whose main calls VLApplicationMain
// as a real program's does. Its application class registers a handler
// under "t" answering "t: <uri>" and the complete URL of "t/x", one under "quit" that terminates the
// application, one under "res" answering the URL of the Velora framework's
// resource "Languages.plist" for the request, and a default handler
// answering "default: <uri>". The
// environment variable VL_TEST_MODE chooses another start-up: "defaults"
// prints the settings one per line and exits, "alloc" prints the classes
// that alloc answers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLRequestHandler.h"
#include "velora/server/VLResourceManager.h"
#include "velora/server/VLResponse.h"

struct VLTestApplication : VLApplication {
  KS_CLASS_FACE(VLTestApplication)
};
struct VLOtherTestApplication : VLApplication {
  KS_CLASS_FACE(VLOtherTestApplication)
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

VLResponse* handleRequest(VLTestHandler* self, SEL, VLRequest* request) {
  if (!strcmp(self->_label, "res")) {
    VLResourceManager* resources = ks::as<VLApplication>(VLApp)->resourceManager();
    return textResponse(text(resources->urlForResourceNamed_inFramework_languages_request(
        str<"Languages.plist">(), str<"Velora">(), nil, request)));
  }
  std::string uri = text(ks::rootFace(ks::send<id>(request, sel<"uri">()))->description());
  if (!strcmp(self->_label, "quit")) ks::as<VLApplication>(VLApp)->terminate();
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

VLTestHandler* handlerLabelled(const char* label) {
  VLTestHandler* handler = VLTestHandler::class_()->handler();
  handler->_label = label;
  return handler;
}

void registerRequestHandlers(VLTestApplication* self, SEL) {
  ks::sendSuper<void>(&VLTestApplication::_obrt_class, self, sel<"registerRequestHandlers">());
  self->registerRequestHandler_forKey(handlerLabelled("t"), str<"t">());
  self->registerRequestHandler_forKey(handlerLabelled("quit"), str<"quit">());
  self->registerRequestHandler_forKey(handlerLabelled("res"), str<"res">());
  self->setDefaultRequestHandler(handlerLabelled("default"));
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
KS_REGISTER_CLASS(VLTestApplication, {ks::method<registerRequestHandlers>("registerRequestHandlers")}, {}, {});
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
