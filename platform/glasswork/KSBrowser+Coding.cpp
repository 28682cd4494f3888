// Archiving of browsers: the path separator, cell and matrix classes,
// column counts and widths, the flags, the browser's own target
// (conditional) and actions. The columns are the delegate's to fill, so
// they are not kept: the column views read back with the browser's
// subviews are let go, and loadColumnZero fills it again.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSBrowser.h"
#include "platform/glasswork/KSBrowserCell.h"
#include "platform/glasswork/KSMatrix.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSBrowser::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::object<&KSBrowser::_pathSeparator>("pathSeparator", &KSString::_classSlot),
    gw::coding::value<&KSBrowser::_cellClass>("cellClass"),
    gw::coding::value<&KSBrowser::_matrixClass>("matrixClass"),
    gw::coding::value<&KSBrowser::_maxVisibleColumns>("maxVisibleColumns"),
    gw::coding::value<&KSBrowser::_minColumnWidth>("minColumnWidth"),
    gw::coding::value<&KSBrowser::_titled>("titled"),
    gw::coding::value<&KSBrowser::_allowsMultipleSelection>("allowsMultipleSelection"),
    gw::coding::value<&KSBrowser::_doubleAction>("doubleAction"),
    gw::coding::weak<&KSBrowser::_browserTarget>("target"),
    gw::coding::value<&KSBrowser::_browserAction>("action"),
};

bool descends(Class cls, Class ancestor) {
  for (Class c = cls; c; c = c->super_class)
    if (c == ancestor) return true;
  return false;
}

void encodeWithCoder(KSBrowser* self, SEL cmd, KSCoder* coder) { gw::coding::encodeAfterSuper(self, cmd, coder, fields); }

id initWithCoder(KSBrowser* self, SEL cmd, KSCoder* coder) {
  self = gw::coding::decodeAfterSuper(self, cmd, coder, "KSBrowser", kVersion, fields);
  if (!self) return nil;
  if (!self->_pathSeparator || !descends(self->_cellClass, &KSBrowserCell::_obrt_class) ||
      !descends(self->_matrixClass, &KSMatrix::_obrt_class) || self->_maxVisibleColumns < 1 ||
      !(self->_minColumnWidth >= 0))
    gw::coding::inconsistent("KSBrowser", "no separator, a cell or matrix class of another kind, or counts out of range");
  while (self->_subviews->count() > 0) ks::as<KSView>(self->_subviews->lastObject())->removeFromSuperview();
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSBrowser, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
