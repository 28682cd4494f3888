// Method type strings read into signatures: the frame offset of every
// argument (the frame rule on this platform: a hidden result slot only
// for a structure returned through memory, then 8-byte-rounded slots), the
// libffi description of the call, and how each value travels under the
// x86-64 System V convention. One CallInfo per distinct string, made on
// first use under a mutex and never freed, so callers keep pointers to it
// without any lock.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "runtime/obrt_encoding.h"
#include "runtime/obrt_ffi.h"

namespace obrt {

void fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fputs("ostrumrt: ", stderr);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
  abort();
}

namespace {

constexpr const char* kQualifiers = "rnNoORVA";

uint32_t alignUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

// One scalar inside an aggregate, for the register classification.
struct Scalar {
  uint32_t offset;
  Pass cls;  // Integer, SSE or X87
};

struct Parsed {
  ValueLayout layout;
  char code = 0;
  std::vector<Scalar> scalars;  // aggregates only
};

// The end of the type at p without reading it (pointees need no layout).
const char* skipType(const char* p) {
  while (*p && strchr(kQualifiers, *p)) p++;
  switch (*p) {
    case '\0':
      return nullptr;
    case '^':
      return skipType(p + 1);
    case 'b':
      p++;
      while (*p >= '0' && *p <= '9') p++;
      return p;
    case '@':
      p++;
      if (*p == '"') {
        const char* q = strchr(p + 1, '"');
        return q ? q + 1 : nullptr;
      }
      if (*p == '?') p++;  // a block
      return p;
    case '{':
    case '(':
    case '[': {
      int depth = 0;
      for (; *p; p++) {
        if (*p == '"') {
          const char* q = strchr(p + 1, '"');
          if (!q) return nullptr;
          p = q;
          continue;
        }
        if (*p == '{' || *p == '(' || *p == '[') depth++;
        if (*p == '}' || *p == ')' || *p == ']') {
          if (--depth == 0) return p + 1;
        }
      }
      return nullptr;
    }
    default:
      return p + 1;
  }
}

const char* skipOffset(const char* p) {
  if (*p == '+' || *p == '-') p++;
  while (*p >= '0' && *p <= '9') p++;
  return p;
}

class Parser {
 public:
  explicit Parser(CallInfo& info) : info_(info) {}

  std::string error;

  // Reads the type at p into out and moves p past it (not past its offset
  // digits). At the top level an array is a pointer, as a C parameter is.
  bool parse(const char*& p, Parsed& out, bool topLevel) {
    while (*p && strchr(kQualifiers, *p)) p++;
    out.code = *p;
    switch (*p) {
      case 'c':
        return scalar(p, out, 1, &ffi_type_sint8, Pass::Integer, true);
      case 'C':
        return scalar(p, out, 1, &ffi_type_uint8, Pass::Integer, false);
      case 'B':
        return scalar(p, out, 1, &ffi_type_uint8, Pass::Integer, false);
      case 's':
        return scalar(p, out, 2, &ffi_type_sint16, Pass::Integer, true);
      case 'S':
        return scalar(p, out, 2, &ffi_type_uint16, Pass::Integer, false);
      // "l" and "L" keep meaning 32 bits (DESIGN.md).
      case 'i':
      case 'l':
        return scalar(p, out, 4, &ffi_type_sint32, Pass::Integer, true);
      case 'I':
      case 'L':
        return scalar(p, out, 4, &ffi_type_uint32, Pass::Integer, false);
      case 'q':
        return scalar(p, out, 8, &ffi_type_sint64, Pass::Integer, true);
      case 'Q':
        return scalar(p, out, 8, &ffi_type_uint64, Pass::Integer, false);
      case 'f':
        return scalar(p, out, 4, &ffi_type_float, Pass::SSE, false);
      case 'd':
        return scalar(p, out, 8, &ffi_type_double, Pass::SSE, false);
      case 'D':
        out.layout.size = 16;
        out.layout.alignment = 16;
        out.layout.ffi = &ffi_type_longdouble;
        out.layout.passing.kind = Pass::X87;
        p++;
        return true;
      case 'v':
        out.layout.size = 0;
        out.layout.ffi = &ffi_type_void;
        out.layout.passing.kind = Pass::None;
        p++;
        return true;
      case '@':
        p++;
        if (*p == '"') {
          const char* q = strchr(p + 1, '"');
          if (!q) return fail("unterminated class name");
          p = q;  // scalar() steps past the closing quote
        } else if (*p == '?') {
          // A block: a pointer like any object.
        } else {
          p--;
        }
        return scalar(p, out, 8, &ffi_type_pointer, Pass::Integer, false);
      case '#':
      case ':':
      case '*':
      case '%':
      case '?':
        return scalar(p, out, 8, &ffi_type_pointer, Pass::Integer, false);
      case '^': {
        const char* end = skipType(p + 1);
        if (!end) return fail("pointer without a pointed-to type");
        p = end - 1;
        return scalar(p, out, 8, &ffi_type_pointer, Pass::Integer, false);
      }
      case '[':
        if (topLevel) {
          const char* end = skipType(p);
          if (!end) return fail("unterminated array");
          p = end - 1;
          return scalar(p, out, 8, &ffi_type_pointer, Pass::Integer, false);
        }
        return array(p, out);
      case '{':
        return aggregate(p, out, '}', false);
      case '(':
        return aggregate(p, out, ')', true);
      case 'b':
        return fail("bit fields are not supported in frames");
      case '\0':
        return fail("type string ends early");
      default: {
        char text[64];
        snprintf(text, sizeof text, "unknown type code '%c'", *p);
        return fail(text);
      }
    }
  }

  // Classifies an aggregate for the convention: in registers (one or two
  // eightbytes, each Integer or SSE) when at most 16 bytes, else in memory.
  bool classify(Parsed& out) {
    ValueLayout& l = out.layout;
    if (l.size > 16) {
      l.passing.kind = Pass::Memory;
      return true;
    }
    for (const Scalar& s : out.scalars)
      if (s.cls == Pass::X87) return fail("long double inside a small structure is not supported in frames");
    Pass cls[2] = {Pass::None, Pass::None};
    for (const Scalar& s : out.scalars) {
      Pass& c = cls[s.offset / 8];
      if (s.cls == Pass::Integer)
        c = Pass::Integer;
      else if (c == Pass::None)
        c = Pass::SSE;
    }
    uint8_t count = static_cast<uint8_t>((l.size + 7) / 8);
    for (uint8_t i = 0; i < count; i++)
      if (cls[i] == Pass::None) return fail("structure with an eightbyte of padding only");
    l.passing.kind = cls[0];
    l.passing.count = count;
    l.passing.eightbyte[0] = cls[0];
    l.passing.eightbyte[1] = count > 1 ? cls[1] : Pass::None;
    return true;
  }

 private:
  CallInfo& info_;

  bool fail(const char* message) {
    if (error.empty()) error = message;
    return false;
  }

  bool scalar(const char*& p, Parsed& out, uint32_t size, ffi_type* ffi, Pass cls, bool isSigned) {
    p++;
    out.layout.size = size;
    out.layout.alignment = size;
    out.layout.ffi = ffi;
    out.layout.passing.kind = cls;
    out.layout.passing.count = 1;
    out.layout.passing.eightbyte[0] = cls;
    out.layout.passing.isSigned = isSigned;
    return true;
  }

  ffi_type* makeStruct(std::vector<ffi_type*> elements) {
    elements.push_back(nullptr);
    info_.ffiElements.push_back(std::move(elements));
    info_.ffiTypes.push_back(ffi_type{});
    ffi_type* t = &info_.ffiTypes.back();
    t->type = FFI_TYPE_STRUCT;
    t->elements = info_.ffiElements.back().data();
    return t;
  }

  // Adds field f at offset to the aggregate being built.
  static void addScalars(Parsed& out, const Parsed& f, uint32_t offset) {
    if (f.layout.aggregate) {
      for (const Scalar& s : f.scalars) out.scalars.push_back({s.offset + offset, s.cls});
    } else {
      Pass cls = f.layout.passing.kind;
      out.scalars.push_back({offset, cls});
    }
  }

  bool array(const char*& p, Parsed& out) {
    p++;
    char* end = nullptr;
    unsigned long n = strtoul(p, &end, 10);
    if (end == p) return fail("array without a count");
    p = end;
    Parsed element;
    if (!parse(p, element, false)) return false;
    if (*p != ']') return fail("unterminated array");
    p++;
    if (element.layout.size == 0) return fail("array of void");
    if (n > (1u << 20)) return fail("array too large for a frame");
    uint32_t count = static_cast<uint32_t>(n);
    out.layout.aggregate = true;
    out.layout.alignment = element.layout.alignment;
    out.layout.size = element.layout.size * count;
    if (out.layout.size <= 16)
      for (uint32_t i = 0; i < count; i++) addScalars(out, element, i * element.layout.size);
    else
      out.scalars.push_back({0, Pass::Integer});  // classification is memory anyway
    // libffi describes an array inside a structure as that many elements.
    if (count > 0) out.layout.ffi = makeStruct(std::vector<ffi_type*>(count, element.layout.ffi));
    return true;
  }

  bool aggregate(const char*& p, Parsed& out, char close, bool isUnion) {
    p++;
    while (*p && *p != '=' && *p != close) p++;
    if (*p == close) return fail("opaque structure passed by value");
    if (*p != '=') return fail("unterminated structure");
    p++;
    uint32_t offset = 0, size = 0, alignment = 1;
    std::vector<ffi_type*> elements;
    out.layout.aggregate = true;
    while (*p && *p != close) {
      if (*p == '"') {  // a field name
        const char* q = strchr(p + 1, '"');
        if (!q) return fail("unterminated field name");
        p = q + 1;
        continue;
      }
      Parsed f;
      if (!parse(p, f, false)) return false;
      if (f.code == 'v') return fail("void field");
      alignment = std::max(alignment, f.layout.alignment);
      uint32_t at = isUnion ? 0 : alignUp(offset, f.layout.alignment);
      if (f.layout.size > 0) {
        if (at + f.layout.size <= 16 || isUnion) addScalars(out, f, at);
        if (!isUnion) elements.push_back(f.layout.ffi);
      }
      if (isUnion)
        size = std::max(size, f.layout.size);
      else
        offset = at + f.layout.size;
    }
    if (*p != close) return fail("unterminated structure");
    p++;
    out.layout.alignment = alignment;
    out.layout.size = alignUp(isUnion ? size : offset, alignment);
    if (out.layout.size == 0) return fail("empty structure passed by value");
    if (!isUnion) {
      out.layout.ffi = makeStruct(std::move(elements));
      return true;
    }
    // A union is described to libffi by what travels: one element per
    // eightbyte of its class, or words of its alignment when in memory.
    Parsed probe = out;
    if (!classify(probe)) return false;
    if (probe.layout.passing.kind == Pass::Memory) {
      ffi_type* word = integerOfSize(alignment);
      out.layout.ffi = makeStruct(std::vector<ffi_type*>(out.layout.size / alignment, word));
      return true;
    }
    for (uint8_t i = 0; i < probe.layout.passing.count; i++) {
      uint32_t bytes = std::min<uint32_t>(8, out.layout.size - 8 * i);
      if (probe.layout.passing.eightbyte[i] == Pass::SSE) {
        if (bytes == 8 && alignment >= 8) {
          elements.push_back(&ffi_type_double);
        } else if (bytes % 4 == 0) {
          for (uint32_t k = 0; k < bytes / 4; k++) elements.push_back(&ffi_type_float);
        } else {
          return fail("union layout not supported in frames");
        }
      } else {
        uint32_t unit = std::min<uint32_t>(alignment, 8);
        if (bytes % unit != 0) return fail("union layout not supported in frames");
        for (uint32_t k = 0; k < bytes / unit; k++) elements.push_back(integerOfSize(unit));
      }
    }
    out.layout.ffi = makeStruct(std::move(elements));
    return true;
  }

  static ffi_type* integerOfSize(uint32_t size) {
    switch (size) {
      case 1:
        return &ffi_type_uint8;
      case 2:
        return &ffi_type_uint16;
      case 4:
        return &ffi_type_uint32;
      default:
        return &ffi_type_uint64;
    }
  }
};

// Reads the whole string into info; answers an error message or null.
const char* build(CallInfo& info, const char* types, std::string& error) {
  Parser parser(info);
  const char* p = types;
  Parsed result;
  info.signature.returnType = p;
  if (!parser.parse(p, result, true) || (result.layout.aggregate && !parser.classify(result))) {
    error = parser.error;
    return error.c_str();
  }
  p = skipOffset(p);
  info.result = result.layout;
  while (*p) {
    const char* start = p;
    Parsed a;
    if (!parser.parse(p, a, true) || (a.layout.aggregate && !parser.classify(a))) {
      error = parser.error;
      return error.c_str();
    }
    if (a.code == 'v') return "void argument";
    p = skipOffset(p);
    info.arguments.push_back({start, 0, a.layout.size});
    info.argumentLayouts.push_back(a.layout);
    info.ffiArguments.push_back(a.layout.ffi);
  }
  if (info.arguments.size() < 2) return "a method type string names the receiver and the selector";
  if (info.arguments[0].size != sizeof(id) || info.arguments[1].size != sizeof(SEL))
    return "the receiver and the selector must be pointers";
  bool inMemory = info.result.passing.kind == Pass::Memory;
  uint32_t offset = inMemory ? 8 : 0;
  for (obrt_argument_info& a : info.arguments) {
    a.offset = offset;
    offset += static_cast<uint32_t>(ks::frameSlotSize(a.size));
  }
  obrt_signature& s = info.signature;
  s.types = types;
  s.argumentCount = static_cast<uint32_t>(info.arguments.size());
  s.frameLength = offset;
  s.returnSize = info.result.size;
  s.returnsInMemory = inMemory ? YES : NO;
  s.arguments = info.arguments.data();
  s._private = &info;
  if (ffi_prep_cif(&info.cif, FFI_DEFAULT_ABI, s.argumentCount, info.result.ffi, info.ffiArguments.data()) != FFI_OK)
    return "libffi cannot describe the call";
  // Our layout and libffi's must agree, or frames would be misread.
  if (info.result.aggregate && info.result.ffi->size != info.result.size)
    return "structure layout disagrees with libffi";
  for (const ValueLayout& l : info.argumentLayouts)
    if (l.aggregate && l.ffi->size != l.size) return "structure layout disagrees with libffi";
  return nullptr;
}

struct SignatureTable {
  std::mutex lock;
  std::unordered_map<std::string_view, CallInfo*> byTypes;  // keys point into each CallInfo
  std::unordered_set<std::string> unreadable;               // reported once each
};

SignatureTable& table() {
  static auto* t = new SignatureTable();
  return *t;
}

}  // namespace

const CallInfo* callInfoForTypes(const char* types) {
  if (!types) return nullptr;
  SignatureTable& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.byTypes.find(std::string_view(types));
  if (it != t.byTypes.end()) return it->second;
  if (t.unreadable.count(types)) return nullptr;
  auto* info = new CallInfo();
  const char* copy = strdup(types);
  std::string error;
  if (const char* message = build(*info, copy, error)) {
    fprintf(stderr, "ostrumrt: cannot read method type string \"%s\": %s\n", types, message);
    t.unreadable.insert(types);
    delete info;
    free(const_cast<char*>(copy));
    return nullptr;
  }
  t.byTypes.emplace(std::string_view(copy), info);
  return info;
}

void storeClosureResult(const ValueLayout& result, const void* image, void* ret) {
  if (result.passing.kind == Pass::None) return;
  // libffi wants a whole ffi_arg for an integer scalar narrower than one.
  if (!result.aggregate && result.passing.kind == Pass::Integer && result.size < sizeof(ffi_arg)) {
    int64_t v = 0;
    const auto* b = static_cast<const unsigned char*>(image);
    switch (result.size) {
      case 1:
        v = result.passing.isSigned ? int64_t(int8_t(b[0])) : int64_t(b[0]);
        break;
      case 2: {
        uint16_t u;
        memcpy(&u, b, 2);
        v = result.passing.isSigned ? int64_t(int16_t(u)) : int64_t(u);
        break;
      }
      default: {
        uint32_t u;
        memcpy(&u, b, 4);
        v = result.passing.isSigned ? int64_t(int32_t(u)) : int64_t(u);
        break;
      }
    }
    memcpy(ret, &v, sizeof v);
    return;
  }
  memcpy(ret, image, result.size);
}

}  // namespace obrt

extern "C" {

const obrt_signature* obrt_signatureForTypes(const char* types) {
  const obrt::CallInfo* info = obrt::callInfoForTypes(types);
  return info ? &info->signature : nullptr;
}

const char* obrt_sizeOfType(const char* type, uint32_t* size, uint32_t* alignment) {
  if (!type) return nullptr;
  obrt::CallInfo scratch;
  obrt::Parser parser(scratch);
  obrt::Parsed parsed;
  const char* p = type;
  if (!parser.parse(p, parsed, false)) return nullptr;
  if (size) *size = parsed.layout.size;
  if (alignment) *alignment = parsed.layout.alignment;
  return obrt::skipOffset(p);
}

}  // extern "C"
