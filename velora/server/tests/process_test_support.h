// Outside programs in the engine's tests (curl, nginx): started without a
// shell, their output collected in a file, waited for with a time limit
// while a single-threaded adaptor keeps being polled.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "velora/server/VLDefaultAdaptor.h"

extern char** environ;

namespace vltest {

inline bool haveProgram(const char* path) { return access(path, X_OK) == 0; }

// Starts argv with standard output (and error) into outputPath; the pid or -1.
inline pid_t startProgram(const std::vector<std::string>& argv, const std::string& outputPath) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Waits for the program (polling adaptor when it is single-threaded); its
// exit status, or -1 after killing it at the limit.
inline int waitProgram(pid_t pid, VLDefaultAdaptor* adaptor, int limitMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (adaptor && !adaptor->dispatchesRequestsConcurrently()) adaptor->runOnce();
    else usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

inline std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Runs argv to its end; its output.
inline std::string runProgram(const std::vector<std::string>& argv, const std::string& outputPath,
                              VLDefaultAdaptor* adaptor, int limitMs, int* exitStatus = nullptr) {
  pid_t pid = startProgram(argv, outputPath);
  int status = pid < 0 ? -1 : waitProgram(pid, adaptor, limitMs);
  if (exitStatus) *exitStatus = status;
  return fileText(outputPath);
}

}  // namespace vltest
