// The index of built entities by name (layout and invariants in the
// header). A name is hashed over its UTF-16 units, as string equality
// compares them, so a hit is one pass over the units of each name met.
#include "ovaccess/model/OVModelEntityIndex.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "keelson/text/KSString.h"

namespace ov {

namespace {

struct Name {
  uint32_t hash;
  uint32_t length;
  unichar units[];
};

struct Slot {
  std::atomic<const Name*> name;
  std::atomic<OVEntity*> entity;
};

struct Table {
  uint32_t mask;
  uint32_t used;  // slots with a name (the writer's alone)
  Table* older;   // the table this one replaced, kept for readers still in it
  Slot slots[];
};

constexpr uint32_t firstCapacity = 16;

Table* newTable(uint32_t capacity, Table* older) {
  void* memory = std::calloc(1, sizeof(Table) + sizeof(Slot) * capacity);
  if (!memory) throw std::bad_alloc();
  Table* table = static_cast<Table*>(memory);
  for (uint32_t i = 0; i < capacity; i++) new (&table->slots[i]) Slot{};
  table->mask = capacity - 1;
  table->older = older;
  return table;
}

uint32_t hashOf(const unichar* units, uint32_t length) {
  uint32_t hash = 2166136261u;
  for (uint32_t i = 0; i < length; i++) hash = (hash ^ units[i]) * 16777619u;
  return hash;
}

// The units of a string: on the stack for the usual short name.
class Units {
 public:
  explicit Units(KSString* string) : length_(string->length()) {
    data_ = onStack_;
    if (length_ > sizeof onStack_ / sizeof onStack_[0]) {
      onHeap_.resize(length_);
      data_ = onHeap_.data();
    }
    if (length_) string->getCharacters(data_);
    hash_ = hashOf(data_, length_);
  }
  bool names(const Name* name) const {
    return name->hash == hash_ && name->length == length_ &&
           std::memcmp(name->units, data_, sizeof(unichar) * length_) == 0;
  }
  uint32_t hash() const { return hash_; }
  uint32_t length() const { return length_; }
  const unichar* data() const { return data_; }

 private:
  uint32_t length_;
  uint32_t hash_;
  unichar* data_;
  unichar onStack_[128];
  std::vector<unichar> onHeap_;
};

// The slot naming units in table, or the empty slot that ends its probe.
Slot& probe(Table* table, const Units& units) {
  for (uint32_t i = units.hash() & table->mask;; i = (i + 1) & table->mask) {
    const Name* name = table->slots[i].name.load(std::memory_order_acquire);
    if (!name || units.names(name)) return table->slots[i];
  }
}

}  // namespace

struct EntityIndex {
  std::atomic<Table*> table;
  std::vector<Name*> names;  // every name record, freed with the index
};

EntityIndex* newEntityIndex() {
  EntityIndex* index = new EntityIndex;
  index->table.store(newTable(firstCapacity, nullptr), std::memory_order_relaxed);
  return index;
}

void freeEntityIndex(EntityIndex* index) {
  if (!index) return;
  for (Table* table = index->table.load(std::memory_order_relaxed); table;) {
    Table* older = table->older;
    std::free(table);
    table = older;
  }
  for (Name* name : index->names) std::free(name);
  delete index;
}

OVEntity* indexedEntity(EntityIndex* index, KSString* name) {
  if (!name) return nullptr;
  Units units(name);
  Slot& slot = probe(index->table.load(std::memory_order_acquire), units);
  return slot.name.load(std::memory_order_relaxed) ? slot.entity.load(std::memory_order_acquire) : nullptr;
}

void indexEntity(EntityIndex* index, KSString* name, OVEntity* entity) {
  if (!name) return;
  Units units(name);
  Table* table = index->table.load(std::memory_order_relaxed);
  Slot* slot = &probe(table, units);
  if (slot->name.load(std::memory_order_relaxed)) {
    slot->entity.store(entity, std::memory_order_release);
    return;
  }
  if (!entity) return;  // nothing indexed under the name: nothing to clear
  // Full beyond half? Readers go on in the old table while its successor
  // is made and published whole.
  if ((table->used + 1) * 2 > table->mask + 1) {
    Table* grown = newTable((table->mask + 1) * 2, table);
    for (uint32_t i = 0; i <= table->mask; i++) {
      const Name* held = table->slots[i].name.load(std::memory_order_relaxed);
      if (!held) continue;
      uint32_t j = held->hash & grown->mask;
      while (grown->slots[j].name.load(std::memory_order_relaxed)) j = (j + 1) & grown->mask;
      grown->slots[j].entity.store(table->slots[i].entity.load(std::memory_order_relaxed), std::memory_order_relaxed);
      grown->slots[j].name.store(held, std::memory_order_relaxed);
    }
    grown->used = table->used;
    index->table.store(grown, std::memory_order_release);
    table = grown;
    slot = &probe(table, units);
  }
  void* memory = std::malloc(sizeof(Name) + sizeof(unichar) * units.length());
  if (!memory) throw std::bad_alloc();
  Name* record = static_cast<Name*>(memory);
  record->hash = units.hash();
  record->length = units.length();
  if (units.length()) std::memcpy(record->units, units.data(), sizeof(unichar) * units.length());
  index->names.push_back(record);
  slot->entity.store(entity, std::memory_order_relaxed);
  slot->name.store(record, std::memory_order_release);
  table->used++;
}

}  // namespace ov
