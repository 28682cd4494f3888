// Constant strings: reference counting does nothing and nothing frees them.
// Older modules' literal classes are turned into working string classes
// once, at process start, by copying class records among three classes.
#include "keelson/text/KSConstantString.h"

#include <cstring>

#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSByteKey.h"

namespace {

id self(id self, SEL) { return self; }
id selfWithZone(id self, SEL, KSZone*) { return self; }
void nothing(id, SEL) {}
uint32_t retainCount(id, SEL) { return 0xFFFFFFFFu; }
void dealloc(id self, SEL) { ks::log("*** dealloc called for %s", self->isa->name); }
const char* cString(KSConstantString* self, SEL) { return self->bytes; }
id initWithCharactersNoCopy(id self, SEL cmd, const unichar*, uint32_t) {
  ks::send<void>(self, ks::sel<"doesNotRecognizeSelector:">(), cmd);
  return nil;
}

// The template whose records the older modules' literal class takes over.
struct KSMethodsForConstantString : KSConstantString {
  KS_CLASS_FACE(KSMethodsForConstantString)
};

}  // namespace

KS_CLASS_DEFINITION(KSConstantString, KSSimpleCString);
KS_REGISTER_CLASS(KSConstantString, {
                                        ks::method<self>("retain"),
                                        ks::method<self>("autorelease"),
                                        ks::method<selfWithZone>("copyWithZone:"),
                                        ks::method<nothing>("release"),
                                        ks::method<retainCount>("retainCount"),
                                        ks::method<dealloc>("dealloc"),
                                        ks::method<cString>("cString"),
                                        ks::method<cString>("lossyCString"),
                                        ks::method<initWithCharactersNoCopy>("initWithCharactersNoCopy:length:"),
                                    });
KS_CLASS_DEFINITION(KSMethodsForConstantString, KSConstantString);
KS_REGISTER_CLASS(KSMethodsForConstantString, {});

extern "C" {

KS_DEFINE_CONSTANT_STRING_TEXT(__KSEmptyString, "");

KSString* KSStringFromBOOL(BOOL flag) { return flag ? ks::str<"YES">() : ks::str<"NO">(); }

void _KSChangeConstantStrings(void) {
  static bool done = false;
  if (done) return;
  done = true;
  Class methods = obrt_lookUpClass("KSMethodsForConstantString");
  Class current = obrt_lookUpClass("KXConstantString");
  Class old = obrt_lookUpClass("KXOldConstantString");
  if (!methods || !current || !old) return;
  // Every field moves but the name, which stays with its record.
  auto copyRecord = [](Class to, const obrt_class& from) {
    const char* name = to->name;
    *to = from;
    to->name = name;
  };
  obrt_class savedOld = *old;
  copyRecord(old, *current);
  copyRecord(current, *methods);
  copyRecord(methods, savedOld);
  _obrt_flushCaches(nil);
}

}  // extern "C"

IMP ks::bytekey::constantStringCopyMethod() { return reinterpret_cast<IMP>(&selfWithZone); }
