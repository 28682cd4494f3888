// OVTextAssociation's description of itself (what the palette reads to
// offer it for an object and to bind its aspects; the arrays are built
// once and kept for the life of the process), and the loading and saving
// of its text.
//
// Data is read as RTFD when it starts with the RTFD header ("rtfd" and
// four zero bytes), as RTF when it starts with "{\rtf" and a version
// digit: the kit's writer, as most, writes version 1. Other data (cut
// short by a database column, say) cannot be shown; the notice that
// brought it logs why and shows an empty text rather than leaving the
// notification cycle with an exception.
#include "ovinterface/OVTextAssociation.h"

#include <cstring>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRange.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVDisplayGroup.h"
#include "platform/glasswork/KSText.h"

namespace {

using ks::sel;
using ks::str;
using ov::association::isInstanceOf;
using ov::association::keptArray;
using M = OVTextAssociation;

BOOL isUsableWithObject(Class, SEL, id object) { return isInstanceOf(object, KSText::class_()); }

float priorityForUseWithObject(Class cls, SEL, id object) {
  return ks::asClass<M>(cls)->isUsableWithObject(object) ? 1.0f : 0.0f;
}

KSArray* aspects(Class, SEL) {
  static KSArray* const kept = keptArray({str<"value">(), str<"editable">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"A">(), str<"A">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"value">(); }

KSArray* objectKeysTaken(Class, SEL) {
  static KSArray* const kept = keptArray({str<"delegate">()});
  return kept;
}

// nil for an object that is no text (one given by hand).
KSText* textOf(M* self) {
  return isInstanceOf(self->_object, KSText::class_()) ? static_cast<KSText*>(self->_object) : nil;
}

KSRange wholeText(KSText* text) { return KSMakeRange(0, text ? text->string()->length() : 0); }

bool isRTFD(KSData* data) {
  static const char header[8] = {'r', 't', 'f', 'd', 0, 0, 0, 0};
  return data->length() > 7 && std::memcmp(data->bytes(), header, 8) == 0;
}

bool isRTF(KSData* data) {
  if (data->length() <= 5) return false;
  const char* bytes = static_cast<const char*>(data->bytes());
  return std::memcmp(bytes, "{\\rtf", 5) == 0 && bytes[5] >= '0' && bytes[5] <= '9';
}

void establishConnection(M* self, SEL) {
  if (self->_isConnected) return;
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"establishConnection">());
  if (KSText* text = textOf(self)) text->setDelegate(self);
}

// The text lets go of its delegate before the base leaves the registry,
// which may free the association.
void breakConnection(M* self, SEL) {
  KSText* text = self->_isConnected ? textOf(self) : nil;
  if (text && text->delegate() == self) text->setDelegate(nil);
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"breakConnection">());
}

void dealloc(M* self, SEL) {
  KSRelease(self->_lastValue);
  self->_lastValue = nil;
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"dealloc">());
}

OVDisplayGroup* valueDisplayGroup(M* self, SEL) { return self->displayGroupForAspect(str<"value">()); }

BOOL enabled(M* self, SEL) {
  OVDisplayGroup* group = self->valueDisplayGroup();
  if (!group || group->selectedObjects()->count() != 1) return NO;
  id editable = self->valueForAspect(str<"editable">());
  // A value that is no number (nor reads as one) is not 1.
  return !editable || (ks::rootFace(editable)->respondsToSelector(sel<"intValue">()) &&
                       ks::send<int>(editable, sel<"intValue">()) == 1);
}

void loadValue(M* self, KSText* text, id value) {
  if (!value) {
    text->setString(str<"">());
  } else if (isInstanceOf(value, KSData::class_())) {
    auto* data = static_cast<KSData*>(value);
    if (isRTFD(data)) {
      text->replaceCharactersInRange_withRTFD(wholeText(text), data);
    } else if (isRTF(data)) {
      text->replaceCharactersInRange_withRTF(wholeText(text), data);
    } else {
      KSException::class_()->raise_format(KSInvalidArgumentException,
                                          str<"Text object unable to read value for association: %@.  Error may be "
                                              "result of value truncation in external data store">(),
                                          self);
    }
  } else {
    text->setString(ks::rootFace(value)->description());
  }
}

void updateTextObjectWithValue(M* self, SEL, id value) {
  KSText* text = textOf(self);
  if (!text) return;
  KSString* reason = nil;
  KS_DURING
    loadValue(self, text, value);
  KS_HANDLER
    reason = localException->reason();
  KS_ENDHANDLER
  if (reason)
    KSException::class_()->raise_format(KSInvalidArgumentException,
                                        str<"Text object unable to read value for association %@.  Error may be "
                                            "result of value truncation in external data store (%@)">(),
                                        self, reason);
}

void subjectChanged(M* self, SEL) {
  KSText* text = textOf(self);
  id value = self->valueForAspect(str<"value">());
  bool same = self->_lastValue && value && ks::rootFace(value)->isEqual(self->_lastValue);
  if (!same || self->_didChange) {
    // The typed text is replaced: the group has no edit of it left to end.
    if (self->_didChange)
      if (OVDisplayGroup* group = self->valueDisplayGroup()) group->associationDidEndEditing(self);
    self->_didChange = NO;
    KSString* failure = nil;
    KS_DURING
      self->updateTextObjectWithValue(value);
    KS_HANDLER
      failure = localException->reason();
    KS_ENDHANDLER
    if (failure) {
      KSLog(str<"%@">(), failure);
      if (text) text->setString(str<"">());
    }
    id old = self->_lastValue;
    // A value that cannot be copied (an object of the store, say) is kept.
    bool copies = value && ks::rootFace(value)->respondsToSelector(sel<"copyWithZone:">());
    self->_lastValue = copies ? ks::rootFace(value)->copy() : KSRetain(value);
    KSRelease(old);
  }
  if (text) text->setEditable(self->enabled());
}

id value(M* self, SEL) {
  KSText* text = textOf(self);
  if (!text) return nil;
  if (!text->isRichText()) return KSAutorelease(ks::rootFace(text->string())->copy());
  return text->importsGraphics() ? text->RTFDFromRange(wholeText(text)) : text->RTFFromRange(wholeText(text));
}

BOOL textShouldBeginEditing(M* self, SEL, KSText*) {
  if (OVDisplayGroup* group = self->valueDisplayGroup()) group->associationDidBeginEditing(self);
  self->_didChange = YES;
  return YES;
}

BOOL saveEdits(M* self, SEL) {
  if (!self->_didChange) return YES;
  if (!self->setValue_forAspect(self->value(), str<"value">())) return NO;
  self->_didChange = NO;
  if (OVDisplayGroup* group = self->valueDisplayGroup()) group->associationDidEndEditing(self);
  return YES;
}

BOOL textShouldEndEditing(M* self, SEL, KSText*) { return self->saveEdits(); }
BOOL isValidObject(M* self, SEL, KSControl*, id) { return self->saveEdits(); }
BOOL endEditing(M* self, SEL) { return self->saveEdits(); }

BOOL didFailToFormat(M* self, SEL, KSControl*, KSString* text, KSString* description) {
  return self->shouldEndEditingForAspect_invalidInput_errorDescription(str<"value">(), text, description);
}

}  // namespace

KS_CLASS_DEFINITION(OVTextAssociation, OVAssociation);
KS_REGISTER_CLASS(OVTextAssociation,
                  {
                      ks::method<establishConnection>("establishConnection"),
                      ks::method<breakConnection>("breakConnection"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<subjectChanged>("subjectChanged"),
                      ks::method<endEditing>("endEditing"),
                      ks::method<valueDisplayGroup>("valueDisplayGroup"),
                      ks::method<enabled>("enabled"),
                      ks::method<value>("value"),
                      ks::method<updateTextObjectWithValue>("updateTextObjectWithValue:"),
                      ks::method<saveEdits>("saveEdits"),
                      ks::method<textShouldBeginEditing>("textShouldBeginEditing:"),
                      ks::method<textShouldEndEditing>("textShouldEndEditing:"),
                      ks::method<isValidObject>("control:isValidObject:"),
                      ks::method<didFailToFormat>("control:didFailToFormatString:errorDescription:"),
                  },
                  {
                      ks::method<isUsableWithObject>("isUsableWithObject:"),
                      ks::method<priorityForUseWithObject>("priorityForUseWithObject:"),
                      ks::method<aspects>("aspects"),
                      ks::method<aspectSignatures>("aspectSignatures"),
                      ks::method<primaryAspect>("primaryAspect"),
                      ks::method<objectKeysTaken>("objectKeysTaken"),
                  },
                  {
                      ks::ivar<&M::_lastValue>("_lastValue"),
                      ks::ivar<&M::_didChange>("_didChange"),
                  });
