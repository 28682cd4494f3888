// What the text forms of arrays and dictionaries share: the text of one
// element, key or value, and the choice between the one-line form and the
// form of one entry per line. A one-line form is used only when it is at
// most kOneLineLimit characters long.
#pragma once

#include "runtime/obrt_types.h"

struct KSString;
struct KSMutableString;

namespace ks::plist {

constexpr uint32_t kOneLineLimit = 79;

// The text of object inside a collection written at level: strings in their
// unquoted-if-possible form, collections one level deeper.
KSString* elementText(id object, id locale, uint32_t level);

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

}  // namespace ks::plist
