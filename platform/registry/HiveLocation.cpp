// Resolution of hive directories from the environment, read afresh on every
// call so that a test (or a program) that changes the environment is
// followed. Nothing here touches the file system except the user database
// lookup for a home directory when HOME is unset and, once, the resolution
// of this library's own path.
#include "platform/registry/HiveLocation.h"

#include <dlfcn.h>
#include <limits.h>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace registry {

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string homeDirectory() {
  std::string home = environment("HOME");
  if (!home.empty()) return home;
  const passwd* entry = getpwuid(getuid());
  return entry && entry->pw_dir ? std::string(entry->pw_dir) : std::string();
}

}  // namespace

// The store links nothing of the project, so it finds its place itself.
const std::string& installationRoot() {
  static const std::string root = [] {
    Dl_info info;
    char resolved[PATH_MAX];
    if (!dladdr(reinterpret_cast<void*>(&installationRoot), &info) || !info.dli_fname ||
        !realpath(info.dli_fname, resolved))
      return std::string();
    std::string path(resolved);
    size_t file = path.rfind('/');
    if (file == std::string::npos || file == 0) return std::string();
    size_t directory = path.rfind('/', file - 1);
    if (directory == std::string::npos || path.compare(directory + 1, file - directory - 1, "Executables") != 0)
      return std::string();
    return directory == 0 ? std::string("/") : path.substr(0, directory);
  }();
  return root;
}

const char* hiveName(Hive hive) {
  switch (hive) {
    case Hive::classesRoot: return "HKEY_CLASSES_ROOT";
    case Hive::currentUser: return "HKEY_CURRENT_USER";
    case Hive::localMachine: return "HKEY_LOCAL_MACHINE";
    case Hive::users: return "HKEY_USERS";
  }
  return "";
}

bool locateHive(Hive hive, HiveLocation& location) {
  bool user = hive == Hive::currentUser;
  std::string directory = environment("TARVO_REGISTRY_DIR");
  if (!directory.empty()) {
    // One directory for every hive: it must be as private as the user's.
    location.directoryMode = 0700;
  } else if (user) {
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') {
      std::string home = homeDirectory();
      if (home.empty()) return false;
      config = withoutTrailingSlashes(home) + "/.config";
    }
    directory = withoutTrailingSlashes(config) + "/tarvo-registry";
    location.directoryMode = 0700;
  } else {
    std::string root = environment("TARVO_ROOT");
    if (root.empty()) root = installationRoot();
    if (root.empty()) return false;
    root = withoutTrailingSlashes(root);
    directory = (root == "/" ? std::string() : root) + "/Registry";
    location.directoryMode = 0755;
  }
  location.directory = withoutTrailingSlashes(directory);
  std::string base = location.directory + "/" + hiveName(hive);
  location.hivePath = base + ".hive";
  location.lockPath = base + ".lock";
  location.newPath = base + ".new";
  location.fileMode = user ? 0600 : 0644;
  return true;
}

}  // namespace registry
