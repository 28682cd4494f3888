#include "adaptor_loading_fixtures.h"

#include <stdlib.h>

#include <fstream>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"

namespace {

OVAdaptorContext* createContext(AdaptorTestLinked* self, SEL) {
  return AdaptorTestContext::class_()->alloc()->initWithAdaptor(self)->autorelease();
}
OVAdaptorChannel* createChannel(AdaptorTestContext* self, SEL) {
  return AdaptorTestChannel::class_()->alloc()->initWithAdaptorContext(self)->autorelease();
}
BOOL isOpen(AdaptorTestChannel* self, SEL) { return self->open; }
id refuseName(AdaptorTestRefusing* self, SEL, KSString*) {
  self->release();
  return nil;
}

}  // namespace

KS_CLASS_DEFINITION(AdaptorTestLinked, OVAdaptor);
KS_REGISTER_CLASS(AdaptorTestLinked, {ks::method<createContext>("createAdaptorContext")});
KS_CLASS_DEFINITION(AdaptorTestRefusing, OVAdaptor);
KS_REGISTER_CLASS(AdaptorTestRefusing, {ks::method<refuseName>("initWithName:")});
KS_CLASS_DEFINITION(AdaptorTestContext, OVAdaptorContext);
KS_REGISTER_CLASS(AdaptorTestContext, {ks::method<createChannel>("createAdaptorChannel")});
KS_CLASS_DEFINITION(AdaptorTestChannel, OVAdaptorChannel);
KS_REGISTER_CLASS(AdaptorTestChannel, {ks::method<isOpen>("isOpen")}, {},
                  {ks::ivar<&AdaptorTestChannel::open>("open")});

namespace adaptortest {

namespace fs = std::filesystem;

KSString* S(const std::string& text) { return KSString::class_()->stringWithUTF8String(text.c_str()); }

void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

LibraryRoot::LibraryRoot() {
  char pattern[] = "/tmp/ovadaptor-rootXXXXXX";
  root_ = mkdtemp(pattern);
  if (const char* old = getenv("TARVO_ROOT")) previous_ = old;
  setenv("TARVO_ROOT", root_.c_str(), 1);
}

void LibraryRoot::restoreVariable() {
  if (restored_) return;
  restored_ = true;
  if (previous_)
    setenv("TARVO_ROOT", previous_->c_str(), 1);
  else
    unsetenv("TARVO_ROOT");
}

LibraryRoot::~LibraryRoot() {
  restoreVariable();
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void LibraryRoot::writeInfo(const fs::path& dir, const std::string& file, const std::string& plist) {
  writeText(dir / "Resources" / file, plist);
}

std::string adaptorInfo(const std::string& className) {
  return "{OVAdaptorClassName = " + className + "; OVAdaptorMajorVersion = 2;}";
}

const LoadedModule& loadedModule() {
  static const LoadedModule module = [] {
    LoadedModule m;
    ks::AutoreleasePool pool;
    m.knownBefore = KSClassFromString(S("TestOVAdaptor")) != nullptr;
    // The directory stays for the process: the bundle of the loaded class
    // keeps reading its resources from there.
    static LibraryRoot kept;
    LibraryRoot* root = &kept;
    m.framework = root->frameworks() / "TestOVAdaptor.framework";
    fs::create_directories(root->frameworks());
    fs::copy(OV_TEST_ADAPTOR_FRAMEWORK, m.framework, fs::copy_options::recursive);
    Raised raised = raisedBy([&] { m.cls = OVAdaptor::class_()->classForAdaptorNamed(S("Test")); });
    m.raised = raised.reason;
    root->restoreVariable();
    return m;
  }();
  return module;
}

}  // namespace adaptortest
