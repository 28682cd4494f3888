// KSWorkspace, the process's door to other programs: it starts a program
// by name, and opens a file with the program the user defaults name for
// its extension (the dictionary "KSWorkspaceViewers", extension to
// program) or with a given one. A program is found in the installation's
// Executables directory first, then along PATH; a name holding "/" is a
// path. It is started through KSTask with an argument vector, never
// through a shell, so a file name is always one argument whatever it
// holds. A failure (no file, no viewer for the extension, no such
// program, a launch that fails) answers NO and logs why.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "keelson/objects/KSObject.h"

struct KSString;

struct KSWorkspace : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The process's workspace, made on first use and kept.
    Self* sharedWorkspace() { return ks::send<Self*>(this, ks::sel<"sharedWorkspace">()); }
  };
  KS_CLASS_FACE(KSWorkspace)

  // Starts the program with no arguments.
  BOOL launchApplication(KSString* name) { return ks::send<BOOL>(this, ks::sel<"launchApplication:">(), name); }
  // Starts the viewer of path's extension with path as its one argument.
  BOOL openFile(KSString* path) { return ks::send<BOOL>(this, ks::sel<"openFile:">(), path); }
  // The same with the program named (nil: the viewer of the extension).
  BOOL openFile_withApplication(KSString* path, KSString* program) {
    return ks::send<BOOL>(this, ks::sel<"openFile:withApplication:">(), path, program);
  }
};

namespace gw {
// Takes the place of starting programs while set (a test's recorder): it
// gets the program's path and arguments and answers whether it started.
// An empty hook restores KSTask. Set on the application's thread.
using LaunchHook = std::function<bool(const std::string& program, const std::vector<std::string>& arguments)>;
void setLaunchHook(LaunchHook hook);
}  // namespace gw
