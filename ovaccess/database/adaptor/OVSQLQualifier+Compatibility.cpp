// The operations of the earlier qualifier interface (the category
// OVF1_Compatibility): in-place AND, OR and NOT of SQL-text qualifiers and
// their DISTINCT flag, and the class-side qualifiers for a primary key, a
// row's or an object's relationship. Joining keeps both texts whole, each
// inside the parentheses of the new expression array.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVSQLQualifier.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVExpressionArray.h"
#include "ovaccess/model/OVRelationship.h"

namespace {

using ks::sel;
using ks::str;

OVExpressionArray* parenthesized() {
  return OVExpressionArray::class_()->alloc()->initWithPrefix_infix_suffix(str<"(">(), str<" ">(), str<")">());
}

bool sameEntity(OVEntity* a, OVEntity* b) {
  KSString* left = a ? a->name() : nullptr;
  KSString* right = b ? b->name() : nullptr;
  return left == right || (left && right && left->isEqualToString(right));
}

// The argument answers no entity name of its own: its entity is the one its
// text was parsed against.
void joinWithQualifier(OVSQLQualifier* self, SEL cmd, OVSQLQualifier* other, KSString* op) {
  if (!sameEntity(other ? other->_entity : nullptr, self->_entity))
    ks::raise(KSInvalidArgumentException, "%s: argument is rooted at a different entity\n", sel_getName(cmd));
  // Nothing to join from an empty text.
  if (!other->_contents) return;
  OVExpressionArray* copy = other->_contents->copyWithZone(self->zone());
  if (!self->_contents) {
    self->_setContents(copy);
  } else {
    OVExpressionArray* joined = parenthesized();
    joined->addObject(self->_contents);
    joined->addObject(op);
    joined->addObject(copy);
    self->_setContents(joined);
    joined->release();
  }
  copy->release();
}

void conjoin(OVSQLQualifier* self, SEL, OVSQLQualifier* other) {
  self->_joinWithQualifier_operator(other, str<" AND ">());
}
void disjoin(OVSQLQualifier* self, SEL, OVSQLQualifier* other) {
  self->_joinWithQualifier_operator(other, str<" OR ">());
}

void negate(OVSQLQualifier* self, SEL) {
  if (!self->_contents) return;
  OVExpressionArray* negated = parenthesized();
  negated->addObject(str<" NOT ">());
  negated->addObject(self->_contents);
  self->_setContents(negated);
  negated->release();
}

BOOL usesDistinct(OVSQLQualifier* self, SEL) { return (self->_flags & OVSQLQualifierUsesDistinct) ? YES : NO; }

void setUsesDistinct(OVSQLQualifier* self, SEL, BOOL flag) {
  if (flag)
    self->_flags |= OVSQLQualifierUsesDistinct;
  else
    self->_flags &= ~uint32_t{OVSQLQualifierUsesDistinct};
}

BOOL never(OVQualifier*, SEL) { return NO; }

OVQualifier* forPrimaryKey(Class, SEL, OVEntity* entity, KSDictionary* key) {
  return entity->qualifierForPrimaryKey(key);
}

OVQualifier* forRow(Class, SEL, KSDictionary* row, OVRelationship* relationship) {
  return relationship->qualifierForDBSnapshot(row);
}

OVQualifier* forObject(Class, SEL, id object, OVRelationship* relationship) {
  if (relationship->isFlattened())
    relationship = ks::as<OVRelationship>(relationship->_definitionArray_()->objectAtIndex(0));
  KSDictionary* values = ks::rootFace(object)->valuesForKeys(relationship->_sourceAttributeNames());
  return relationship->qualifierForDBSnapshot(values);
}

}  // namespace

KS_REGISTER_CATEGORY(OVSQLQualifier, OVF1_Compatibility,
                     {
                         ks::method<conjoin>("conjoinWithQualifier:"),
                         ks::method<disjoin>("disjoinWithQualifier:"),
                         ks::method<joinWithQualifier>("_joinWithQualifier:operator:"),
                         ks::method<negate>("negate"),
                         ks::method<usesDistinct>("usesDistinct"),
                         ks::method<setUsesDistinct>("setUsesDistinct:"),
                     });
KS_REGISTER_CATEGORY(OVQualifier, OVF1_Compatibility, {ks::method<never>("usesDistinct")},
                     {
                         ks::method<forPrimaryKey>("qualifierForEntity:primaryKey:"),
                         ks::method<forRow>("qualifierForRow:relationship:"),
                         ks::method<forObject>("qualifierForObject:relationship:"),
                     });
