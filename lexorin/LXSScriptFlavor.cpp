// The abstract flavour, its registry and the parse of a whole module. The
// registry is filled while classes initialize, before any script is
// parsed, and never changes after; each parse makes a parser of its own.
#include "lexorin/LXSScriptFlavor.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSParser.h"
#include "lexorin/LXSScope.h"
#include "lexorin/LXSScriptedObject.h"
#include "lexorin/LXSSource.h"
#include "lexorin/LXSStatement.h"
#include "lexorin/LXSType.h"
#include "lexorin/Tindle.h"

namespace {

using ks::sel;
using ks::str;

KSMutableArray* TheScriptFlavors = nullptr;
LXSScriptFlavor* TheDefaultScriptFlavor = nullptr;
KSNumber* TheYes = nullptr;
KSNumber* TheNo = nullptr;

void initialize(Class self, SEL) {
  if (self != &LXSScriptFlavor::_obrt_class) return;
  TheScriptFlavors = KSMutableArray::class_()->alloc()->init();
  TheYes = KSNumber::class_()->numberWithBool(YES)->retain();
  TheNo = KSNumber::class_()->numberWithBool(NO)->retain();
  ks::send<id>(LXSStatement::class_(), sel<"self">());
  ks::send<id>(LXSScriptedObject::class_(), sel<"self">());
  ks::send<id>(Tindle::class_(), sel<"self">());
}

KSArray* allScriptFlavors(Class, SEL) { return TheScriptFlavors; }
void addScriptFlavor(Class, SEL, LXSScriptFlavor* flavor) { TheScriptFlavors->addObject(flavor); }
LXSScriptFlavor* defaultScriptFlavor(Class, SEL) { return TheDefaultScriptFlavor; }
void setDefaultScriptFlavor(Class, SEL, LXSScriptFlavor* flavor) { TheDefaultScriptFlavor = flavor; }

LXSScriptFlavor* scriptFlavorForName(Class, SEL, KSString* name) {
  for (uint32_t i = 0, n = TheScriptFlavors->count(); i < n; i++) {
    auto* flavor = ks::as<LXSScriptFlavor>(TheScriptFlavors->objectAtIndex(i));
    KSString* own = flavor->name();
    if (own && own->isEqualToString(name)) return flavor;
  }
  return nullptr;
}

LXSScriptFlavor* scriptFlavorForPath(Class, SEL, KSString* path) {
  KSString* extension = path->stringByStandardizingPath()->pathExtension();
  if (!extension) return nullptr;
  for (uint32_t i = TheScriptFlavors->count(); i-- > 0;) {
    auto* flavor = ks::as<LXSScriptFlavor>(TheScriptFlavors->objectAtIndex(i));
    if (flavor->fileExtensions()->containsObject(extension)) return flavor;
  }
  return nullptr;
}

// ---- Instances

id nothing(LXSScriptFlavor*, SEL) { return nullptr; }
KSArray* noExtensions(LXSScriptFlavor*, SEL) { return KSArray::class_()->array(); }
LXSType* objectType(LXSScriptFlavor*, SEL) { return LXSType::class_()->objectType(); }
id valueForBool(LXSScriptFlavor*, SEL, char flag) { return flag ? TheYes : TheNo; }
KSString* templateForSyntacticUnit(LXSScriptFlavor*, SEL, KSString* unit) { return ks::format("Some %@", unit); }
BOOL yes(LXSScriptFlavor*, SEL) { return YES; }
KSString* description(LXSScriptFlavor* self, SEL) { return self->name(); }
void encodeWithCoder(LXSScriptFlavor*, SEL, KSCoder*) {}
id initWithCoder(LXSScriptFlavor* self, SEL, KSCoder*) { return self; }

id parseModule(LXSScriptFlavor* self, SEL, LXSSource* source, LXSScope* scope, KSString* className,
               KSString* superClassName) {
  auto* parser = ks::as<LXSParser>(self->parser());
  if (!parser) return nullptr;
  parser->setSource(source);
  parser->setString(source->sourceString());
  if (scope) parser->setVariableTypes(scope->variableTypes());
  parser->setPrincipalClassName(className);
  parser->setPrincipalSuperClassName(superClassName);
  parser->setCurrentClassName(className);
  parser->setCurrentSuperClassName(superClassName);
  id module = parser->parse(str<"Module">());
  parser->expectEndOfInput();
  return module;
}

}  // namespace

KS_CLASS_DEFINITION(LXSScriptFlavor, KSObject);
KS_REGISTER_CLASS(LXSScriptFlavor,
                  {ks::method<nothing>("name"), ks::method<noExtensions>("fileExtensions"),
                   ks::method<nothing>("parser"), ks::method<nothing>("theGlobalScope"),
                   ks::method<objectType>("objectType"), ks::method<valueForBool>("valueForBool:"),
                   ks::method<templateForSyntacticUnit>("templateForSyntacticUnit:"),
                   ks::method<nothing>("nameOfLoggingVariable"),
                   ks::method<yes>("supportsScriptedClassRepresentation"), ks::method<description>("description"),
                   ks::method<encodeWithCoder>("encodeWithCoder:"), ks::method<initWithCoder>("initWithCoder:"),
                   ks::method<parseModule>("parseModuleForSource:inScope:useClassName:superClassName:")},
                  {ks::method<initialize>("initialize"), ks::method<allScriptFlavors>("allScriptFlavors"),
                   ks::method<addScriptFlavor>("addScriptFlavor:"),
                   ks::method<defaultScriptFlavor>("defaultScriptFlavor"),
                   ks::method<setDefaultScriptFlavor>("setDefaultScriptFlavor:"),
                   ks::method<scriptFlavorForName>("scriptFlavorForName:"),
                   ks::method<scriptFlavorForPath>("scriptFlavorForPath:")});
