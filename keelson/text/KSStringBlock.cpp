// Blocks of inline 8-bit strings. A block is aligned to its size, so a
// string finds its block from its own address. Its live count starts at
// kHeld, which stands for the maker's hold, and every string freed takes
// one from it; when the maker lets the block go it takes kHeld less the
// strings it carved, so that the count is then the strings still alive,
// and whoever brings it to zero frees the block. A string is freed only
// after its last release, so only the count is shared between threads:
// changed by atomic steps once the process is multithreaded, as the
// strings' own counts are, and by plain ones before, when no other thread
// can be touching it.
#include "keelson/text/KSStringBlock.h"

#include <cstdlib>
#include <cstring>

#include "keelson/objects/KSSpinLock.h"
#include "keelson/objects/KSZombie.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSDebugSwitches.h"
#include "keelson/text/KSPlaceholderString.h"
#include "keelson/text/KSSimpleCString.h"

struct ks::StringBlock {
  uint32_t live;
  uint32_t carved;  // the maker's alone, as is used
  uint32_t used;    // bytes from the block's start, the header's included
};

namespace {

// A block holds a few hundred token strings; a string kept long keeps its
// block, so blocks stay small.
constexpr size_t kBlockSize = 4096;
// Longer strings are made on their own: a few would fill a block.
constexpr uint32_t kMostCarved = 256;
constexpr uint32_t kHeld = 1u << 30;
constexpr uint32_t kHeaderSize = (sizeof(ks::StringBlock) + 15) & ~15u;

// Takes n from the block's count; answers whether it came to zero.
bool drop(ks::StringBlock* block, uint32_t n) {
  if (ks::isMultiThreaded()) return __atomic_sub_fetch(&block->live, n, __ATOMIC_ACQ_REL) == 0;
  block->live -= n;
  return block->live == 0;
}

ks::StringBlock* newBlock() {
  auto* block = static_cast<ks::StringBlock*>(aligned_alloc(kBlockSize, kBlockSize));
  if (!block) return nullptr;
  block->live = kHeld;
  block->carved = 0;
  block->used = kHeaderSize;
  return block;
}

}  // namespace

KSString* ks::newBlockCString(StringBlock** slot, const char* bytes, uint32_t count) {
  // The object, its bytes and their zero, in whole words.
  uint32_t size = count <= kMostCarved ? (uint32_t(sizeof(KSInlineCString)) + count + 1 + 7) & ~7u : 0;
  StringBlock* block = *slot;
  if (size && (!block || block->used + size > kBlockSize)) {
    releaseStringBlock(block);
    *slot = block = newBlock();
  }
  if (!size || !block) return _KSNewInlineCString(bytes, count, nullptr);
  // Raw memory of the block: an instance of the inline class with room for
  // the characters after its instance variables.
  auto* s = reinterpret_cast<KSInlineCString*>(reinterpret_cast<char*>(block) + block->used);
  block->used += size;
  block->carved++;
  s->isa = KSInlineCString::class_();
  s->_flags = (count << inlineflags::lengthShift) | inlineflags::inBlock;
  char* into = s->inlineBytes();
  if (count) memcpy(into, bytes, count);
  into[count] = 0;
  recordAllocationEvent(objectAllocated, ks::pointerBits(s), count + 1);
  return s;
}

void ks::releaseStringBlock(StringBlock* block) {
  if (block && drop(block, kHeld - block->carved)) free(block);
}

void ks::freeBlockCString(KSInlineCString* s) {
  auto* block = reinterpret_cast<StringBlock*>(ks::pointerBits(s) & ~(kBlockSize - 1));
  recordAllocationEvent(objectFreed, ks::pointerBits(s));
  // A zombie keeps its memory, and so its block.
  if (KSZombieEnabled && _KSMakeZombie(s)) return;
  s->isa = obrt_freedObjectClass();
  if (drop(block, 1)) free(block);
}
