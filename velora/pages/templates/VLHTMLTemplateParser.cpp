// The methods of VLHTMLTemplateParser and the element builders. The text
// is read once into a buffer of characters; a cursor walks it, and every
// element's text is cut from it.
#include "velora/pages/templates/VLHTMLTemplateParser.h"

#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLDynamicElement.h"
#include "velora/pages/templates/VLDeclaration.h"
#include "velora/pages/templates/VLHTMLBareString.h"
#include "velora/pages/templates/VLHTMLStaticForm.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationPrivate.h"

namespace {

using ks::sel;
using ks::str;
using Parser = VLHTMLTemplateParser;

// The text being read and the reader's place in it.
struct Cursor {
  std::vector<unichar> text;
  size_t at = 0;

  bool atEnd() const { return at >= text.size(); }
  unichar peek(size_t ahead = 0) const { return at + ahead < text.size() ? text[at + ahead] : 0; }
  // Whether the ASCII word (lower case) starts at position, in any case.
  bool startsWith(size_t position, const char* word) const {
    for (size_t i = 0; word[i]; i++) {
      if (position + i >= text.size()) return false;
      unichar c = text[position + i];
      if (c >= 'A' && c <= 'Z') c = static_cast<unichar>(c + 32);
      if (c != static_cast<unsigned char>(word[i])) return false;
    }
    return true;
  }
  bool take(const char* word) {
    if (!startsWith(at, word)) return false;
    while (*word++) at++;
    return true;
  }
  // Finds the word from the cursor on; the end of the text when absent.
  size_t find(const char* word) const {
    for (size_t i = at; i < text.size(); i++)
      if (startsWith(i, word)) return i;
    return text.size();
  }
  KSString* cut(size_t from, size_t to) const {
    return KSString::class_()->stringWithCharacters_length(text.data() + from, static_cast<uint32_t>(to - from));
  }
  void skip(bool (*skipped)(unichar)) {
    while (!atEnd() && skipped(text[at])) at++;
  }
};

bool whiteOrLineEnd(unichar c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 ||
         c == 0x2029 || c == 0xA0;
}
// Skipped before a name; a carriage return is, as a line feed is, so that
// templates saved with CR LF line ends read as others do.
bool beforeName(unichar c) { return c == '"' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool endsName(unichar c) { return c == '>' || c == '"' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/'; }

KSArray* readSequence(Parser* self, Cursor& cursor);

KSString* scanBareString(Parser* self, Cursor& cursor) {
  size_t start = cursor.at, end = start;
  while (end < cursor.text.size()) {
    // A document type declaration is part of the page, not a comment:
    // without it a browser draws the page in its quirks mode.
    if (cursor.text[end] == '<' &&
        (cursor.startsWith(end, "<velorid") || cursor.startsWith(end, "</velorid") ||
         (cursor.startsWith(end, "<!") && !cursor.startsWith(end, "<!doctype"))))
      break;
    end++;
  }
  cursor.at = end;
  KSString* text = cursor.cut(start, end);
  self->_validateBareString(text);
  return end > start ? text : nil;
}

KSString* scanComment(Cursor& cursor) {
  size_t start = cursor.at;
  if (!cursor.take("<!")) return nil;
  const char* terminator = cursor.take("--") ? "-->" : ">";
  size_t end = cursor.find(terminator);
  cursor.at = end;
  cursor.take(terminator);
  return cursor.cut(start, cursor.at);
}

id parseVelorid(Parser* self, Cursor& cursor) {
  if (!cursor.take("<velorid")) return nil;
  cursor.skip(whiteOrLineEnd);
  if (!cursor.take("name"))
    ks::raise(KSGenericException,
              "Did not find \"name\" attribute for <velorid> tag.  Make sure all <velorid> tags have a \"name\" "
              "attribute.");
  cursor.skip(whiteOrLineEnd);
  if (cursor.peek() == '=') cursor.at++;
  cursor.skip(beforeName);
  size_t start = cursor.at;
  while (!cursor.atEnd() && !endsName(cursor.peek())) cursor.at++;
  KSString* name = cursor.cut(start, cursor.at);
  // The rest of the tag, white space before it left out.
  cursor.skip(whiteOrLineEnd);
  size_t rest = cursor.at, close = cursor.find(">");
  bool empty = close > rest && cursor.text[close - 1] == '/';
  cursor.at = close;
  cursor.take(">");
  KSArray* children = nil;
  if (!empty) {
    children = readSequence(self, cursor);
    if (!cursor.take("</velorid"))
      ks::raise(KSGenericException, "Did not find closing </velorid> tag for opening tag with name \"%@\".", name);
    cursor.at = cursor.find(">");
    cursor.take(">");
  }
  return _elementWithDeclarationsDeclarationNameAndChildren(self->_declarations, name, children, self->_languages);
}

KSArray* readSequence(Parser* self, Cursor& cursor) {
  KSMutableArray* elements = KSMutableArray::class_()->arrayWithCapacity(8);
  while (true) {
    if (KSString* text = scanBareString(self, cursor)) {
      elements->addObject(VLHTMLBareString::class_()->elementWithString(text));
      continue;
    }
    if (KSString* comment = scanComment(cursor)) {
      elements->addObject(VLHTMLCommentString::class_()->elementWithString(comment));
      continue;
    }
    id element = parseVelorid(self, cursor);
    if (!element) return elements;
    elements->addObject(element);
  }
}

// ---- Methods.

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

KSArray* parseWithHTMLString(Parser* self, SEL, KSString* html) {
  Cursor cursor;
  cursor.text.resize(html->length());
  if (!cursor.text.empty()) html->getCharacters_range(cursor.text.data(), KSRange{0, html->length()});
  KSArray* elements = readSequence(self, cursor);
  // A closing tag nothing opened would end the template there and drop
  // what follows it without a word.
  if (!cursor.atEnd()) {
    size_t start = cursor.at, end = cursor.find(">");
    if (end < cursor.text.size()) end++;
    ks::raise(KSGenericException, "Found closing tag \"%@\" without an opening <velorid> tag.",
              cursor.cut(start, end));
  }
  return elements;
}

void validateBareString(Parser*, SEL, KSString* text) {
  if (!VLApplication::class_()->isDebuggingEnabled()) return;
  if (text->rangeOfString_options(str<"<form">(), KSCaseInsensitiveSearch).length == 0) return;
  ks::log("** Warning:  Static <form> tag found -- all forms should be VLForms.  Found while parsing:\n%@", text);
}

id templateWithHTMLString(Class cls, SEL, KSString* html, KSDictionary* declarations, KSArray* languages) {
  Parser* reader =
      ks::as<Parser>(ks::send<id>(ks::classAsObject(cls), sel<"alloc">()))->initWithDeclarations_languages(
          declarations, languages);
  KSArray* elements = nil;
  KS_DURING
    elements = reader->_parseWithHTMLString(html);
  KS_HANDLER
    reader->release();
    localException->raise();
  KS_ENDHANDLER
  reader->release();
  if (!elements || !elements->count()) return nil;
  return KSAutorelease(VLHTMLStaticGroup::class_()->alloc()->initWithContentElements(elements));
}

VLHTMLStaticGroup* contentGroup(KSArray* children) {
  return VLHTMLStaticGroup::class_()->alloc()->initWithContentElements(children);
}

}  // namespace

extern "C" {

VLElement* _elementWithClassDeclarationAndChildren(Class cls, id declaration, KSArray* children) {
  VLHTMLStaticGroup* group = contentGroup(children);
  id made = ks::send<id>(ks::classAsObject(cls), sel<"alloc">());
  KSString* className = ks::rootFace(ks::classAsObject(cls))->description();
  VLElement* element = nil;
  KS_DURING
    element = ks::as<VLDynamicElement>(made)->initWithName_associations_template(
        className, ks::as<VLDeclaration>(declaration)->associations(), group);
  KS_HANDLER
    group->release();
    localException->raise();
  KS_ENDHANDLER
  group->release();
  return KSAutorelease(element);
}

VLElement* _componentReferenceWithClassNameDeclarationAndChildrenWithLanguages(KSString* name, id declaration,
                                                                              KSArray* children,
                                                                              KSArray* languages) {
  VLApplication* app = VLApplication::class_()->application();
  id definition = app ? app->_componentDefinitionWithName_languages(name, languages) : nil;
  if (!definition)
    ks::raise(KSInvalidArgumentException, "Cannot find class or component named %@ in runtime or in a loadable bundle.",
              name);
  VLHTMLStaticGroup* group = KSAutorelease(contentGroup(children));
  return ks::send<VLElement*>(definition, sel<"componentReferenceWithAssociations:template:">(),
                              ks::as<VLDeclaration>(declaration)->associations(), group);
}

VLElement* _elementWithDeclarationsDeclarationNameAndChildren(KSDictionary* declarations, KSString* name,
                                                              KSArray* children, KSArray* languages) {
  VLDeclaration* declaration = declarations ? ks::as<VLDeclaration>(declarations->objectForKey(name)) : nil;
  if (!declaration)
    ks::raise(KSInvalidArgumentException, "VLHTMLTemplateParser: No declaration for dynamic element named %@.", name);
  KSString* type = declaration->type();
  if (!type)
    ks::raise(KSGenericException, "Declaration object %@ has no name", ks::rootFace(declaration)->description());
  VLElement* element;
  if (Class cls = KSClassFromString(type)) {
    Class component = velora::classNamed("VLComponent");
    if (component && velora::inheritsFrom(cls, component))
      element = _componentReferenceWithClassNameDeclarationAndChildrenWithLanguages(type, declaration, children,
                                                                                    languages);
    else if (velora::inheritsFrom(cls, VLDynamicElement::class_()))
      element = _elementWithClassDeclarationAndChildren(cls, declaration, children);
    else
      ks::raise(KSGenericException,
                "Declaration named \"%@\" is of type \"%@.\"  However, \"%@\" is neither a VLComponent nor "
                "VLDynamicElement -- you possibly have a component named the same as a class, which causes a name "
                "space collision.",
                name, type, type);
  } else {
    element = _componentReferenceWithClassNameDeclarationAndChildrenWithLanguages(type, declaration, children,
                                                                                  languages);
  }
  element->_insertInElementsTreeTableWithName_associations_contents(name, declaration->associations(), children);
  return element;
}

}  // extern "C"

KS_CLASS_DEFINITION(VLHTMLTemplateParser, KSObject);
KS_REGISTER_CLASS(VLHTMLTemplateParser,
                  {ks::method<initWithDeclarations>("initWithDeclarations:languages:"), ks::method<dealloc>("dealloc"),
                   ks::method<parseWithHTMLString>("_parseWithHTMLString:"),
                   ks::method<validateBareString>("_validateBareString:")},
                  {ks::method<templateWithHTMLString>("templateWithHTMLString:declarations:languages:")});
