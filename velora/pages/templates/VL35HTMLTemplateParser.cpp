// VL35HTMLTemplateParser: the parser's nodes as static elements, and each
// named VELORID container as the element its declaration builds.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/templates/VLHTMLParser.h"
#include "velora/pages/templates/VLHTMLStaticElement.h"
#include "velora/pages/templates/VLHTMLStaticForm.h"
#include "velora/pages/templates/VLHTMLTemplateParser.h"

namespace {

using ks::sel;
using ks::str;
using Parser = VL35HTMLTemplateParser;

id staticElement(KSString* name, KSString* attributes, KSArray* content) {
  return VLHTMLStaticElement::class_()->elementWithName_attributeString_contentElements(name, attributes, content);
}

id leafWithText(Parser*, SEL, KSString* text) { return staticElement(nil, text, nil); }
id leafWithComment(Parser*, SEL, KSString* body) { return staticElement(str<"!--">(), body, nil); }
id leafWithNewerComment(Parser*, SEL, KSString* body) { return staticElement(str<"!">(), body, nil); }
id leafWithMarker(Parser*, SEL, KSString* marker, KSString* attributes) {
  return staticElement(marker, attributes, nil);
}

id nodeWithMarker(Parser* self, SEL, KSString* marker, KSString* attributes, KSArray* children) {
  if (!marker->isEqualToString(str<"VELORID">())) return staticElement(marker, attributes, children);
  KSDictionary* parsed = VLHTMLStaticElement::class_()->attributeDictionaryForString(attributes);
  KSString* name = parsed ? ks::as<KSString>(parsed->objectForKey(str<"NAME">())) : nil;
  if (!name) ks::raise(KSInvalidArgumentException, "VLHTMLTemplateParser: No NAME attribute in  <VELORID ...> Tag.");
  return _elementWithDeclarationsDeclarationNameAndChildren(self->_declarations, name, children, self->_languages);
}

Parser* initWithDeclarations(Parser* self, SEL, KSDictionary* declarations, KSArray* languages) {
  self = ks::as<Parser>(ks::sendSuper<id>(&Parser::_obrt_class, self, sel<"init">()));
  self->_declarations = KSRetain(declarations);
  self->_languages = KSRetain(languages);
  return self;
}

void dealloc(Parser* self, SEL cmd) {
  KSRelease(self->_declarations);
  KSRelease(self->_languages);
  ks::sendSuper<void>(&Parser::_obrt_class, self, cmd);
}

id templateWithHTMLString(Class cls, SEL, KSString* html, KSDictionary* declarations, KSArray* languages) {
  Parser* parser = ks::as<Parser>(ks::send<id>(ks::classAsObject(cls), sel<"alloc">()))
                       ->initWithDeclarations_languages(declarations, languages);
  KSArray* nodes = nil;
  KS_DURING
    nodes = parser->parseWithHTMLString(html);
  KS_HANDLER
    parser->release();
    localException->raise();
  KS_ENDHANDLER
  parser->release();
  if (!nodes || !nodes->count()) return nil;
  return KSAutorelease(VLHTMLStaticGroup::class_()->alloc()->initWithContentElements(nodes));
}

}  // namespace

KS_CLASS_DEFINITION(VL35HTMLTemplateParser, VLHTMLParser);
KS_REGISTER_CLASS(VL35HTMLTemplateParser,
                  {ks::method<initWithDeclarations>("initWithDeclarations:languages:"), ks::method<dealloc>("dealloc"),
                   ks::method<leafWithMarker>("leafElementWithMarker:attributes:"),
                   ks::method<nodeWithMarker>("nodeElementWithMarker:attributes:children:"),
                   ks::method<leafWithText>("leafElementWithText:"),
                   ks::method<leafWithComment>("leafElementWithComment:"),
                   ks::method<leafWithNewerComment>("leafElementWithNewerComment:")},
                  {ks::method<templateWithHTMLString>("templateWithHTMLString:declarations:languages:")});
