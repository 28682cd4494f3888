// The object runtime's records: objects, class records, method lists,
// instance-variable lists, protocols and the per-class dispatch cache.
// Every record is a plain C-layout struct so that code can copy class
// records whole (zombies, scripted classes) and point an object's isa
// anywhere at any time. The first fields of a class record keep the order
// isa, superclass, name, version.
#pragma once

#include <cstddef>
#include <cstdint>

struct obrt_object;
struct obrt_class;
struct obrt_selector;  // never defined: a selector is its unique C string

typedef obrt_object* id;
typedef obrt_class* Class;
typedef const obrt_selector* SEL;
// An implementation is only ever called after a cast to its exact type;
// the opaque type keeps anyone from making an untyped variadic call.
typedef void (*IMP)(void);
typedef signed char BOOL;

#define YES ((BOOL)1)
#define NO ((BOOL)0)
#ifndef nil
#define nil nullptr
#endif
#ifndef Nil
#define Nil nullptr
#endif

struct obrt_object {
  Class isa;
};

// Class info flags.
enum : uint32_t {
  CLS_CLASS = 0x1,
  CLS_META = 0x2,
  CLS_INITIALIZED = 0x4,
  CLS_POSING = 0x8,
  CLS_MAPPED = 0x10,
  CLS_FLUSH_CACHE = 0x20,
  // The runtime's own bookkeeping, above the flags others read.
  CLS_INITIALIZING = 0x100,
  CLS_REALIZED = 0x200,    // selectors uniqued, metaclass isa set
  CLS_REGISTERED = 0x400,  // in the class table (or replaced there by posing)
  // Some instance was made with bytes beyond instance_size, so a freed one
  // is measured before its block is filed for reuse (obrt_block_cache.h).
  CLS_SIZED_INSTANCES = 0x800,
};

struct obrt_method {
  SEL method_name;
  const char* method_types;
  IMP method_imp;
};

// A method list: a link word, a count, then the methods. Lists added at run
// time are kept as given; the runtime never copies or frees them.
struct obrt_method_list {
  obrt_method_list* method_next;
  int method_count;
  obrt_method method_list[1];
};

// Marks the end of a class's array of method lists.
#define OBRT_END_OF_METHODS_LIST ((obrt_method_list*)-1)

struct obrt_ivar {
  const char* ivar_name;
  const char* ivar_type;
  int ivar_offset;
};

struct obrt_ivar_list {
  int ivar_count;
  obrt_ivar ivar_list[1];
};

struct obrt_method_description {
  SEL name;
  const char* types;
};

struct obrt_method_description_list {
  int count;
  obrt_method_description list[1];
};

// A protocol is an object of the runtime's class Protocol.
struct obrt_protocol;
typedef obrt_protocol Protocol;

struct obrt_protocol_list {
  obrt_protocol_list* next;
  int count;
  Protocol* list[1];
};

struct obrt_protocol {
  Class isa;
  const char* protocol_name;
  obrt_protocol_list* protocol_list;  // adopted protocols
  obrt_method_description_list* instance_methods;
  obrt_method_description_list* class_methods;
};

// The dispatch cache: an open-addressed table of (selector, implementation)
// pairs, probed linearly from the selector's hash. A filled bucket never
// changes, and a table always keeps one empty bucket, so a reader needs no
// lock: it either finds the selector or stops at an empty bucket. Growing
// or flushing publishes a new table; the old one is retired, not rewritten.
struct obrt_cache_bucket {
  SEL sel;
  IMP imp;
};

struct obrt_cache {
  // (buckets - 1) * 16, buckets a power of two: a selector's address under
  // it is the byte offset of its first bucket (obrt_cache_probe.h).
  uint32_t offsetMask;
  uint32_t occupied;  // filled buckets
  Class owner;        // the class that filled it (copied records share none)
  obrt_cache_bucket buckets[1];
};

struct obrt_class {
  Class isa;
  Class super_class;
  const char* name;
  int32_t version;
  uint32_t info;
  uint32_t instance_size;
  obrt_method_list** methodLists;  // newest first, ended by OBRT_END_OF_METHODS_LIST
  obrt_cache* cache;
  obrt_protocol_list* protocols;
  obrt_ivar_list* ivars;
  void* spare;  // free for a library that keeps a record of its own per class
};

// The flag word is read without the runtime lock and changed under it:
// readers load it with acquire order and writers set or clear bits with
// release order, so a flag is seen only after what it stands for.
inline uint32_t obrt_classInfo(Class cls) { return __atomic_load_n(&cls->info, __ATOMIC_ACQUIRE); }
inline void obrt_setClassInfo(Class cls, uint32_t bits) { __atomic_fetch_or(&cls->info, bits, __ATOMIC_RELEASE); }
inline void obrt_clearClassInfo(Class cls, uint32_t bits) { __atomic_fetch_and(&cls->info, ~bits, __ATOMIC_RELEASE); }

// A super send names the receiver and the class whose superclass to search.
struct obrt_super {
  id receiver;
  Class super_class;
};

extern "C" obrt_cache _obrt_emptyCache;

namespace ks {
// The bits of a pointer as a number: an address to print, hash or record,
// or a number that a table keeps in a pointer-sized slot.
inline uintptr_t pointerBits(const volatile void* p) { return reinterpret_cast<uintptr_t>(p); }
// The reverse: a number kept in a pointer-sized slot, or a marker address.
inline void* pointerFromBits(uintptr_t bits) { return reinterpret_cast<void*>(bits); }
}  // namespace ks
