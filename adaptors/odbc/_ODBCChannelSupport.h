// What the files of ODBCChannel share: the typed view of the channel's
// context, the delegate test, forgetting the statement kept for reuse
// and the parameters bound on the handle, and the insert that made the
// kept statement; misuse is raised with ov::adaptor::fail. Nothing here
// holds state.
#pragma once

#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCContext.h"
#include "ovaccess/database/adaptor/_OVAdaptorSupport.h"

struct KSDictionary;
struct ODBCColumn;
struct OVFetchSpecification;
struct OVSQLExpression;

namespace odbc::channel {

// ---- The insert that made the kept statement (ODBCChannel+KeptInsert.cpp)

// Keeps what the text of expression, the insert of row into entity that
// the channel has just run and kept, follows from: the entity, its table
// name and quote, each attribute's column and write format. Only an
// expression that bound every value of the row, each into the kept
// parameter column at its place, is kept; anything else keeps nothing.
void keepInsert(ODBCChannel* self, KSDictionary* row, OVEntity* entity, OVSQLExpression* expression);
// Whether an insert of row into entity would write the kept text with its
// values bound to the kept columns, in order: the same entity and model
// shape, the same keys in the same order, every value one that is bound.
// Fills values with the row's values in key order. Rows wider than
// kKeptInsertWidth always take the full road. Asked only once
// keptHooksChecked answered YES at the runtime's current dispatch count:
// the null object is the one found then.
inline constexpr uint32_t kKeptInsertWidth = 64;
bool repeatsKeptInsert(ODBCChannel* self, KSDictionary* row, OVEntity* entity, id (&values)[kKeptInsertWidth]);
void forgetKeptInsert(ODBCChannel* self);
// Takes values, one per key in order and each neither nil nor the null
// object, into the kept insert's parameter columns as their
// takeInputValue: does; only while an insert is kept, its hooks were
// checked and repeatsKeptInsert answered YES for the row.
void takeKeptValues(ODBCChannel* self, const id* values);
// Whether the channel's class was found to run the hooks an insert passes
// as its own at the runtime's dispatch count generation, since the insert
// was kept; noteKeptHooksChecked records that it was, and finds anew what
// each kept column's class takes values with and the null object (nothing
// when no insert is kept).
bool keptHooksChecked(ODBCChannel* self, uint32_t generation);
void noteKeptHooksChecked(ODBCChannel* self, uint32_t generation);

// ---- The select whose text is kept (ODBCChannel+KeptSelect.cpp)

// The kept text of a select of attributes of entity with fetch and lock
// when it is the kept select's, made under the same model change count
// and dispatch count, with the adaptor's expression class and encoding as
// they were; nil otherwise. Asked only while nobody listens to the channel
// and its class runs its own evaluation hooks.
KSData* keptSelectText(ODBCChannel* self, KSArray* attributes, OVFetchSpecification* fetch, BOOL lock,
                       OVEntity* entity, uint64_t modelChanges, uint32_t generation);
// Keeps text, the converted statement of expression, which the channel has
// just run for that select, when the expression bound nothing, the fetch
// has no qualifier and every class involved is the library's own;
// otherwise only forgets the select kept before.
void keepSelect(ODBCChannel* self, KSArray* attributes, OVFetchSpecification* fetch, BOOL lock, OVEntity* entity,
                OVSQLExpression* expression, KSData* text, uint64_t modelChanges, uint32_t generation);
void forgetKeptSelect(ODBCChannel* self);

// A channel of this adaptor is only ever made by an ODBCContext.
inline ODBCContext* contextOf(ODBCChannel* self) { return ks::as<ODBCContext>(self->_context); }

// Forgets the statement kept for reuse: the handle ran or may run another
// one, or the last one failed.
inline void forgetReusableStatement(ODBCChannel* self) {
  forgetKeptInsert(self);
  KSRelease(self->_reusableText);
  self->_reusableText = nil;
  self->_flags.isPrepared = 0;
}

// Forgets that the handle holds the parameters of the last binding: the
// handle was handed out, dropped, or its statement failed, so the next
// binding resets the parameters and binds every one anew.
inline void forgetBoundParameters(ODBCChannel* self) { self->_flags.parametersBound = 0; }

// Unbinds the result columns while the handle holds the kept columns'
// bindings (resultColumnsBound): the handle is handed out, or what runs
// next reads other columns. Raises through the result check.
void unbindKeptColumns(ODBCChannel* self, const char* method);

// Whether the delegate answered the optional operation of bit when it was set.
inline bool delegateAnswers(ODBCChannel* self, uint32_t bit) { return (self->_delegateRespondsTo & bit) != 0; }

}  // namespace odbc::channel
