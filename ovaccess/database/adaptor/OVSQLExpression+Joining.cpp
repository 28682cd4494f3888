// Statement pieces joined by copying their characters into one buffer: the
// format engine would ask every piece whether it writes itself with a
// locale, which costs more than the copy for the few pieces of a statement.
#include "keelson/os/KSScratchBuffer.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/_OVSQLExpressionSupport.h"

namespace {

// The format engine writes a nil object so.
KSString* shown(KSString* piece) { return piece ? piece : ks::str<"*nil*">(); }

template <class Make>
auto joined(std::initializer_list<KSString*> pieces, Make make) {
  ks::ScratchBuffer<KSString*, 16> parts(pieces.size());
  ks::ScratchBuffer<uint32_t, 16> lengths(pieces.size());
  size_t count = 0, total = 0;
  for (KSString* piece : pieces) {
    parts[count] = shown(piece);
    lengths[count] = parts[count]->length();
    total += lengths[count];
    count++;
  }
  ks::ScratchBuffer<unichar, 512> text(total);
  size_t at = 0;
  for (size_t i = 0; i < count; i++) {
    if (lengths[i]) parts[i]->getCharacters(text.data() + at);
    at += lengths[i];
  }
  return make(text.data(), static_cast<uint32_t>(total));
}

}  // namespace

namespace ov {

KSString* sqlJoined(std::initializer_list<KSString*> pieces) {
  return joined(pieces, [](const unichar* text, uint32_t length) {
    return KSString::class_()->stringWithCharacters_length(text, length);
  });
}

KSMutableString* sqlJoinedMutable(std::initializer_list<KSString*> pieces) {
  return joined(pieces, [](const unichar* text, uint32_t length) {
    return KSMutableString::class_()->stringWithCharacters_length(text, length);
  });
}

void sqlAppend(KSMutableString* text, std::initializer_list<KSString*> pieces) {
  for (KSString* piece : pieces) text->appendString(shown(piece));
}

}  // namespace ov
