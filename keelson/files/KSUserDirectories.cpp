// The user's and the system's directories. The name, full name and home
// directory of the current user are cached once made; every cache is a
// string retained for the life of the process and published atomically, so
// threads racing on first use each compute the same value.
#include "keelson/files/KSUserDirectories.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/files/KSFileSystemRepresentation.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSDirectoryCalls.h"
#include "keelson/os/KSEnvironment.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

std::atomic<KSString*> cachedUserName{nullptr}, cachedFullName{nullptr}, cachedHome{nullptr};

// Keeps the first value published; a later one is released.
KSString* publish(std::atomic<KSString*>* cache, KSString* value) {
  KSString* expected = nullptr;
  value = value->copy();
  if (cache->compare_exchange_strong(expected, value, std::memory_order_acq_rel)) return value;
  value->release();
  return expected;
}

// The account database's entry of a user (the effective user for a null
// name), as the fields callers here read.
struct Account {
  std::string name, gecos, home;
};

bool accountOf(const char* name, Account* out) {
  struct passwd record, *found = nullptr;
  std::vector<char> buffer(16384);
  int error = name ? getpwnam_r(name, &record, buffer.data(), buffer.size(), &found)
                   : getpwuid_r(geteuid(), &record, buffer.data(), buffer.size(), &found);
  if (error != 0 || !found) return false;
  out->name = found->pw_name ? found->pw_name : "";
  out->gecos = found->pw_gecos ? found->pw_gecos : "";
  out->home = found->pw_dir ? found->pw_dir : "";
  return true;
}

KSString* rootWith(const char* component) {
  return KSCorlissRootDirectory()->stringByAppendingPathComponent(ks::files::stringWithFileSystemForm(component, strlen(component)));
}

// The search-path table: per kind, the directory of each domain, in the
// order user, local, network, system. A leading "~" is the user's home;
// "@" stands for the installation root. docs/files.md shows the table.
struct SearchPathEntry {
  KSSearchPathDirectory kind;
  KSSearchPathDomainMask domain;
  const char* path;
};
constexpr SearchPathEntry kSearchPaths[] = {
    {KSLibraryDirectory, KSUserDomainMask, "~/Library"},
    {KSLibraryDirectory, KSLocalDomainMask, "@/Local/Library"},
    {KSLibraryDirectory, KSSystemDomainMask, "@"},
    {KSDeveloperDirectory, KSUserDomainMask, "~/Developer"},
    {KSDeveloperDirectory, KSLocalDomainMask, "@/Local/Developer"},
    {KSDeveloperDirectory, KSSystemDomainMask, "@/Developer"},
    {KSDocumentationDirectory, KSUserDomainMask, "~/Documentation"},
    {KSDocumentationDirectory, KSLocalDomainMask, "@/Local/Documentation"},
    {KSDocumentationDirectory, KSSystemDomainMask, "@/Documentation"},
};

KSString* searchPath(const char* entry, BOOL expandTilde) {
  if (entry[0] == '@') return entry[1] ? rootWith(entry + 2) : KSCorlissRootDirectory();
  KSString* path = ks::files::stringWithFileSystemForm(entry, strlen(entry));
  return expandTilde ? path->stringByExpandingTildeInPath() : path;
}

}  // namespace

extern "C" {

KSString* KSUserName(void) {
  if (KSString* name = cachedUserName.load(std::memory_order_acquire)) return name;
  Account account;
  std::string name;
  if (accountOf(nullptr, &account)) {
    name = account.name;
  } else if (const char* user = _KSGetEnvironmentVariable("USER")) {
    name = user;
  }
  return publish(&cachedUserName, ks::files::stringWithFileSystemForm(name));
}

KSString* KSFullUserName(void) {
  if (KSString* name = cachedFullName.load(std::memory_order_acquire)) return name;
  Account account;
  std::string full;
  if (accountOf(nullptr, &account)) full = account.gecos.substr(0, account.gecos.find(','));
  return publish(&cachedFullName, ks::files::stringWithFileSystemForm(full));
}

KSString* KSHomeDirectoryForUser(KSString* user) {
  KSString* current = KSUserName();
  bool forCurrent = !user || user->isEqualToString(current);
  std::string home;
  const char* fromEnvironment = forCurrent ? _KSGetEnvironmentVariable("HOME") : nullptr;
  if (fromEnvironment && *fromEnvironment) {
    home = fromEnvironment;
  } else {
    std::string name;
    Account account;
    if (forCurrent ? accountOf(nullptr, &account)
                   : (ks::files::fileSystemForm(user, &name) && accountOf(name.c_str(), &account)))
      home = account.home;
  }
  if (home.empty()) return nil;
  KSString* path = ks::files::stringWithFileSystemForm(home)->stringByStandardizingPath();
  if (!user) {
    // A replaced value may still be in a caller's hands: it is kept.
    static std::mutex retiredLock;
    static auto* retired = new std::vector<KSString*>;  // lives as long as the process
    if (KSString* old = cachedHome.exchange(path->copy(), std::memory_order_acq_rel)) {
      std::lock_guard<std::mutex> hold(retiredLock);
      retired->push_back(old);
    }
  }
  return path;
}

KSString* KSHomeDirectory(void) {
  if (KSString* home = cachedHome.load(std::memory_order_acquire)) return home;
  return KSHomeDirectoryForUser(nil);
}

KSString* KSTemporaryDirectory(void) {
  char buffer[4096];
  if (!_KSTempDirectory(buffer, sizeof buffer)) return nil;
  return ks::files::stringWithFileSystemForm(buffer, strlen(buffer))->stringByStandardizingPath();
}

KSString* KSCorlissRootDirectory(void) {
  const char* root = _KSGetEnvironmentVariable("TARVO_ROOT");
  if (!root || !*root) {
    const std::string& installed = ks::libraryRootPath();
    if (installed.empty()) return ks::str<"/">();
    return ks::files::stringWithFileSystemForm(installed.data(), installed.size());
  }
  return ks::files::stringWithFileSystemForm(root, strlen(root))->stringByStandardizingPath();
}

KSString* KSTarvoRootDirectory(void) { return KSCorlissRootDirectory(); }

KSArray* KSSearchPathForDirectoriesInDomains(KSSearchPathDirectory kind, KSSearchPathDomainMask mask,
                                             BOOL expandTilde) {
  id paths[4];
  uint32_t count = 0;
  for (const SearchPathEntry& entry : kSearchPaths)
    if (entry.kind == kind && (entry.domain & mask)) paths[count++] = searchPath(entry.path, expandTilde);
  if (count == 0) return ks::as<KSArray>(__KSEmptyArray);
  return KSArray::class_()->arrayWithObjects_count(paths, count);
}

KSArray* KSStandardApplicationPaths(void) {
  return KSArray::class_()->arrayWithObjects(ks::str<"~/Applications">()->stringByExpandingTildeInPath(),
                                             rootWith("Local/Applications"), rootWith("Executables"));
}

KSArray* KSStandardLibraryPaths(void) {
  return KSArray::class_()->arrayWithObjects(ks::str<"~/Library">()->stringByExpandingTildeInPath(),
                                             rootWith("Local/Library"), KSCorlissRootDirectory());
}

}  // extern "C"
