// What the text forms and property-list files of arrays and dictionaries
// share: the text of one element, key or value, the choice between the
// one-line form and the form of one entry per line, and the methods that
// write and read files. A one-line form is used only when it is at
// most kOneLineLimit characters long.
#pragma once

#include "keelson/collections/KSData.h"

struct KSString;
struct KSMutableString;

namespace ks::plist {

constexpr uint32_t kOneLineLimit = 79;

// The text of object inside a collection written at level: strings in their
// unquoted-if-possible form, collections one level deeper.
KSString* elementText(id object, id locale, uint32_t level);

// text ending in a newline: itself when it does, else with one appended
// (in place when it is mutable).
KSString* withFinalNewline(KSString* text);

// Frees receiver, then answers a copy in its zone (mutable at the top when
// asked) of the collection of class kind that data holds; nil for nil
// data, text that does not parse, or a property list of another kind.
id collectionFromData(KSObject* receiver, KSData* data, Class kind, bool mutableResult);

// Builds both forms side by side; pieces of an entry are added with add(),
// and endEntry() closes each entry of the several-line form.
class TwoForms {
 public:
  TwoForms(const char* open, uint32_t level);
  void startEntry();
  void add(KSString* piece);
  void endEntry(const char* oneLineSeparator, const char* lineEnd);
  // The one-line form when it fits, else the other; autoreleased.
  KSString* finish(const char* oneLineTail, const char* close);

 private:
  KSMutableString* oneLine_;
  KSMutableString* lines_;
  uint32_t level_;
};

// The methods arrays and dictionaries share, as templates over the face
// (KSArray or KSDictionary) whose class a file must hold.
template <class Face>
KSString* description(Face* self, SEL) {
  return self->descriptionWithLocale_indent(nil, 0);
}
template <class Face>
KSString* descriptionWithLocale(Face* self, SEL, id locale) {
  return self->descriptionWithLocale_indent(locale, 0);
}
template <class Face>
KSString* stringToWrite(Face* self, SEL) {
  return withFinalNewline(self->descriptionWithLocale_indent(nil, 0));
}
template <class Face>
BOOL writeToFile(Face* self, SEL, KSString* path, BOOL atomically) {
  return ks::send<BOOL>(self->_stringToWrite(), ks::sel<"writeToFile:atomically:">(), path, atomically);
}
template <class Face>
BOOL writeToURL(Face* self, SEL, id url, BOOL atomically) {
  return ks::send<BOOL>(self->_stringToWrite(), ks::sel<"writeToURL:atomically:">(), url, atomically);
}
template <class Face>
id initWithData(Face* self, SEL, KSData* data) {
  return collectionFromData(self, data, Face::class_(), false);
}
// Immutable reads go through the receiver's _initWithData:, mutable ones
// straight to a mutable copy.
template <class Face, bool Mutable>
id readData(Face* self, KSData* data) {
  id result = Mutable ? collectionFromData(self, data, Face::class_(), true) : self->_initWithData(data);
  data->release();
  return result;
}
template <class Face, bool Mutable>
id initWithContentsOfFile(Face* self, SEL, KSString* path) {
  return readData<Face, Mutable>(self, KSData::class_()->alloc()->initWithContentsOfFile(path));
}
template <class Face, bool Mutable>
id initWithContentsOfURL(Face* self, SEL, id url) {
  return readData<Face, Mutable>(self, KSData::class_()->alloc()->initWithContentsOfURL(url));
}
template <class Face>
id withContentsOfFile(Class self, SEL, KSString* path) {
  return ks::rootFace(ks::asClass<Face>(self)->alloc()->initWithContentsOfFile(path))->autorelease();
}
template <class Face>
id withContentsOfURL(Class self, SEL, id url) {
  return ks::rootFace(ks::asClass<Face>(self)->alloc()->initWithContentsOfURL(url))->autorelease();
}

}  // namespace ks::plist
