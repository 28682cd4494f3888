// Runs a built program as a process, the way an installation script does,
// and answers its exit code and everything it wrote on standard output and
// standard error. The program inherits this process's environment (so the
// registry store directory a test set); its standard input is the given
// text, read to its end.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

struct ProgramResult {
  int exitCode = -1;  // 128 plus the signal number for a program a signal ended
  std::string out;
  std::string err;
};

// argv[0] is passed as the program's name, as given; the program is found
// at path.
inline ProgramResult runProgram(const std::string& path, const std::vector<std::string>& argv,
                                const std::string& input = "") {
  std::filesystem::path scratch = std::filesystem::temp_directory_path() / ("program-run-" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  std::string in = scratch / "in", out = scratch / "out", err = scratch / "err";
  std::ofstream(in, std::ios::binary) << input;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ProgramResult result;
  pid_t child = 0;
  int status = 0;
  if (posix_spawn(&child, path.c_str(), &actions, nullptr, args.data(), environ) == 0 &&
      waitpid(child, &status, 0) == child)
    result.exitCode = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  posix_spawn_file_actions_destroy(&actions);

  auto contents = [](const std::string& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  };
  result.out = contents(out);
  result.err = contents(err);
  std::filesystem::remove_all(scratch);
  return result;
}
