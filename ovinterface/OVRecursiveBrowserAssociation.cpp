// OVRecursiveBrowserAssociation: its description of itself (what the
// palette reads to offer it for an object and to bind its aspects; the
// arrays are built once and kept for the life of the process), the
// columns filled from the groups, the selection both ways and its set-up
// in a layout document.
#include "ovinterface/OVRecursiveBrowserAssociation.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSRange.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDataSource.h"
#include "ovcontrol/OVDetailDataSource.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVControlAssociation.h"
#include "ovinterface/OVDisplayGroup.h"
#include "platform/glasswork/KSBrowser.h"
#include "platform/glasswork/KSBrowserCell.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSMatrix.h"
#include "runtime/obrt.h"

namespace {

using ks::sel;
using ks::str;
using ov::association::keptArray;
using M = OVRecursiveBrowserAssociation;

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  return isInstanceOf(object, KSBrowser::class_());
}

float priorityForUseWithObject(Class cls, SEL, id object) {
  return ks::asClass<M>(cls)->isUsableWithObject(object) ? 1.0f : 0.0f;
}

KSString* displayName(Class, SEL) { return str<"OVRecBrowser">(); }

KSArray* aspects(Class, SEL) {
  static KSArray* const kept = keptArray({str<"children">(), str<"title">(), str<"isLeaf">(), str<"rootChildren">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"M">(), str<"A">(), str<"A">(), str<"M">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"rootChildren">(); }

KSArray* objectKeysTaken(Class, SEL) {
  static KSArray* const kept = keptArray({str<"target">(), str<"delegate">()});
  return kept;
}

KSArray* associationClassesSuperseded(Class, SEL) {
  static KSArray* const kept = keptArray({reinterpret_cast<id>(OVControlAssociation::class_())});
  return kept;
}

constexpr int kVersion = 1;

void initialize(Class cls, SEL) {
  if (cls == M::class_()) class_setVersion(cls, kVersion);
}

M* initWithObject(M* self, SEL, id object) {
  self = ks::sendSuper<M*>(&M::_obrt_class, self, sel<"initWithObject:">(), object);
  if (self && !self->_ovPath) self->_ovPath = KSMutableArray::class_()->alloc()->init();
  return self;
}

// The archive holds the base's fields only.
M* initWithCoder(M* self, SEL, KSCoder* coder) {
  self = ks::sendSuper<M*>(&M::_obrt_class, self, sel<"initWithCoder:">(), coder);
  if (self && !self->_ovPath) self->_ovPath = KSMutableArray::class_()->alloc()->init();
  return self;
}

KSBrowser* browserOf(M* self) { return ks::asIfInstance<KSBrowser>(self->_object); }
KSString* keyOf(M* self, const char* aspect) {
  return self->displayGroupKeyForAspect(KSString::class_()->stringWithUTF8String(aspect));
}
KSArray* none() { return KSArray::class_()->array(); }

void establishConnection(M* self, SEL) {
  if (self->_isConnected) return;
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"establishConnection">());
  if (KSBrowser* browser = browserOf(self)) {
    browser->setTarget(self);
    browser->setAction(sel<"controlActed:">());
    browser->setDelegate(self);
  }
  self->_rootDG = self->displayGroupForAspect(str<"rootChildren">());
  self->_currDG = self->displayGroupForAspect(str<"children">());
  if (!self->_orgChildDS && self->_currDG) self->_orgChildDS = KSRetain(self->_currDG->dataSource());
}

// The browser holds neither its target nor its delegate: once the
// association is disconnected (and perhaps freed), it must not be asked.
void breakConnection(M* self, SEL) {
  if (!self->_isConnected) return;
  if (KSBrowser* browser = browserOf(self)) {
    if (browser->target() == self) browser->setTarget(nil);
    if (browser->delegate() == self) browser->setDelegate(nil);
  }
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"breakConnection">());
}

KSString* ovDisplayTitle(M* self, SEL, id object) {
  KSString* key = keyOf(self, "title");
  id value = object && key ? ks::rootFace(object)->valueForKey(key) : nil;
  if (!value) return str<"">();
  if (ks::rootFace(value)->isKindOfClass(KSString::class_())) return ks::as<KSString>(value);
  return ks::rootFace(value)->description();
}

BOOL isOvLeaf(M* self, SEL, id object) {
  KSString* key = keyOf(self, "isLeaf");
  id value = object && key ? ks::rootFace(object)->valueForKey(key) : nil;
  return value && ks::send<int>(value, sel<"intValue">()) != 0 ? YES : NO;
}

KSArray* selectedIndexesInColumn(M* self, SEL, int column) {
  KSBrowser* browser = browserOf(self);
  KSMatrix* matrix = browser ? browser->matrixInColumn(column) : nullptr;
  if (!matrix) return none();
  KSArray* cells = matrix->selectedCells();
  KSMutableArray* rows = KSMutableArray::class_()->array();
  for (uint32_t i = 0, n = cells ? cells->count() : 0; i < n; i++) {
    int row = -1, col = -1;
    if (matrix->getRow_column_ofCell(&row, &col, ks::as<KSCell>(cells->objectAtIndex(i))))
      rows->addObject(KSNumber::class_()->numberWithInt(row));
  }
  return rows;
}

int selectedIndexInColumn(M* self, SEL, int column) {
  KSArray* rows = self->selectedIndexesInColumn(column);
  return rows->count() ? ks::send<int>(rows->objectAtIndex(0), sel<"intValue">()) : -1;
}

// Rows the column's entry does not reach are skipped.
KSArray* selectedEOsInColumn(M* self, SEL, int column) {
  if (column < 0 || uint32_t(column) >= self->_ovPath->count()) return none();
  auto* shown = ks::as<KSArray>(self->_ovPath->objectAtIndex(uint32_t(column)));
  KSArray* rows = self->selectedIndexesInColumn(column);
  KSMutableArray* objects = KSMutableArray::class_()->array();
  for (uint32_t i = 0, n = rows->count(); i < n; i++) {
    int row = ks::send<int>(rows->objectAtIndex(i), sel<"intValue">());
    if (row >= 0 && uint32_t(row) < shown->count()) objects->addObject(shown->objectAtIndex(uint32_t(row)));
  }
  return objects;
}

KSArray* keep(M* self, KSArray* shown) {
  KSArray* copy = KSArray::class_()->arrayWithArray(shown ? shown : none());
  self->_ovPath->addObject(copy);
  return copy;
}

// Column 0 is the root group's objects; a further column the children of
// the object selected on its left. Without such an object (no row
// selected there) the column is empty and nothing is fetched.
KSArray* objectsInColumn(M* self, SEL, int column) {
  OVDisplayGroup* children = self->_currDG;
  if (!children || column < 0) return none();
  if (column == 0) {
    self->_ovPath->removeAllObjects();
    children->setDataSource(self->_rootDG ? self->_rootDG->dataSource() : nullptr);
    children->fetch();
    return keep(self, children->displayedObjects());
  }
  if (self->_ovPath->count() < uint32_t(column)) return none();
  while (self->_ovPath->count() > uint32_t(column)) self->_ovPath->removeLastObject();
  auto* left = ks::as<KSArray>(self->_ovPath->objectAtIndex(uint32_t(column - 1)));
  int row = self->selectedIndexInColumn(column - 1);
  if (row < 0 || uint32_t(row) >= left->count()) return keep(self, none());
  children->setDataSource(self->_orgChildDS);
  if (OVDataSource* source = children->dataSource())
    source->qualifyWithRelationshipKey_ofObject(keyOf(self, "children"), left->objectAtIndex(uint32_t(row)));
  children->fetch();
  return keep(self, children->displayedObjects());
}

void createRows(M* self, SEL, KSBrowser*, int column, KSMatrix* matrix) {
  KSArray* objects = self->objectsInColumn(column);
  int count = int(objects->count());
  matrix->renewRows_columns(count, 1);
  for (int row = 0; row < count; row++) {
    id object = objects->objectAtIndex(uint32_t(row));
    KSCell* cell = matrix->cellAtRow_column(row, 0);
    cell->setStringValue(self->ovDisplayTitle(object));
    if (KSBrowserCell* browserCell = ks::asIfInstance<KSBrowserCell>(cell)) {
      if (self->isOvLeaf(object)) browserCell->setLeaf(YES);
      browserCell->setLoaded(YES);
    }
  }
}

void controlActed(M* self, SEL, id) {
  KSBrowser* browser = browserOf(self);
  if (!browser || !self->_currDG) return;
  int column = browser->selectedColumn();
  if (column >= 0 && column == browser->lastColumn()) {
    self->objectsInColumn(column);
    self->_currDG->selectObjectsIdenticalTo_selectFirstOnNoMatch(self->selectedEOsInColumn(column), NO);
  } else {
    self->_currDG->clearSelection();
  }
}

// Selected objects the last column does not list are skipped; with none
// listed, nothing is selected. The selection is read before the column is
// filled again, as the user left it.
void reflectSelection(M* self, SEL) {
  KSBrowser* browser = browserOf(self);
  if (!browser || !self->_currDG) return;
  int last = browser->lastColumn();
  KSMatrix* matrix = browser->matrixInColumn(last);
  if (!matrix) return;
  KSArray* selected = KSArray::class_()->arrayWithArray(self->_currDG->selectedObjects());
  KSArray* shown = self->objectsInColumn(last);
  bool any = false;
  for (uint32_t i = 0, n = selected->count(); i < n; i++) {
    uint32_t row = shown->indexOfObjectIdenticalTo(selected->objectAtIndex(i));
    if (row == KSNotFound) continue;
    // The matrix's setSelectionFrom:to:anchor:highlight: replaces the
    // selection with its range, so each further row is highlighted on
    // its own.
    if (!any) {
      matrix->selectCellAtRow_column(int(row), 0);
    } else {
      matrix->cellAtRow_column(int(row), 0)->setHighlighted(YES);
      matrix->setNeedsDisplay(YES);
    }
    any = true;
  }
  if (!any) matrix->selectCellAtRow_column(-1, -1);
}

void subjectChanged(M* self, SEL) {
  KSBrowser* browser = browserOf(self);
  if (!browser) return;
  if (self->_rootDG && self->_rootDG->contentsChanged()) {
    browser->loadColumnZero();
  } else if (self->_currDG && self->_currDG->selectionChanged()) {
    self->reflectSelection();
  } else if (self->_currDG && self->_currDG->contentsChanged()) {
    KSString* path = browser->path()->copy()->autorelease();
    browser->loadColumnZero();
    browser->setPath(path);
  }
}

// With rootChildren connected to a display group and children unbound:
// a second group over a detail data source of the root's, attached next
// to the root group, connected to its data source and named after it.
void connectionMadeToAspect(M* self, SEL, KSString* aspect, id document) {
  if (!aspect || !aspect->isEqualToString(str<"rootChildren">())) return;
  OVDisplayGroup* root = self->displayGroupForAspect(str<"rootChildren">());
  if (!ov::association::isInstanceOf(root, OVDisplayGroup::class_())) return;
  if (self->displayGroupForAspect(str<"children">())) return;
  KSString* key = keyOf(self, "rootChildren");
  OVDataSource* roots = root->dataSource();
  OVDetailDataSource* details = OVDetailDataSource::class_()
                                    ->alloc()
                                    ->initWithMasterClassDescription_detailKey(
                                        roots ? roots->classDescriptionForObjects() : nullptr, str<"children">())
                                    ->autorelease();
  details->setParentDataSource_relationshipKey(roots, key);
  OVDisplayGroup* group = OVDisplayGroup::class_()->alloc()->init()->autorelease();
  group->setDataSource(details);
  id parent = ks::send<id>(document, sel<"parentOfObject:">(), root);
  ks::send<void>(document, sel<"attachObject:toParent:">(), group, parent);
  ks::send<void>(document, sel<"makePZConnectorForDataSourceOfDisplayGroup:">(), group);
  self->bindAspect_displayGroup_key(str<"children">(), group, key);
  auto* rootName = ks::send<KSString*>(document, sel<"nameForObject:">(), root);
  ks::send<void>(document, sel<"setName:forObject:">(),
                 KSString::class_()->stringWithFormat(str<"Last%@Col">(), rootName), group);
}

void dealloc(M* self, SEL) {
  if (self->_isConnected) self->breakConnection();
  KSRelease(self->_ovPath);
  KSRelease(self->_orgChildDS);
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(OVRecursiveBrowserAssociation, OVAssociation);
KS_REGISTER_CLASS(OVRecursiveBrowserAssociation,
                  {
                      ks::method<initWithObject>("initWithObject:"),
                      ks::method<initWithCoder>("initWithCoder:"),
                      ks::method<establishConnection>("establishConnection"),
                      ks::method<breakConnection>("breakConnection"),
                      ks::method<ovDisplayTitle>("ovDisplayTitle:"),
                      ks::method<isOvLeaf>("isOvLeaf:"),
                      ks::method<selectedIndexesInColumn>("selectedIndexesInColumn:"),
                      ks::method<selectedIndexInColumn>("selectedIndexInColumn:"),
                      ks::method<selectedEOsInColumn>("selectedEOsInColumn:"),
                      ks::method<objectsInColumn>("objectsInColumn:"),
                      ks::method<createRows>("browser:createRowsForColumn:inMatrix:"),
                      ks::method<controlActed>("controlActed:"),
                      ks::method<reflectSelection>("reflectSelection"),
                      ks::method<subjectChanged>("subjectChanged"),
                      ks::method<connectionMadeToAspect>("connectionMadeToAspect:document:"),
                      ks::method<dealloc>("dealloc"),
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
                  },
                  {
                      ks::ivar<&M::_ovPath>("_ovPath"),
                      ks::ivar<&M::_orgChildDS>("_orgChildDS"),
                      ks::ivar<&M::_rootDG>("_rootDG"),
                      ks::ivar<&M::_currDG>("_currDG"),
                  });
