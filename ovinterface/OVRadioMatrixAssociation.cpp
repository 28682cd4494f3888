// OVRadioMatrixAssociation's behaviour and its description of itself (what
// the palette reads to offer it for an object and to bind its aspects; the
// arrays are built once and kept for the life of the process).
#include "ovinterface/OVRadioMatrixAssociation.h"

#include <cstdint>
#include <functional>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVControlAssociation.h"
#include "ovinterface/OVDisplayGroup.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSMatrix.h"
#include "runtime/obrt.h"

namespace {

using ks::sel;
using ks::str;
using ov::association::keptArray;
using ov::association::reachesGroup;
using ov::association::slotFor;
using M = OVRadioMatrixAssociation;

constexpr int kVersion = 1;

KSString* selectedTitleAspect() { return str<"selectedTitle">(); }
KSString* selectedTagAspect() { return str<"selectedTag">(); }
KSString* enabledAspect() { return str<"enabled">(); }

KSMatrix* matrixOf(M* self) { return ks::asIfInstance<KSMatrix>(self->_object); }

bool intOf(id value, int* out) {
  if (!value || !ks::rootFace(value)->respondsToSelector(sel<"intValue">())) return false;
  *out = ks::send<int>(value, sel<"intValue">());
  return true;
}

void initialize(Class cls, SEL) {
  if (cls == M::class_()) class_setVersion(cls, kVersion);
}

M* initWithObject(M* self, SEL, id object) {
  self = ks::sendSuper<M*>(&M::_obrt_class, self, sel<"initWithObject:">(), object);
  if (self) self->_tagValueForOther = -1;
  return self;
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

// From the last column to the first and, in each, the last row to the
// first: the matching cell selected last is the lowest column's lowest.
void selectMatching(KSMatrix* matrix, const std::function<bool(KSCell*)>& matches) {
  int rows = matrix->numberOfRows(), columns = matrix->numberOfColumns();
  for (int c = columns - 1; c >= 0; c--)
    for (int r = rows - 1; r >= 0; r--) {
      KSCell* cell = matrix->cellAtRow_column(r, c);
      if (cell && matches(cell)) matrix->selectCellAtRow_column(r, c);
    }
}

void subjectChanged(M* self, SEL) {
  KSMatrix* matrix = matrixOf(self);
  if (!matrix) return;
  if (!matrix->selectCellWithTag(self->_tagValueForOther)) {
    int rows = matrix->numberOfRows(), columns = matrix->numberOfColumns();
    if (rows > 0 && columns > 0) matrix->selectCellAtRow_column(rows - 1, columns - 1);
  }
  OVAssociationBinding* title = slotFor(self, selectedTitleAspect());
  OVAssociationBinding* tag = slotFor(self, selectedTagAspect());
  OVDisplayGroup* deciding = nil;
  if (reachesGroup(title)) {
    KSString* wanted = ks::asIfInstance<KSString>(self->valueForAspect(selectedTitleAspect()));
    if (!wanted) wanted = str<"">();
    selectMatching(matrix, [&](KSCell* cell) {
      KSString* t = cell->title();
      return t && t->isEqualToString(wanted);
    });
    deciding = title->displayGroup;
  } else if (reachesGroup(tag)) {
    int wanted = 0;
    if (intOf(self->valueForAspect(selectedTagAspect()), &wanted))
      selectMatching(matrix, [&](KSCell* cell) { return cell->tag() == wanted; });
    deciding = tag->displayGroup;
  }
  int flag = 1;
  bool enabled = (!deciding || deciding->selectedObjects()->count() == 1) &&
                 !(intOf(self->valueForAspect(enabledAspect()), &flag) && flag == 0);
  if (bool(matrix->isEnabled()) != enabled) matrix->setEnabled(enabled ? YES : NO);
}

// Refused pushes are not reported.
void controlActed(M* self, SEL, id) {
  KSMatrix* matrix = matrixOf(self);
  KSCell* cell = matrix ? matrix->selectedCell() : nil;
  if (!cell) return;
  if (reachesGroup(slotFor(self, selectedTitleAspect())))
    self->setValue_forAspect(cell->title(), selectedTitleAspect());
  else if (reachesGroup(slotFor(self, selectedTagAspect())))
    self->setValue_forAspect(KSNumber::class_()->numberWithInt(cell->tag()), selectedTagAspect());
}

void setTagValueForOther(M* self, SEL, int32_t tag) { self->_tagValueForOther = tag; }
int32_t tagValueForOther(M* self, SEL) { return self->_tagValueForOther; }

void encodeWithCoder(M* self, SEL, KSCoder* coder) {
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"encodeWithCoder:">(), coder);
  coder->encodeValueOfObrtType_at("i", &self->_tagValueForOther);
}

// Only archives of class version 1 have the tag.
id initWithCoder(M* self, SEL, KSCoder* coder) {
  self = ks::sendSuper<M*>(&M::_obrt_class, self, sel<"initWithCoder:">(), coder);
  if (!self) return self;
  if (coder->versionForClassName(str<"OVRadioMatrixAssociation">()) == 1) {
    ks::FreeReceiverOnRaise guard(self);
    coder->decodeValueOfObrtType_at("i", &self->_tagValueForOther);
    guard.dismiss();
  }
  return self;
}

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  return isInstanceOf(object, KSMatrix::class_());
}

KSString* displayName(Class, SEL) { return str<"OVRadioAssoc">(); }

KSArray* aspects(Class, SEL) {
  static KSArray* const kept = keptArray({str<"selectedTitle">(), str<"selectedTag">(), str<"enabled">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"A">(), str<"A">(), str<"A">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"selectedTitle">(); }

KSArray* objectKeysTaken(Class, SEL) {
  static KSArray* const kept = keptArray({str<"target">()});
  return kept;
}

KSArray* associationClassesSuperseded(Class, SEL) {
  static KSArray* const kept = keptArray({reinterpret_cast<id>(OVControlAssociation::class_())});
  return kept;
}

}  // namespace

KS_CLASS_DEFINITION(OVRadioMatrixAssociation, OVAssociation);
KS_REGISTER_CLASS(OVRadioMatrixAssociation,
                  {
                      ks::method<initWithObject>("initWithObject:"),
                      ks::method<establishConnection>("establishConnection"),
                      ks::method<breakConnection>("breakConnection"),
                      ks::method<subjectChanged>("subjectChanged"),
                      ks::method<controlActed>("controlActed:"),
                      ks::method<setTagValueForOther>("setTagValueForOther:"),
                      ks::method<tagValueForOther>("tagValueForOther"),
                      ks::method<encodeWithCoder>("encodeWithCoder:"),
                      ks::method<initWithCoder>("initWithCoder:"),
                  },
                  {
                      ks::method<initialize>("initialize"),
                      ks::method<isUsableWithObject>("isUsableWithObject:"),
                      ks::method<displayName>("displayName"),
                      ks::method<aspects>("aspects"),
                      ks::method<aspectSignatures>("aspectSignatures"),
                      ks::method<primaryAspect>("primaryAspect"),
                      ks::method<objectKeysTaken>("objectKeysTaken"),
                      ks::method<associationClassesSuperseded>("associationClassesSuperseded"),
                  },
                  {
                      ks::ivar<&M::_tagValueForOther>("_tagValueForOther"),
                  });
