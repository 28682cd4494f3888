// What the kit's encodeWithCoder: and initWithCoder: share: a class writes
// its fields from a table (values by their own type encoding, objects
// retained or, for the fields a class does not retain, conditionally), and
// reads them back checked: an object of another class than the field's, or
// a class version newer than the kit writes, raises
// KSInconsistentArchiveException naming the class and the field. Private
// to the kit.
#pragma once

#include <cstddef>
#include <span>

#include "keelson/objects/KSCoder.h"
#include "runtime/ks_runtime.h"

namespace gw::coding {

enum class Kind : unsigned char {
  Value,   // a C value of the field's type
  Object,  // a retained object
  Weak,    // an object the field does not retain: written conditionally
};

struct Field {
  const char* name;
  const char* type;
  int offset;
  Kind kind;
  Class* expected;  // the class slot objects must be kinds of; null for any
};

template <auto Member>
Field value(const char* name) {
  using M = decltype(ks::detail::memberType(Member));
  return Field{name, ks::encodingOf<M>.data, ks::detail::memberOffset(Member), Kind::Value, nullptr};
}
template <auto Member>
Field object(const char* name, Class* expected = nullptr) {
  return Field{name, "@", ks::detail::memberOffset(Member), Kind::Object, expected};
}
template <auto Member>
Field weak(const char* name, Class* expected = nullptr) {
  return Field{name, "@", ks::detail::memberOffset(Member), Kind::Weak, expected};
}

void encodeFields(KSCoder* coder, id object, std::span<const Field> fields);
// Releases what each retained field held (what init made) before taking the
// decoded object.
void decodeFields(KSCoder* coder, id object, const char* className, std::span<const Field> fields);

// The next object of coder, nil or a kind of expected; anything else raises
// naming className and what. Not retained.
id decodeChecked(KSCoder* coder, Class expected, const char* className, const char* what);

// Raises unless coder's version of className is one this kit reads (1 up to current).
uint32_t checkVersion(KSCoder* coder, const char* className, uint32_t current);

// Sets the version a class archives with; used by static initialisers.
bool setVersion(Class cls, int version);

[[noreturn]] void inconsistent(const char* className, const char* what);

// Runs undo when the scope is left by a raise (unless dismissed): for the
// initWithCoder: of a class whose dealloc walks a collection that a refused
// archive may have left holding the wrong things.
template <class F>
class UndoOnRaise {
 public:
  explicit UndoOnRaise(F undo) : undo_(undo) {}
  ~UndoOnRaise() {
    if (armed_) undo_();
  }
  UndoOnRaise(const UndoOnRaise&) = delete;
  UndoOnRaise& operator=(const UndoOnRaise&) = delete;
  void dismiss() { armed_ = false; }

 private:
  F undo_;
  bool armed_ = true;
};

// encodeWithCoder: of a class that adds fields to its superclass's archive.
template <class Face>
void encodeAfterSuper(Face* self, SEL cmd, KSCoder* coder, std::span<const Field> fields) {
  ks::sendSuper<void>(&Face::_obrt_class, self, cmd, coder);
  encodeFields(coder, self, fields);
}
// initWithCoder: of the same: the superclass's, then the fields.
template <class Face>
Face* decodeAfterSuper(Face* self, SEL cmd, KSCoder* coder, const char* className, uint32_t version,
                       std::span<const Field> fields) {
  self = ks::sendSuper<Face*>(&Face::_obrt_class, self, cmd, coder);
  if (!self) return nil;
  checkVersion(coder, className, version);
  decodeFields(coder, self, className, fields);
  return self;
}

}  // namespace gw::coding
