// Inline 8-bit strings carved from blocks of memory that one maker fills in
// turn: for code that makes many short strings at once (a parser's token
// strings), each made without an allocation of its own and freed without
// going back to the allocator. A string so made is a KSInlineCString like
// any other: its class, storage, reference count, equality, hashing,
// copying and archiving are that class's, and it may be retained, released
// and freed by any thread. Only its memory is part of a block (its flag
// word says so, ks::inlineflags::inBlock), which is freed once the maker
// has let it go and its last string is freed.
#pragma once

#include <cstdint>

struct KSString;
struct KSInlineCString;

namespace ks {

struct StringBlock;

// A new string of the count bytes at bytes (in the internal 8-bit
// encoding), owned by the caller, in the default zone. It is carved from
// *block, which is made first when null and, when the string does not fit
// in it, let go and replaced by a new one; a string too long to carve is
// made on its own. Only the maker touches *block.
KSString* newBlockCString(StringBlock** block, const char* bytes, uint32_t count);

// The maker lets block go (null: nothing): it is freed with its last
// string, at once if none is left.
void releaseStringBlock(StringBlock* block);

// Frees string, carved from a block (the dealloc of KSInlineCString for
// such a string), and with it the block when it is the last one of a block
// let go.
void freeBlockCString(KSInlineCString* string);

}  // namespace ks
