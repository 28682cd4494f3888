// The engine tests' application class and world. The application answers
// each request with a plain-text echo: "method uri version", then one line
// "name: value" per header value in the request's order of header names,
// then "body:" and the body; for a URL ending in "/form" the count of its
// form values comes first.
#include "velora/server/tests/engine_test_support.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/registry/Registry.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLDefaultAdaptor.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"
#include "velora/server/tests/socket_test_support.h"

namespace {

using ks::sel;

std::string textOrEmpty(KSString* s) { return s ? std::string(s->cString(), s->cStringLength()) : ""; }

KSString* name(VLEchoApplication* self, SEL) { return self->_name; }

void engineDebugWithFormat(VLEchoApplication*, SEL, KSString*, KSArgList) {}

id dispatchRequest(VLEchoApplication* self, SEL, VLRequest* request) {
  self->_dispatched++;
  std::string uri = textOrEmpty(ks::send<KSString*>(ks::send<id>(request, sel<"uri">()), sel<"description">()));
  auto endsWith = [&](const char* tail) { return uri.size() >= strlen(tail) && uri.compare(uri.size() - strlen(tail), std::string::npos, tail) == 0; };
  if (endsWith("/raise")) ks::raise(KSGenericException, "%s", "raised by the application");
  if (endsWith("/empty")) return KSAutorelease(VLResponse::class_()->alloc()->init());
  std::ostringstream out;
  if (endsWith("/form")) out << "form values: " << request->formValues()->count() << "\n";
  out << textOrEmpty(request->method()) << " " << uri << " " << textOrEmpty(request->httpVersion()) << "\n";
  KSArray* keys = request->headerKeys();
  for (uint32_t i = 0; keys && i < keys->count(); i++) {
    KSString* key = ks::as<KSString>(keys->objectAtIndex(i));
    KSArray* values = request->headersForKey(key);
    for (uint32_t j = 0; j < values->count(); j++)
      out << textOrEmpty(key) << ": " << textOrEmpty(ks::as<KSString>(values->objectAtIndex(j))) << "\n";
  }
  if (request->_isUsingWebServer()) out << "through the web server\n";
  out << "body:";
  KSData* content = request->content();
  if (content) out << std::string(static_cast<const char*>(content->bytes()), content->length());
  std::string echo = out.str();
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  response->setHeader_forKey(ks::str<"text/plain">(), ks::str<"content-type">());
  response->setHeader_forKey(ks::str<"999">(), ks::str<"Content-Length">());
  response->setContent(KSData::class_()->dataWithBytes_length(echo.data(), static_cast<uint32_t>(echo.size())));
  return response;
}

void dealloc(VLEchoApplication* self, SEL) {
  KSRelease(self->_name);
  ks::sendSuper<void>(&VLEchoApplication::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(VLEchoApplication, VLApplication);
KS_REGISTER_CLASS(VLEchoApplication,
                  {
                      ks::method<name>("name"),
                      ks::method<engineDebugWithFormat>("debugWithFormat:"),
                      ks::method<dispatchRequest>("dispatchRequest:"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {}, {});

namespace vltest {

namespace {

// The registration domain's values that setDefaults replaced, by name (nil
// where there was none), kept until the world ends: the standard defaults
// outlive the test.
std::vector<std::pair<KSString*, id>> replacedDefaults;

void restoreReplacedDefaults() {
  if (replacedDefaults.empty()) return;
  KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
  KSMutableDictionary* registration = KSMutableDictionary::class_()->dictionary();
  if (KSDictionary* current = defaults->volatileDomainForName(KSRegistrationDomain))
    registration->addEntriesFromDictionary(current);
  for (auto& [key, value] : replacedDefaults) {
    if (value)
      registration->setObject_forKey(value, key);
    else
      registration->removeObjectForKey(key);
    KSRelease(key);
    KSRelease(value);
  }
  replacedDefaults.clear();
  defaults->setVolatileDomain_forName(registration, KSRegistrationDomain);
}

}  // namespace

EngineWorld::EngineWorld(const char* appName, bool withTemp) {
  char pattern[] = "/tmp/vlengineXXXXXX";
  directory = mkdtemp(pattern);
  std::filesystem::create_directories(directory + "/registry");
  setenv("TARVO_REGISTRY_DIR", (directory + "/registry").c_str(), 1);
  if (withTemp) {
    registry::Key key = nullptr;
    registry::createKey(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvo\\Velora\\Configuration", "", &key);
    registry::setValue(key, "TEMP", registry::REG_SZ, directory.c_str(), static_cast<uint32_t>(directory.size() + 1));
    registry::closeKey(key);
  }
  VLEchoApplication* app = VLEchoApplication::class_()->alloc()->init();
  app->_name = KSRetain(KSString::class_()->stringWithCString(appName));
  VLApp = app;
}

EngineWorld::~EngineWorld() {
  restoreReplacedDefaults();
  // The repeating timer holds the application; without it the release frees it.
  ks::as<VLApplication>(VLApp)->cancelInitialTimer();
  KSRelease(VLApp);
  VLApp = nil;
  std::filesystem::remove_all(directory);
}

std::string EngineWorld::conf() const {
  std::ifstream in(directory + "/Velora.conf");
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

void setDefaults(const std::vector<std::pair<const char*, id>>& values) {
  KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
  KSDictionary* registration = defaults->volatileDomainForName(KSRegistrationDomain);
  std::vector<id> objects, keys;
  for (auto& [key, value] : values) {
    KSString* name = KSString::class_()->stringWithCString(key);
    keys.push_back(name);
    objects.push_back(value);
    bool kept = false;
    for (auto& replaced : replacedDefaults) kept = kept || replaced.first->isEqualToString(name);
    if (!kept) replacedDefaults.emplace_back(KSRetain(name), KSRetain(registration ? registration->objectForKey(name) : nil));
  }
  defaults->registerDefaults(KSDictionary::class_()->dictionaryWithObjects_forKeys_count(
      objects.data(), keys.data(), static_cast<uint32_t>(keys.size())));
}

KSDictionary* arguments(int port, int workers, bool absentCount) {
  std::vector<id> objects, keys;
  if (port) {
    keys.push_back(VLPortKey);
    objects.push_back(KSNumber::class_()->numberWithInt(port));
  }
  if (!absentCount) {
    keys.push_back(VLWorkerThreadCountKey);
    objects.push_back(KSNumber::class_()->numberWithInt(workers));
  }
  return KSDictionary::class_()->dictionaryWithObjects_forKeys_count(objects.data(), keys.data(),
                                                                     static_cast<uint32_t>(keys.size()));
}

VLDefaultAdaptor* makeAdaptor(KSDictionary* args) {
  return ks::as<VLDefaultAdaptor>(
      VLDefaultAdaptor::class_()->alloc()->initWithName_arguments(ks::str<"VLDefaultAdaptor">(), args));
}

std::string exchange(VLDefaultAdaptor* adaptor, int client, const std::string& request, const std::string& until,
                     int limitMs) {
  sendAll(client, request);
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < end && got.find(until) == std::string::npos) {
    if (!adaptor->dispatchesRequestsConcurrently()) adaptor->runOnce();
    pollfd p{client, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    char buffer[65536];
    ssize_t n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

}  // namespace vltest
