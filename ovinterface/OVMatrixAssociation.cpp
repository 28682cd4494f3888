// OVMatrixAssociation's behaviour and its description of itself (what the
// palette reads to offer it for an object and to bind its aspects; the
// arrays are built once and kept for the life of the process).
#include "ovinterface/OVMatrixAssociation.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVControlAssociation.h"
#include "ovinterface/OVDisplayGroup.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSImage.h"
#include "platform/glasswork/KSMatrix.h"
#include "runtime/obrt.h"

namespace {

using ks::sel;
using ks::str;
using ov::association::keptArray;
using ov::association::reachesGroup;
using ov::association::slotFor;
using M = OVMatrixAssociation;

constexpr int kVersion = 1;

KSString* enabledAspect() { return str<"enabled">(); }
KSString* imageAspect() { return str<"image">(); }
KSString* titleAspect() { return str<"title">(); }

KSMatrix* matrixOf(M* self) { return ks::asIfInstance<KSMatrix>(self->_object); }

OVDisplayGroup* listGroup(M* self) {
  OVDisplayGroup* images = self->displayGroupForAspect(imageAspect());
  return images ? images : self->displayGroupForAspect(titleAspect());
}

bool intOf(id value, int* out) {
  if (!value || !ks::rootFace(value)->respondsToSelector(sel<"intValue">())) return false;
  *out = ks::send<int>(value, sel<"intValue">());
  return true;
}

// A title that is not a string shows as its description.
KSString* titleText(id value) {
  if (KSString* s = ks::asIfInstance<KSString>(value)) return s;
  return ks::rootFace(value)->description();
}

// One value of the aspect per displayed object of its group, in order.
std::vector<id> valuesOf(M* self, KSString* aspect, bool leaveOutNil) {
  std::vector<id> values;
  OVAssociationBinding* slot = slotFor(self, aspect);
  if (!reachesGroup(slot)) return values;
  for (uint32_t i = 0, n = slot->displayGroup->displayedObjects()->count(); i < n; i++) {
    id value = self->valueForAspect_atIndex(aspect, i);
    if (value || !leaveOutNil) values.push_back(value);
  }
  return values;
}

void initialize(Class cls, SEL) {
  if (cls == M::class_()) class_setVersion(cls, kVersion);
}

void establishConnection(M* self, SEL) {
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"establishConnection">());
  if (KSMatrix* matrix = matrixOf(self)) {
    matrix->setTarget(self);
    matrix->setAction(sel<"controlActed:">());
  }
}

void breakConnection(M* self, SEL) {
  ov::association::letGoOfObject(self);
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"breakConnection">());
}

// The cells are found by their tags, the indexes the rebuild gave them;
// an index without a cell (a title list shorter than the group) selects
// nothing. The kit's range selection replaces the selection, so further
// cells are highlighted one by one, which adds them to it.
void reflectSelection(M* self, SEL) {
  KSMatrix* matrix = matrixOf(self);
  OVDisplayGroup* group = listGroup(self);
  if (!matrix || !group) return;
  KSArray* indexes = group->selectionIndexes();
  if (!indexes || !indexes->count()) {
    matrix->selectCellAtRow_column(-1, -1);
    matrix->setNeedsDisplay(YES);
    return;
  }
  int first = ks::as<KSNumber>(indexes->objectAtIndex(0))->intValue();
  if (!matrix->selectCellWithTag(first)) matrix->selectCellAtRow_column(-1, -1);
  for (uint32_t i = 1, n = indexes->count(); i < n; i++) {
    int at = ks::as<KSNumber>(indexes->objectAtIndex(i))->intValue();
    if (KSCell* cell = at >= 0 ? matrix->cellWithTag(at) : nil) cell->setHighlighted(YES);
  }
  matrix->setNeedsDisplay(YES);
}

void rebuild(M* self, KSMatrix* matrix) {
  std::vector<id> images = valuesOf(self, imageAspect(), false);
  std::vector<id> titles = valuesOf(self, titleAspect(), true);
  // The kit's matrix is enabled while a cell is: the object cells take the
  // state, the blank ones stay disabled.
  int flag = 1;
  bool enabled = !(intOf(self->valueForAspect(enabledAspect()), &flag) && flag == 0);
  matrix->setEnabled(enabled ? YES : NO);
  matrix->selectCellAtRow_column(-1, -1);
  size_t n = images.size(), t = titles.size();
  if ((n && t && n != t) || (!n && !t)) {
    matrix->renewRows_columns(0, matrix->numberOfColumns());
  } else {
    int count = int(std::max(n, t));
    // A matrix renewed to no columns, or read empty from an interface
    // file, still shows its objects: as one column.
    int columns = std::max(matrix->numberOfColumns(), 1);
    int rows = (count + columns - 1) / columns;
    matrix->renewRows_columns(rows, columns);
    for (int i = 0; i < rows * columns; i++) {
      KSCell* cell = matrix->cellAtRow_column(i / columns, i % columns);
      if (!cell) continue;
      if (i < count) {
        cell->setImage(n ? ks::asIfInstance<KSImage>(images[size_t(i)]) : nil);
        cell->setTitle(t ? titleText(titles[size_t(i)]) : str<"">());
        cell->setEnabled(enabled ? YES : NO);
        cell->setTag(i);
        cell->setBordered(YES);
      } else {
        cell->setImage(nil);
        cell->setTitle(str<"">());
        cell->setTag(-1);
        cell->setBordered(NO);
        cell->setState(0);
        cell->setEnabled(NO);
      }
    }
  }
  matrix->sizeToCells();
  if (KSView* superview = matrix->superview()) superview->setNeedsDisplay(YES);
}

void subjectChanged(M* self, SEL) {
  KSMatrix* matrix = matrixOf(self);
  if (!matrix) return;
  OVDisplayGroup* group = listGroup(self);
  bool bound = reachesGroup(slotFor(self, imageAspect())) || reachesGroup(slotFor(self, titleAspect()));
  if (group && bound && group->contentsChanged()) rebuild(self, matrix);
  self->reflectSelection();
}

// Blank cells (tag -1) are no object.
void controlActed(M* self, SEL, id) {
  KSMatrix* matrix = matrixOf(self);
  OVDisplayGroup* group = listGroup(self);
  if (!matrix || !group) return;
  KSArray* cells = matrix->selectedCells();
  KSMutableArray* indexes = KSMutableArray::class_()->array();
  for (uint32_t i = 0, n = cells ? cells->count() : 0; i < n; i++) {
    int tag = ks::as<KSCell>(cells->objectAtIndex(i))->tag();
    if (tag >= 0) indexes->addObject(KSNumber::class_()->numberWithInt(tag));
  }
  group->setSelectionIndexes(indexes);
}

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  return isInstanceOf(object, KSMatrix::class_());
}

float priorityForUseWithObject(Class cls, SEL, id object) {
  return ks::asClass<M>(cls)->isUsableWithObject(object) ? 1.0f : 0.0f;
}

KSString* displayName(Class, SEL) { return str<"OVMatrixAssoc">(); }

KSArray* aspects(Class, SEL) {
  static KSArray* const kept = keptArray({str<"enabled">(), str<"image">(), str<"title">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"A">(), str<"A">(), str<"A">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"title">(); }

KSArray* objectKeysTaken(Class, SEL) {
  static KSArray* const kept = keptArray({str<"target">()});
  return kept;
}

KSArray* associationClassesSuperseded(Class, SEL) {
  static KSArray* const kept = keptArray({reinterpret_cast<id>(OVControlAssociation::class_())});
  return kept;
}

}  // namespace

KS_CLASS_DEFINITION(OVMatrixAssociation, OVAssociation);
KS_REGISTER_CLASS(OVMatrixAssociation,
                  {
                      ks::method<establishConnection>("establishConnection"),
                      ks::method<breakConnection>("breakConnection"),
                      ks::method<subjectChanged>("subjectChanged"),
                      ks::method<reflectSelection>("reflectSelection"),
                      ks::method<controlActed>("controlActed:"),
                  },
                  {
                      ks::method<initialize>("initialize"),
                      ks::method<isUsableWithObject>("isUsableWithObject:"),
                      ks::method<priorityForUseWithObject>("priorityForUseWithObject:"),
                      ks::method<displayName>("displayName"),
                      ks::method<aspects>("aspects"),
                      ks::method<aspectSignatures>("aspectSignatures"),
                      ks::method<primaryAspect>("primaryAspect"),
                      ks::method<objectKeysTaken>("objectKeysTaken"),
                      ks::method<associationClassesSuperseded>("associationClassesSuperseded"),
                  });
