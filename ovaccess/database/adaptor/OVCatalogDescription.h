// What the adaptors' model descriptions share when they read a database's
// catalog through an ordinary channel: the new model a description fills,
// catalog work bracketed by a transaction that is rolled back (so that
// describing never changes or holds anything), the rows of a catalog query
// keyed "Attribute0", "Attribute1", ... as describeResults names them, and
// finding an attribute by its column.
//
//   OVModel* model = ov::catalog::newModelForAdaptor(context->adaptor());
//   KSArray* rows = ov::catalog::rowsForExpression(channel, expression);
//   ov::catalog::inRolledBackTransaction(channel, [&] { ... });
#pragma once

#include <functional>

struct KSArray;
struct KSString;
struct OVAdaptor;
struct OVAdaptorChannel;
struct OVAttribute;
struct OVEntity;
struct OVModel;
struct OVSQLExpression;

namespace ov::catalog {

// A new autoreleased model with the adaptor's name and connection
// dictionary.
OVModel* newModelForAdaptor(OVAdaptor* adaptor);

// Runs work; when the channel's context has no transaction open, inside one
// begun for it and rolled back afterwards. An exception raised inside
// cancels the channel's fetch, has the rollback done and is raised again.
// A transaction the caller had open is left to the caller.
void inRolledBackTransaction(OVAdaptorChannel* channel, const std::function<void()>& work);

// Every row of the expression (evaluated, its results described and
// fetched to the end) inside inRolledBackTransaction: an autoreleased
// array of row dictionaries.
KSArray* rowsForExpression(OVAdaptorChannel* channel, OVSQLExpression* expression);

// The attribute of entity whose column is column; nil for none.
OVAttribute* attributeWithColumnName(OVEntity* entity, KSString* column);

}  // namespace ov::catalog
