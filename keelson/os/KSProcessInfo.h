// KSProcessInfo: the running process's arguments, environment, host name,
// name and operating system, and strings unique across hosts, processes and
// time. One shared instance; each value is worked out once, on first use,
// and the arguments and name may be replaced by the program at any time.
#pragma once

#include <cstdint>

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSString;

// Operating-system numbers; operatingSystemName answers each one's name as text.
enum : uint32_t {
  KSWindowsNTOperatingSystem = 1,
  KSWindows95OperatingSystem = 2,
  KSSolarisOperatingSystem = 3,
  KSHPUXOperatingSystem = 4,
  KSMACHOperatingSystem = 5,
  KSLinuxOperatingSystem = 6,
};

struct KSProcessInfo : KSObject {
  KSDictionary* _environment;
  KSArray* _arguments;
  KSString* _hostName;
  KSString* _name;
  void* reserved;

  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    Self* processInfo() { return ks::send<Self*>(this, ks::sel<"processInfo">()); }
  };
  KS_CLASS_FACE(KSProcessInfo)

  KSDictionary* environment() { return ks::send<KSDictionary*>(this, ks::sel<"environment">()); }
  // The program's path with its links resolved, then the arguments after
  // the first as the program received them.
  KSArray* arguments() { return ks::send<KSArray*>(this, ks::sel<"arguments">()); }
  void setArguments(KSArray* arguments) { ks::send<void>(this, ks::sel<"setArguments:">(), arguments); }
  KSString* hostName() { return ks::send<KSString*>(this, ks::sel<"hostName">()); }
  KSString* processName() { return ks::send<KSString*>(this, ks::sel<"processName">()); }
  // The log writes the new name from then on.
  void setProcessName(KSString* name) { ks::send<void>(this, ks::sel<"setProcessName:">(), name); }
  // "host_pid_start_namehash_N" with N counting up from 1 in this process.
  KSString* globallyUniqueString() { return ks::send<KSString*>(this, ks::sel<"globallyUniqueString">()); }
  // The effective user's account name, full name and home directory.
  KSString* userName() { return ks::send<KSString*>(this, ks::sel<"userName">()); }
  KSString* userFullName() { return ks::send<KSString*>(this, ks::sel<"userFullName">()); }
  KSString* userHomeDirectory() { return ks::send<KSString*>(this, ks::sel<"userHomeDirectory">()); }
  uint32_t operatingSystem() { return ks::send<uint32_t>(this, ks::sel<"operatingSystem">()); }
  KSString* operatingSystemName() { return ks::send<KSString*>(this, ks::sel<"operatingSystemName">()); }
  // Operating-system names to the platform names that pick files such as "Info-linux.plist".
  KSDictionary* platformOSDictionary() { return ks::send<KSDictionary*>(this, ks::sel<"platformOSDictionary">()); }
};

namespace ks {

// The environment dictionary that an environment vector gives: the key is
// the text before the first "=", the value the text after it; entries
// without "=" are left out. An empty dictionary for a null vector.
KSDictionary* environmentFromVector(char** vector);

}  // namespace ks
