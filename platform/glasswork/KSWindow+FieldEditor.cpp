// KSWindow's field editor: one text object per window that every cell of
// the window borrows to edit, unless the window's delegate hands out
// another for an object.
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSText.h"
#include "platform/glasswork/KSWindow.h"

namespace {

id fieldEditor(KSWindow* self, SEL, BOOL create, id object) {
  SEL ask = ks::sel<"windowWillReturnFieldEditor:toObject:">();
  if (self->_delegate && ks::rootFace(self->_delegate)->respondsToSelector(ask))
    if (id editor = ks::send<id>(self->_delegate, ask, self, object)) return editor;
  if (!self->_fieldEditor && create) {
    self->_fieldEditor = ks::as<KSText>(KSText::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 0, 0)));
    self->_fieldEditor->setFieldEditor(YES);
  }
  return self->_fieldEditor;
}

}  // namespace

KS_REGISTER_CATEGORY(KSWindow, FieldEditor, {ks::method<fieldEditor>("fieldEditor:forObject:")});
