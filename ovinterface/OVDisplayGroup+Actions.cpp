// The target actions of OVDisplayGroup that buttons and menu items send:
// each takes its sender, ignores it, and does the operation of its name.
// insert: puts the new object after the first selected row, or at the end.
#include "keelson/collections/KSArray.h"
#include "ovinterface/OVDisplayGroup.h"

namespace {

using M = OVDisplayGroup;

void selectNext(M* self, SEL, id) { self->selectNext(); }
void selectPrevious(M* self, SEL, id) { self->selectPrevious(); }
void fetch(M* self, SEL, id) { self->fetch(); }

void insert(M* self, SEL, id) {
  int32_t first = self->_selectionIndex();
  self->insertObjectAtIndex(first < 0 ? self->displayedObjects()->count() : static_cast<uint32_t>(first) + 1);
}

void deleteAction(M* self, SEL, id) { self->deleteSelection(); }
void qualifyDataSource(M* self, SEL, id) { self->qualifyDataSource(); }
void qualifyDisplayGroup(M* self, SEL, id) { self->qualifyDisplayGroup(); }
void enterQueryMode(M* self, SEL, id) { self->setInQueryMode(YES); }

}  // namespace

KS_REGISTER_CATEGORY(OVDisplayGroup, Actions,
                     {
                         ks::method<selectNext>("selectNext:"),
                         ks::method<selectPrevious>("selectPrevious:"),
                         ks::method<fetch>("fetch:"),
                         ks::method<insert>("insert:"),
                         ks::method<deleteAction>("delete:"),
                         ks::method<qualifyDataSource>("qualifyDataSource:"),
                         ks::method<qualifyDisplayGroup>("qualifyDisplayGroup:"),
                         ks::method<enterQueryMode>("enterQueryMode:"),
                     });
