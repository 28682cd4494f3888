// The port service a benchmark program starts beside itself for the whole
// run, on a runtime directory of its own; it goes when the program ends.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "services/porthold/porthold_client.h"

extern char** environ;

namespace portservicebench {

// The service for the whole run, on a directory of its own.
struct Service {
  pid_t pid = -1;
  std::string directory;
  Service() {
    char pattern[] = "/tmp/porthold-bench-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    directory = pattern;
    setenv("TARVO_PORT_DIRECTORY", pattern, 1);
    std::string program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "porthold";
    char* argv[] = {program.data(), const_cast<char*>("-d"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (int tries = 0; pid > 0 && tries < 1000 && __porthold_service_process() != pid; tries++) usleep(5000);
    usleep(50000);  // its endpoint follows the lock
  }
  ~Service() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    std::filesystem::remove_all(directory);
  }
};

inline Service& service() {
  static Service s;
  return s;
}

}  // namespace portservicebench
