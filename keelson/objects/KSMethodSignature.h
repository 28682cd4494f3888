// KSMethodSignature, the parsed form of a method type string: the return
// type, the arguments (receiver and selector included) with the size and
// frame offset of each, and the frame length. The layout is the runtime's
// frame layout (runtime/obrt_frame.h), so a frame filled by these offsets
// is one the runtime's frame calls read. One instance per reduced type
// string (offset digits removed) lives for the process; none is ever freed.
//
//   KSMethodSignature* s = KSMethodSignature::class_()->signatureWithObrtTypes("v24@0:8@16");
//   s->numberOfArguments();  // 3
#pragma once

#include "keelson/objects/KSObject.h"

// One argument of a signature. type points at its element in the
// signature's reduced type string (not terminated where the element ends).
struct _KSArgInfo {
  int32_t offset;  // in the frame
  int32_t size;    // of the value; its slot is size rounded up to 8
  const char* type;
  _KSArgInfo* subArgs;  // always null here
  int32_t subArgCount;  // always 0 here
};

struct KSMethodSignature : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The shared signature for types (offset digits optional and ignored);
    // nil for a string the runtime cannot lay out as a frame.
    Self* signatureWithObrtTypes(const char* types) {
      return ks::send<Self*>(this, ks::sel<"signatureWithObrtTypes:">(), types);
    }
  };
  KS_CLASS_FACE(KSMethodSignature)

  const char* _types;           // the reduced type string, in the instance's extra bytes
  int32_t _nargs;               // receiver and selector included
  uint32_t _sizeofParams;       // the frame length
  uint32_t _returnValueLength;  // 0 for void
  _KSArgInfo* _parmInfoP;       // _nargs records, in the extra bytes before _types
  void* _fixup;
  void* _reserved;

  uint32_t numberOfArguments() { return ks::send<uint32_t>(this, ks::sel<"numberOfArguments">()); }
  uint32_t frameLength() { return ks::send<uint32_t>(this, ks::sel<"frameLength">()); }
  uint32_t methodReturnLength() { return ks::send<uint32_t>(this, ks::sel<"methodReturnLength">()); }
  // Uniqued C strings: equal encodings answer the same pointer.
  const char* methodReturnType() { return ks::send<const char*>(this, ks::sel<"methodReturnType">()); }
  const char* getArgumentTypeAtIndex(uint32_t index) {
    return ks::send<const char*>(this, ks::sel<"getArgumentTypeAtIndex:">(), index);
  }
  _KSArgInfo _argumentInfoAtIndex(uint32_t index) {
    return ks::send<_KSArgInfo>(this, ks::sel<"_argumentInfoAtIndex:">(), index);
  }
  BOOL isOneway() { return ks::send<BOOL>(this, ks::sel<"isOneway">()); }
  // NO when a structure result comes back through the frame's hidden slot.
  BOOL _isReturnStructInRegisters() { return ks::send<BOOL>(this, ks::sel<"_isReturnStructInRegisters">()); }
};

KS_ENCODE_STRUCT(_KSArgInfo, "{_KSArgInfo=ii*^vi}");

namespace ks {
// The end of the one element of a method type string that starts at type
// (its qualifiers included, its offset digits not).
const char* signatureElementEnd(const char* type);

// Element index of the signature (-1 for the result), as a terminated,
// uniqued string made with the signature: the type the coders walk a
// value with, at no cost per call.
inline const char* signatureElementType(KSMethodSignature* s, int32_t index) {
  // The signature's extra bytes start with these strings, one per element,
  // just before the argument records.
  return reinterpret_cast<const char* const*>(s->_parmInfoP)[index - s->_nargs];
}
}  // namespace ks

extern "C" {
// The table's callbacks: a hash that ignores structure names, and the
// equality under which a structure named "?" matches any name.
uint32_t _KSMethodSignatureHashStr(const char* string);
BOOL _KSMethodSignatureStructurallyEqual(const char* a, const char* b);
}
