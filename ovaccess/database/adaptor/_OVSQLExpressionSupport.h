// What the statement and attribute files of OVSQLExpression share, and
// the adaptors' expression classes with them: the paths of the alias table
// in the order they were added (by alias number), so that the FROM list and
// the join conditions are stable text, the adding of one ORDER BY item, the
// value of an attribute already in hand, and the joining of statement pieces
// without the format engine.
#pragma once

#include <initializer_list>
#include <vector>

#include "runtime/obrt_types.h"

struct KSMutableString;
struct KSString;
struct OVAttribute;
struct OVSQLExpression;
struct OVSortOrdering;

namespace ks {
class FormatBuffer;
}

namespace ov {

// The paths of the expression's alias table, "" (t0) first, then t1, t2 ...
std::vector<KSString*> sqlAliasPathsInOrder(OVSQLExpression* expression);

// Appends the ordering's column, written into format (one "%@"), to the
// expression's ORDER BY list; raises KSInternalInconsistencyException, naming
// cmd, when the ordering's key reaches no attribute.
void sqlAddOrdering(OVSQLExpression* expression, SEL cmd, OVSortOrdering* ordering, KSString* format);

// The column text of key, written through its attribute's read format, for
// a qualifier (or other subject) that names it; raises
// KSInternalInconsistencyException, naming cmd and subject, when the key
// reaches no attribute.
KSString* sqlReadColumnForKey(OVSQLExpression* expression, SEL cmd, id subject, KSString* key);

// The pieces one after the other, as "%@%@..." would write them when every
// piece is a string: a nil piece is written "*nil*". sqlJoined answers an
// immutable string, sqlJoinedMutable a new mutable one, sqlAppend appends
// them to text.
KSString* sqlJoined(std::initializer_list<KSString*> pieces);
KSMutableString* sqlJoinedMutable(std::initializer_list<KSString*> pieces);
void sqlAppend(KSMutableString* text, std::initializer_list<KSString*> pieces);
// A new mutable string (owned by the caller) holding text.
KSMutableString* sqlNewMutableString(const ks::FormatBuffer& text);

// "SELECT cols FROM tables", then " WHERE where", the joins after
// " AND" (or " WHERE" without a where clause) and " ORDER BY order", each
// only when not empty: the select of dialects that write their lock
// clause last, which the caller appends.
KSMutableString* sqlSelectBeforeLockClause(KSString* select, KSString* columns, KSString* tables, KSString* where,
                                           KSString* joins, KSString* orderBy);

// What the expression's sqlStringForValue:attributeNamed: answers for
// attribute's name, without looking the attribute up again when that hook is
// the base class's own and the name would find attribute in the expression's
// entity; otherwise the hook itself is sent.
KSString* sqlStringForValueOfAttribute(OVSQLExpression* expression, id value, OVAttribute* attribute);

// Releases the expression's bind-variable dictionaries and their block.
void sqlReleaseBindings(OVSQLExpression* expression);

// Whether the expression's class writes attributes (sqlStringForAttribute:),
// names (sqlStringForSchemaObjectName:) and keeps its list strings
// (listString, valueList) with the base class's own methods: only then may a
// list be written without sending them.
bool sqlWritesAttributesAsTheBase(OVSQLExpression* expression);
bool sqlWritesNamesAsTheBase(OVSQLExpression* expression);
bool sqlKeepsListsAsTheBase(OVSQLExpression* expression);

// A quote character read once for many names.
struct SQLNameQuote {
  explicit SQLNameQuote(KSString* quote);
  KSString* quote;
  uint32_t length;
  const char* bytes;  // nil unless the quote is 8-bit
};

// Appends what sqlStringForSchemaObjectName: answers for name when the
// expression's quote character is quote.
void sqlAppendSchemaObjectName(ks::FormatBuffer& text, KSString* name, const SQLNameQuote& quote);

// Whether cls (a key-value qualifier class) rewrites itself for the schema
// in OVKeyValueQualifier's own way, which leaves it itself exactly when its
// key names no relationship of the entity.
bool rewritesForSchemaByKey(Class cls);

}  // namespace ov
