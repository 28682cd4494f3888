// A test that needs a process of its own: one that checks what happens the
// first time in a process (the one-way switch to threads, tables read on
// first use, the class chosen for the one application object). CTest runs
// every test in a process of its own; a run of the whole program starts such
// a test again, alone, in a child program, and the child's result is the
// test's. Use it as the test's first statement:
//
//   if (ostest::ranInOwnProcess()) return;
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace ostest {

// The environment as the program found it: an earlier test, or this test's
// fixture, may have pointed a variable at a scratch directory of its own,
// and the child's fixture sets its own again.
inline const std::vector<std::string> startingEnvironment = [] {
  std::vector<std::string> kept;
  for (char** v = environ; *v; v++) {
    std::string entry = *v;
    // The child runs the one test, whole: no shard of the parent's, and no
    // report file written over the parent's.
    if (entry.rfind("GTEST_", 0) == 0) continue;
    kept.push_back(entry);
  }
  return kept;
}();

// False when this process runs this test alone: the test goes on here.
// Otherwise runs the test in a child program and answers true, the child's
// failures (its output) reported as this test's.
inline bool ranInOwnProcess() {
  const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
  if (unit->test_to_run_count() == 1) return false;
  const ::testing::TestInfo* test = unit->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();

  char program[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0) {
    ADD_FAILURE() << "cannot find this program to run " << name << " alone";
    return true;
  }
  program[length] = 0;
  char outputPath[] = "/tmp/own_process_XXXXXX";
  int output = mkstemp(outputPath);
  if (output < 0) {
    ADD_FAILURE() << "cannot make a file for the output of " << name;
    return true;
  }
  close(output);

  std::string filter = "--gtest_filter=" + name;
  std::vector<char*> args = {program, filter.data(), nullptr};
  std::vector<char*> environment;
  for (const std::string& entry : startingEnvironment) environment.push_back(const_cast<char*>(entry.c_str()));
  environment.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath, O_WRONLY | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t child = -1;
  int spawned = posix_spawn(&child, program, &actions, nullptr, args.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned == 0)
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  std::stringstream text;
  text << std::ifstream(outputPath).rdbuf();
  unlink(outputPath);

  if (spawned != 0)
    ADD_FAILURE() << "cannot start " << program << " for " << name << ": " << strerror(spawned);
  else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    ADD_FAILURE() << name << " in a process of its own "
                  << (WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                        : "ended by signal " + std::to_string(WTERMSIG(status)))
                  << ":\n"
                  << text.str();
  // A child that matched no test would exit 0 too.
  else if (text.str().find("[       OK ] " + name + " (") == std::string::npos)
    ADD_FAILURE() << name << " did not pass in a process of its own:\n" << text.str();
  return true;
}

}  // namespace ostest
