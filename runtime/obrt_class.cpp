// The class table and everything that changes what a message runs: method
// lists, caches, +initialize and posing. All changes happen under the
// runtime lock; cache reads take no lock (see obrt_cache in obrt_types.h),
// so a change first edits the method lists and then empties the caches that
// may hold what it altered: those of the changed class and of the classes
// that inherit from it, or every cache when posing relinks superclasses.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/obrt_hash_probe.h"
#include "runtime/obrt_private.h"
#include "runtime/obrt_reclaim.h"
#include "runtime/obrt_send.h"

extern "C" {
obrt_cache _obrt_emptyCache = {0, 0, nullptr, {{nullptr, nullptr}}};
uint32_t _obrt_dispatchGeneration = 1;
}

namespace {

struct RuntimeState {
  std::recursive_mutex lock;
  std::condition_variable_any initialized;
  KXHashTable* classes = nullptr;
  std::vector<Class> realized;                        // every class record dispatch has used
  std::unordered_map<std::string, Class> originals;   // name -> first class of that name
  std::unordered_map<Class, Class*> slots;            // class -> compiled code's slot
  std::unordered_map<Class, cthread_t> initializers;  // class -> thread running +initialize
  std::unordered_map<Class, Class> posedBy;           // original -> imposter
  std::unordered_map<obrt_method_list**, Class> listArrays;  // arrays made here -> the record using them
  std::atomic<bool> multithreaded{false};
};

// A class's name is read without the runtime lock by look-ups by name, and
// written by posing while they run.
const char* nameOf(const void* cls) { return __atomic_load_n(&static_cast<const obrt_class*>(cls)->name, __ATOMIC_ACQUIRE); }
void setName(Class cls, const char* name) { __atomic_store_n(&cls->name, name, __ATOMIC_RELEASE); }

// Names are hashed eight bytes at a time. A word is read whole only when
// it cannot cross into the next page, so a read past a name's end stays
// inside memory that is mapped; the sanitizer is told that such reads are
// intended (the bytes after the end are masked off).
constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;

// The flags of the zero bytes of w; the lowest flag marks the first zero.
inline uint64_t zeroBytes(uint64_t w) { return (w - kOnes) & ~w & kHighs; }
// Bytes 0 to the one flagged lowest in z, inclusive.
inline uint64_t throughFirst(uint64_t z) { return ((z & -z) << 1) - 1; }
inline bool wholeWordReadable(const char* p) { return (reinterpret_cast<uintptr_t>(p) & 4095) <= 4096 - 8; }

__attribute__((no_sanitize("address"))) inline uint64_t wordAt(const char* p) {
  uint64_t w;
  memcpy(&w, p, 8);
  return w;
}

// The next (up to) eight bytes of a name, zeros after its end; *ends tells
// whether its end lies among them.
inline uint64_t nameWord(const char* p, bool* ends) {
  if (wholeWordReadable(p)) {
    uint64_t w = wordAt(p);
    uint64_t z = zeroBytes(w);
    *ends = z != 0;
    return z ? w & throughFirst(z) : w;
  }
  uint64_t w = 0;
  for (int i = 0; i < 8; i++) {
    if (!p[i]) {
      *ends = true;
      return w;
    }
    w |= uint64_t(uint8_t(p[i])) << (8 * i);
  }
  *ends = false;
  return w;
}

inline uint32_t nameHash(const char* name) {
  constexpr uint64_t k = 0x9E3779B97F4A7C15ull;
  uint64_t h = 0;
  bool ends = false;
  for (const char* p = name; !ends; p += 8) h = (h ^ nameWord(p, &ends)) * k;
  return static_cast<uint32_t>(h >> 32);
}

// Names are compared only where their hashes agree, so nearly always to
// find them equal: the C library's comparison walks them fastest.
inline bool sameName(const char* x, const char* y) { return strcmp(x, y) == 0; }

uint32_t classNameHash(const void*, const void* data) { return nameHash(nameOf(data)); }

int classNameEqual(const void*, const void* a, const void* b) { return sameName(nameOf(a), nameOf(b)); }

// Run once when the process becomes multithreaded (constant-initialised, so
// a library may install it from its earliest static initialisers).
std::atomic<void (*)(void)> multithreadedHook{nullptr};

// Out of line, so that state() is a load and a test wherever it is inlined.
[[gnu::noinline]] RuntimeState* makeState() {
  auto* st = new RuntimeState();
  st->classes = KXCreateHashTable(KXHashTablePrototype{classNameHash, classNameEqual, nullptr, 0}, 512, nullptr);
  st->classes->lock = &st->lock;
  return st;
}

RuntimeState& state() {
  static RuntimeState* s = makeState();
  return *s;
}

bool isMeta(Class cls) { return (obrt_classInfo(cls) & CLS_META) != 0; }

// The class a receiver's +initialize belongs to.
Class initializeTarget(id receiver) {
  Class cls = receiver->isa;
  return isMeta(cls) ? ks::objectAsClass(receiver) : cls;
}

// Odd while posing renames classes. A reader that loaded the entry under
// a name just before posing replaced it may compare against that record's
// new name and miss; a miss counts only when no renaming overlapped it.
std::atomic<uint32_t> renaming{0};

Class probeByName(const char* name, uint32_t hash) {
  return static_cast<Class>(kx::probe(state().classes, hash, [name](const void* e) { return sameName(nameOf(e), name); }));
}

// A miss asks again until no renaming overlapped the probe.
[[gnu::noinline]] Class lookupAfterMiss(const char* name, uint32_t hash) {
  for (;;) {
    uint32_t before = renaming.load(std::memory_order_acquire);
    if (Class found = probeByName(name, hash)) return found;
    // With a read-modify-write: it reads the latest count, after every read
    // of the probe.
    if (!(before & 1) && renaming.fetch_add(0, std::memory_order_acq_rel) == before) return nil;
  }
}

// The name is hashed once, and the probe compares names only where a
// bucket's hash is the name's. A hit needs no look at the renaming count.
Class lookupByName(const char* name) {
  if (!name) return nil;
  uint32_t hash = nameHash(name);
  if (Class found = probeByName(name, hash)) return found;
  return lookupAfterMiss(name, hash);
}

size_t cacheBytes(uint32_t buckets) { return sizeof(obrt_cache) + (buckets - 1) * sizeof(obrt_cache_bucket); }

// A replaced cache may still be read by another thread that loaded the
// pointer just before: once the process is multithreaded it is retired, and
// freed after a grace period. With a single thread nobody can be inside a
// cache probe while it changes.
void retireCache(obrt_cache* c, Class owner) {
  if (c == &_obrt_emptyCache || c == nullptr || c->owner != owner) return;
  if (state().multithreaded.load(std::memory_order_relaxed))
    _obrt_retire(c, cacheBytes(obrt_cacheBucketMask(c) + 1));
  else
    free(c);
}

obrt_cache* newCache(uint32_t buckets, Class owner) {
  obrt_cache* c = static_cast<obrt_cache*>(calloc(1, cacheBytes(buckets)));
  c->offsetMask = (buckets - 1) * sizeof(obrt_cache_bucket);
  c->owner = owner;
  return c;
}

// A bucket's selector without the forwarding tag (obrt_cache_probe.h).
SEL bucketSelector(const obrt_cache_bucket& b) {
  return reinterpret_cast<SEL>(reinterpret_cast<uintptr_t>(b.sel) & ~kObrtForwardTag);
}

void insertBucket(obrt_cache* c, SEL sel, IMP imp) {
  uint32_t mask = obrt_cacheBucketMask(c);
  uint32_t i = obrt_cacheFirstBucket(c, sel);
  while (c->buckets[i].sel) {
    if (bucketSelector(c->buckets[i]) == sel) return;
    i = (i + 1) & mask;
  }
  c->buckets[i].imp = imp;
  SEL key = sel;
  if (imp == _obrt_msgForward) key = reinterpret_cast<SEL>(reinterpret_cast<uintptr_t>(sel) | kObrtForwardTag);
  // Publish the selector last: a reader that sees it sees the implementation.
  __atomic_store_n(&c->buckets[i].sel, key, __ATOMIC_RELEASE);
  c->occupied++;
}

// A send finds its method without a taken branch only in the selector's
// first bucket. While a cache is this small, a selector whose first bucket
// is taken doubles it rather than settling in a later bucket: a few
// doublings usually give it a bucket of its own.
constexpr uint32_t kMaxSpreadBuckets = 64;

bool firstBucketTaken(const obrt_cache* c, SEL sel) { return c->buckets[obrt_cacheFirstBucket(c, sel)].sel != nullptr; }

void cacheFill(Class cls, SEL sel, IMP imp) {
  obrt_cacheWillPublish(cls);
  obrt_cache* c = cls->cache;
  bool own = c && c != &_obrt_emptyCache && c->owner == cls;
  // Keep at least a quarter of the buckets empty so probes stay short.
  uint32_t buckets = own ? obrt_cacheBucketMask(c) + 1 : 0;
  bool full = own && (c->occupied + 1) * 4 > buckets * 3;
  if (own && !full && !(buckets < kMaxSpreadBuckets && firstBucketTaken(c, sel))) {
    insertBucket(c, sel, imp);
    return;
  }
  for (buckets = own ? buckets * 2 : 8;; buckets *= 2) {
    obrt_cache* fresh = newCache(buckets, cls);
    if (own) {
      for (uint32_t i = 0; i <= obrt_cacheBucketMask(c); i++)
        if (c->buckets[i].sel) insertBucket(fresh, bucketSelector(c->buckets[i]), c->buckets[i].imp);
    }
    if (buckets < kMaxSpreadBuckets && firstBucketTaken(fresh, sel)) {
      free(fresh);  // never published
      continue;
    }
    insertBucket(fresh, sel, imp);
    __atomic_store_n(&cls->cache, fresh, __ATOMIC_RELEASE);
    if (own) retireCache(c, cls);
    return;
  }
}

void flushClass(Class cls) {
  obrt_cache* old = cls->cache;
  if (old == &_obrt_emptyCache) return;
  __atomic_store_n(&cls->cache, &_obrt_emptyCache, __ATOMIC_RELEASE);
  retireCache(old, cls);
}

obrt_method* searchLists(Class cls, SEL sel) {
  obrt_method_list** lists = cls->methodLists;
  if (!lists) return nullptr;
  for (; *lists != OBRT_END_OF_METHODS_LIST && *lists; lists++) {
    obrt_method_list* l = *lists;
    for (int i = 0; i < l->method_count; i++)
      if (l->method_list[i].method_name == sel) return &l->method_list[i];
  }
  return nullptr;
}

// Method-list arrays: each change of a record's lists makes a new array
// and frees the one it replaces, when this runtime made it for that record.
// Every reader of an array holds the runtime lock, as every writer does.
// Arrays a module supplied are never freed, and a copied record gets an
// array of its own when it is registered (obrt_addClass), so no array that
// is freed is still another record's.
obrt_method_list** newListArray(Class cls, size_t n) {
  auto** lists = static_cast<obrt_method_list**>(malloc((n + 1) * sizeof(obrt_method_list*)));
  state().listArrays[lists] = cls;
  return lists;
}

void replaceListArray(Class cls, obrt_method_list** lists) {
  obrt_method_list** old = cls->methodLists;
  cls->methodLists = lists;
  auto made = state().listArrays.find(old);
  if (made == state().listArrays.end() || made->second != cls) return;
  state().listArrays.erase(made);
  free(old);
}

size_t listCount(Class cls) {
  size_t n = 0;
  if (cls->methodLists)
    while (cls->methodLists[n] != OBRT_END_OF_METHODS_LIST && cls->methodLists[n]) n++;
  return n;
}

// A record copied from another shares its lists array: it gets its own.
void ownListArray(Class cls) {
  auto made = state().listArrays.find(cls->methodLists);
  if (made == state().listArrays.end() || made->second == cls) return;
  size_t n = listCount(cls);
  obrt_method_list** lists = newListArray(cls, n);
  for (size_t i = 0; i < n; i++) lists[i] = cls->methodLists[i];
  lists[n] = OBRT_END_OF_METHODS_LIST;
  cls->methodLists = lists;
}

Class rootMetaclassOf(Class cls) {
  Class c = cls;
  while (c->super_class) c = c->super_class;
  return c->isa;
}

void initializeClass(Class cls);

}  // namespace

std::recursive_mutex& _obrt_runtimeLock() { return state().lock; }

void _obrt_fixupMethodList(obrt_method_list* list) {
  for (int i = 0; i < list->method_count; i++) {
    obrt_method& m = list->method_list[i];
    m.method_name = _obrt_registerName(sel_getName(m.method_name), true);  // still the name
  }
}

void _obrt_addMethodListLocked(Class cls, obrt_method_list* list) {
  _obrt_fixupMethodList(list);
  size_t n = listCount(cls);
  obrt_method_list** lists = newListArray(cls, n + 1);
  lists[0] = list;
  for (size_t i = 0; i < n; i++) lists[i + 1] = cls->methodLists[i];
  lists[n + 1] = OBRT_END_OF_METHODS_LIST;
  replaceListArray(cls, lists);
}

obrt_method* _obrt_findMethodLocked(Class cls, SEL sel) {
  for (Class c = cls; c; c = c->super_class) {
    if (!(obrt_classInfo(c) & CLS_REALIZED)) _obrt_realizeClass(c);
    if (obrt_method* m = searchLists(c, sel)) return m;
  }
  return nullptr;
}

void _obrt_realizeClass(Class cls) {
  if (!cls || (obrt_classInfo(cls) & CLS_REALIZED)) return;
  // A class that comes after its superclass was posed as inherits from the imposter.
  auto posed = state().posedBy.find(cls->super_class);
  if (posed != state().posedBy.end() && posed->second != cls) cls->super_class = posed->second;
  if (cls->super_class) _obrt_realizeClass(cls->super_class);
  Class meta = cls->isa;
  bool metaRecord = isMeta(cls);
  if (!metaRecord && meta) {
    if (!meta->isa) meta->isa = cls->super_class ? rootMetaclassOf(cls) : meta;
    obrt_setClassInfo(meta, CLS_META);
  }
  Class records[2] = {cls, metaRecord ? nullptr : meta};
  for (Class c : records) {
    if (!c || (obrt_classInfo(c) & CLS_REALIZED)) continue;
    if (c->methodLists)
      for (obrt_method_list** l = c->methodLists; *l && *l != OBRT_END_OF_METHODS_LIST; l++)
        _obrt_fixupMethodList(*l);
    if (!c->cache || c->cache->owner != c) c->cache = &_obrt_emptyCache;
    obrt_setClassInfo(c, CLS_REALIZED);
    if (!isMeta(c)) obrt_setClassInfo(c, CLS_CLASS);
    state().realized.push_back(c);
  }
  if (meta && meta != cls && meta->super_class && !(obrt_classInfo(meta->super_class) & CLS_REALIZED))
    _obrt_realizeClass(meta->super_class);
}

// Bumped after the change it follows is in place, with release, so that a
// reader who sees the old count checked implementations from before it.
static void bumpDispatchGeneration() { __atomic_add_fetch(&_obrt_dispatchGeneration, 1, __ATOMIC_RELEASE); }

void _obrt_flushAllCachesLocked() {
  for (Class c : state().realized) flushClass(c);
  bumpDispatchGeneration();
}

// Only classes that inherit from cls (or, for a class record, from its
// metaclass) can have cached what a change to cls's methods alters; every
// other cache stays, which spares both refills and retired tables.
void _obrt_flushClassLocked(Class cls) {
  if (!cls) return _obrt_flushAllCachesLocked();
  Class meta = isMeta(cls) ? nullptr : cls->isa;
  // Registration flushes once per class it adds to, while most classes
  // have sent nothing yet: a class without a cache is passed over before
  // its superclass chain is walked, which keeps start-up from growing with
  // the square of the class count.
  const std::vector<Class>& realized = state().realized;
  const Class* all = realized.data();
  for (size_t i = 0, n = realized.size(); i < n; i++) {
    Class c = all[i];
    if (c->cache == &_obrt_emptyCache) continue;
    for (Class k = c; k; k = k->super_class) {
      if (k == cls || (meta && k == meta)) {
        flushClass(c);
        break;
      }
    }
  }
  bumpDispatchGeneration();
}

bool _obrt_registerClassLocked(Class cls) {
  RuntimeState& s = state();
  _obrt_realizeClass(cls);
  if (obrt_classInfo(cls) & CLS_REGISTERED) return true;
  if (lookupByName(cls->name)) return false;
  KXHashInsert(s.classes, cls);
  s.originals.emplace(cls->name, cls);
  obrt_setClassInfo(cls, CLS_REGISTERED);
  if (cls->isa) obrt_setClassInfo(cls->isa, CLS_REGISTERED);
  _obrt_attachPendingCategoriesLocked(cls);
  return true;
}

void _obrt_setClassSlot(Class cls, Class* slot) {
  std::lock_guard<std::recursive_mutex> g(state().lock);
  state().slots[cls] = slot;
}

namespace {

// Runs +initialize for cls once, superclasses first. A thread that finds
// another thread initializing cls waits for it; the initializing thread
// itself may message cls meanwhile (those sends are not cached).
void initializeClass(Class cls) {
  if (cls->super_class && !(obrt_classInfo(cls->super_class) & CLS_INITIALIZED)) initializeClass(cls->super_class);
  RuntimeState& s = state();
  std::unique_lock<std::recursive_mutex> g(s.lock);
  cthread_t self = cthread_self();
  for (;;) {
    if (obrt_classInfo(cls) & CLS_INITIALIZED) return;
    if (!(obrt_classInfo(cls) & CLS_INITIALIZING)) break;
    if (s.initializers[cls] == self) return;
    s.initialized.wait(g);
  }
  obrt_setClassInfo(cls, CLS_INITIALIZING);
  s.initializers[cls] = self;
  static SEL initialize = sel_registerName("initialize");
  obrt_method* m = _obrt_findMethodLocked(cls->isa, initialize);
  g.unlock();

  struct Finish {
    Class cls;
    ~Finish() {
      RuntimeState& st = state();
      std::lock_guard<std::recursive_mutex> lg(st.lock);
      obrt_setClassInfo(cls, CLS_INITIALIZED);
      obrt_clearClassInfo(cls, CLS_INITIALIZING);
      if (cls->isa) obrt_setClassInfo(cls->isa, CLS_INITIALIZED);
      st.initializers.erase(cls);
      st.initialized.notify_all();
    }
  } finish{cls};
  // +initialize takes no arguments: its IMP is called as void (id, SEL).
  if (m) reinterpret_cast<void (*)(id, SEL)>(m->method_imp)(ks::classAsObject(cls), initialize);
}

}  // namespace

Class _obrt_prepareForSend(id receiver, Class cls) {
  RuntimeState& s = state();
  Class target = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    _obrt_realizeClass(cls);
    if (!isMeta(receiver->isa)) _obrt_realizeClass(receiver->isa);
    target = initializeTarget(receiver);
    _obrt_realizeClass(target);
  }
  if (!(obrt_classInfo(target) & CLS_INITIALIZED)) initializeClass(target);
  return target;
}

void _obrt_cacheFillLocked(Class cls, SEL sel, IMP imp) { cacheFill(cls, sel, imp); }

extern "C" {

// Lock-free: the class table publishes its entries for readers.
Class obrt_getClass(const char* name) { return lookupByName(name); }

Class obrt_lookUpClass(const char* name) { return obrt_getClass(name); }

Class obrt_getMetaClass(const char* name) {
  Class c = obrt_getClass(name);
  return c ? c->isa : nil;
}

Class obrt_getOrigClass(const char* name) {
  if (!name) return nil;
  std::lock_guard<std::recursive_mutex> g(state().lock);
  auto it = state().originals.find(name);
  return it == state().originals.end() ? nil : it->second;
}

KXHashTable* obrt_getClasses(void) { return state().classes; }

void obrt_addClass(Class cls) {
  if (!cls || !cls->name) return;
  std::lock_guard<std::recursive_mutex> g(state().lock);
  // Records copied from another class carry its cache and its runtime
  // state: start afresh, so this class is realized (and flushed) on its own.
  const uint32_t runtimeFlags = CLS_REALIZED | CLS_REGISTERED | CLS_INITIALIZING;
  cls->cache = &_obrt_emptyCache;
  obrt_clearClassInfo(cls, runtimeFlags);
  ownListArray(cls);
  if (cls->isa) {
    cls->isa->cache = &_obrt_emptyCache;
    obrt_clearClassInfo(cls->isa, runtimeFlags);
    ownListArray(cls->isa);
  }
  _obrt_registerClassLocked(cls);
}

Class class_poseAs(Class imposter, Class original) {
  if (!imposter || !original || imposter == original) return nil;
  RuntimeState& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  _obrt_realizeClass(imposter);
  _obrt_realizeClass(original);
  bool descends = false;
  for (Class c = imposter->super_class; c; c = c->super_class)
    if (c == original) descends = true;
  if (!descends) return nil;

  // The records swap names, and the table entry under original's name
  // comes to hold imposter in one store (replacing the equal entry), so a
  // look-up by that name, which takes no lock, finds one of the two at
  // every moment.
  renaming.fetch_add(1, std::memory_order_acq_rel);
  KXHashRemove(s.classes, imposter);
  const char* name = original->name;
  std::string hidden = std::string("_%") + name;
  setName(imposter, name);
  setName(imposter->isa, name);
  KXHashInsert(s.classes, imposter);
  const char* hiddenName = strdup(hidden.c_str());
  setName(original, hiddenName);
  setName(original->isa, hiddenName);
  renaming.fetch_add(1, std::memory_order_release);
  s.posedBy[original] = imposter;
  s.posedBy[original->isa] = imposter->isa;
  obrt_setClassInfo(imposter, CLS_POSING);
  obrt_setClassInfo(imposter->isa, CLS_POSING);

  // Other subclasses of original now inherit from imposter.
  for (Class c : s.realized) {
    if (c == imposter || c == imposter->isa) continue;
    if (c->super_class == original) c->super_class = imposter;
    if (c->super_class == original->isa && c != imposter->isa) c->super_class = imposter->isa;
  }
  auto slot = s.slots.find(original);
  if (slot != s.slots.end()) {
    __atomic_store_n(slot->second, imposter, __ATOMIC_RELEASE);
    s.slots[imposter] = slot->second;
  }
  _obrt_flushAllCachesLocked();
  return imposter;
}

int class_getVersion(Class cls) { return cls ? cls->version : 0; }
void class_setVersion(Class cls, int version) {
  if (cls) cls->version = version;
}
const char* class_getName(Class cls) { return cls ? cls->name : nullptr; }
Class class_getSuperclass(Class cls) { return cls ? cls->super_class : nil; }
BOOL class_isMetaClass(Class cls) { return cls && isMeta(cls) ? YES : NO; }

void class_addMethods(Class cls, obrt_method_list* list) {
  if (!cls || !list) return;
  std::lock_guard<std::recursive_mutex> g(state().lock);
  _obrt_addMethodListLocked(cls, list);
  _obrt_flushClassLocked(cls);
}

void class_removeMethods(Class cls, obrt_method_list* list) {
  if (!cls || !list || !cls->methodLists) return;
  std::lock_guard<std::recursive_mutex> g(state().lock);
  size_t n = listCount(cls), at = 0;
  while (at < n && cls->methodLists[at] != list) at++;
  if (at == n) return;
  obrt_method_list** lists = newListArray(cls, n - 1);
  for (size_t i = 0, k = 0; i < n; i++)
    if (i != at) lists[k++] = cls->methodLists[i];
  lists[n - 1] = OBRT_END_OF_METHODS_LIST;
  replaceListArray(cls, lists);
  _obrt_flushClassLocked(cls);
}

obrt_method_list* class_nextMethodList(Class cls, void** iterator) {
  if (!cls || !iterator) return nullptr;
  // Under the lock: a change replaces the array and frees the old one.
  std::lock_guard<std::recursive_mutex> g(state().lock);
  if (!cls->methodLists) return nullptr;
  uintptr_t i = ks::pointerBits(*iterator);
  // The lists may have changed since the walk began: never step past the end.
  for (uintptr_t k = 0; k < i; k++)
    if (!cls->methodLists[k] || cls->methodLists[k] == OBRT_END_OF_METHODS_LIST) return nullptr;
  obrt_method_list* l = cls->methodLists[i];
  if (!l || l == OBRT_END_OF_METHODS_LIST) return nullptr;
  *iterator = ks::pointerFromBits(i + 1);
  return l;
}

obrt_method* class_getInstanceMethod(Class cls, SEL sel) {
  if (!cls || !sel) return nullptr;
  std::lock_guard<std::recursive_mutex> g(state().lock);
  return _obrt_findMethodLocked(cls, sel);
}

obrt_method* class_getClassMethod(Class cls, SEL sel) {
  if (!cls || !sel) return nullptr;
  return class_getInstanceMethod(isMeta(cls) ? cls : cls->isa, sel);
}

// A look-up that misses the cache fills it as a send would, the answer
// "forwarded" included: a question asked over and over (respondsTo: of
// every argument a format prints) is answered from the cache whether its
// answer is yes or no. The forwarding entry is cached under its tagged
// selector, which a send's probe counts as a miss, so a send still finds
// only methods there; every change that flushes a method flushes this
// entry too. Not before the class's +initialize is over, though: a send
// that hit the entry would then skip it. Out of line, so that the lock's
// frame costs nothing to an answer the cache gives.
[[gnu::noinline]] static IMP lookupAndFill(Class cls, SEL sel) {
  std::lock_guard<std::recursive_mutex> g(state().lock);
  obrt_method* m = _obrt_findMethodLocked(cls, sel);
  IMP imp = m ? m->method_imp : _obrt_msgForward;
  if (obrt_classInfo(cls) & CLS_INITIALIZED) cacheFill(cls, sel, imp);
  return imp;
}

IMP class_lookupMethod(Class cls, SEL sel) {
  if (!cls || !sel) return nullptr;
  if (IMP imp = obrt_cacheLookup(cls, sel)) return imp;
  return lookupAndFill(cls, sel);
}

BOOL class_respondsToMethod(Class cls, SEL sel) {
  IMP imp = class_lookupMethod(cls, sel);
  return imp && imp != _obrt_msgForward ? YES : NO;
}

obrt_ivar* class_getInstanceVariable(Class cls, const char* name) {
  if (!name) return nullptr;
  for (Class c = cls; c; c = c->super_class) {
    if (!c->ivars) continue;
    for (int i = 0; i < c->ivars->ivar_count; i++)
      if (strcmp(c->ivars->ivar_list[i].ivar_name, name) == 0) return &c->ivars->ivar_list[i];
  }
  return nullptr;
}

void _obrt_flushCaches(Class cls) {
  std::lock_guard<std::recursive_mutex> g(state().lock);
  _obrt_flushClassLocked(cls);
}

// Once threads may share the runtime, they may for the life of the process.
void obrt_setMultithreaded(int flag) {
  if (flag && !state().multithreaded.exchange(true))
    if (void (*hook)(void) = multithreadedHook.load()) hook();
}

void obrt_setMultithreadedHook(void (*hook)(void)) {
  multithreadedHook.store(hook);
  if (hook && state().multithreaded.load()) hook();
}
int obrt_isMultithreaded(void) { return state().multithreaded.load() ? 1 : 0; }

}  // extern "C"
