// _VLDynamicLoadFrameworks: loads the frameworks a program names in its
// settings. A name is tried as a framework directory relative to the
// current directory, then under each directory of DYLD_FRAMEWORK_PATH, then
// in the projects of the project search path; making an instance of the
// principal class registers the framework.
#include <cstdlib>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/os/KSBundle.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLDeployedBundle.h"
#include "velora/server/VLResourceManager.h"

namespace {

using ks::sel;

Class principalClassAt(KSString* path) {
  KSBundle* bundle = KSBundle::class_()->bundleWithPath(path);
  return bundle ? bundle->principalClass() : nullptr;
}

void dynamicLoadFrameworkNamed(KSString* name) {
  if (!name) return;
  KSString* base = name->stringByDeletingPathExtension();
  Class found = principalClassAt(base->stringByAppendingPathExtension(ks::str<"framework">()));
  if (const char* list = getenv("DYLD_FRAMEWORK_PATH"); !found && list) {
    std::string directories(list);
    for (size_t start = 0; !found && start <= directories.size();) {
      size_t colon = directories.find(':', start);
      std::string directory = directories.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      found = principalClassAt(ks::format("%@/%@.framework", KSString::class_()->stringWithUTF8String(directory.c_str()), base));
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  KSArray* lists = found ? nil : velora::allProjects();
  for (uint32_t i = 0; lists && !found && i < lists->count(); i++) {
    KSArray* projects = ks::as<KSArray>(lists->objectAtIndex(i));
    for (uint32_t j = 0; j < projects->count(); j++) {
      VLProjectBundle* project = ks::as<VLProjectBundle>(projects->objectAtIndex(j));
      if (!project->projectName()->isEqualToString(base)) continue;
      found = principalClassAt(ks::format("%@/%@.framework", project->projectPath(), project->projectName()));
    }
  }
  if (found) KSAutorelease(ks::send<id>(ks::send<id>(found, sel<"alloc">()), sel<"init">()));
}

}  // namespace

extern "C" void _VLDynamicLoadFrameworks(KSArray* names) {
  for (uint32_t i = 0; names && i < names->count(); i++) dynamicLoadFrameworkNamed(ks::as<KSString>(names->objectAtIndex(i)));
}
