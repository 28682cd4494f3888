// A test that needs a process of its own: one that checks what happens the
// first time in a process (the one-way switch to threads, tables read on
// first use, the class chosen for the one application object). CTest runs
// every test in a process of its own; a run of the whole program starts such
// a test again, alone, in a child program, and the child's result is the
// test's. Use it as the test's first statement:
//
//   if (ostest::ranInOwnProcess()) return;
//
// runTestInChild runs one test of the program in a child with variables or
// arguments of its own, for a test whose checks need another process.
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
  for (char** v = environ; *v; v++) kept.emplace_back(*v);
  return kept;
}();

// How a child runs one test of this program, beyond its variables.
struct ChildOptions {
  // The child's argv[0]; empty: the program's path.
  std::string name;
  // The arguments after argv[0]; the test framework's own flags are kept out
  // of them, as it would take them out of the child's argument vector.
  std::vector<std::string> arguments;
  // The environment as the program found it, rather than as it is now.
  bool startingEnvironment = false;
};

// What a child run of one test gave: it passed only when the child ran the
// test and the test passed (a filter that matches no test, or a test that
// skips, exits 0 as well).
struct ChildRun {
  std::string test;
  int spawnError = 0;
  int status = 0;
  std::string output;

  bool passed() const {
    return spawnError == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           output.find("[       OK ] " + test + " (") != std::string::npos;
  }
  // Why it did not pass, with the child's output.
  std::string failure() const {
    if (spawnError != 0) return "cannot start this program for " + test + ": " + strerror(spawnError);
    std::string how = !WIFEXITED(status)       ? "ended by signal " + std::to_string(WTERMSIG(status))
                      : WEXITSTATUS(status) != 0 ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                               : "did not pass";
    return test + " in a process of its own " + how + ":\n" + output;
  }
};

// Runs test ("Suite.Name", as the framework names it) of this program in a
// child program and waits for it. Each of variables, "NAME=value", replaces
// the variable of that name in the child; a bare "NAME" leaves it out. The
// filter goes by the environment, and
// no other GTEST_ variable reaches the child: it runs the one test, whole,
// with no shard of the parent's and no report file written over the
// parent's.
inline ChildRun runTestInChild(const std::string& test, const std::vector<std::string>& variables = {},
                               const ChildOptions& options = {}) {
  ChildRun run;
  run.test = test;
  char program[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0) {
    run.spawnError = errno ? errno : ENOENT;
    return run;
  }
  program[length] = 0;
  char outputPath[] = "/tmp/own_process_XXXXXX";
  int output = mkstemp(outputPath);
  if (output < 0) {
    run.spawnError = errno;
    return run;
  }
  close(output);

  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  auto named = [&](const std::string& entry) {
    for (const std::string& variable : variables)
      if (nameOf(variable) == nameOf(entry)) return true;
    return false;
  };
  std::vector<std::string> environment;
  for (const std::string& variable : variables)
    if (variable.find('=') != std::string::npos) environment.push_back(variable);
  environment.push_back("GTEST_FILTER=" + test);
  std::vector<std::string> current;
  if (!options.startingEnvironment)
    for (char** v = environ; *v; v++) current.emplace_back(*v);
  for (const std::string& entry : options.startingEnvironment ? startingEnvironment : current)
    if (entry.rfind("GTEST_", 0) != 0 && !named(entry)) environment.push_back(entry);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string argv0 = options.name.empty() ? std::string(program) : options.name;
  std::vector<std::string> arguments = options.arguments;
  std::vector<char*> argv = {argv0.data()};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath, O_WRONLY | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t child = -1;
  run.spawnError = posix_spawn(&child, program, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (run.spawnError == 0)
    while (waitpid(child, &run.status, 0) < 0 && errno == EINTR) {
    }
  std::stringstream text;
  text << std::ifstream(outputPath).rdbuf();
  unlink(outputPath);
  run.output = text.str();
  return run;
}

// False when this process runs this test alone: the test goes on here.
// Otherwise runs the test in a child program and answers true, the child's
// failures (its output) reported as this test's.
inline bool ranInOwnProcess() {
  const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
  if (unit->test_to_run_count() == 1) return false;
  const ::testing::TestInfo* test = unit->current_test_info();
  ChildOptions options;
  options.startingEnvironment = true;
  ChildRun run = runTestInChild(std::string(test->test_suite_name()) + "." + test->name(), {}, options);
  if (!run.passed()) ADD_FAILURE() << run.failure();
  return true;
}

}  // namespace ostest
