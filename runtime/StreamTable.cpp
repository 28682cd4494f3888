// StreamTable's methods: a HashTable whose values are pickles, made and
// read by the base library's coding category.
#include "runtime/StreamTable.h"

namespace {

StreamTable* initKeyDesc(StreamTable* self, SEL, const char* keyType) {
  return static_cast<StreamTable*>(self->initKeyDesc_valueDesc(keyType, "!"));
}

// Version 1 marks the archive form the base library writes.
void load(Class self, SEL) { class_setVersion(self, 1); }

}  // namespace

KS_CLASS_DEFINITION(StreamTable, HashTable);
KS_REGISTER_CLASS(StreamTable, {ks::method<initKeyDesc>("initKeyDesc:")}, {ks::method<load>("load")});
