// Probing pointers a debugger hands over. The probe reads this process's
// memory with process_vm_readv, which answers an error for an unmapped
// address instead of faulting, so neither a wild pointer nor a freed block
// is ever dereferenced here.
#include "keelson/objects/KSDebug.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cstdarg>

#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSZombie.h"
#include "keelson/text/KSString.h"
#include "runtime/obrt.h"
#include "runtime/obrt_hash.h"

namespace {

// Copies size bytes at from into to; false when any of them cannot be read.
bool readMemory(const void* from, void* to, size_t size) {
  struct iovec local{to, size};
  struct iovec remote{const_cast<void*>(from), size};
  return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

bool readIsa(const void* object, Class* isa) { return readMemory(object, isa, sizeof(Class)); }

// The string the previous call answered the text of.
KSString* lastDescription = nil;

}  // namespace

extern "C" {

BOOL isReadableAddr(const void* pointer, uint32_t size) {
  if (!pointer) return NO;
  unsigned char scratch[256];
  auto* at = static_cast<const unsigned char*>(pointer);
  for (uint32_t done = 0; done < size;) {
    uint32_t chunk = size - done < sizeof scratch ? size - done : uint32_t{sizeof scratch};
    if (!readMemory(at + done, scratch, chunk)) return NO;
    done += chunk;
  }
  return YES;
}

BOOL isClass(const void* pointer) {
  if (!pointer) return NO;
  KXHashTable* classes = obrt_getClasses();
  KXHashState state = KXInitHashState(classes);
  void* entry;
  while (KXNextHashState(classes, &state, &entry))
    if (entry == pointer) return YES;
  return NO;
}

BOOL KSIsFreedObject(id object) {
  Class cls;
  if (!object || !readIsa(object, &cls)) return NO;
  if (cls == obrt_freedObjectClass()) return YES;
  // Zombie classes are copies of _KSZombie's records, not its subclasses:
  // the zombie table knows them. The superclass chain is read through the
  // probe and bounded, in case the isa is garbage.
  Class zombie = _KSZombie::class_();
  for (int depth = 0; cls && depth < 64; depth++) {
    if (cls == zombie || _KSClassOfZombieClass(cls)) return YES;
    if (!isClass(cls) || !readMemory(&cls->super_class, &cls, sizeof cls)) return NO;
  }
  return NO;
}

void _KSNegativeRetain(id object, int count) {
  ks::log("*** _KSNegativeRetain(): object (0x%lx) of class %s has less than zero (%d) virtual retains",
          ks::pointerBits(object), object ? object->isa->name : "nil", count);
}

const char* _KSPrintForDebugger(id object) {
  if (!object) return "<nil>";
  if (lastDescription) {
    ks::send<void>(lastDescription, ks::sel<"release">());
    lastDescription = nil;
  }
  Class cls;
  if (!readIsa(object, &cls) || (!isClass(object) && !isClass(cls))) return "<not an object>";
  if (!class_respondsToMethod(cls, ks::sel<"debugDescription">()))
    return "<object does not respond to PrintObject method>";
  KSString* text = nil;
  bool raised = false;
  KS_DURING
    text = ks::send<KSString*>(object, ks::sel<"debugDescription">());
  KS_HANDLER
    raised = true;
  KS_ENDHANDLER
  if (raised) return "<object raised exception generating description>";
  if (!text || text->length() == 0) return "<object returns empty description>";
  lastDescription = ks::send<KSString*>(text, ks::sel<"retain">());
  return lastDescription->lossyCString();
}

KSString* _KSNewStringFromCString(const char* bytes) {
  id fresh = ks::send<id>(KSString::class_(), ks::sel<"alloc">());
  return ks::send<KSString*>(fresh, ks::sel<"initWithCString:">(), bytes);
}

void KSDebugRecordObjectAndStack(id, uint32_t, ...) {}

}  // extern "C"
