/* Loads one of our libraries late, with dlopen, into a process that links
 * none of them (a plug-in host, a virtual machine loading a binding by
 * name), and sends one message through it:
 *
 *   late_load <library> <class> <selector>
 *
 * sends <selector>, which takes no argument and answers an object, to the
 * class named <class>, found through the runtime the library brought in.
 * An answer of "new" is sent "release" after. Exits 0 when the library
 * loaded and the answer was an object; otherwise prints why and exits 1.
 * Written in C and linked with the C library and the loader's alone, so
 * nothing of ours, nor the C++ library, is in the process before the load. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

typedef void* Id;
typedef void* Sel;
typedef Id (*Send)(Id receiver, Sel selector);

static int refuse(const char* what, const char* detail) {
  fprintf(stderr, "late_load: %s: %s\n", what, detail ? detail : "(no detail)");
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 4) return refuse("usage", "late_load <library> <class> <selector>");
  const char* path = argv[1];
  const char* className = argv[2];
  const char* selectorName = argv[3];

  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) return refuse("cannot load", dlerror());

  /* The runtime is the library itself or one it needs; a handle's look-up
   * searches both. */
  Id (*getClass)(const char*) = (Id(*)(const char*))dlsym(library, "obrt_getClass");
  Sel (*registerName)(const char*) = (Sel(*)(const char*))dlsym(library, "sel_registerName");
  Send (*lookUp)(Id, Sel) = (Send(*)(Id, Sel))dlsym(library, "obrt_msgLookup");
  if (!getClass || !registerName || !lookUp) return refuse("no runtime reached from", path);

  Id cls = getClass(className);
  if (!cls) return refuse("no class named", className);
  Sel selector = registerName(selectorName);
  Id answer = lookUp(cls, selector)(cls, selector);
  if (!answer) return refuse("no answer to", selectorName);
  if (strcmp(selectorName, "new") == 0) {
    Sel release = registerName("release");
    lookUp(answer, release)(answer, release);
  }
  printf("late_load: %s loaded; %s answered %s\n", path, className, selectorName);
  return 0;
}
