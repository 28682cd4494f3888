// The result codes of the registry store: the numbers the registry's callers
// test for (0, 2, 5, 234, 259) and the few more the store needs, each with
// the number the registry itself gives that condition.
#pragma once

#include <cstdint>

namespace registry {

enum Status : uint32_t {
  success = 0,
  notFound = 2,             // no such key or value
  pathNotFound = 3,         // no directory for the hive (see HiveLocation.h)
  accessDenied = 5,         // a key with subkeys deleted, or no permission on the hive files
  invalidHandle = 6,        // a null key handle
  invalidParameter = 87,    // an empty name in a key path, a zero byte in a name
  moreData = 234,           // the buffer is too small; the size needed is answered
  noMoreItems = 259,        // an enumeration index past the last item
  registryCorrupt = 1015,   // the hive file does not parse; it is left as it is
  registryIOFailed = 1016,  // the hive or its lock file could not be read, written or locked
  keyDeleted = 1018,        // the key of an open handle has since been deleted
};

}  // namespace registry
