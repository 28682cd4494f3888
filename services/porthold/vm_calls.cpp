// Memory calls of the port interface over the library's page calls, the
// same ones the base library's page functions use, so one mapping
// implementation serves the whole process.
#include <cstring>

#include "services/porthold/mach_ports.h"
#include "services/porthold/system_calls.h"

extern "C" {

kern_return_t vm_allocate(task_t task, void** address, size_t size, int) {
  if (task != 0) return KERN_INVALID_ARGUMENT;
  if (!address) return KERN_INVALID_ADDRESS;
  void* pages = __vm_allocate_self(size);
  if (!pages) return KERN_RESOURCE_SHORTAGE;
  *address = pages;
  return KERN_SUCCESS;
}

kern_return_t vm_deallocate(task_t task, void* address, size_t size) {
  if (task != 0) return KERN_INVALID_ARGUMENT;
  if (address && size && __vm_deallocate_self(address, size) != 0) return KERN_INVALID_ARGUMENT;
  return KERN_SUCCESS;
}

kern_return_t vm_copy(task_t, const void* source, size_t size, void* destination) {
  memmove(destination, source, size);
  return KERN_SUCCESS;
}

kern_return_t map_fd(int, size_t, void**, int, size_t) { return KERN_FAILURE; }

}  // extern "C"
