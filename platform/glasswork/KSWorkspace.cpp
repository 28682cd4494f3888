// The methods of KSWorkspace. Every start goes through launch(): the
// program is looked up (Executables, then PATH), then handed with its
// argument vector to the hook or to KSTask; each refusal logs one line
// saying what was missing.
#include "platform/glasswork/KSWorkspace.h"

#include <unistd.h>

#include <cstdlib>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/files/KSUserDirectories.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSTask.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"

namespace {

gw::LaunchHook& hook() {
  static gw::LaunchHook installed;
  return installed;
}

bool runnable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// The program's path: a name with "/" as it is, else the first runnable
// one in Executables and along PATH; "" when there is none.
std::string lookUp(const std::string& name) {
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) return runnable(name) ? name : "";
  std::vector<std::string> directories = {std::string(KSTarvoRootDirectory()->UTF8String()) + "/Executables"};
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  for (size_t start = 0; start <= rest.size();) {
    size_t end = rest.find(':', start);
    if (end == std::string::npos) end = rest.size();
    // An empty entry means the current directory, which programs are never taken from here.
    if (end > start) directories.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  for (const std::string& d : directories)
    if (runnable(d + "/" + name)) return d + "/" + name;
  return "";
}

BOOL launch(KSString* name, const std::vector<std::string>& arguments) {
  std::string program = lookUp(name->UTF8String());
  if (program.empty()) {
    KSLog(ks::str<"workspace: no program \"%@\" in Executables or along PATH">(), name);
    return NO;
  }
  if (hook()) {
    if (hook()(program, arguments)) return YES;
    KSLog(ks::str<"workspace: %s did not start">(), program.c_str());
    return NO;
  }
  KSMutableArray* argv = KSMutableArray::class_()->array();
  for (const std::string& a : arguments) argv->addObject(KSString::class_()->stringWithUTF8String(a.c_str()));
  BOOL started = NO;
  KS_DURING
    KSTask::class_()->launchedTaskWithLaunchPath_arguments(KSString::class_()->stringWithUTF8String(program.c_str()),
                                                           argv);
    started = YES;
  KS_HANDLER
    KSLog(ks::str<"workspace: %s did not start: %@">(), program.c_str(), localException->reason());
  KS_ENDHANDLER
  return started;
}

id shared(Class self, SEL) {
  static KSWorkspace* workspace = ks::asClass<KSWorkspace>(self)->alloc()->init();
  return workspace;
}

BOOL launchApplication(KSWorkspace*, SEL, KSString* name) {
  if (!name) {
    KSLog(ks::str<"workspace: no program named">());
    return NO;
  }
  return launch(name, {});
}

BOOL openWith(KSWorkspace*, SEL, KSString* path, KSString* program) {
  if (!path) {
    KSLog(ks::str<"workspace: no file to open">());
    return NO;
  }
  if (!KSFileManager::class_()->defaultManager()->fileExistsAtPath(path)) {
    KSLog(ks::str<"workspace: no file %@ to open">(), path);
    return NO;
  }
  if (!program) {
    KSDictionary* viewers = KSUserDefaults::class_()->standardUserDefaults()->dictionaryForKey(
        ks::str<"KSWorkspaceViewers">());
    KSString* extension = path->pathExtension();
    id viewer = viewers ? viewers->objectForKey(extension) : nil;
    if (!viewer || !ks::rootFace(viewer)->isKindOfClass(KSString::class_())) {
      KSLog(ks::str<"workspace: no viewer for the extension \"%@\" of %@ (the default KSWorkspaceViewers)">(),
            extension, path);
      return NO;
    }
    program = ks::as<KSString>(viewer);
  }
  return launch(program, {path->UTF8String()});
}

BOOL openFile(KSWorkspace* self, SEL, KSString* path) { return openWith(self, nullptr, path, nil); }

}  // namespace

namespace gw {
void setLaunchHook(LaunchHook h) { hook() = std::move(h); }
}  // namespace gw

KS_CLASS_DEFINITION(KSWorkspace, KSObject);
KS_REGISTER_CLASS(KSWorkspace,
                  {
                      ks::method<launchApplication>("launchApplication:"),
                      ks::method<openFile>("openFile:"),
                      ks::method<openWith>("openFile:withApplication:"),
                  },
                  {
                      ks::method<shared>("sharedWorkspace"),
                  });
