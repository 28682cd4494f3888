// The resource tests' fixtures and stand-ins. The application class's
// _mainBundle, replaced by this program's category, answers the fixture
// wrapper while a ResourceFixtures lives and the program's own bundle
// otherwise. The fixtures' templates hold one VLResourceTestText each, which
// counts the templates read.
#include "velora/server/tests/resources_test_support.h"

#include <sys/stat.h>
#include <utime.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/os/KSBundle.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/objects/KSLogFormat.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/elements/VLDynamicElement.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLDeployedBundle.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResourceManager.h"

struct VLResourceTestText : VLDynamicElement {
  KS_CLASS_FACE(VLResourceTestText)
  KSString* _keyPath;  // of its value binding
};

namespace {

std::string fixtureMainBundle;
std::atomic<int> parsed{0};

KSBundle* mainBundle(Class, SEL) {
  if (fixtureMainBundle.empty()) return KSBundle::class_()->mainBundle();
  return KSBundle::class_()->bundleWithPath(KSString::class_()->stringWithCString(fixtureMainBundle.c_str()));
}

id initText(VLResourceTestText* self, SEL, KSString*, KSDictionary* associations, VLElement*) {
  self = ks::as<VLResourceTestText>(ks::sendSuper<id>(&VLResourceTestText::_obrt_class, self, ks::sel<"init">()));
  auto* value = ks::as<VLAssociation>(associations->objectForKey(ks::str<"value">()));
  self->_keyPath = KSRetain(value ? value->_keyPath() : nil);
  parsed++;
  return self;
}

KSString* textDescription(VLResourceTestText* self, SEL) { return ks::format("{%@}", self->_keyPath); }

void textDealloc(VLResourceTestText* self, SEL cmd) {
  KSRelease(self->_keyPath);
  ks::sendSuper<void>(&VLResourceTestText::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(VLResourceTestText, VLDynamicElement);
KS_REGISTER_CLASS(VLResourceTestText,
                  {ks::method<initText>("initWithName:associations:template:"),
                   ks::method<textDescription>("description"), ks::method<textDealloc>("dealloc")},
                  {});
KS_REGISTER_CATEGORY(VLApplication, VLResourceTests, {}, {ks::method<mainBundle>("_mainBundle")});

namespace vltest {

namespace {

// One directory per process: the application's path, the bundles and the
// manager's caches are process-wide and keep the paths they first saw, so
// every test of a process finds the fixtures at the same place, copied
// afresh.
const std::string& processFixtureRoot() {
  // Never destroyed: the directory goes at exit, after static destructors.
  static const std::string& root = *[] {
    char pattern[] = "/tmp/vlresourcesXXXXXX";
    auto* made = new std::string(mkdtemp(pattern));
    atexit([] { std::filesystem::remove_all(processFixtureRoot()); });
    return made;
  }();
  return root;
}

void removeContents(const std::string& directory) {
  for (const auto& entry : std::filesystem::directory_iterator(directory)) std::filesystem::remove_all(entry.path());
}

}  // namespace

ResourceFixtures::ResourceFixtures() : root(processFixtureRoot()) {
  removeContents(root);
  std::filesystem::copy(std::string(TARVO_SOURCE_DIR) + "/velora/server/tests/data", root,
                        std::filesystem::copy_options::recursive);
  fixtureMainBundle = root + "/Shop.vla";
}

ResourceFixtures::~ResourceFixtures() {
  fixtureMainBundle.clear();
  removeContents(root);
}

KSString* ResourceFixtures::path(const std::string& relative) const {
  return KSString::class_()->stringWithCString((root + "/" + relative).c_str());
}

void ResourceFixtures::write(const std::string& relative, const std::string& text) const {
  std::filesystem::path file = root + "/" + relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

void ResourceFixtures::touch(const std::string& relative, int seconds) const {
  struct stat info;
  std::string file = root + "/" + relative;
  stat(file.c_str(), &info);
  struct utimbuf times = {info.st_atime + seconds, info.st_mtime + seconds};
  utime(file.c_str(), &times);
}

VLResourceManager* ResourceWorld::manager() const { return ks::as<VLApplication>(VLApp)->resourceManager(); }

void ResourceWorld::addFixtureFrameworks() const {
  for (const char* name : {"Extras", "Tools"})
    manager()->_frameworkProjectBundles->setObject_forKey(
        VLDeployedBundle::class_()->bundleWithPath(fixtures.path(std::string(name) + ".framework")),
        KSString::class_()->stringWithCString(name));
}

KSArray* languages(std::initializer_list<const char*> names) {
  KSMutableArray* all = KSMutableArray::class_()->array();
  for (const char* name : names) all->addObject(KSString::class_()->stringWithCString(name));
  return all;
}

VLRequest* resourceRequest(const std::string& uri, bool viaWebServer) {
  KSMutableDictionary* headers = KSMutableDictionary::class_()->dictionary();
  if (viaWebServer)
    headers->setObject_forKey(KSArray::class_()->arrayWithObject(ks::str<"4">()), ks::str<"x-velora-adaptor-version">());
  return KSAutorelease(VLRequest::class_()->alloc()->initWithMethod_uri_httpVersion_headers_content_userInfo(
      ks::str<"GET">(), KSString::class_()->stringWithCString(uri.c_str()), ks::str<"HTTP/1.1">(), headers, nil, nil));
}

int templatesParsed() { return parsed.load(); }

}  // namespace vltest
