// The category URLs of VLApplication: where the application can be reached
// (through the web server's adaptor, or directly on the primary adaptor's
// port), printed once it has launched and opened in a browser when asked;
// the extension of the application's wrapper; and the web server's
// configuration file, read once, from which the registration domain takes
// the adaptor URL.
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/files/KSUserDirectories.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSTask.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLAdaptor.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLMadeOnce.h"

namespace {

using ks::sel;
using ks::str;
using App = VLApplication;

KSString* adaptorURLOrSayWhy(App* self) {
  KSString* url = App::class_()->cgiAdaptorURL();
  if (!url) self->debugWithFormat(str<"No user default provided for key \"%@\"">(), VLCGIAdaptorURLKey);
  return url;
}

KSString* webserverConnectURL(App* self, SEL) {
  KSString* url = adaptorURLOrSayWhy(self);
  return url ? ks::format("%@/%@", url, self->name()) : nil;
}

KSString* directConnectURL(App* self, SEL) {
  KSString* url = adaptorURLOrSayWhy(self);
  if (!url) return nil;
  KSArray* adaptors = self->_adaptors;
  int port = adaptors && adaptors->count() > 0 ? ks::as<VLAdaptor>(adaptors->objectAtIndex(0))->port() : 0;
  if (port == 0) return nil;
  // Worked on a copy: the configured adaptor URL stays as it is.
  std::string text(url->cString(), url->cStringLength());
  size_t slashes = text.find("//");
  if (slashes == std::string::npos || slashes + 2 >= text.size()) return nil;
  size_t colon = text.find(':', slashes + 2);
  size_t slash = text.find('/', slashes + 2);
  size_t hostEnd = colon != std::string::npos ? colon : slash != std::string::npos ? slash : text.size();
  std::string path = slash != std::string::npos ? text.substr(slash) : "";
  if (colon != std::string::npos)
    return ks::format("%s:%d%s/%@", text.substr(0, hostEnd).c_str(), port, path.c_str(), self->name());
  if (path.size() > 1)
    return ks::format("%s:%d/%s/%@", text.substr(0, slash).c_str(), port, path.c_str() + 1, self->name());
  return ks::format("%s:%d/%@", text.substr(0, hostEnd).c_str(), port, self->name());
}

KSString* openURLProgramPath() {
  KSArray* libraries = KSSearchPathForDirectoriesInDomains(KSLibraryDirectory, KSSystemDomainMask, NO);
  KSString* library = libraries->count() > 0 ? ks::as<KSString>(libraries->lastObject()) : str<"">();
  return ks::format("%@/Velora/Executables/VLOpenURL", library)->stringByStandardizingPath();
}

void openURL(App* self, SEL, KSString* url) {
  KSString* program = openURLProgramPath();
  if (!KSFileManager::class_()->defaultManager()->fileExistsAtPath(program)) {
    self->logWithFormat(str<"VLApplication: Cannot launch browser -- unable to locate %@.">(), program);
    return;
  }
  KSTask::class_()->launchedTaskWithLaunchPath_arguments(program, KSArray::class_()->arrayWithObject(url));
}

void openInitialURL(App* self, SEL) {
  ks::AutoreleasePool pool;
  KSString* url = App::class_()->isDirectConnectEnabled() ? self->_directConnectURL() : self->_webserverConnectURL();
  if (!url) {
    self->debugWithFormat(str<"Unable to compute your application's URL.">());
    return;
  }
  // A log call is one line: the heading and the URL are one each, so that
  // the URL stands alone on its line, ready to be copied. It is an
  // argument, not the format: a URL may hold "%".
  bool opening = App::class_()->autoOpenInBrowser();
  self->debugWithFormat(opening ? str<"Opening application's URL in Browser:">() : str<"Your application's URL is:">());
  self->debugWithFormat(str<"%@">(), url);
  if (opening) self->_openURL(url);
}

// Worker threads may ask at once, so the first caller computes it for all.
velora::MadeOnce<KSString*> extension;

KSString* applicationExtension(App* self, SEL) {
  return extension.get([self] { return KSRetain(self->path()->pathExtension()); });
}

}  // namespace

namespace velora {

KSDictionary* readWebServerConfig() {
  KSArray* libraries = KSSearchPathForDirectoriesInDomains(KSLibraryDirectory, KSSystemDomainMask, NO);
  KSString* tail = str<"/Velora/Configuration/WebServerConfig.plist">();
  KSString* path = libraries->count() > 0 ? ks::as<KSString>(libraries->objectAtIndex(0))->stringByAppendingString(tail)
                                          : tail;
  return KSDictionary::class_()->dictionaryWithContentsOfFile(path);
}

}  // namespace velora

namespace {

// Read at the class's set-up, on the main thread, before any worker runs.
KSDictionary* webServerConfigDictionary(Class, SEL) {
  static bool read = false;
  static KSDictionary* config = nil;
  if (!read) {
    read = true;
    config = KSRetain(velora::readWebServerConfig());
  }
  return config;
}

}  // namespace

KS_REGISTER_CATEGORY(VLApplication, URLs,
                     {ks::method<openInitialURL>("_openInitialURL"),
                      ks::method<webserverConnectURL>("_webserverConnectURL"),
                      ks::method<directConnectURL>("_directConnectURL"), ks::method<openURL>("_openURL:"),
                      ks::method<applicationExtension>("_applicationExtension")},
                     {ks::method<webServerConfigDictionary>("_webServerConfigDictionary")});
