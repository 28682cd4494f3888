// The field tables of the kit's coders: values through the coder's typed
// primitives, objects through encodeObject: or encodeConditionalObject:,
// read back with their class checked before a field takes them.
#include "platform/glasswork/GWCoding.h"

#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"

namespace gw::coding {

namespace {
char* at(id object, const Field& f) { return reinterpret_cast<char*>(object) + f.offset; }
}  // namespace

[[noreturn]] void inconsistent(const char* className, const char* what) {
  ks::raise(KSInconsistentArchiveException, "*** %s: %s", className, what);
}

void encodeFields(KSCoder* coder, id object, std::span<const Field> fields) {
  for (const Field& f : fields) {
    switch (f.kind) {
      case Kind::Value: coder->encodeValueOfObrtType_at(f.type, at(object, f)); break;
      case Kind::Object: coder->encodeObject(*reinterpret_cast<id*>(at(object, f))); break;
      case Kind::Weak: coder->encodeConditionalObject(*reinterpret_cast<id*>(at(object, f))); break;
    }
  }
}

id decodeChecked(KSCoder* coder, Class expected, const char* className, const char* what) {
  id decoded = coder->decodeObject();
  if (decoded && expected && !ks::rootFace(decoded)->isKindOfClass(expected))
    ks::raise(KSInconsistentArchiveException, "*** %s: %s is a %s, not a %s", className, what,
              ks::rootFace(decoded)->isa->name, expected->name);
  return decoded;
}

void decodeFields(KSCoder* coder, id object, const char* className, std::span<const Field> fields) {
  for (const Field& f : fields) {
    switch (f.kind) {
      case Kind::Value: coder->decodeValueOfObrtType_at(f.type, at(object, f)); break;
      case Kind::Object: {
        id decoded = decodeChecked(coder, f.expected ? *f.expected : nil, className, f.name);
        id* slot = reinterpret_cast<id*>(at(object, f));
        KSRetain(decoded);
        KSRelease(*slot);
        *slot = decoded;
        break;
      }
      case Kind::Weak:
        *reinterpret_cast<id*>(at(object, f)) = decodeChecked(coder, f.expected ? *f.expected : nil, className, f.name);
        break;
    }
  }
}

uint32_t checkVersion(KSCoder* coder, const char* className, uint32_t current) {
  uint32_t version = coder->versionForClassName(KSString::class_()->stringWithCString(className));
  if (version < 1 || version > current)
    ks::raise(KSInconsistentArchiveException, "*** %s: class version %u is not one this kit reads (1 to %u)", className,
              version, current);
  return version;
}

bool setVersion(Class cls, int version) {
  class_setVersion(cls, version);
  return true;
}

}  // namespace gw::coding
