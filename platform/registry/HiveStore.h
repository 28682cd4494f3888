// Reading and changing a hive file safely among processes. Every change is
// a read-modify-write under an exclusive flock of the hive's lock file,
// ending in an atomic replace; every read takes a shared lock of the same
// file. The hive file is therefore always one whole state, old or new, even
// when a writer dies at any instant, and no two writers lose each other's
// change. The lock file is never replaced, so its lock stays meaningful.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/registry/HiveLocation.h"
#include "platform/registry/HiveTree.h"

namespace registry {

// Replaces root with the hive as it is now (an absent hive is empty).
// Answers a Status: success, pathNotFound, accessDenied, registryCorrupt
// or registryIOFailed; the last two also write one line on standard error.
uint32_t readHive(Hive hive, HiveKey& root);

// Runs change on the hive as it is now, under the exclusive lock. When
// change answers success and the hive's bytes differ from before, the new
// hive replaces the file before the lock is released. A hive that does not
// parse is reported and change is not run; the file stays as it is.
// Answers change's status or a Status of the store (also accessDenied when
// the files may not be created or written).
uint32_t updateHive(Hive hive, const std::function<uint32_t(HiveKey& root)>& change);

}  // namespace registry
