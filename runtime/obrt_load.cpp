// obrt_loadModules: dlopen per path with a record of what the module's
// initialisers register on this thread. Each load pushes a context that
// _obrt_moduleRegistered appends to; the callback runs once dlopen has
// returned, so it sees every class of the module registered and usable.
#include "runtime/obrt_load.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/obrt.h"

namespace {

struct Registered {
  Class cls;
  obrt_category* category;
};

struct LoadContext {
  std::vector<Registered> registered;
  LoadContext* outer;
};

thread_local LoadContext* currentLoad = nullptr;
thread_local std::string lastError;

std::recursive_mutex& loadLock() {
  static auto* m = new std::recursive_mutex();
  return *m;
}

}  // namespace

extern "C" {

void _obrt_moduleRegistered(Class cls, obrt_category* category) {
  if (LoadContext* c = currentLoad) c->registered.push_back({cls, category});
}

int obrt_loadModules(const char** paths, obrt_load_callback callback) {
  lastError.clear();
  if (!paths) return 0;
  std::lock_guard<std::recursive_mutex> g(loadLock());
  for (const char** path = paths; *path; path++) {
    LoadContext context{{}, currentLoad};
    currentLoad = &context;
    void* handle = dlopen(*path, RTLD_NOW | RTLD_GLOBAL);
    currentLoad = context.outer;
    if (!handle) {
      const char* why = dlerror();
      lastError = why ? why : "cannot load";
      return -1;
    }
    if (!callback) continue;
    for (const Registered& r : context.registered) {
      Class cls = r.cls;
      if (!cls && r.category) cls = obrt_getClass(r.category->class_name);
      callback(cls, r.category);
    }
  }
  return 0;
}

const char* obrt_loadModulesError(void) { return lastError.empty() ? nullptr : lastError.c_str(); }

const char* KSModulePathForClass(Class cls) {
  if (!cls) return nullptr;
  Dl_info info{};
  if (!dladdr(cls, &info) || !info.dli_fname) return nullptr;
  if (info.dli_fname[0]) return info.dli_fname;
  // The program itself is named by an empty string.
  static const std::string self = [] {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }();
  return self.empty() ? nullptr : self.c_str();
}

}  // extern "C"
