// Archiving of text objects and text views: after the view's fields, the
// font, the flags and alignment, then the text itself as RTF (RTFD when
// the text takes pictures), read back through the text's own RTF reader,
// so a text view reads back with its runs of fonts and colours. A field
// editor's editing state (selection, delegate) is a moment's and is not
// kept.
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSRange.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/GWNibReading.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSText.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSText::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::object<&KSText::_font>("font", &KSFont::_classSlot),
    gw::coding::value<&KSText::_fieldEditor>("fieldEditor"),
    gw::coding::value<&KSText::_editable>("editable"),
    gw::coding::value<&KSText::_richText>("richText"),
    gw::coding::value<&KSText::_importsGraphics>("importsGraphics"),
    gw::coding::value<&KSText::_alignment>("alignment"),
};

void encodeWithCoder(KSText* self, SEL cmd, KSCoder* coder) {
  gw::coding::encodeAfterSuper(self, cmd, coder, fields);
  KSRange all = KSMakeRange(0, self->string()->length());
  coder->encodeDataObject(self->_importsGraphics ? self->RTFDFromRange(all) : self->RTFFromRange(all));
}

id initWithCoder(KSText* self, SEL cmd, KSCoder* coder) {
  self = gw::coding::decodeAfterSuper(self, cmd, coder, "KSText", kVersion, fields);
  if (!self) return nil;
  if (!self->_font || self->_alignment < 0 || self->_alignment > 4)
    gw::coding::inconsistent("KSText", "no font, or an alignment outside 0 to 4");
  KSData* text = coder->decodeDataObject();
  if (text && text->length()) {
    if (self->_importsGraphics)
      self->replaceCharactersInRange_withRTFD(KSMakeRange(0, 0), text);
    else
      self->replaceCharactersInRange_withRTF(KSMakeRange(0, 0), text);
  }
  // A file compiled by gw-nibc holds a text view not sized to its text yet.
  if (!gw::nib::layoutDeferred()) self->sizeToFit();
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSText, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
