// The factory of templates and the component class's two entries to it.
// The declarations reader class is chosen once per process, under the
// factory's lock; each template gets readers of its own, so reading needs
// no other lock.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/templates/VLDeclarationParser.h"
#include "velora/pages/templates/VLHTMLTemplateParser.h"
#include "velora/server/VLApplication.h"

namespace {

using ks::sel;
using ks::str;

KSLock* factoryLock = nullptr;
Class declarationsReader = nullptr;

void initialize(Class cls, SEL) {
  if (cls == VLTemplateParser::class_() && !factoryLock) factoryLock = KSLock::class_()->alloc()->init();
}

Class chosenDeclarationsReader() {
  factoryLock->lock();
  if (!declarationsReader) {
    KSString* named = KSUserDefaults::class_()->standardUserDefaults()->stringForKey(str<"VLDeclarationParserClass">());
    Class found = named ? KSClassFromString(named) : nullptr;
    declarationsReader = found ? found : VLDeclarationParser::class_();
  }
  Class chosen = declarationsReader;
  factoryLock->unlock();
  return chosen;
}

bool wants35Reader() {
  VLApplication* app = VLApplication::class_()->application();
  if (app && app->respondsToSelector(sel<"requiresVLF35TemplateParser">()))
    return ks::send<BOOL>(app, sel<"requiresVLF35TemplateParser">());
  return VLApplication::class_()->_requiresVLF35TemplateParser();
}

KSString* className(Class cls) { return ks::rootFace(ks::classAsObject(cls))->description(); }

id templateWithHTMLString(Class self, SEL, KSString* html, KSString* declarationText, KSArray* languages) {
  KSDictionary* declarations = nil;
  if (declarationText) {
    KS_DURING
      declarations = ks::send<KSDictionary*>(ks::classAsObject(chosenDeclarationsReader()),
                                             sel<"declarationsWithString:">(), declarationText);
    KS_HANDLER
      ks::raise(KSGenericException, "<%@>: Errors parsing declaration string:\n%@", className(self),
                ks::rootFace(localException)->description());
    KS_ENDHANDLER
  }
  if (!html)
    ks::raise(KSInvalidArgumentException, "<%@>: No HTML string provided for template parsing.", className(self));
  // Found by name, as an application may leave the 3.5-compatible reader
  // out; the default reader serves then.
  Class reader = wants35Reader() ? KSClassFromString(str<"VL35HTMLTemplateParser">()) : nullptr;
  if (!reader) reader = VLHTMLTemplateParser::class_();
  id made = nil;
  KS_DURING
    made = ks::send<id>(ks::classAsObject(reader), sel<"templateWithHTMLString:declarations:languages:">(), html,
                        declarations, languages);
  KS_HANDLER
    ks::raise(KSGenericException, "<%@>: Errors parsing HTML string:\n%@", className(self),
              ks::rootFace(localException)->description());
  KS_ENDHANDLER
  return made;
}

// ---- The component class's entries.

id componentTemplate(Class, SEL, KSString* html, KSString* declarationText, KSArray* languages) {
  id made = nil;
  KS_DURING
    made = VLTemplateParser::class_()->templateWithHTMLString_declarationString_languages(html, declarationText,
                                                                                          languages);
  KS_HANDLER
    ks::raise(KSGenericException, "Errors parsing template from HTML string '%@', declarations string: '%@':\n%@", html,
              declarationText, ks::rootFace(localException)->description());
  KS_ENDHANDLER
  return made;
}

id publicComponentTemplate(Class self, SEL, KSString* html, KSString* declarationText, KSArray* languages) {
  return ks::send<id>(ks::classAsObject(self), sel<"_templateWithHTMLString:declarationString:languages:">(), html,
                      declarationText, languages);
}

}  // namespace

KS_CLASS_DEFINITION(VLTemplateParser, KSObject);
KS_REGISTER_CLASS(VLTemplateParser, {},
                  {ks::method<initialize>("initialize"),
                   ks::method<templateWithHTMLString>("templateWithHTMLString:declarationString:languages:")});
// The component class's class-side entries to the factory.
KS_REGISTER_CATEGORY(VLComponent, VLTemplateParsing, {},
                     {ks::method<publicComponentTemplate>("templateWithHTMLString:declarationString:languages:"),
                      ks::method<componentTemplate>("_templateWithHTMLString:declarationString:languages:")});
