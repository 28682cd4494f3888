// The launch of a concrete task: the settings read from the task dictionary
// become a posix_spawn of the program with an argv array (no shell, so every
// argument arrives as it was given), the three standard descriptors, the
// working directory and the environment. The child gets nothing else: every
// descriptor from 3 up is closed in it, its signal mask is empty and every
// signal has its default action.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

// The header declares its functions without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/files/KSFileSystemRepresentation.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSConcreteFileHandle.h"
#include "keelson/os/KSConcreteTask.h"
#include "keelson/os/KSFileHandle.h"
#include "keelson/os/KSFileStatus.h"
#include "keelson/os/KSPipe.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

extern char** environ;

namespace {

// The file-system form of a string; the empty string is a valid argument.
bool bytesOf(KSString* string, std::string* out) {
  if (string->length() == 0) {
    out->clear();
    return true;
  }
  return ks::files::fileSystemForm(string, out);
}

// The standard streams handed to the child: descriptors of the parent's,
// duplicated above 2 so that placing them on 0, 1 and 2 in the child never
// overwrites one still to be placed.
struct StandardStreams {
  int descriptors[3] = {-1, -1, -1};
  KSFileHandle* pipeEnds[3] = {nullptr, nullptr, nullptr};  // the pipe ends handed over
  ~StandardStreams() {
    for (int d : descriptors)
      if (d >= 0) close(d);
  }
};

// What stands at slot of the child: the setting's descriptor, or the null
// device when there is none or it is not open.
void prepareStream(StandardStreams* streams, int slot, id setting) {
  id handle = setting;
  if (setting && ks::rootFace(setting)->isKindOfClass(KSPipe::class_())) {
    KSPipe* pipe = ks::as<KSPipe>(setting);
    streams->pipeEnds[slot] = slot == 0 ? pipe->fileHandleForReading() : pipe->fileHandleForWriting();
    handle = streams->pipeEnds[slot];
  }
  int source = handle ? ks::send<int>(handle, ks::sel<"fileDescriptor">()) : -1;
  // A closed handle still answers its old number, which may name another file by now.
  if (handle && ks::rootFace(handle)->isKindOfClass(KSConcreteFileHandle::class_()) &&
      (ks::as<KSConcreteFileHandle>(handle)->_flags & KSFileHandleClosed))
    source = -1;
  int copy = source >= 0 ? fcntl(source, F_DUPFD_CLOEXEC, 3) : -1;
  if (copy < 0) {
    int nullDevice = open("/dev/null", (slot == 0 ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    copy = nullDevice >= 0 ? fcntl(nullDevice, F_DUPFD_CLOEXEC, 3) : -1;
    if (nullDevice >= 0) close(nullDevice);
  }
  streams->descriptors[slot] = copy;
}

// A string list as the NULL-ended vector that exec takes; it points into list.
std::vector<char*> vectorOf(std::vector<std::string>& list) {
  std::vector<char*> vector;
  vector.reserve(list.size() + 1);
  for (std::string& s : list) vector.push_back(s.data());
  vector.push_back(nullptr);
  return vector;
}

[[noreturn]] void raiseUnpassable(KSConcreteTask* self, SEL cmd, const char* what, id value) {
  ks::raise(KSInvalidArgumentException, "%@: %s %@ cannot be passed to a program", _KSMethodExceptionProem(self, cmd),
            what, value);
}

// The program as an absolute path: the child changes its directory before
// the program is looked up, the access test was made from this one.
std::string programPath(KSDictionary* settings) {
  KSString* path = ks::as<KSString>(settings->objectForKey(ks::task::ExecutablePathKey));
  std::string program;
  if (path) path = path->stringByStandardizingPath();
  if (!path || !ks::files::fileSystemForm(path, &program) || !_KSFileAccessibleForMode(program.c_str(), 1))
    ks::raise(KSInvalidArgumentException, "launch path not accessible");
  if (program[0] != '/') {
    char directory[PATH_MAX];
    if (!getcwd(directory, sizeof directory)) ks::raise(KSInvalidArgumentException, "launch path not accessible");
    program = std::string(directory) + "/" + program;
  }
  return program;
}

std::vector<std::string> argumentList(KSConcreteTask* self, SEL cmd, const std::string& program,
                                      KSDictionary* settings) {
  std::vector<std::string> list{program};
  KSArray* arguments = ks::as<KSArray>(settings->objectForKey(ks::task::ArgumentArrayKey));
  for (uint32_t i = 0, n = arguments ? arguments->count() : 0; i < n; i++) {
    KSString* argument = ks::as<KSString>(arguments->objectAtIndex(i));
    std::string bytes;
    if (!argument || !bytesOf(argument, &bytes)) raiseUnpassable(self, cmd, "argument", argument);
    list.push_back(std::move(bytes));
  }
  return list;
}

// The entries "name=value" in the dictionary's enumeration order. A name
// holding "=" would set another variable than the one named (the child
// reads up to the first "="), so it raises, as a zero byte anywhere does.
std::vector<std::string> environmentList(KSConcreteTask* self, SEL cmd, KSDictionary* environment) {
  std::vector<std::string> list;
  KSEnumerator* keys = environment->keyEnumerator();
  while (id key = keys->nextObject()) {
    KSString* name = KSString::class_()->stringWithFormat(ks::str<"%@">(), key);
    std::string nameBytes;
    if (!bytesOf(name, &nameBytes) || nameBytes.find('=') != std::string::npos)
      raiseUnpassable(self, cmd, "environment name", name);
    KSString* entry = KSString::class_()->stringWithFormat(ks::str<"%@=%@">(), key, environment->objectForKey(key));
    std::string bytes;
    if (!bytesOf(entry, &bytes)) raiseUnpassable(self, cmd, "environment entry", entry);
    list.push_back(std::move(bytes));
  }
  return list;
}

// Owns the spawn's file actions and attributes.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Everything the child gets besides its program and vectors; false when the
// C library refuses an entry.
bool configure(SpawnSetup* setup, const StandardStreams& streams, const std::string* directory, bool newGroup) {
  bool ok = true;
  for (int slot = 0; slot < 3; slot++) {
    int d = streams.descriptors[slot];
    ok = ok && (d >= 0 ? posix_spawn_file_actions_adddup2(&setup->actions, d, slot)
                       : posix_spawn_file_actions_addclose(&setup->actions, slot)) == 0;
  }
  if (directory) ok = ok && posix_spawn_file_actions_addchdir_np(&setup->actions, directory->c_str()) == 0;
  ok = ok && posix_spawn_file_actions_addclosefrom_np(&setup->actions, 3) == 0;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | (newGroup ? POSIX_SPAWN_SETPGROUP : 0);
  ok = ok && posix_spawnattr_setsigmask(&setup->attributes, &none) == 0;
  ok = ok && posix_spawnattr_setsigdefault(&setup->attributes, &all) == 0;
  ok = ok && posix_spawnattr_setpgroup(&setup->attributes, 0) == 0;
  ok = ok && posix_spawnattr_setflags(&setup->attributes, flags) == 0;
  return ok;
}

// Ends a child that cannot be watched: killed and reaped at once. Without
// a descriptor the number is used only while the child is known unreaped.
void abandon(int pidfd, pid_t pid) {
  if (pidfd >= 0) {
    pidfd_send_signal(pidfd, SIGKILL, nullptr, 0);
    siginfo_t info;
    while (waitid(P_PIDFD, id_t(pidfd), &info, WEXITED) < 0 && errno == EINTR) {
    }
    close(pidfd);
    return;
  }
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void launchWithDictionary(KSConcreteTask* self, SEL cmd, KSDictionary* dictionary) {
  if (self->_hasExeced) ks::raise(KSInvalidArgumentException, "task already launched");
  if (!dictionary) ks::raise(KSInvalidArgumentException, "need a dictionary");
  if (dictionary != self->_dictionary) {
    KSMutableDictionary* copy = dictionary->mutableCopy();
    KSRelease(self->_dictionary);
    self->_dictionary = copy;
  }
  KSMutableDictionary* settings = self->_dictionary;
  settings->removeObjectForKey(ks::task::TerminationStatusKey);
  settings->removeObjectForKey(ks::task::HasBeenLaunchedKey);

  std::string program = programPath(settings);
  std::vector<std::string> arguments = argumentList(self, cmd, program, settings);
  KSDictionary* environment = ks::as<KSDictionary>(settings->objectForKey(ks::task::EnvironmentKey));
  std::vector<std::string> entries;
  if (environment) entries = environmentList(self, cmd, environment);
  KSString* directoryPath = ks::as<KSString>(settings->objectForKey(ks::task::DirectoryPathKey));
  std::string directory;
  if (directoryPath && !ks::files::fileSystemForm(directoryPath, &directory))
    raiseUnpassable(self, cmd, "directory", directoryPath);
  KSNumber* flagsNumber = ks::as<KSNumber>(settings->objectForKey(ks::task::CreationFlagsKey));
  bool newGroup = flagsNumber && (flagsNumber->unsignedLongValue() & ks::task::NewProcessGroupFlag);

  StandardStreams streams;
  prepareStream(&streams, 0, settings->objectForKey(ks::task::InputFileHandleKey));
  prepareStream(&streams, 1, settings->objectForKey(ks::task::OutputFileHandleKey));
  prepareStream(&streams, 2, settings->objectForKey(ks::task::DiagnosticFileHandleKey));

  SpawnSetup setup;
  if (!configure(&setup, streams, directoryPath ? &directory : nullptr, newGroup))
    ks::raise(KSInternalInconsistencyException, "CreateProcess %d", errno);
  std::vector<char*> argv = vectorOf(arguments);
  std::vector<char*> envp = vectorOf(entries);
  pid_t pid = 0;
  int failure = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                            environment ? envp.data() : environ);
  if (failure) ks::raise(KSInternalInconsistencyException, "CreateProcess %d", failure);
  // Opened before anyone can reap the child: the number is still its own.
  int pidfd = pidfd_open(pid, 0);
  if (pidfd < 0) {
    failure = errno;
    // Gone already means reaped by someone else: its number is not ours to signal.
    if (failure != ESRCH) abandon(-1, pid);
    ks::raise(KSInternalInconsistencyException, "CreateProcess %d", failure);
  }

  self->_proc = pidfd;
  self->_procid = uint32_t(pid);
  self->_processGroup = newGroup ? pid : 0;
  self->_terminateSent = NO;
  self->_isRunning = YES;
  self->_hasExeced = YES;
  try {
    self->_requestNotification();
  } catch (...) {
    abandon(pidfd, pid);
    self->_proc = -1;
    self->_procid = 0;
    self->_processGroup = 0;
    self->_isRunning = NO;
    self->_hasExeced = NO;
    throw;
  }
  // The caller's dictionary is not the task's from here on.
  if (self->_dictionary == dictionary) {
    KSMutableDictionary* copy = dictionary->mutableCopy();
    KSRelease(self->_dictionary);
    self->_dictionary = copy;
  }
  self->_dictionary->setObject_forKey(ks::str<"YES">(), ks::task::HasBeenLaunchedKey);
  // The child holds its own ends; the parent's would keep a reader from
  // seeing the end of the output or the child from seeing the end of its input.
  if (streams.pipeEnds[0]) streams.pipeEnds[0]->closeFile();
  if (streams.pipeEnds[1]) streams.pipeEnds[1]->closeFile();
  if (streams.pipeEnds[2] && streams.pipeEnds[2] != streams.pipeEnds[1]) streams.pipeEnds[2]->closeFile();
}

}  // namespace

KS_REGISTER_CATEGORY(KSConcreteTask, Launch,
                     {
                         ks::method<launchWithDictionary>("launchWithDictionary:"),
                     });
