// Attribute SQL: column references through relationship paths, the table
// aliases of those paths, and the root entity the FROM list starts from.
// A path is flattened (no flattened relationship left in it) before it gets
// an alias, so two ways of writing one path share one alias; every prefix of
// a path has its alias, numbered in the order the prefixes were added.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/database/adaptor/_OVSQLExpressionSupport.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVExpressionArray.h"
#include "ovaccess/model/OVRelationship.h"

namespace {

using ks::sel;

KSString* format(KSString* format, auto... args) { return KSString::class_()->stringWithFormat(format, args...); }

[[noreturn]] void raiseUndefinedColumn(SEL cmd, OVAttribute* attribute) {
  ks::raise(KSInternalInconsistencyException,
            "%@: attempt to generate SQL for attribute '%@' on entity '%@' with undefined column name. You must "
            "define a column name for this attribute before attempting a database operation.",
            KSStringFromSelector(cmd), attribute->name(), attribute->entity()->name());
}

KSString* columnOf(OVSQLExpression* self, SEL cmd, OVAttribute* attribute) {
  KSString* column = attribute->columnName();
  if (!column) raiseUndefinedColumn(cmd, attribute);
  return self->sqlStringForSchemaObjectName(column);
}

KSString* sqlStringForAttribute(OVSQLExpression* self, SEL cmd, OVAttribute* attribute) {
  OVExpressionArray* definition = attribute->_definitionArray_();
  if (definition && definition->count() > 1) return definition->valueForSQLExpression(self);
  KSString* column = columnOf(self, cmd, attribute);
  if (!self->_useAliases) return column;
  return ov::sqlJoined({ks::str<"t0.">(), column});
}

KSString* sqlStringForAttributeNamed(OVSQLExpression* self, SEL, KSString* name) {
  if (!name) return nullptr;
  KSArray* components = name->componentsSeparatedByString(ks::str<".">());
  uint32_t n = components->count();
  OVEntity* entity = self->_entity;
  if (n == 1) {
    OVAttribute* attribute = entity->anyAttributeNamed(name);
    return attribute ? self->sqlStringForAttribute(attribute) : nullptr;
  }
  KSMutableArray* path = KSMutableArray::class_()->arrayWithCapacity(n);
  for (uint32_t i = 0; i + 1 < n; ++i) {
    OVRelationship* relationship = entity->anyRelationshipNamed(ks::as<KSString>(components->objectAtIndex(i)));
    if (!relationship) return nullptr;
    path->addObject(relationship);
    entity = relationship->destinationEntity();
    if (!entity) return nullptr;
  }
  OVAttribute* attribute = entity->anyAttributeNamed(ks::as<KSString>(components->lastObject()));
  if (!attribute) return nullptr;
  path->addObject(attribute);
  return self->sqlStringForAttributePath(path);
}

// Pops the path pushed for one attribute path, also when SQL generation raises.
struct ContextPush {
  KSMutableArray* stack;
  ~ContextPush() { stack->removeLastObject(); }
};

// Most expressions write no path at all: the stack, with the empty path at
// its bottom, is made by the first.
KSMutableArray* contextStack(OVSQLExpression* self) {
  if (!self->_contextStack) {
    self->_contextStack = KSMutableArray::class_()->alloc()->init();
    self->_contextStack->addObject(KSMutableString::class_()->string());
  }
  return self->_contextStack;
}

KSString* sqlStringForAttributePath(OVSQLExpression* self, SEL, KSArray* path) {
  KSMutableString* context = ks::as<KSString>(contextStack(self)->lastObject())->mutableCopy()->autorelease();
  uint32_t n = path->count();
  if (n != 1) {
    for (uint32_t i = 0; i + 1 < n; ++i) {
      if (context->length() > 0) context->appendString(ks::str<".">());
      context->appendString(ks::send<KSString*>(path->objectAtIndex(i), sel<"name">()));
    }
  }
  self->_contextStack->addObject(context);
  ContextPush pushed{self->_contextStack};
  OVAttribute* last = ks::as<OVAttribute>(path->lastObject());
  if (last->_definitionArray_()) return self->sqlStringForAttribute(last);
  return self->_aliasForRelatedAttribute_relationshipPath(last, context);
}

// ---- Private

KSString* aliasForRelationshipPath(OVSQLExpression* self, SEL, KSString* path) {
  KSMutableDictionary* aliases = self->aliasesByRelationshipPath();
  if (path && path->length() > 0) path = self->_flattenRelPath_entity(path, self->_entity);
  if (!path) path = ks::str<"">();
  if (id known = aliases->objectForKey(path)) return ks::as<KSString>(known);
  KSArray* components = path->componentsSeparatedByString(ks::str<".">());
  KSMutableString* prefix = KSMutableString::class_()->string();
  for (uint32_t i = 0, n = components->count(); i < n; ++i) {
    if (i > 0) prefix->appendString(ks::str<".">());
    prefix->appendString(ks::as<KSString>(components->objectAtIndex(i)));
    KSString* key = prefix->copy()->autorelease();
    if (!aliases->objectForKey(key)) aliases->setObject_forKey(format(ks::str<"t%d">(), aliases->count()), key);
  }
  return ks::as<KSString>(aliases->objectForKey(path));
}

KSString* aliasForRelatedAttribute(OVSQLExpression* self, SEL cmd, OVAttribute* attribute, KSString* path) {
  KSString* alias = self->_aliasForRelationshipPath(path);
  KSString* column = columnOf(self, cmd, attribute);
  if (!self->_useAliases) return column;
  return ov::sqlJoined({alias, ks::str<".">(), column});
}

KSString* flattenRelPath(OVSQLExpression* self, SEL, KSString* path, OVEntity* entity) {
  KSArray* components = path->componentsSeparatedByString(ks::str<".">());
  KSString* flat = nullptr;
  for (uint32_t i = 0, n = components->count(); i < n; ++i) {
    auto* name = ks::as<KSString>(components->objectAtIndex(i));
    OVRelationship* relationship = entity ? entity->anyRelationshipNamed(name) : nullptr;
    KSString* part = name;
    if (relationship)
      part = relationship->isFlattened() ? self->_flattenRelPath_entity(relationship->definition(), entity)
                                         : relationship->name();
    flat = flat ? format(ks::str<"%@.%@">(), flat, part) : part;
    entity = relationship ? relationship->destinationEntity() : nullptr;
  }
  return flat ? flat : ks::str<"">();
}

OVEntity* rootEntityForExpression(OVSQLExpression* self, SEL) {
  KSMutableDictionary* aliases = self->aliasesByRelationshipPath();
  if (self->_useAliases || aliases->count() <= 1) return self->_entity;
  KSString* longest = nullptr;
  for (KSString* path : ov::sqlAliasPathsInOrder(self))
    if (!longest || path->length() > longest->length()) longest = path;
  return self->_entityForRelationshipPath_origin(longest, self->_entity);
}

KSString* sqlStringForJoinSemantic(OVSQLExpression*, SEL, int32_t semantic, int32_t side) {
  return semantic == OVFullOuterJoin || semantic == side ? ks::str<"*">() : ks::str<"">();
}

OVEntity* entityForRelationshipPath(OVSQLExpression*, SEL, KSString* path, OVEntity* origin) {
  return origin->relationshipForPath(path)->destinationEntity();
}

// "t<n>" -> n; anything else sorts last.
long aliasNumber(KSString* alias) {
  const char* text = alias ? alias->UTF8String() : nullptr;
  if (!text || text[0] != 't') return -1;
  char* end = nullptr;
  long n = std::strtol(text + 1, &end, 10);
  return end && *end == 0 && end != text + 1 ? n : -1;
}

}  // namespace

namespace ov {

bool sqlWritesAttributesAsTheBase(OVSQLExpression* expression) {
  return class_lookupMethod(expression->isa, ks::sel<"sqlStringForAttribute:">()) ==
         reinterpret_cast<IMP>(sqlStringForAttribute);
}

std::vector<KSString*> sqlAliasPathsInOrder(OVSQLExpression* expression) {
  KSMutableDictionary* aliases = expression->aliasesByRelationshipPath();
  std::vector<std::pair<unsigned long, KSString*>> numbered;
  KSEnumerator* keys = aliases->keyEnumerator();
  while (id key = keys->nextObject()) {
    long n = aliasNumber(ks::as<KSString>(aliases->objectForKey(key)));
    numbered.emplace_back(n < 0 ? ~0ul : static_cast<unsigned long>(n), ks::as<KSString>(key));
  }
  std::stable_sort(numbered.begin(), numbered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<KSString*> paths;
  paths.reserve(numbered.size());
  for (auto& entry : numbered) paths.push_back(entry.second);
  return paths;
}

}  // namespace ov

KS_REGISTER_CATEGORY(OVSQLExpression, Attributes,
                     {
                         ks::method<sqlStringForAttributeNamed>("sqlStringForAttributeNamed:"),
                         ks::method<sqlStringForAttribute>("sqlStringForAttribute:"),
                         ks::method<sqlStringForAttributePath>("sqlStringForAttributePath:"),
                     });
KS_REGISTER_CATEGORY(OVSQLExpression, OVPrivate,
                     {
                         ks::method<aliasForRelationshipPath>("_aliasForRelationshipPath:"),
                         ks::method<aliasForRelatedAttribute>("_aliasForRelatedAttribute:relationshipPath:"),
                         ks::method<flattenRelPath>("_flattenRelPath:entity:"),
                         ks::method<rootEntityForExpression>("_rootEntityForExpression"),
                         ks::method<sqlStringForJoinSemantic>("_sqlStringForJoinSemantic:matchSemantic:"),
                         ks::method<entityForRelationshipPath>("_entityForRelationshipPath:origin:"),
                     });
