// The select whose text an ODBCChannel keeps. A page fetches the same
// entity the same way request after request, and writing the SELECT's text
// each time (the column list, the table list, the ordering, every name
// quoted) cost more than finding it the same. The text follows from the
// attributes, the entity, the lock, the fetch's orderings and distinctness,
// the model they belong to (columns, read formats, definitions, the
// restricting qualifier, the connection dictionary's driver information and
// quote), the quoting switch and the methods that write it. So the text of
// a select that bound nothing is kept with the objects it was made from, the
// model change count (ovaccess/model/OVModelChangeCount.h), which every edit
// of a model object and of the quoting switch raises, and the runtime's
// dispatch count, which every method added or removed raises; a select of
// the same objects under the same counts runs the kept text.
//
// Only a fetch without a qualifier of its own is kept: its values would be
// bound anew each time. The classes are the library's own ones (the
// expression class, the entity's, each attribute's and ordering's), whose
// methods write the text from those objects alone. Everything kept is
// retained, so no object freed since can be mistaken for one made where it
// was.
#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCSQLExpression.h"
#include "adaptors/odbc/_ODBCChannelSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVSortOrdering.h"

namespace odbc::channel {

struct KeptSelect {
  OVEntity* entity;
  KSArray* attributes;
  KSArray* orderings;  // nil when the fetch had none
  bool lock;
  bool distinct;
  Class expressionClass;
  KSStringEncoding encoding;
  uint64_t modelChanges;
  uint32_t generation;
  KSData* text;
};

namespace {

uint32_t countOf(KSArray* array) { return array ? array->count() : 0; }

bool allOfClass(KSArray* array, Class cls) {
  for (uint32_t i = 0, n = countOf(array); i < n; i++)
    if (array->objectAtIndex(i)->isa != cls) return false;
  return true;
}

bool sameObjects(KSArray* kept, KSArray* given) {
  if (kept == given) return true;
  uint32_t n = countOf(kept);
  if (countOf(given) != n) return false;
  for (uint32_t i = 0; i < n; i++)
    if (kept->objectAtIndex(i) != given->objectAtIndex(i)) return false;
  return true;
}

// An ordering is the same when it is the kept one or one of the same class
// with an equal key and the same selector: a page makes its orderings anew.
bool sameOrderings(KSArray* kept, KSArray* given) {
  if (kept == given) return true;
  uint32_t n = countOf(kept);
  if (countOf(given) != n) return false;
  for (uint32_t i = 0; i < n; i++) {
    id a = kept->objectAtIndex(i), b = given->objectAtIndex(i);
    if (a == b) continue;
    if (b->isa != OVSortOrdering::class_()) return false;
    OVSortOrdering* was = ks::as<OVSortOrdering>(a);
    OVSortOrdering* now = ks::as<OVSortOrdering>(b);
    if (was->selector() != now->selector()) return false;
    KSString* key = now->key();
    if (!key || !key->isEqualToString(was->key())) return false;
  }
  return true;
}

}  // namespace

KSData* keptSelectText(ODBCChannel* self, KSArray* attributes, OVFetchSpecification* fetch, BOOL lock,
                       OVEntity* entity, uint64_t modelChanges, uint32_t generation) {
  KeptSelect* kept = self->_keptSelect;
  if (!kept || kept->modelChanges != modelChanges || kept->generation != generation || kept->entity != entity ||
      kept->lock != (lock != NO) || fetch->qualifier() || kept->distinct != (fetch->usesDistinct() != NO))
    return nil;
  OVAdaptor* adaptor = self->_context->adaptor();
  if (adaptor->expressionClass() != kept->expressionClass || adaptor->databaseEncoding() != kept->encoding)
    return nil;
  if (!sameObjects(kept->attributes, attributes) || !sameOrderings(kept->orderings, fetch->sortOrderings()))
    return nil;
  return kept->text;
}

void keepSelect(ODBCChannel* self, KSArray* attributes, OVFetchSpecification* fetch, BOOL lock, OVEntity* entity,
                OVSQLExpression* expression, KSData* text, uint64_t modelChanges, uint32_t generation) {
  forgetKeptSelect(self);
  KSArray* orderings = fetch->sortOrderings();
  KSArray* bindings = expression->bindVariableDictionaries();
  OVAdaptor* adaptor = self->_context->adaptor();
  Class expressionClass = adaptor->expressionClass();
  if (!text || fetch->qualifier() || countOf(bindings) != 0 || expressionClass != ODBCSQLExpression::class_() ||
      expression->isa != expressionClass || entity->isa != OVEntity::class_() ||
      !allOfClass(attributes, OVAttribute::class_()) || !allOfClass(orderings, OVSortOrdering::class_()))
    return;
  self->_keptSelect = new KeptSelect{KSRetain(entity),
                                     KSArray::class_()->alloc()->initWithArray(attributes),
                                     orderings ? KSArray::class_()->alloc()->initWithArray(orderings) : nil,
                                     lock != NO,
                                     fetch->usesDistinct() != NO,
                                     expressionClass,
                                     adaptor->databaseEncoding(),
                                     modelChanges,
                                     generation,
                                     KSRetain(text)};
}

void forgetKeptSelect(ODBCChannel* self) {
  KeptSelect* kept = self->_keptSelect;
  if (!kept) return;
  self->_keptSelect = nullptr;
  KSRelease(kept->entity);
  KSRelease(kept->attributes);
  KSRelease(kept->orderings);
  KSRelease(kept->text);
  delete kept;
}

}  // namespace odbc::channel
