// What the service's tests share: a program started with its output
// collected line by line (the service, its clients), and a task that speaks
// the control protocol byte by byte from the test process itself.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "services/porthold/fastipc.h"
#include "services/porthold/porthold_client.h"
#include "services/porthold/porthold_protocol.h"
#include "services/porthold/tests/runtime_directory.h"

extern char** environ;

namespace portholdtest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A started program: arguments, extra environment, its standard output and
// error gathered as lines, its standard input open for commands. It leads a
// process group of its own, which every process it starts joins unless it
// leaves: ending the program ends the group, so no process it left behind
// holds the output open and keeps the test waiting for its end. It stays a
// zombie until then, so the group's number names no other group.
class Program {
 public:
  Program(const char* path, const std::vector<std::string>& arguments,
          const std::vector<std::string>& environment = {})
      : path_(path) {
    fastipctest::runtimeDirectory();
    std::vector<std::string> args = {path};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environment;
    for (char** e = environ; *e; e++) env.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int out[2], in[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawn(&pid_, path, &actions, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(in[0]);
    input_ = in[1];
    reader_ = std::thread([this, fd = out[0]] { collect(fd); });
  }
  ~Program() {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(input_);
    if (!outputClosedWithin(5s)) {
      ADD_FAILURE() << path_ << ": its output stayed open 5 s after its process group was killed: "
                    << "a process it started left the group and holds it";
    }
    stopReading_ = true;
    reader_.join();
  }
  pid_t pid() const { return pid_; }
  void send(const std::string& line) {
    std::string text = line + "\n";
    ssize_t n = write(input_, text.data(), text.size());
    (void)n;
  }
  // The first line at or after from that contains text; empty when none came in time.
  std::string waitFor(const std::string& text, std::chrono::milliseconds limit = 10s) {
    std::unique_lock<std::mutex> g(lock_);
    std::string found;
    changed_.wait_for(g, limit, [&] {
      for (size_t i = seen_; i < lines_.size(); i++) {
        if (lines_[i].find(text) != std::string::npos) {
          found = lines_[i];
          seen_ = i + 1;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  // Sends a command and waits for the answer that starts with reply.
  std::string ask(const std::string& command, const std::string& reply) {
    send(command);
    return waitFor(reply);
  }
  size_t count(const std::string& text) {
    std::lock_guard<std::mutex> g(lock_);
    size_t n = 0;
    for (const std::string& l : lines_) n += l.find(text) != std::string::npos;
    return n;
  }
  std::string all() {
    std::lock_guard<std::mutex> g(lock_);
    std::string text;
    for (const std::string& l : lines_) text += l + "\n";
    return text;
  }
  // The exit status, or 128 + the signal, once what the program wrote has
  // been read. A process it started that still holds the output open after
  // outputLimit fails the test, and its process group is killed.
  int wait(std::chrono::milliseconds outputLimit = 5s) {
    if (pid_ <= 0) return -1;
    siginfo_t ended{};
    int waited;
    do {
      waited = waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOWAIT);
    } while (waited == -1 && errno == EINTR);
    if (waited != 0) return -1;
    if (!outputClosedWithin(outputLimit)) {
      ADD_FAILURE() << path_ << " ended, but its output stayed open for " << outputLimit.count()
                    << " ms: a process it started still holds it; its process group is killed";
      kill(-pid_, SIGKILL);
      outputClosedWithin(5s);
    }
    return ended.si_code == CLD_EXITED ? ended.si_status : 128 + ended.si_status;
  }
  void signal(int number) {
    if (pid_ > 0) kill(pid_, number);
  }

 private:
  bool outputClosedWithin(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> g(lock_);
    return changed_.wait_for(g, limit, [&] { return closed_; });
  }
  // Reads until the end of the output, or until told to stop: a process
  // that left the program's group may hold the output open for ever.
  void collect(int fd) {
    std::string partial;
    char chunk[4096];
    for (;;) {
      pollfd readable = {fd, POLLIN, 0};
      int ready = poll(&readable, 1, 100);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0 && !stopReading_) continue;
      ssize_t n = ready > 0 ? read(fd, chunk, sizeof chunk) : 0;
      if (n <= 0) break;
      partial.append(chunk, static_cast<size_t>(n));
      std::lock_guard<std::mutex> g(lock_);
      for (size_t end; (end = partial.find('\n')) != std::string::npos; partial.erase(0, end + 1)) {
        lines_.push_back(partial.substr(0, end));
      }
      changed_.notify_all();
    }
    std::lock_guard<std::mutex> g(lock_);
    if (!partial.empty()) lines_.push_back(partial);
    closed_ = true;
    changed_.notify_all();
    close(fd);
  }

  std::string path_;
  pid_t pid_ = -1;
  int input_ = -1;
  std::atomic<bool> stopReading_{false};
  std::thread reader_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  size_t seen_ = 0;
  bool closed_ = false;
};

inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
  for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(5ms)) {
    if (condition()) return true;
  }
  return condition();
}

// The service in console mode on the test's runtime directory, serving once
// its endpoint exists.
class Service : public Program {
 public:
  explicit Service(const std::vector<std::string>& arguments = {"-d"})
      : Program(PORTHOLD_PROGRAM, arguments, environment()) {
    serving_ = eventually([this] {
      return __porthold_service_process() == pid() &&
             std::filesystem::exists(fastipctest::runtimeDirectory() + "/" + porthold::serviceEndpoint);
    });
  }
  bool serving() const { return serving_; }
  static std::vector<std::string> environment() {
    return {"XDG_STATE_HOME=" + fastipctest::runtimeDirectory() + "/state"};
  }
  // The number of descriptors the service has open, but for event
  // descriptors: its threads make their wait semaphores on their first
  // wait, which the server threads may reach only after the endpoint exists.
  size_t descriptors() const {
    size_t n = 0;
    std::error_code failed;
    for (auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid()) + "/fd")) {
      n += std::filesystem::read_symlink(e.path(), failed).string() != "anon_inode:[eventfd]";
    }
    return n;
  }
  // The number once it is expected, or after 5 s: a refusal is logged and
  // answered before its channels are closed.
  size_t descriptorsOnceAt(size_t expected) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    size_t n = descriptors();
    while (n != expected && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      n = descriptors();
    }
    return n;
  }

 private:
  bool serving_ = false;
};

// A client of the port library in its own process.
class Peer : public Program {
 public:
  Peer() : Program(PORTHOLD_PEER, {}, environment()) {}
  // A peer may fork and its child start threads, which ThreadSanitizer
  // refuses unless told otherwise.
  static std::vector<std::string> environment() {
    std::vector<std::string> env = Service::environment();
    const char* sanitizer = getenv("TSAN_OPTIONS");
    env.push_back(std::string("TSAN_OPTIONS=").append(sanitizer ? sanitizer : "").append(" die_after_fork=0"));
    return env;
  }
  // Connects and answers its task ID (0 on failure).
  uint32_t connect() {
    std::string line = ask("connect", "task ");
    return line.empty() ? 0 : static_cast<uint32_t>(strtoul(line.c_str() + 5, nullptr, 16));
  }
  // A new receive port: its name here and its global ID.
  std::pair<uint32_t, uint32_t> port() {
    std::string line = ask("port", "port ");
    unsigned name = 0, global = 0;
    sscanf(line.c_str(), "port %u 0x%x", &name, &global);
    return {name, global};
  }
  // Its data channel's name, and the control channel's.
  std::string channel() const { return std::string("t").append(std::to_string(pid())).append(".0"); }
  std::string controlChannel() const { return std::string("c").append(channel()); }
};

// A packet as words, the header's first.
struct Packet {
  std::vector<uint32_t> words;
  pid_t sender = 0;
  explicit Packet(uint32_t bytes = 0) : words((bytes + 3) / 4, 0) {}
  uint32_t& operator[](uint32_t offset) { return words[offset / 4]; }
  uint32_t at(uint32_t offset) const { return offset / 4 < words.size() ? words[offset / 4] : 0; }
  uint32_t size() const { return static_cast<uint32_t>(words.size() * 4); }
};

// One channel of a raw task: a reader thread that keeps every packet.
class Channel {
 public:
  explicit Channel(const std::string& name) : handle_(create(name)) {
    reader_ = std::thread([this] { collect(); });
  }
  ~Channel() {
    __fastipc_close(handle_);
    reader_.join();
  }
  bool open() const { return handle_ != 0; }
  // The next packet not yet taken; an empty one when none came in time.
  Packet next(std::chrono::milliseconds limit = 10s) {
    std::unique_lock<std::mutex> g(lock_);
    Packet p;
    if (changed_.wait_for(g, limit, [this] { return !packets_.empty(); })) {
      p = packets_.front();
      packets_.pop_front();
    }
    return p;
  }
  size_t waiting() {
    std::lock_guard<std::mutex> g(lock_);
    return packets_.size();
  }

 private:
  static fastipc_handle create(const std::string& name) {
    fastipctest::runtimeDirectory();
    return __fastipc_create(name.c_str());
  }
  void collect() {
    void* buffer = nullptr;
    uint32_t capacity = 0;
    for (uint32_t size; (size = __fastipc_read(handle_, &buffer, &capacity)) > 0;) {
      Packet p(size);
      memcpy(p.words.data(), buffer, size);
      int32_t sender = 0;
      uint32_t user = 0;
      __fastipc_sender(&sender, &user);
      p.sender = sender;
      std::lock_guard<std::mutex> g(lock_);
      packets_.push_back(p);
      changed_.notify_all();
    }
    free(buffer);
  }
  fastipc_handle handle_;
  std::thread reader_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Packet> packets_;
};

// A task of the test process that speaks the control protocol itself.
class RawTask {
 public:
  explicit RawTask(const std::string& name)
      : name_(name),
        data_(name),
        control_(std::string("c").append(name)),
        service_(__fastipc_connect(porthold::serviceEndpoint)) {}
  ~RawTask() { __fastipc_close(service_); }
  const std::string& name() const { return name_; }
  Channel& data() { return data_; }
  Channel& control() { return control_; }
  void write(Packet p) {
    p[porthold::sizeAt] = p.size();
    __fastipc_write(service_, p.words.data(), p.size());
  }
  // Request 1 with this task's name; the reply (empty when none came).
  Packet connect(uint32_t version = porthold::protocolVersion, pid_t processId = getpid(),
                 std::chrono::milliseconds limit = 10s) {
    write(connectRequest(name_, version, processId));
    Packet reply = control_.next(limit);
    if (reply.at(porthold::codeAt) == porthold::connected) id_ = reply.at(24);
    return reply;
  }
  static Packet connectRequest(const std::string& name, uint32_t version, pid_t processId) {
    Packet p(porthold::connectRequestSize);
    p[porthold::codeAt] = porthold::connectRequest;
    memcpy(reinterpret_cast<char*>(p.words.data()) + porthold::argAt, name.data(), std::min<size_t>(name.size(), 32));
    p[56] = static_cast<uint32_t>(processId);
    p[60] = static_cast<uint32_t>(processId);
    p[64] = version;
    return p;
  }
  uint32_t id() const { return id_; }
  // A request naming asker (this task unless given).
  Packet request(uint32_t code, uint32_t argument, uint32_t asker = ~0u) const {
    Packet p(code == porthold::lookupRequest ? porthold::lookupSize : porthold::portRequestSize);
    p[porthold::remoteAt] = asker == ~0u ? id_ : asker;
    p[porthold::codeAt] = code;
    p[porthold::argAt] = argument;
    return p;
  }
  // Request 2: the reply's status (0: no reply in time).
  uint32_t lookup(uint32_t task, std::chrono::milliseconds limit = 10s) {
    write(request(porthold::lookupRequest, task));
    return control_.next(limit).at(porthold::codeAt);
  }

 private:
  std::string name_;
  Channel data_;
  Channel control_;
  fastipc_handle service_;
  uint32_t id_ = 0;
};

}  // namespace portholdtest
