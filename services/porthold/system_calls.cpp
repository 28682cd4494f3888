// Sleeping, process facts, error texts, memory pages and the null-ordering
// text comparison. The page size is read from the system once and kept; it
// cannot change while the process runs.
#include "services/porthold/system_calls.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

extern "C" {

void __system_usleep(uint32_t microseconds) {
  timespec wait{static_cast<time_t>(microseconds / 1000000), static_cast<long>((microseconds / 1000) % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

int __system_getpid(void) { return static_cast<int>(getpid()); }

int64_t __system_time(void) { return static_cast<int64_t>(time(nullptr)); }

int __system_errno(void) { return errno; }

char* __system_get_error_message(int code, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return buffer;
  // The GNU strerror_r may answer a static text instead of filling buffer.
  const char* text = strerror_r(code, buffer, size);
  if (text != buffer) snprintf(buffer, size, "%s", text);
  return buffer;
}

size_t __vm_page_size(void) {
  static const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return pageSize;
}

void* __vm_allocate_self(size_t size) {
  if (size == 0) return nullptr;
  void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return address == MAP_FAILED ? nullptr : address;
}

int __vm_deallocate_self(void* address, size_t size) { return munmap(address, size) == 0 ? 0 : -1; }

int __mach_strcasecmp(const char* a, const char* b) {
  if (!a) return -1;
  if (!b) return 1;
  for (;; a++, b++) {
    if (!*a || !*b) return *a - *b;
    char la = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + ('a' - 'A')) : *a;
    char lb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + ('a' - 'A')) : *b;
    if (la != lb) return static_cast<signed char>(la - lb);
  }
}

}  // extern "C"
