// What the transport tests share: a fresh runtime directory for the test
// process, a watchdog that ends a test stuck in a read, and the peer
// process started with posix_spawn (never fork: the stream transport's
// threads may hold locks that a forked child would inherit held).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "services/porthold/fastipc_transport.h"
#include "services/porthold/tests/runtime_directory.h"

extern char** environ;

namespace fastipctest {

// A test blocked in a read is ended by SIGALRM rather than hanging the run.
struct Watchdog {
  explicit Watchdog(unsigned seconds = 30) { alarm(seconds); }
  ~Watchdog() { alarm(0); }
};

struct Transport {
  const char* label;
  const fastipc_transport* table;
  bool stream;
};

inline void PrintTo(const Transport& t, std::ostream* out) { *out << t.label; }

inline const Transport transports[] = {
    {"Datagram", &__fastipc_datagram_transport, false},
    {"Stream", &__fastipc_stream_transport, true},
};

// The peer program as a child process; killed when still running at the end.
class Peer {
 public:
  // extraEnvironment entries come before the inherited ones, so they win;
  // the transport is the caller's choice alone, never inherited.
  Peer(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment = {},
       bool captureOutput = false) {
    std::vector<std::string> args = {FASTIPC_PEER};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = extraEnvironment;
    for (char** e = environ; *e; e++) {
      if (strncmp(*e, "_FORCE_WIN95_MACHEMUL=", 22) != 0) env.push_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (captureOutput && pipe2(pipeFds, O_CLOEXEC) == 0) {
      posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    }
    if (posix_spawn(&pid_, FASTIPC_PEER, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pipeFds[1] >= 0) close(pipeFds[1]);
    output_ = pipeFds[0];
  }
  ~Peer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
  }
  pid_t pid() const { return pid_; }
  // The exit status, or 128 + the signal that ended it.
  int wait() {
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void kill9() { kill(pid_, SIGKILL); }
  std::string output() {
    std::string text;
    char chunk[4096];
    for (ssize_t n; output_ >= 0 && (n = read(output_, chunk, sizeof chunk)) > 0;) text.append(chunk, n);
    return text;
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

// Reads one packet into a string; empty when the read failed.
inline std::string readPacket(const fastipc_transport* t, fastipc_handle h) {
  void* buffer = nullptr;
  uint32_t capacity = 0;
  uint32_t size = t->read(h, &buffer, &capacity);
  std::string packet = size ? std::string(static_cast<const char*>(buffer), size) : std::string();
  free(buffer);
  return packet;
}

// Bytes that differ from packet to packet and from place to place.
inline std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; i++) bytes[i] = static_cast<char>((i * 131 + size) >> 3);
  return bytes;
}

}  // namespace fastipctest
