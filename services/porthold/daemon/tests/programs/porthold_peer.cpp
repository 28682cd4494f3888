// A client of the port service for the service's tests: the port library in
// a process of its own. It reads one command a line on standard input and
// answers on standard output; the library's warnings go to standard error.
//   connect            "task <id> bootstrap <global ID>" or "connect failed"
//   port               a new receive port: "port <name> <global ID>"
//   hold <global ID>   a send right to another task's port: "held <name>"
//   notify             death notices arrive as "died <name>"
//   serve <name>       receives one message, "served <id> <a> <b> <text>",
//                      and answers on the send right it carried: "answered"
//   rpc <name>         sends words 11 and 22, the text "out of line" and a
//                      send right, then waits: "answer <id> <sum>"
//   deallocate <name>  gives up a right: "deallocated"
//   write <endpoint> <hex words>  writes the words straight to an endpoint
//   fork               a child sends a port away, which connects it anew:
//                      "child task <id>"; then the parent says "forked"
//   linger             a child that holds the output open and sleeps for
//                      a minute: "lingering <process ID>"
//   register <name> <port>        "registered <result>"
//   lookup <name>                 "found <result> <port>"
//   checkin <name> <signature> <port>  "checkedin <result>"
//   netlookup <host> <name>       "netfound <result> <port>" ("-": host "")
//   checkout <name> <signature>   "checkedout <result>"
//   version                       "version <result> <text>"
//   known              the bootstrap and name server ports the library
//                      knows now: "known <bootstrap> <name server>"
//   bootstrap-bytes <code> <size> <name length>  a request laid out byte by
//                      byte, its name field that many 'n' and no NUL when
//                      128: "bytes <result> <reply's code>"
//   churn <prefix> <rounds>  registers, looks up, checks in, looks up and
//                      checks out a name per round: "churned <failures>"
//   exit               ends the process at once
// Name service calls use the default servers (-2).
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <cstdlib>
#include <thread>
#include <vector>

#include "services/porthold/fastipc.h"
#include "services/porthold/mach_ports.h"
#include "services/porthold/port_log.h"
#include "services/porthold/tests/port_test_support.h"

using namespace porttest;

namespace {

// A fork waits for the line being written (the notice thread's), so the
// child's copies of this lock and of the output's are free.
std::mutex outputLock;
void lockOutputForFork() { outputLock.lock(); }
void unlockOutputAfterFork() { outputLock.unlock(); }

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
  std::lock_guard<std::mutex> g(outputLock);
  va_list arguments;
  va_start(arguments, format);
  vprintf(format, arguments);
  va_end(arguments);
  printf("\n");
  fflush(stdout);
}

uint32_t globalOf(port_t name) {
  PortLibraryLocked lock;
  port_record* r = __portinfo_for_port(name);
  uint32_t id = r ? __send_portinfo(r, MSG_TYPE_PORT) : 0;
  __portinfo_release(r);
  return id;
}

void watchNotices() {
  port_t notices = newPort();
  task_set_special_port(0, TASK_NOTIFY_PORT, notices);
  std::thread([notices] {
    for (;;) {
      Buffer b(256, notices);
      if (msg_receive(b.header(), 0, 0) != RCV_SUCCESS) return;
      if (b.header()->msg_id == NOTIFY_PORT_DELETED) say("died %u", b.words[7]);
    }
  }).detach();
}

void serve(port_t port) {
  Buffer b(1024, port);
  if (msg_receive(b.header(), RCV_TIMEOUT, 10000) != RCV_SUCCESS) {
    say("serve failed");
    return;
  }
  void* address = nullptr;
  uint32_t length = 0;
  std::string text = "-";
  if (msg_ool_region(b.words[12], &address, &length) == KERN_SUCCESS) {
    text.assign(static_cast<const char*>(address), strnlen(static_cast<const char*>(address), length));
    msg_ool_release(b.words[12]);
  }
  say("served %d %u %u %s", b.header()->msg_id, b.words[7], b.words[8], text.c_str());
  Message answer(b.words[14], 0, b.header()->msg_id + 1);
  answer.inlineWords({b.words[7] + b.words[8]});
  msg_return_t sent = msg_send(answer.header(), 0, 0);
  if (sent == SEND_SUCCESS) {
    say("answered");
  } else {
    say("answer failed %d", sent);
  }
}

void rpc(port_t server) {
  static const char text[] = "out of line";
  port_t answers = newPort();
  uint32_t handle = msg_ool_register(text, sizeof text);
  Message m(server, 0, 500);
  m.inlineWords({11, 22}).outOfLine(handle, sizeof text, false).ports(MSG_TYPE_PORT, {answers});
  msg_return_t sent = msg_send(m.header(), 0, 0);
  msg_ool_release(handle);
  Buffer b(256, answers);
  if (sent != SEND_SUCCESS || msg_receive(b.header(), RCV_TIMEOUT, 10000) != RCV_SUCCESS) {
    say("rpc failed %d", sent);
  } else {
    say("answer %d %u", b.header()->msg_id, b.words[7]);
  }
  port_deallocate(0, answers);
}

constexpr port_t defaultServer = static_cast<port_t>(-2);

// The request of a bootstrap call, byte by byte: the client library would
// refuse a name without its NUL.
void bootstrapBytes(int32_t code, uint32_t size, uint32_t nameLength) {
  port_t bootstrap = 0;
  if (task_get_special_port(0, TASK_BOOTSTRAP_PORT, &bootstrap) != KERN_SUCCESS) {
    say("bytes failed");
    return;
  }
  uint8_t bytes[512] = {};
  auto put = [&bytes](uint32_t offset, uint32_t w) { memcpy(bytes + offset, &w, 4); };
  put(4, size);
  put(8, 256);
  put(12, mig_get_reply_port());
  put(16, bootstrap);
  put(20, static_cast<uint32_t>(code));
  put(24, 0x1080080C);
  memset(bytes + 28, 'n', nameLength < 128 ? nameLength : 128);
  put(156, 0x10012006);
  msg_header_t* header = reinterpret_cast<msg_header_t*>(bytes);
  msg_return_t result = msg_rpc(header, 0, 164, 0, 0);
  uint32_t code20;
  memcpy(&code20, bytes + 20, 4);
  say("bytes %d %u", result, result == RCV_SUCCESS ? code20 : 0);
}

// Rounds of every name call on names of its own; the failures counted.
void churn(const std::string& prefix, int rounds) {
  int failures = 0;
  for (int i = 0; i < rounds; i++) {
    std::string name = prefix + std::to_string(i);
    port_t port = newPort(), signature = newPort(), found = 0, netFound = 0;
    failures += bootstrap_register(defaultServer, name.c_str(), port) != KERN_SUCCESS;
    failures += bootstrap_look_up(defaultServer, name.c_str(), &found) != KERN_SUCCESS || found != port;
    failures += netname_check_in(defaultServer, name.c_str(), signature, port) != KERN_SUCCESS;
    failures += netname_look_up(defaultServer, "", name.c_str(), &netFound) != KERN_SUCCESS || netFound != port;
    failures += netname_check_out(defaultServer, name.c_str(), signature) != KERN_SUCCESS;
  }
  say("churned %d", failures);
}

void writeRaw(const char* endpoint, const char* hexWords) {
  std::vector<uint32_t> words;
  for (char* end = nullptr;; hexWords = end) {
    unsigned long w = strtoul(hexWords, &end, 16);
    if (end == hexWords) break;
    words.push_back(static_cast<uint32_t>(w));
  }
  fastipc_handle out = __fastipc_connect(endpoint);
  uint32_t size = static_cast<uint32_t>(words.size() * 4);
  say(out && __fastipc_write(out, words.data(), size) == size ? "written" : "write failed");
  __fastipc_close(out);
}

}  // namespace

int main() {
  __mach_set_log_target(__mach_log_stderr);
  pthread_atfork(lockOutputForFork, unlockOutputAfterFork, unlockOutputAfterFork);
  char line[4096];
  while (fgets(line, sizeof line, stdin)) {
    line[strcspn(line, "\n")] = 0;
    char command[32] = "", argument[128] = "";
    int offset = 0;
    sscanf(line, "%31s %n", command, &offset);
    sscanf(line + offset, "%127s", argument);
    unsigned long number = strtoul(argument, nullptr, 0);
    if (strcmp(command, "connect") == 0) {
      port_t bootstrap = 0;
      if (task_get_special_port(0, TASK_BOOTSTRAP_PORT, &bootstrap) == KERN_SUCCESS) {
        PortLibraryLocked lock;
        port_record* r = __portinfo_for_port(bootstrap);
        say("task 0x%x bootstrap 0x%x", portLibrary.taskId, r ? r->globalId : 0);
        __portinfo_release(r);
      } else {
        say("connect failed");
      }
    } else if (strcmp(command, "port") == 0) {
      port_t p = newPort();
      say("port %u 0x%x", p, globalOf(p));
    } else if (strcmp(command, "hold") == 0) {
      say("held %u", foreignPort(static_cast<uint32_t>(number)));
    } else if (strcmp(command, "notify") == 0) {
      watchNotices();
      say("notifying");
    } else if (strcmp(command, "serve") == 0) {
      serve(static_cast<port_t>(number));
    } else if (strcmp(command, "rpc") == 0) {
      rpc(static_cast<port_t>(number));
    } else if (strcmp(command, "deallocate") == 0) {
      port_deallocate(0, static_cast<port_t>(number));
      say("deallocated");
    } else if (strcmp(command, "write") == 0) {
      const char* words = line + offset + strlen(argument);
      writeRaw(argument, words);
    } else if (strcmp(command, "fork") == 0) {
      pid_t child = fork();
      if (child == 0) {
        globalOf(newPort());
        say("child task 0x%x", portLibrary.taskId);
        _exit(0);
      }
      waitpid(child, nullptr, 0);
      say("forked");
    } else if (strcmp(command, "linger") == 0) {
      pid_t child = fork();
      if (child == 0) {
        alarm(60);
        for (;;) pause();
      }
      say("lingering %d", static_cast<int>(child));
    } else if (strcmp(command, "register") == 0) {
      char name[256] = "";
      unsigned long port = 0;
      sscanf(line + offset, "%255s %lu", name, &port);
      say("registered %d", bootstrap_register(defaultServer, name, static_cast<port_t>(port)));
    } else if (strcmp(command, "lookup") == 0) {
      port_t found = 0;
      kern_return_t result = bootstrap_look_up(defaultServer, line + offset, &found);  // names may hold blanks
      say("found %d %u", result, found);
    } else if (strcmp(command, "checkin") == 0) {
      char name[256] = "";
      unsigned long signature = 0, port = 0;
      sscanf(line + offset, "%255s %lu %lu", name, &signature, &port);
      say("checkedin %d", netname_check_in(defaultServer, name, static_cast<port_t>(signature), static_cast<port_t>(port)));
    } else if (strcmp(command, "netlookup") == 0) {
      char host[256] = "", name[256] = "";
      sscanf(line + offset, "%255s %255s", host, name);
      port_t found = 0;
      kern_return_t result = netname_look_up(defaultServer, strcmp(host, "-") == 0 ? "" : host, name, &found);
      say("netfound %d %u", result, found);
    } else if (strcmp(command, "checkout") == 0) {
      char name[256] = "";
      unsigned long signature = 0;
      sscanf(line + offset, "%255s %lu", name, &signature);
      say("checkedout %d", netname_check_out(defaultServer, name, static_cast<port_t>(signature)));
    } else if (strcmp(command, "version") == 0) {
      char text[80] = "";
      kern_return_t result = netname_version(defaultServer, text);
      say("version %d %s", result, text);
    } else if (strcmp(command, "known") == 0) {
      say("known %d %d", static_cast<int>(machemul_bootstrap_port()), static_cast<int>(machemul_name_server_port()));
    } else if (strcmp(command, "bootstrap-bytes") == 0) {
      long code = 0;
      unsigned long size = 0, length = 0;
      sscanf(line + offset, "%ld %lu %lu", &code, &size, &length);
      bootstrapBytes(static_cast<int32_t>(code), static_cast<uint32_t>(size), static_cast<uint32_t>(length));
    } else if (strcmp(command, "churn") == 0) {
      char prefix[64] = "";
      int rounds = 0;
      sscanf(line + offset, "%63s %d", prefix, &rounds);
      churn(prefix, rounds);
    } else if (strcmp(command, "exit") == 0) {
      fflush(stdout);
      _exit(0);
    }
  }
  return 0;
}
