// stdlaunch: starts a command-line program with its standard input, output
// and error on the null device, and waits for it without a time limit.
// Usage: stdlaunch <program> [arguments...]; the arguments after the
// launcher's name are the child's argument vector, the first one the
// program's path used exactly as given (no search path, no shell). The
// launcher's own standard streams stay open for its messages. Exit code:
// the child's, 128 plus the signal number when a signal ended it, 127 when
// it could not be started.
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

extern char** environ;

namespace {

constexpr int notStarted = 127;
constexpr int signalledBase = 128;

struct NullStream {
  int flags;
  const char* failure;
};

// In the order the child's descriptors 0, 1 and 2 take them.
constexpr NullStream nullStreams[] = {
  {O_RDONLY, "Unables to create STDIN"},
  {O_WRONLY, "Unables to create STDOUT"},
  {O_WRONLY, "Unables to create STDERR"},
};

std::string commandLine(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; i++) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

int unableToStart(int error, int argc, char** argv) {
  std::fprintf(stderr, "[%ld] Unable to start \n%s\n", static_cast<long>(error), commandLine(argc, argv).c_str());
  return notStarted;
}

}  // namespace

int main(int argc, char** argv) {
  // Close-on-exec: the child gets only the copies made onto 0, 1 and 2.
  int nulls[3];
  for (int i = 0; i < 3; i++) {
    nulls[i] = open("/dev/null", nullStreams[i].flags | O_CLOEXEC);
    if (nulls[i] < 0) {
      for (int j = 0; j < i; j++) close(nulls[j]);
      std::fprintf(stderr, "%s\n", nullStreams[i].failure);
      return notStarted;
    }
  }
  auto closeNulls = [&nulls] {
    for (int fd : nulls) close(fd);
  };
  if (argc < 2) {
    closeNulls();
    return unableToStart(EINVAL, argc, argv);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int i = 0; i < 3; i++) posix_spawn_file_actions_adddup2(&actions, nulls[i], i);
  pid_t child = 0;
  int error = posix_spawn(&child, argv[1], &actions, nullptr, argv + 1, environ);
  posix_spawn_file_actions_destroy(&actions);
  closeNulls();
  if (error != 0) return unableToStart(error, argc, argv);

  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      std::perror("stdlaunch: waitpid");
      return notStarted;
    }
  }
  if (WIFSIGNALED(status)) return signalledBase + WTERMSIG(status);
  return WEXITSTATUS(status);
}
