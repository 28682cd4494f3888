// Archiving of matrices: the cells row by row with their shape, sizes,
// mode, cell class, prototype, selection, the matrix's own target
// (conditional) and actions. What is read is checked against itself (the
// cell count is rows times columns, the selection inside them) before the
// cells show in the matrix.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSArchiver.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSMatrix.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSMatrix::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::value<&KSMatrix::_rows>("numberOfRows"),
    gw::coding::value<&KSMatrix::_columns>("numberOfColumns"),
    gw::coding::object<&KSMatrix::_cells>("cells", &KSMutableArray::_classSlot),
    gw::coding::value<&KSMatrix::_cellSize>("cellSize"),
    gw::coding::value<&KSMatrix::_intercell>("intercellSpacing"),
    gw::coding::value<&KSMatrix::_mode>("mode"),
    gw::coding::value<&KSMatrix::_cellClass>("cellClass"),
    gw::coding::object<&KSMatrix::_prototype>("prototype", &KSCell::_classSlot),
    gw::coding::value<&KSMatrix::_selectedRow>("selectedRow"),
    gw::coding::value<&KSMatrix::_selectedColumn>("selectedColumn"),
    gw::coding::weak<&KSMatrix::_matrixTarget>("target"),
    gw::coding::value<&KSMatrix::_matrixAction>("action"),
    gw::coding::value<&KSMatrix::_doubleAction>("doubleAction"),
    gw::coding::value<&KSMatrix::_allowsEmptySelection>("allowsEmptySelection"),
};

void encodeWithCoder(KSMatrix* self, SEL cmd, KSCoder* coder) { gw::coding::encodeAfterSuper(self, cmd, coder, fields); }

id initWithCoder(KSMatrix* self, SEL cmd, KSCoder* coder) {
  self = ks::sendSuper<KSMatrix*>(&KSMatrix::_obrt_class, self, cmd, coder);
  if (!self) return nil;
  // The cells initWithFrame: made let go of the matrix before they go.
  for (uint32_t i = 0, n = self->_cells ? self->_cells->count() : 0; i < n; i++) {
    auto* cell = ks::as<KSCell>(self->_cells->objectAtIndex(i));
    if (cell->_controlView == self) cell->_controlView = nil;
  }
  gw::coding::checkVersion(coder, "KSMatrix", kVersion);
  gw::coding::UndoOnRaise undo([self] {
    KSRelease(self->_cells);
    self->_cells = KSMutableArray::class_()->alloc()->init();
    self->_rows = self->_columns = 0;
  });
  gw::coding::decodeFields(coder, self, "KSMatrix", fields);
  uint64_t cells = self->_cells ? self->_cells->count() : 0;
  if (self->_rows < 0 || self->_columns < 0 || cells != uint64_t(self->_rows) * uint64_t(self->_columns))
    gw::coding::inconsistent("KSMatrix", "a cell count other than rows times columns");
  for (uint32_t i = 0; i < cells; i++)
    if (!ks::asIfInstance<KSCell>(self->_cells->objectAtIndex(i))) gw::coding::inconsistent("KSMatrix", "a cell that is not a cell");
  if (self->_mode < KSRadioModeMatrix || self->_mode > KSTrackModeMatrix)
    gw::coding::inconsistent("KSMatrix", "a mode outside 0 to 3");
  if (self->_cellSize.width < 0 || self->_cellSize.height < 0 || self->_intercell.width < 0 || self->_intercell.height < 0)
    gw::coding::inconsistent("KSMatrix", "a negative cell size or spacing");
  bool none = self->_selectedRow == -1 && self->_selectedColumn == -1;
  bool inside = self->_selectedRow >= 0 && self->_selectedRow < self->_rows && self->_selectedColumn >= 0 &&
                self->_selectedColumn < self->_columns;
  if (!none && !inside) gw::coding::inconsistent("KSMatrix", "a selection outside the cells");
  if (self->_cellClass && !class_respondsToMethod(self->_cellClass, ks::sel<"initWithCoder:">()))
    gw::coding::inconsistent("KSMatrix", "a cell class that is not a cell's");
  undo.dismiss();
  self->_anchor = -1;
  for (uint32_t i = 0; i < cells; i++) ks::as<KSCell>(self->_cells->objectAtIndex(i))->setControlView(self);
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSMatrix, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
