// Where the four hives live. The current user's hive sits in a directory of
// its own in the user's configuration directory and is private to the user;
// the other hives sit under the installation root (TARVO_ROOT, else the
// tree the library lies in). TARVO_REGISTRY_DIR, when set and not empty,
// holds all four instead.
#pragma once

#include <string>
#include <sys/types.h>

namespace registry {

enum class Hive { classesRoot, currentUser, localMachine, users };

struct HiveLocation {
  std::string directory;  // without a trailing slash
  std::string hivePath;   // directory + "/<HIVE NAME>.hive"
  std::string lockPath;   // directory + "/<HIVE NAME>.lock"
  std::string newPath;    // directory + "/<HIVE NAME>.new", the replacement being written
  mode_t directoryMode;   // for a directory the store creates
  mode_t fileMode;        // for the hive and lock files
};

// The tree this library lies in: the parent of its directory when that is
// named "Executables" (an installed tree, or the build tree), "/" when that
// directory is at the top; else empty.
const std::string& installationRoot();

// The hive's name as it is spelled in code ("HKEY_CURRENT_USER", ...).
const char* hiveName(Hive hive);

// Answers false when no directory can be found: no TARVO_REGISTRY_DIR, and
// for the current user no absolute XDG_CONFIG_HOME and no home directory,
// for the other hives no TARVO_ROOT and no "Executables" directory holding
// this library.
bool locateHive(Hive hive, HiveLocation& location);

}  // namespace registry
