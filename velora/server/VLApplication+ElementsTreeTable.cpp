// The category ElementsTreeTable of VLApplication: the table in which
// elements record their declaration while page generation reads a
// template. It exists only between create and free (or the application's
// dealloc); elements built while there is none record nothing.
#include "keelson/collections/KSMapTable.h"
#include "velora/server/VLApplication.h"

namespace {

using App = VLApplication;

void freeTable(App* self, SEL) {
  if (!self->_elementsTreeTable) return;
  KSFreeMapTable(self->_elementsTreeTable);
  self->_elementsTreeTable = nullptr;
}

void createTable(App* self, SEL) {
  self->_freeVLGlobalElementsTreeTable();
  self->_elementsTreeTable = KSCreateMapTable(KSObjectMapKeyCallBacks, KSObjectMapValueCallBacks, 64);
}

KSMapTable* table(App* self, SEL) { return self->_elementsTreeTable; }

}  // namespace

KS_REGISTER_CATEGORY(VLApplication, ElementsTreeTable,
                     {ks::method<createTable>("_createVLGlobalElementsTreeTable"),
                      ks::method<table>("_VLGlobalElementsTreeTable"),
                      ks::method<freeTable>("_freeVLGlobalElementsTreeTable")});
