// obrt_loadModules: dlopen per path with a record of what the module's
// initialisers register on this thread. Each load pushes a context that
// _obrt_moduleRegistered appends to; the callback runs once dlopen has
// returned, so it sees every class of the module registered and usable.
#include "runtime/obrt_load.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstring>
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

// Where the program is mapped: the lowest loadable segment of the first
// object the loader lists.
const void* programStart() {
  static const void* start = [] {
    const void* found = nullptr;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) -> int {
          ElfW(Addr) lowest = ~ElfW(Addr)(0);
          for (ElfW(Half) i = 0; i < info->dlpi_phnum; i++)
            if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest)
              lowest = info->dlpi_phdr[i].p_vaddr;
          *static_cast<const void**>(out) = reinterpret_cast<const void*>(info->dlpi_addr + lowest);  // an address
          return 1;  // the program comes first
        },
        &found);
    return found;
  }();
  return start;
}

// A class record that the program refers to directly is copied into the
// program's data by the linker (a copy relocation), and everyone then uses
// the copy; the library that defines it is the loaded library whose own
// symbols define the same record.
const char* libraryDefining(const char* symbol) {
  std::vector<const char*> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) -> int {
        if (info->dlpi_name && info->dlpi_name[0]) static_cast<std::vector<const char*>*>(out)->push_back(info->dlpi_name);
        return 0;
      },
      &names);
  for (const char* name : names) {
    void* handle = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) continue;
    // The handle also reaches the library's own dependencies: the symbol
    // counts only when it lies in this very library.
    void* address = dlsym(handle, symbol);
    Dl_info holder{};
    bool defines = address && dladdr(address, &holder) && holder.dli_fname && strcmp(holder.dli_fname, name) == 0;
    dlclose(handle);
    if (defines) return name;  // the loader's own copy of the name: valid while the library is loaded
  }
  return nullptr;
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
  if (info.dli_fbase == programStart() && info.dli_sname && info.dli_saddr == cls) {
    if (const char* library = libraryDefining(info.dli_sname)) return library;
  }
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
