// Allocation for the hashed collections: a zone that cannot supply a block
// raises, so no caller ever stores into a null block.
#include "keelson/collections/KSHashZone.h"

#include "keelson/collections/KSCollectionRaise.h"

namespace ks::hashzone {

void* allocate(KSZone* zone, size_t size, const char* who) {
  void* block = KXZoneMalloc(zone, size);
  if (!block) _KSCollectionRaise("KSMallocException", "*** %s(): unable to allocate %zu bytes", who, size);
  return block;
}

}  // namespace ks::hashzone
