// Process path and name. Both are computed on first use under the
// language's once-only initialisation and copied into the default zone,
// where they stay for the life of the process.
#include "keelson/os/KSProcess.h"

#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "keelson/os/KSEnvironment.h"
#include "keelson/os/KSZone.h"

namespace {

// The log's name once the program has chosen one; null means the program's name.
std::atomic<const char*> logProcessName{nullptr};

// A name chosen for the log, its bytes following the record. None is ever
// freed, as a log line on another thread may still be reading one that a
// newer name replaced; each links to the one chosen before it, so that all
// stay reachable for the life of the process rather than lost.
struct ChosenName {
  ChosenName* before;
};
std::atomic<ChosenName*> lastChosenName{nullptr};

// Goes to the default zone's own entry rather than KSZoneMalloc: reporting
// exhausted memory needs the process name, so finding it must not fail.
const char* keep(const std::string& text) {
  KSZone* zone = KSDefaultMallocZone();
  char* copy = static_cast<char*>(zone->malloc(zone, text.size() + 1));
  if (!copy) return "";
  memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

const char* keepChosenName(const char* name) {
  size_t size = strlen(name) + 1;
  KSZone* zone = KSDefaultMallocZone();
  auto* kept = static_cast<ChosenName*>(zone->malloc(zone, sizeof(ChosenName) + size));
  if (!kept) return "";
  // The bytes after the record, in the same block.
  char* text = reinterpret_cast<char*>(kept + 1);
  memcpy(text, name, size);
  kept->before = lastChosenName.load(std::memory_order_relaxed);
  while (!lastChosenName.compare_exchange_weak(kept->before, kept, std::memory_order_relaxed)) {
  }
  return text;
}

// The running executable's path, however long it is; empty when unknown.
std::string executablePath() {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    if (buffer.size() >= (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

std::string computeProcessPath() {
  if (const char* given = _KSGetEnvironmentVariable("KSProcessPath")) return given;
  std::string path = executablePath();
  if (!path.empty()) return path;
  if (_KSArgc > 0 && _KSArgv && _KSArgv[0]) return _KSArgv[0];
  return std::string();
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         strncasecmp(text.data() + text.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

}  // namespace

namespace ks {

std::string processNameFromPath(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty()) name = path;
  // Both suffix tests look at the name as it was before either removal.
  std::string_view original = name;
  if (endsWithIgnoringCase(original, ".exe")) name.remove_suffix(4);
  if (endsWithIgnoringCase(original, ".exe.")) name.remove_suffix(5);
  return std::string(name);
}

}  // namespace ks

extern "C" {

const char* _KSProcessPath(void) {
  static const char* const path = keep(computeProcessPath());
  return path;
}

const char* _KSLogProcessName(void) {
  const char* name = logProcessName.load(std::memory_order_acquire);
  return name ? name : _KSProcessName();
}

void _KSSetLogProcessName(const char* name) {
  logProcessName.store(name ? keepChosenName(name) : nullptr, std::memory_order_release);
}

const char* _KSProcessName(void) {
  static const char* const name = keep(ks::processNameFromPath(_KSProcessPath()));
  return name;
}

int _KSProcessID(void) { return static_cast<int>(getpid()); }

const char* _KSErrnoMessage(void) {
  int error = errno;
  if (error <= 0 || strerrorname_np(error) == nullptr) return "unknown error";
  thread_local char text[256];
  const char* message = strerror_r(error, text, sizeof text);
  if (message != text) {
    strncpy(text, message, sizeof text - 1);
    text[sizeof text - 1] = '\0';
  }
  return text;
}

}  // extern "C"
