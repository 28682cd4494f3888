// The two debugging dumps of runtime records: a class with its flags,
// protocols and method lists (then its superclasses), and a protocol with
// its adopted protocols and method descriptions. Lists are printed from
// their last entry to their first; addresses print all 64 bits.
#include <cstdio>
#include <string>

#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSMutableString.h"

namespace {

template <class... A>
void appendText(std::string& text, const char* format, A... args) {
  char line[1024];
  snprintf(line, sizeof line, format, args...);
  text += line;
}

uintptr_t address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

void describeClass(std::string& text, Class cls) {
  appendText(text, "Class: %s version %d isize: %d self:%lx super:%lx isa:%lx info:", cls->name, cls->version,
             int(cls->instance_size), address(cls), address(cls->super_class), address(cls->isa));
  static const struct {
    uint32_t flag;
    const char* word;
  } flags[] = {{CLS_CLASS, " CLASS"},     {CLS_META, " META"},     {CLS_INITIALIZED, " INITIALIZED"},
               {CLS_POSING, " POSING"},   {CLS_MAPPED, " MAPPED"}, {CLS_FLUSH_CACHE, " FLUSH_CACHE"}};
  for (const auto& f : flags)
    if (cls->info & f.flag) text += f.word;
  text += "\n";
  if (obrt_protocol_list* protocols = cls->protocols) {
    text += "conforms to Protocols:";
    for (int i = protocols->count - 1; i >= 0; i--)
      appendText(text, " %s %lx", protocols->list[i]->protocol_name, address(protocols->list[i]));
    text += "\n";
  }
  char kind = (cls->info & CLS_META) ? '+' : '-';
  void* iterator = nullptr;
  while (obrt_method_list* list = class_nextMethodList(cls, &iterator)) {
    for (int i = list->method_count - 1; i >= 0; i--) {
      const obrt_method& m = list->method_list[i];
      appendText(text, "%csel:%s %lx types:%s implementation:%lx\n", kind, sel_getName(m.method_name),
                 address(m.method_name), m.method_types, address(reinterpret_cast<const void*>(m.method_imp)));
    }
    text += "\n";
  }
  text += "\n";
}

KSMutableString* detailedDescriptionForClass(Class, SEL, Class cls) {
  std::string text;
  for (Class c = cls; c; c = c->super_class == c ? nullptr : c->super_class) describeClass(text, c);
  KSMutableString* dump = KSMutableString::class_()->stringWithCapacity(300);
  dump->appendString(ks::stringFromText(text));
  return dump;
}

void describeMethods(std::string& text, char kind, const obrt_method_description_list* list) {
  if (list)
    for (int i = list->count - 1; i >= 0; i--)
      appendText(text, "%csel:%s %lx types:%s\n", kind, sel_getName(list->list[i].name), address(list->list[i].name),
                 list->list[i].types);
  text += "\n";
}

KSMutableString* protocolDetailedDescription(Protocol* self, SEL) {
  std::string text;
  appendText(text, "Protocol: %s  self:%lx\n", self->protocol_name, address(self));
  if (obrt_protocol_list* adopted = self->protocol_list) {
    text += "conforms to Protocols:";
    for (int i = adopted->count - 1; i >= 0; i--)
      appendText(text, " %s %lx", adopted->list[i]->protocol_name, address(adopted->list[i]));
    text += "\n";
  }
  describeMethods(text, '-', self->instance_methods);
  describeMethods(text, '+', self->class_methods);
  text += "\n";
  KSMutableString* dump = KSMutableString::class_()->stringWithCapacity(300);
  dump->appendString(ks::stringFromText(text));
  return dump;
}

}  // namespace

KS_REGISTER_CATEGORY(KSObject, DetailedDescription, {},
                     {ks::method<detailedDescriptionForClass>("detailedDescriptionForClass:")});
KS_REGISTER_CATEGORY(Protocol, DetailedDescription, {ks::method<protocolDetailedDescription>("detailedDescription")});
