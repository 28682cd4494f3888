// KSProcessInfo: one shared instance whose environment, arguments, host name
// and name are built on first use under one lock, and the unique-string
// counter with its prefix, changed only under _KSUniqueStringCounterLock.
// Values that the program may replace are answered retained and
// autoreleased, so a replacement on another thread cannot free them under
// the caller.
#include "keelson/os/KSProcessInfo.h"

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/files/KSFileSystemRepresentation.h"
#include "keelson/files/KSUserDirectories.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSEnvironment.h"
#include "keelson/os/KSHostName.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSProcess.h"
#include "keelson/os/KSTime.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

std::mutex valuesLock;

// Guarded by _KSUniqueStringCounterLock: the count starts at -1, so the
// first string is numbered 1, and the prefix is remade whenever the count
// passes the largest 32-bit value.
uint32_t uniqueCounter = UINT32_MAX;
KSString* uniquePrefix = nullptr;

struct OperatingSystem {
  uint32_t number;
  KSString* name;
  KSString* platform;
};

const OperatingSystem operatingSystems[] = {
    {KSWindowsNTOperatingSystem, ks::str<"KSWindowsNTOperatingSystem">(), ks::str<"win32">()},
    {KSWindows95OperatingSystem, ks::str<"KSWindows95OperatingSystem">(), ks::str<"win32">()},
    {KSSolarisOperatingSystem, ks::str<"KSSolarisOperatingSystem">(), ks::str<"solaris">()},
    {KSHPUXOperatingSystem, ks::str<"KSHPUXOperatingSystem">(), ks::str<"hpux">()},
    {KSMACHOperatingSystem, ks::str<"KSMACHOperatingSystem">(), ks::str<"mach">()},
    {KSLinuxOperatingSystem, ks::str<"KSLinuxOperatingSystem">(), ks::str<"linux">()},
};

// File names and arguments in their file-system form: bytes that are not
// UTF-8 keep their values and give the same bytes back.
KSString* fileSystemString(const char* bytes) { return ks::files::stringWithFileSystemForm(bytes, strlen(bytes)); }

KSString* resolvedProcessPath() {
  const char* path = _KSProcessPath();
  if (char* resolved = realpath(path, nullptr)) {
    KSString* text = fileSystemString(resolved);
    free(resolved);
    return text;
  }
  return fileSystemString(path);
}

KSArray* argumentsFromProcess() {
  std::vector<id> arguments{resolvedProcessPath()};
  for (int i = 1; i < _KSArgc && _KSArgv && _KSArgv[i]; i++) arguments.push_back(fileSystemString(_KSArgv[i]));
  return KSArray::class_()->alloc()->initWithObjects_count(arguments.data(), uint32_t(arguments.size()));
}

id answer(id value) { return KSAutorelease(KSRetain(value)); }

// ---- Class side.

id processInfo(Class cls, SEL) {
  static id shared = ks::send<id>(ks::send<id>(cls, ks::sel<"alloc">()), ks::sel<"init">());
  return shared;
}

// ---- Instance side.

void dealloc(KSProcessInfo* self, SEL _cmd) {
  KSRelease(self->_environment);
  KSRelease(self->_arguments);
  KSRelease(self->_hostName);
  KSRelease(self->_name);
  ks::sendSuper<void>(&KSProcessInfo::_obrt_class, self, _cmd);
}

id environment(KSProcessInfo* self, SEL) {
  char** vector = _KSEnviron();
  if (!vector) return ks::environmentFromVector(nullptr);
  std::lock_guard<std::mutex> guard(valuesLock);
  if (!self->_environment) self->_environment = ks::as<KSDictionary>(KSRetain(ks::environmentFromVector(vector)));
  return self->_environment;
}

id arguments(KSProcessInfo* self, SEL) {
  std::lock_guard<std::mutex> guard(valuesLock);
  if (!self->_arguments) self->_arguments = argumentsFromProcess();
  return answer(self->_arguments);
}

void setArguments(KSProcessInfo* self, SEL, KSArray* arguments) {
  KSRetain(arguments);
  KSArray* old;
  {
    std::lock_guard<std::mutex> guard(valuesLock);
    old = self->_arguments;
    self->_arguments = arguments;
  }
  KSRelease(old);
}

id hostName(KSProcessInfo* self, SEL) {
  std::lock_guard<std::mutex> guard(valuesLock);
  if (!self->_hostName) self->_hostName = ks::as<KSString>(KSRetain(KSHostName()));
  return self->_hostName;
}

id processName(KSProcessInfo* self, SEL) {
  std::lock_guard<std::mutex> guard(valuesLock);
  if (!self->_name) self->_name = ks::as<KSString>(KSRetain(fileSystemString(_KSProcessName())));
  return answer(self->_name);
}

void setProcessName(KSProcessInfo* self, SEL, KSString* name) {
  KSString* copy = name ? name->copy() : nullptr;
  KSString* old;
  {
    std::lock_guard<std::mutex> guard(valuesLock);
    old = self->_name;
    self->_name = copy;
  }
  _KSSetLogProcessName(copy ? copy->UTF8String() : nullptr);
  KSRelease(old);
}

id globallyUniqueString(KSProcessInfo* self, SEL) {
  // Everything the prefix needs is worked out before the lock is taken.
  KSString* host = self->hostName();
  uint32_t nameHash = self->processName()->hash();
  ks::HeldLock lock(_KSUniqueStringCounterLock);
  uint32_t counter = ++uniqueCounter;
  if (static_cast<int32_t>(counter) <= 0) {
    auto start = static_cast<int>(std::fabs(std::trunc(_KSCurrentTime())));
    KSString* prefix = ks::format("%@_%d_%d_%d_", host ? host : ks::str<"">(), _KSProcessID(), start,
                                  static_cast<int>(nameHash));
    KSRelease(uniquePrefix);
    uniquePrefix = ks::as<KSString>(KSRetain(prefix));
    counter = uniqueCounter = 1;
  }
  KSString* prefix = ks::as<KSString>(KSRetain(uniquePrefix));
  lock.unlock();
  KSString* unique = ks::format("%@%d", prefix, static_cast<int>(counter));
  KSRelease(prefix);
  return unique;
}

id userName(KSProcessInfo*, SEL) { return KSUserName(); }
id userFullName(KSProcessInfo*, SEL) { return KSFullUserName(); }
id userHomeDirectory(KSProcessInfo*, SEL) { return KSHomeDirectory(); }

uint32_t operatingSystem(KSProcessInfo*, SEL) { return KSLinuxOperatingSystem; }

id operatingSystemName(KSProcessInfo* self, SEL) {
  uint32_t number = self->operatingSystem();
  for (const OperatingSystem& system : operatingSystems)
    if (system.number == number) return system.name;
  return ks::str<"KSUnknownOperatingSystem">();
}

id platformOSDictionary(KSProcessInfo*, SEL) {
  static KSDictionary* const table = [] {
    std::vector<id> names, platforms;
    for (const OperatingSystem& system : operatingSystems) {
      names.push_back(system.name);
      platforms.push_back(system.platform);
    }
    return KSDictionary::class_()->alloc()->initWithObjects_forKeys_count(platforms.data(), names.data(),
                                                                          uint32_t(names.size()));
  }();
  return table;
}

}  // namespace

namespace ks {

KSDictionary* environmentFromVector(char** vector) {
  std::vector<id> keys, values;
  for (char** entry = vector; entry && *entry; ++entry) {
    const char* equals = strchr(*entry, '=');
    if (!equals) continue;
    keys.push_back(KSString::class_()->stringWithCString_length(*entry, uint32_t(equals - *entry)));
    values.push_back(KSString::class_()->stringWithCString(equals + 1));
  }
  return KSDictionary::class_()->dictionaryWithObjects_forKeys_count(values.data(), keys.data(),
                                                                      uint32_t(keys.size()));
}

}  // namespace ks

KS_CLASS_DEFINITION(KSProcessInfo, KSObject);
KS_REGISTER_CLASS(KSProcessInfo,
                  {
                      ks::method<dealloc>("dealloc"),
                      ks::method<environment>("environment"),
                      ks::method<arguments>("arguments"),
                      ks::method<setArguments>("setArguments:"),
                      ks::method<hostName>("hostName"),
                      ks::method<processName>("processName"),
                      ks::method<setProcessName>("setProcessName:"),
                      ks::method<globallyUniqueString>("globallyUniqueString"),
                      ks::method<userName>("userName"),
                      ks::method<userFullName>("userFullName"),
                      ks::method<userHomeDirectory>("userHomeDirectory"),
                      ks::method<operatingSystem>("operatingSystem"),
                      ks::method<operatingSystemName>("operatingSystemName"),
                      ks::method<platformOSDictionary>("platformOSDictionary"),
                  },
                  {
                      ks::method<processInfo>("processInfo"),
                  },
                  {
                      ks::ivar<&KSProcessInfo::_environment>("environment"),
                      ks::ivar<&KSProcessInfo::_arguments>("arguments"),
                      ks::ivar<&KSProcessInfo::_hostName>("hostName"),
                      ks::ivar<&KSProcessInfo::_name>("name"),
                      ks::ivar<&KSProcessInfo::reserved>("reserved"),
                  });
