// The entity's reader of definition and qualifier texts: words become the
// attributes and relationships they name from this entity, everything else
// literal strings, and with a format the directives take typed arguments.
// Both scan buffers live for one call only and are freed however it ends.
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSParser.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVExpressionArray.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovcontrol/OVFormatArgument.h"

namespace {

using ks::sel;

OVExpressionArray* newExpressionArray(KSString* infix) {
  return OVExpressionArray::class_()->alloc()->initWithPrefix_infix_suffix(ks::str<"">(), infix, ks::str<"">());
}

id singleOrArray(OVExpressionArray* array) {
  uint32_t n = array->count();
  if (n == 0) return nil;
  return n == 1 ? array->objectAtIndex(0) : static_cast<id>(array);
}

// ---- Dotted names

// Fills path with the parts of name from this entity; a part naming no
// relationship must be the last one and, unless onlyRelationships, name an
// attribute. False when a part does not resolve.
bool fillPath(OVEntity* self, KSString* name, bool onlyRelationships, OVExpressionArray* path) {
  KSArray* parts = name ? name->componentsSeparatedByString(ks::str<".">()) : nil;
  uint32_t n = parts ? parts->count() : 0;
  OVEntity* current = self;
  for (uint32_t i = 0; i < n; ++i) {
    if (!current) return false;
    KSString* part = ks::as<KSString>(parts->objectAtIndex(i));
    if (OVRelationship* r = current->anyRelationshipNamed(part)) {
      if (r->isFlattened())
        path->addObjectsFromArray(ks::send<OVExpressionArray*>(r, sel<"_definitionArray">()));
      else
        path->addObject(r);
      current = r->destinationEntity();
      continue;
    }
    if (onlyRelationships || i + 1 != n) return false;
    OVAttribute* a = current->anyAttributeNamed(part);
    if (!a) return false;
    path->addObject(a);
  }
  return true;
}

id parsePropertyName(OVEntity* self, SEL, KSString* name) {
  OVExpressionArray* path = newExpressionArray(ks::str<".">())->autorelease();
  return fillPath(self, name, false, path) ? singleOrArray(path) : nil;
}

OVExpressionArray* parseRelationshipPath(OVEntity* self, SEL, KSString* name) {
  OVExpressionArray* path = newExpressionArray(ks::str<".">())->autorelease();
  return fillPath(self, name, true, path) && path->count() ? path : nil;
}

KSString* newStringWithBuffer(OVEntity*, SEL, unichar* buffer, uint32_t* length) {
  if (!length || *length == 0) return nil;
  KSString* string = KSString::class_()->alloc()->initWithCharacters_length(buffer, *length);
  *length = 0;
  return string;
}

// ---- Descriptions

// The value a directive letter takes from the next slot, or nil when the
// slot holds another kind of value, holds nil or there is none. A slot of
// another kind is still used up, so later directives keep their slots.
id takeArgument(KSArgList& list, unichar letter) {
  if (list.count == 0) return nil;
  ks::ArgReader arg{list.args[0]};
  list.args++;
  list.count--;
  switch (letter) {
    case '@':
    case 'A': return arg.object();
    case 'd':
    case 'f': return ov::numberForFormatDirective(arg, letter);
    case 's': {
      if (arg.code() != '*') return nil;
      const char* text = arg.as<const char*>();
      return text ? KSString::class_()->stringWithUTF8String(text) : nil;
    }
  }
  return nil;
}

bool isDirective(unichar c) { return c == '@' || c == 'A' || c == 'd' || c == 'f' || c == 's'; }

struct Scan {
  OVEntity* entity;
  SEL cmd;
  OVExpressionArray* array;
  std::vector<unichar> pending;
  uint32_t pendingCount = 0;

  void literal(unichar c) { pending[pendingCount++] = c; }
  void flush() {
    if (KSString* text = entity->_newStringWithBuffer_length(pending.data(), &pendingCount)) {
      array->addObject(text);
      text->release();
    }
  }
  void add(id element) {
    flush();
    array->addObject(element);
  }
};

// The element a directive adds, or nil for none.
id directiveValue(Scan& scan, unichar letter, KSArgList& arguments) {
  id value = takeArgument(arguments, letter);
  if (letter != 'A' || !value) return value;
  if (!ks::rootFace(value)->isKindOfClass(KSString::class_())) return nil;
  id property = scan.entity->_parsePropertyName(ks::as<KSString>(value));
  if (!property) ks::raise(KSParseErrorException, "%s: unknown property: %@\n", sel_getName(scan.cmd), value);
  return property;
}

id parseDescription(OVEntity* self, SEL _cmd, KSString* description, BOOL isFormat, KSArgList arguments) {
  uint32_t length = description ? description->length() : 0;
  if (length == 0) return nil;
  std::vector<unichar> text(length);
  description->getCharacters(text.data());
  OVExpressionArray* array = newExpressionArray(ks::str<"">())->autorelease();
  Scan scan{self, _cmd, array, std::vector<unichar>(length)};
  auto meta = OVEntity::class_();
  unichar quote = 0;
  for (uint32_t i = 0; i < length;) {
    unichar c = text[i];
    if (c == '\\') {
      if (i + 1 < length) scan.literal(text[i + 1]);
      i += 2;
    } else if (isFormat && c == '%') {
      if (i + 1 == length) break;
      unichar letter = text[i + 1];
      i += 2;
      if (isDirective(letter)) {
        if (id value = directiveValue(scan, letter, arguments)) scan.add(value);
      } else {
        scan.literal(letter);
      }
    } else if (quote) {
      scan.literal(c);
      if (c == quote) quote = 0;
      ++i;
    } else if (c == '"' || c == '\'') {
      quote = c;
      scan.literal(c);
      ++i;
    } else if (meta->_isIdentifierStartingChar(c)) {
      uint32_t end = i + 1;
      while (end < length && (text[end] == '.' || meta->_isIdentifierChar(text[end]))) ++end;
      KSString* word = KSString::class_()->stringWithCharacters_length(text.data() + i, end - i);
      id property = self->_parsePropertyName(word);
      scan.add(property ? property : word);
      i = end;
    } else {
      scan.literal(c);
      ++i;
    }
  }
  if (quote)
    ks::raise(KSInternalInconsistencyException, "%s: unterminated string literal in qualifier description: %@\n",
              sel_getName(_cmd), description);
  scan.flush();
  return singleOrArray(array);
}

KSString* valueForSQLExpression(OVEntity* self, SEL, id sqlExpression) {
  return ov::sqlValueOf(self->externalName(), sqlExpression);
}

}  // namespace

KS_REGISTER_CATEGORY(OVEntity, OVSQLQualifierEvaluation,
                     {
                         ks::method<parseDescription>("_parseDescription:isFormat:arguments:"),
                         ks::method<parsePropertyName>("_parsePropertyName:"),
                         ks::method<parseRelationshipPath>("_parseRelationshipPath:"),
                         ks::method<newStringWithBuffer>("_newStringWithBuffer:length:"),
                         ks::method<valueForSQLExpression>("valueForSQLExpression:"),
                     });
