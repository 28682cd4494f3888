// regkeydel: deletes one registry key with every key below it, for
// installation scripts. Usage: regkeydel <top-level key> "<path>", the path
// backslash-separated as the registry store takes it. The deletion is depth
// first and stops at the first failure, whose step selects the message;
// keys deleted before it stay deleted. Exit code 0 when the key is gone, 1
// on every error.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/registry/Registry.h"

namespace {

// The steps of a deletion that can fail, numbered as the messages below
// are ordered.
enum Failure : int {
  deleted = 0,
  openFailed = 1,
  queryFailed = 2,
  nameTooLong = 3,
  enumerateFailed = 4,
  flushFailed = 5,
  closeFailed = 6,
  deleteFailed = 7,
};

// A subkey name buffer holds 255 characters and the terminating zero.
constexpr uint32_t subkeyNameBuffer = 256;

registry::Key topLevelKey(const char* name) {
  // Compared exactly: "hkey_local_machine" is no top-level key.
  if (std::strcmp(name, "HKEY_CLASSES_ROOT") == 0) return registry::HKEY_CLASSES_ROOT;
  if (std::strcmp(name, "HKEY_CURRENT_USER") == 0) return registry::HKEY_CURRENT_USER;
  if (std::strcmp(name, "HKEY_LOCAL_MACHINE") == 0) return registry::HKEY_LOCAL_MACHINE;
  if (std::strcmp(name, "HKEY_USERS") == 0) return registry::HKEY_USERS;
  return nullptr;
}

// Deletes the key at path below parent and everything below it. Answers
// deleted or the failing step; on failure the key's handle is released and
// what was deleted before stays deleted.
int deleteKeyTree(registry::Key parent, std::string_view path) {
  registry::Key key = nullptr;
  if (registry::openKey(parent, path, &key) != registry::success) return openFailed;
  auto failed = [key](int failure) {
    registry::closeKey(key);
    return failure;
  };
  registry::KeyInfo info;
  if (registry::queryKeyInfo(key, &info) != registry::success) return failed(queryFailed);
  if (info.longestSubkeyName + 1 > subkeyNameBuffer) return failed(nameTooLong);
  // From the last subkey to the first, so that the indices still to come
  // stay where they were.
  for (uint32_t i = 0; i < info.subkeyCount; i++) {
    char name[subkeyNameBuffer];
    uint32_t size = sizeof name;
    if (registry::enumerateKey(key, info.subkeyCount - 1 - i, name, &size) != registry::success)
      return failed(enumerateFailed);
    int result = deleteKeyTree(key, std::string_view(name, size));
    if (result != deleted) return failed(result);
  }
  if (registry::flushKey(key) != registry::success) return failed(flushFailed);
  if (registry::closeKey(key) != registry::success) return closeFailed;
  if (registry::deleteKey(parent, path) != registry::success) return deleteFailed;
  return deleted;
}

const char* failureMessage(int failure) {
  switch (failure) {
    case openFailed: return "ERROR: %s: Failed to open key or subkey: %s\\%s\n";
    case queryFailed: return "ERROR: %s: Failed to query key or subkey: %s\\%s\n";
    case nameTooLong: return "ERROR: %s: Some subkey name too long: %s\\%s\n";
    case enumerateFailed: return "ERROR: %s: Failed to enumerate key or subkey: %s\\%s\n";
    case flushFailed: return "ERROR: %s: Failed to flush key or subkey: %s\\%s\n";
    case closeFailed: return "ERROR: %s: Failed to close key or subkey: %s\\%s\n";
    case deleteFailed: return "ERROR: %s: Failed to delete key or subkey: %s\\%s\n";
    default: return "ERROR: %s: Unknown failure while deleting key: %s\\%s\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = argc > 0 ? argv[0] : "regkeydel";
  if (argc != 3) {
    std::fprintf(stderr,
                 "USAGE: %s <toplevel key>      \"<backslash separated subkey path>\"\n"
                 "  e.g. %s HKEY_LOCAL_MACHINE  \"SOFTWARE\\Brisen\"\n"
                 " NOTE: The indicated subkey may not contain subkeys.\n",
                 program, program);
    return 1;
  }
  const char* topLevelName = argv[1];
  const char* path = argv[2];
  registry::Key topLevel = topLevelKey(topLevelName);
  if (!topLevel) {
    std::fprintf(stderr, "ERROR: %s: Unknown top-level key: %s\n", program, topLevelName);
    return 1;
  }
  // An empty path would name the hive itself, and a single name one of its
  // top-level keys: an installation script deletes what it installed below
  // them, never a whole hive or branch.
  if (path[0] == '\0' || !std::strchr(path, '\\')) {
    std::fprintf(stderr, "ERROR: %s: Refusing to delete a top-level key: %s\\%s\n", program, topLevelName, path);
    return 1;
  }
  int failure = deleteKeyTree(topLevel, path);
  if (failure != deleted) {
    std::fprintf(stderr, failureMessage(failure), program, topLevelName, path);
    return 1;
  }
  std::printf("%s deleted key: %s\\%s\n", program, topLevelName, path);
  return 0;
}
