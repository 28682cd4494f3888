// The model's index of its built entities by name, read without the
// lazy-loading lock: an open-addressed table of slots, each a name record
// (hash, length, UTF-16 units; immutable once published) and the entity
// now under that name, null when none is. Invariants: a name keeps its slot
// for the index's life (a later entity of that name takes the slot again),
// and a table is never more than half full, so a probe ends at an empty
// slot. Writers hold the lazy-loading lock; a reader loads a slot's name
// record, then its entity, each published with a release store, and never
// meets freed memory: the tables a growth replaces are kept until the
// index goes (together less than the live one) and name records are never
// freed before it.
//
//   ov::EntityIndex* index = ov::newEntityIndex();
//   ov::indexEntity(index, name, entity);           // under the lock
//   OVEntity* found = ov::indexedEntity(index, name);  // any thread
#pragma once

struct KSString;
struct OVEntity;

namespace ov {

struct EntityIndex;

EntityIndex* newEntityIndex();
void freeEntityIndex(EntityIndex* index);
// The built entity under name, or null: nil, a name never indexed or one
// whose entity went. A look-up racing a removal may answer the entity
// removed, as a locked look-up made just before it would.
OVEntity* indexedEntity(EntityIndex* index, KSString* name);
// Sets the entity under name (null: none now). The caller holds the
// lazy-loading lock whenever another thread may read.
void indexEntity(EntityIndex* index, KSString* name, OVEntity* entity);

}  // namespace ov
