// Arguments, environment lookup and number reading. The argument vector is
// captured by an initializer that the C library calls with (argc, argv,
// envp) when it loads this library, before any constructor could need it.
#include "keelson/os/KSEnvironment.h"

#include "platform/registry/HiveLocation.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" {
int _KSArgc = 0;
char** _KSArgv = nullptr;
}

namespace {

void captureArguments(int argc, char** argv, char**) {
  _KSArgc = argc;
  _KSArgv = argv;
}

// The C library runs .init_array entries of a shared library with main's
// arguments.
__attribute__((section(".init_array"), used)) void (*const captureArgumentsEntry)(int, char**,
                                                                                   char**) = captureArguments;

}  // namespace

extern "C" {

char** _KSEnviron(void) { return environ; }

const char* _KSGetEnvironmentVariable(const char* name) {
  if (!name) return nullptr;
  char** entries = environ;
  if (!entries) return nullptr;
  size_t length = strlen(name);
  for (; *entries; ++entries) {
    const char* entry = *entries;
    if (strncmp(entry, name, length) == 0 && entry[length] == '=') return entry + length + 1;
  }
  return nullptr;
}

uint32_t _KSCStringToUnsignedLong(const char* text, const char** end) {
  if (!text) {
    if (end) *end = nullptr;
    return 0;
  }
  const char* p = text;
  while (isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // strtoull would accept a second sign and negate in 64 bits; neither is wanted.
  if (!isalnum(static_cast<unsigned char>(*p))) {
    if (end) *end = text;
    return 0;
  }
  char* stop = nullptr;
  int savedErrno = errno;
  errno = 0;
  unsigned long long value = strtoull(p, &stop, 0);
  bool overflow = errno == ERANGE || value > 0xFFFFFFFFull;
  errno = savedErrno;
  if (stop == p) {
    if (end) *end = text;
    return 0;
  }
  if (end) *end = stop;
  if (overflow) {
    errno = ERANGE;
    return 0xFFFFFFFFu;
  }
  uint32_t result = static_cast<uint32_t>(value);
  return negative ? static_cast<uint32_t>(0u - result) : result;
}

}  // extern "C"

namespace ks {

const std::string& libraryRootPath() {
  // Keelson and the registry library lie in the same directory.
  return registry::installationRoot();
}

std::string rootDirectoryPath() {
  const char* root = _KSGetEnvironmentVariable("TARVO_ROOT");
  if (!root || !*root) return libraryRootPath().empty() ? std::string("/") : libraryRootPath();
  std::string path;
  for (const char* p = root; *p; ++p) {
    if (*p == '/' && !path.empty() && path.back() == '/') continue;
    path.push_back(*p);
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace ks
