// The second process of the transport tests. It uses the transport its
// environment chooses, and answers by packets to the test's endpoint or by
// its exit status:
//   echo <own> <reply>   makes <own>, says "ready" to <reply>, then sends
//                        every packet back until "quit"; exits 3 when a
//                        packet's sender is not its parent
//   hold <own> <reply>   makes <own>, says "ready", reads until "quit"
//   as-nobody <path>     becomes user nobody and sends a datagram to the
//                        socket at path; exits with the errno it got (0 sent)
//   descriptors          prints what each descriptor above 2 refers to
#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "services/porthold/fastipc.h"
#include "services/porthold/port_log.h"

namespace {

constexpr uid_t nobody = 65534;

bool isQuit(const void* bytes, uint32_t size) { return size == 4 && memcmp(bytes, "quit", 4) == 0; }

int serve(const char* own, const char* reply, bool echo) {
  fastipc_handle in = __fastipc_create(own);
  fastipc_handle out = __fastipc_connect(reply);
  if (!in || !out || __fastipc_write(out, "ready", 5) != 5) return 2;
  void* buffer = nullptr;
  uint32_t capacity = 0;
  for (;;) {
    uint32_t size = __fastipc_read(in, &buffer, &capacity);
    if (size == 0) return 2;
    if (isQuit(buffer, size)) break;
    if (!echo) continue;
    int32_t sender = 0;
    uint32_t user = 0;
    if (!__fastipc_sender(&sender, &user) || sender != getppid() || user != geteuid()) return 3;
    if (__fastipc_write(out, buffer, size) != size) return 4;
  }
  free(buffer);
  __fastipc_close(in);
  __fastipc_close(out);
  return 0;
}

int sendAsNobody(const char* path) {
  if (setgid(nobody) != 0 || setuid(nobody) != 0) return 100;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", path);
  if (sendto(fd, "x", 1, 0, reinterpret_cast<sockaddr*>(&address), sizeof address) == 1) return 0;
  return errno;
}

int listDescriptors() {
  DIR* listing = opendir("/proc/self/fd");
  if (!listing) return 2;
  while (dirent* entry = readdir(listing)) {
    int fd = atoi(entry->d_name);
    if (entry->d_name[0] == '.' || fd <= 2 || fd == dirfd(listing)) continue;
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n < 0) continue;
    target[n] = '\0';
    printf("%d %s\n", fd, target);
  }
  closedir(listing);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  __mach_set_log_target(__mach_log_stderr);
  if (argc == 4 && !strcmp(argv[1], "echo")) return serve(argv[2], argv[3], true);
  if (argc == 4 && !strcmp(argv[1], "hold")) return serve(argv[2], argv[3], false);
  if (argc == 3 && !strcmp(argv[1], "as-nobody")) return sendAsNobody(argv[2]);
  if (argc == 2 && !strcmp(argv[1], "descriptors")) return listDescriptors();
  fprintf(stderr, "usage: %s echo|hold <own> <reply> | as-nobody <path> | descriptors\n", argv[0]);
  return 1;
}
