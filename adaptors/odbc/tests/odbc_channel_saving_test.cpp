// The ODBC channel selecting and saving the rows of a model's entity on
// SQLite and PostgreSQL: selects (by qualifier or by the entity's external
// query) with the delegate's view of them, inserts, updates and deletes
// with bound values, a batch whose update finds its row changed, inserts
// repeated as a save repeats them and selects repeated as a page repeats
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "adaptors/odbc/ODBCColumn.h"
#include "adaptors/odbc/ODBCPlatform.h"
#include "adaptors/odbc/ODBCSQLExpression.h"
#include "adaptors/odbc/tests/odbc_channel_fixtures.h"
#include "adaptors/odbc/tests/odbc_context_fixtures.h"
#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSConcreteNumber.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSSimpleCString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptorOperation.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVSortOrdering.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"

namespace odbc_channel_saving_test {

// Channels that override one hook of an insert each, and an expression
// class that writes the price as a literal: all of them must see, or make,
// every row's own expression. hooksReached lists what the overrides saw.
struct ODBCEvaluatingChannel : ODBCChannel {
  KS_CLASS_FACE(ODBCEvaluatingChannel)
};
struct ODBCBindingChannel : ODBCChannel {
  KS_CLASS_FACE(ODBCBindingChannel)
};
struct ODBCLiteralPriceExpression : ODBCSQLExpression {
  KS_CLASS_FACE(ODBCLiteralPriceExpression)
};
// Given its evaluateExpression: only in the middle of a run of inserts.
struct ODBCLateEvaluatingChannel : ODBCChannel {
  KS_CLASS_FACE(ODBCLateEvaluatingChannel)
};

namespace {

std::vector<std::string> hooksReached;

void evaluateSeen(ODBCChannel* self, SEL cmd, OVSQLExpression* expression) {
  hooksReached.push_back(odbcctx::text(ks::rootFace(expression)->description()));
  ks::sendSuper<void>(&ODBCEvaluatingChannel::_obrt_class, self, cmd, expression);
}

void lateEvaluateSeen(ODBCChannel* self, SEL cmd, OVSQLExpression* expression) {
  hooksReached.push_back(odbcctx::text(ks::rootFace(expression)->description()));
  ks::sendSuper<void>(&ODBCLateEvaluatingChannel::_obrt_class, self, cmd, expression);
}

// The number columns' own takeInputValue:, which the one given later sends on to.
IMP ownNumberTake = nullptr;

void lateTakeSeen(ODBCColumn* self, SEL cmd, id value) {
  hooksReached.push_back(channeltest::valueText(value));
  reinterpret_cast<void (*)(ODBCColumn*, SEL, id)>(ownNumberTake)(self, cmd, value);
}

// What OVAttribute and the labels' string class answered before the
// recording methods below were given to them; those send on to these.
IMP ownAdaptorValue = nullptr;
IMP ownAdaptorValueType = nullptr;
IMP ownKindOfClass = nullptr;

id adaptorValueSeen(OVAttribute* self, SEL cmd, id value) {
  hooksReached.push_back(channeltest::valueText(value));
  return reinterpret_cast<id (*)(OVAttribute*, SEL, id)>(ownAdaptorValue)(self, cmd, value);
}

OVAdaptorValueType adaptorValueTypeSeen(OVAttribute* self, SEL cmd) {
  hooksReached.push_back(odbcctx::text(self->name()));
  return reinterpret_cast<OVAdaptorValueType (*)(OVAttribute*, SEL)>(ownAdaptorValueType)(self, cmd);
}

// Only the run's labels ("w2" and a digit) are noted: other strings of the
// class are asked too.
BOOL kindOfClassSeen(KSObject* self, SEL cmd, Class cls) {
  // Reading the text asks again.
  static bool reading = false;
  if (!reading) {
    reading = true;
    std::string seen = odbcctx::text(self->description());
    reading = false;
    if (seen.size() == 3 && seen.compare(0, 2, "w2") == 0) hooksReached.push_back(seen);
  }
  return reinterpret_cast<BOOL (*)(KSObject*, SEL, Class)>(ownKindOfClass)(self, cmd, cls);
}

// What the labels' class answers getBytes: with before the recording one
// below was given to it; labels are read from their stored bytes, which
// sends nothing.
IMP ownGetBytes = nullptr;

BOOL getBytesSeen(KSString* self, SEL cmd, void* buffer, uint32_t maxLength, uint32_t* filled,
                  KSStringEncoding encoding, BOOL lossy, KSRange range, KSRange* remaining) {
  const char* bytes = nullptr;
  uint32_t count = 0;
  if (ks::storedBytes(self, &bytes, &count) && count == 3 && std::string(bytes, 2) == "w2")
    hooksReached.emplace_back(bytes, count);
  return reinterpret_cast<BOOL (*)(KSString*, SEL, void*, uint32_t, uint32_t*, KSStringEncoding, BOOL, KSRange,
                                   KSRange*)>(ownGetBytes)(self, cmd, buffer, maxLength, filled, encoding, lossy,
                                                           range, remaining);
}

// What the run's numbers' class answered the messages a number column's
// getter may send before the recording methods below were given to it.
// Only the run's own numbers (keys 20 to 23, prices ten times those) are
// noted, read from their field: other numbers of the class are asked too.
IMP ownIntValue = nullptr;
IMP ownShortValue = nullptr;
IMP ownObrtType = nullptr;

void noteRunNumber(KSNumber* self) {
  int value = ks::asUnchecked<KSshortNumber>(self)->value;
  if ((value >= 20 && value <= 23) || (value >= 200 && value <= 230 && value % 10 == 0))
    hooksReached.push_back(std::to_string(value));
}

int intValueSeen(KSNumber* self, SEL cmd) {
  noteRunNumber(self);
  return reinterpret_cast<int (*)(KSNumber*, SEL)>(ownIntValue)(self, cmd);
}

short shortValueSeen(KSNumber* self, SEL cmd) {
  noteRunNumber(self);
  return reinterpret_cast<short (*)(KSNumber*, SEL)>(ownShortValue)(self, cmd);
}

const char* obrtTypeSeen(KSNumber* self, SEL cmd) {
  noteRunNumber(self);
  return reinterpret_cast<const char* (*)(KSNumber*, SEL)>(ownObrtType)(self, cmd);
}

// An adaptor value conversion method that answers the label itself.
id labelConverted(KSString* self, SEL) {
  hooksReached.push_back(odbcctx::text(self));
  return ks::toId(self);
}

void bindSeen(ODBCChannel* self, SEL cmd, KSArray* bindings) {
  std::string values;
  for (uint32_t i = 0; i < bindings->count(); i++)
    values += channeltest::valueText(ks::as<KSDictionary>(bindings->objectAtIndex(i))->objectForKey(OVBindVariableValueKey)) + ";";
  hooksReached.push_back(values);
  ks::sendSuper<void>(&ODBCBindingChannel::_obrt_class, self, cmd, bindings);
}

BOOL bindsAllButPrice(ODBCSQLExpression*, SEL, OVAttribute* attribute) {
  return odbcctx::text(attribute->name()) != "price";
}

// The base class writes every literal as NULL: it binds every value.
id numberLiteral(Class, SEL, id value, OVAttribute*) {
  if (!value || value == ks::toId(OVNull::class_()->null())) return ks::str<"NULL">();
  return ks::rootFace(value)->description();
}

}  // namespace

KS_CLASS_DEFINITION(ODBCEvaluatingChannel, ODBCChannel);
KS_REGISTER_CLASS(ODBCEvaluatingChannel, {ks::method<evaluateSeen>("evaluateExpression:")});
KS_CLASS_DEFINITION(ODBCBindingChannel, ODBCChannel);
KS_REGISTER_CLASS(ODBCBindingChannel, {ks::method<bindSeen>("_bindInputVariablesWithBindings:")});
KS_CLASS_DEFINITION(ODBCLateEvaluatingChannel, ODBCChannel);
KS_REGISTER_CLASS(ODBCLateEvaluatingChannel, {});
KS_CLASS_DEFINITION(ODBCLiteralPriceExpression, ODBCSQLExpression);
KS_REGISTER_CLASS(ODBCLiteralPriceExpression,
                  {
                      ks::method<bindsAllButPrice>("shouldUseBindVariableForAttribute:"),
                      ks::method<bindsAllButPrice>("mustUseBindVariableForAttribute:"),
                  },
                  {ks::method<numberLiteral>("formatValue:forAttribute:")});

using channeltest::S;
using channeltest::Stack;
using channeltest::valueText;
using odbcctx::text;
using odbctest::Source;

namespace {

// Item (ITEM, key itemID, locked on label too), Cheap, the same table
// read through an external query, and Note with a long text body. The external types are the names each
// driver lists for an integer and a varchar.
std::string modelText(Source source) {
  std::string integer = source == Source::SQLite ? "integer" : "int4";
  std::string attributes =
      "({name = itemID; columnName = ITEM_ID; externalType = " + integer +
      "; valueClassName = KSNumber; valueType = i;}, "
      "{name = label; columnName = LABEL; externalType = varchar; valueClassName = KSString; width = 20;}, "
      "{name = price; columnName = PRICE; externalType = " +
      integer + "; valueClassName = KSNumber; valueType = i;})";
  return "{name = Shop; adaptorName = ODBC; entities = ("
         "{name = Item; externalName = ITEM; primaryKeyAttributes = (itemID); "
         " attributesUsedForLocking = (itemID, label); classProperties = (itemID, label, price); attributes = " +
         attributes +
         ";}, "
         "{name = Cheap; externalName = ITEM; primaryKeyAttributes = (itemID); "
         " classProperties = (itemID, label, price); "
         R"( externalQuery = "SELECT \"ITEM_ID\", \"LABEL\", \"PRICE\" FROM \"ITEM\" WHERE \"PRICE\" < 6 )"
         R"(ORDER BY \"ITEM_ID\""; )"
         " attributes = " +
         attributes +
         ";}, "
         "{name = Note; externalName = NOTE; primaryKeyAttributes = (itemID); classProperties = (itemID, body); "
         " attributes = ({name = itemID; columnName = ITEM_ID; externalType = " +
         integer +
         "; valueClassName = KSNumber; valueType = i;}, "
         "{name = body; columnName = BODY; externalType = text; valueClassName = KSString;});});}";
}

KSDictionary* dictionaryOf(std::initializer_list<std::pair<const char*, id>> pairs) {
  KSMutableDictionary* made = KSMutableDictionary::class_()->dictionary();
  for (auto& [key, value] : pairs) made->setObject_forKey(value, S(key));
  return made;
}

KSNumber* N(int value) { return KSNumber::class_()->numberWithInt(value); }
OVQualifier* Q(const char* format) { return OVQualifier::class_()->qualifierWithQualifierFormat(S(format)); }


// A row as "itemID|label|price".
std::vector<std::string> fetchAll(ODBCChannel* channel) {
  std::vector<std::string> rows;
  while (KSMutableDictionary* row = channel->fetchRowWithZone(nullptr))
    rows.push_back(valueText(row->objectForKey(S("itemID"))) + "|" + valueText(row->objectForKey(S("label"))) + "|" +
                   valueText(row->objectForKey(S("price"))));
  return rows;
}

std::vector<std::string> tableRows(Source source) {
  std::vector<std::string> rows;
  for (const odbctest::Row& row :
       odbctest::query(source, R"(SELECT "ITEM_ID", "LABEL", "PRICE" FROM "ITEM" ORDER BY 1)"))
    rows.push_back(row[0].value_or("NULL") + "|" + row[1].value_or("NULL") + "|" + row[2].value_or("NULL"));
  return rows;
}

class ODBCChannelSavingTest : public testing::TestWithParam<Source> {
 protected:
  ks::AutoreleasePool pool;
  Source source = GetParam();
  Stack stack{source};
  OVModel* model = nullptr;

  void SetUp() override {
    // Quoted upper-case names, as the expressions write them.
    odbctest::execute(source, R"(CREATE TABLE "ITEM" ("ITEM_ID" INTEGER PRIMARY KEY, "LABEL" VARCHAR(20), )"
                              R"("PRICE" INTEGER))");
    odbctest::execute(source, R"(INSERT INTO "ITEM" VALUES (1, 'pen', 3))");
    odbctest::execute(source, R"(INSERT INTO "ITEM" VALUES (2, 'ink  ', 5))");
    odbctest::execute(source, R"(INSERT INTO "ITEM" VALUES (3, 'paper', 9))");
    model = freshModel();
    stack.channel->openChannel();
  }
  OVModel* freshModel() {
    auto* plist = ks::as<KSDictionary>(S(modelText(source))->propertyList());
    OVModel* made = OVModel::class_()->alloc()->initWithPropertyList_owner(plist, nil)->autorelease();
    made->setConnectionDictionary(stack.adaptor->connectionDictionary());
    return made;
  }
  OVEntity* entity(const char* name) { return model->entityNamed(S(name)); }

  // What the batch raised, with the user info every adaptor failure carries;
  // nil when it raised nothing.
  KSException* batchFailure(KSArray* batch) {
    KSException* failure = nil;
    KS_DURING
      stack.channel->performAdaptorOperations(batch);
    KS_HANDLER
      failure = KSAutorelease(KSRetain(localException));
    KS_ENDHANDLER
    if (failure) {
      EXPECT_EQ(text(failure->name()), "OVGeneralAdaptorException");
      EXPECT_NE(failure->userInfo(), nullptr);
    }
    return failure;
  }
};

TEST_P(ODBCChannelSavingTest, SelectReadsByQualifierOrByTheExternalQuery) {
  struct Case {
    const char* entity;
    const char* qualifier;  // none when null
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"Item", "price > 4", {"2|ink  |5", "3|paper|9"}},
      {"Item", "label = 'pen'", {"1|pen|3"}},
      {"Cheap", nullptr, {"1|pen|3", "2|ink  |5"}},
      {"Cheap", "price > 8", {"3|paper|9"}},  // a qualifier overrides the external query
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entity) + " " + (c.qualifier ? c.qualifier : "-"));
    OVEntity* e = entity(c.entity);
    KSArray* sorts = KSArray::class_()->arrayWithObject(
        OVSortOrdering::class_()->sortOrderingWithKey_selector(S("itemID"), sel_registerName("compareAscending:")));
    OVFetchSpecification* fetch =
        OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(
            e->name(), c.qualifier ? Q(c.qualifier) : nullptr, sorts);
    stack.channel->selectAttributes_fetchSpecification_lock_entity(e->attributesToFetch(), fetch, NO, e);
    EXPECT_EQ(fetchAll(stack.channel), c.rows);
    EXPECT_EQ(stack.context->transactionNestingLevel(), 0u);
  }
}

TEST_P(ODBCChannelSavingTest, DelegateHearsASelectAndItsRowsInOrder) {
  stack.watch();
  OVEntity* e = entity("Item");
  OVFetchSpecification* fetch =
      OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(e->name(),
                                                                                              Q("itemID = 1"), nil);
  stack.channel->selectAttributes_fetchSpecification_lock_entity(e->attributesToFetch(), fetch, NO, e);
  EXPECT_EQ(fetchAll(stack.channel), (std::vector<std::string>{"1|pen|3"}));
  EXPECT_EQ(stack.log, (std::vector<std::string>{"shouldSelect", "shouldEvaluate", "didBegin", "didEvaluate",
                                                 "didSelect", "willFetchRow", "didFetchRow", "willFetchRow",
                                                 "didCommit", "didFinishFetching"}));

  stack.log.clear();
  stack.delegate->_refuseSelection = YES;
  stack.channel->selectAttributes_fetchSpecification_lock_entity(e->attributesToFetch(), fetch, NO, e);
  EXPECT_FALSE(stack.channel->isFetchInProgress());
  EXPECT_EQ(stack.log, (std::vector<std::string>{"shouldSelect"}));
}

// A page reads its rows with one SELECT text again and again, its values
// bound: the text is prepared on its second run, and each run reads the
// rows of its own values and what the table holds then. Whatever else the
// handle runs, closing the channel and a failure forget the prepared text.
TEST_P(ODBCChannelSavingTest, RepeatedSelectsReadTheRowsOfTheirOwnValues) {
  enum Kind { Select, CancelledSelect, Update, OtherConnection, KeyTable, Close, Begin, Commit, Rollback };
  // A select's text prepared after it: no, yes, or yes where the driver
  // keeps prepared statements past the end of a transaction (outside the
  // caller's transaction each select ends its own).
  enum Prepared { No, Yes, Kept };
  struct Step {
    Kind kind;
    int key = 0;
    Prepared prepared = No;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"outside a transaction",
       {{Select, 1}, {Select, 2, Kept}, {Select, 3, Kept}, {OtherConnection, 3}, {Select, 3, Kept}}},
      {"in the caller's transaction",
       {{Begin}, {Select, 1}, {Select, 3, Yes}, {Select, 2, Yes}, {Commit}, {Begin}, {Select, 1, Kept}, {Commit}}},
      {"an update between",
       {{Begin}, {Select, 1}, {Select, 3, Yes}, {Update, 3}, {Select, 3}, {Select, 3, Yes}, {Commit}}},
      {"a cancelled fetch", {{Select, 1}, {CancelledSelect, 2, Kept}, {Select, 3, Kept}}},
      {"a catalog call between", {{Select, 1}, {Select, 2, Kept}, {KeyTable}, {Select, 3}, {Select, 1, Kept}}},
      {"a rollback", {{Begin}, {Select, 1}, {Select, 2, Yes}, {Rollback}, {Select, 3, Kept}}},
      {"closing the channel", {{Select, 1}, {Select, 2, Kept}, {Close}, {Select, 3}, {Select, 2, Kept}}},
  };
  OVEntity* item = entity("Item");
  bool kept = stack.context->_preparedOutlivesTransactions;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<int, std::string> expected{{1, "1|pen|3"}, {2, "2|ink  |5"}, {3, "3|paper|9"}};
    // Each case from a channel that has run nothing: the last one's text stays.
    stack.channel->closeChannel();
    stack.channel->openChannel();
    for (size_t i = 0; i < c.steps.size(); i++) {
      const Step& step = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      std::string key = std::to_string(step.key);
      OVQualifier* byKey = Q(("itemID = " + key).c_str());
      switch (step.kind) {
        case Select:
        case CancelledSelect: {
          OVFetchSpecification* fetch =
              OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(item->name(),
                                                                                                      byKey, nil);
          stack.channel->selectAttributes_fetchSpecification_lock_entity(item->attributesToFetch(), fetch, NO, item);
          if (step.kind == CancelledSelect) {
            stack.channel->cancelFetch();
          } else {
            EXPECT_EQ(fetchAll(stack.channel), std::vector<std::string>{expected[step.key]});
          }
          break;
        }
        case Update:
          EXPECT_EQ(stack.channel->updateValues_inRowsDescribedByQualifier_entity(dictionaryOf({{"label", S("new")}}),
                                                                                  byKey, item),
                    1u);
          expected[step.key] = key + "|new|" + expected[step.key].substr(expected[step.key].rfind('|') + 1);
          break;
        case OtherConnection:
          odbctest::execute(source, R"(UPDATE "ITEM" SET "PRICE" = 77 WHERE "ITEM_ID" = )" + key);
          expected[step.key] = expected[step.key].substr(0, expected[step.key].rfind('|') + 1) + "77";
          break;
        case KeyTable:
          EXPECT_NE(stack.channel->primaryKeyForNewRowWithEntity(item), nullptr);
          break;
        case Close:
          stack.channel->closeChannel();
          EXPECT_EQ(stack.channel->_reusableText, nullptr) << "a closed channel keeps no text";
          stack.channel->openChannel();
          break;
        case Begin:
          stack.context->beginTransaction();
          break;
        case Commit:
          stack.context->commitTransaction();
          break;
        case Rollback:
          stack.context->rollbackTransaction();
          break;
      }
      bool prepared = step.prepared == Yes || (step.prepared == Kept && kept);
      if (step.kind == Select || step.kind == CancelledSelect) {
        EXPECT_EQ(stack.channel->_flags.isPrepared, prepared ? 1u : 0u);
      }
    }
    EXPECT_EQ(stack.context->transactionNestingLevel(), 0u);
    odbctest::execute(source, R"(UPDATE "ITEM" SET "LABEL" = 'paper', "PRICE" = 9 WHERE "ITEM_ID" = 3)");
  }
}

// A SELECT that fails leaves nothing prepared: the same text, prepared from
// its earlier runs, runs anew once the table is back.
TEST_P(ODBCChannelSavingTest, RepeatedSelectThatFailsIsPreparedAnew) {
  OVEntity* item = entity("Item");
  auto select = [&] {
    OVFetchSpecification* fetch = OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(
        item->name(), Q("itemID = 2"), nil);
    stack.channel->selectAttributes_fetchSpecification_lock_entity(item->attributesToFetch(), fetch, NO, item);
    return fetchAll(stack.channel);
  };
  stack.context->beginTransaction();
  EXPECT_EQ(select(), std::vector<std::string>{"2|ink  |5"});
  EXPECT_EQ(select(), std::vector<std::string>{"2|ink  |5"});
  EXPECT_EQ(stack.channel->_flags.isPrepared, 1u);
  stack.context->commitTransaction();
  odbctest::execute(source, R"(ALTER TABLE "ITEM" RENAME TO "ITEM_AWAY")");
  EXPECT_EQ(odbcctx::raisedBy([&] { select(); }).name, "OVGeneralAdaptorException");
  EXPECT_EQ(stack.channel->_reusableText, nullptr) << "the failed statement is not kept";
  EXPECT_EQ(stack.channel->_flags.isPrepared, 0u);
  EXPECT_EQ(stack.context->transactionNestingLevel(), 0u);
  odbctest::execute(source, R"(ALTER TABLE "ITEM_AWAY" RENAME TO "ITEM")");
  EXPECT_EQ(select(), std::vector<std::string>{"2|ink  |5"});
}

TEST_P(ODBCChannelSavingTest, InsertUpdateAndDeleteCommitOutsideATransaction) {
  OVEntity* e = entity("Item");
  stack.channel->insertRow_forEntity(dictionaryOf({{"itemID", N(4)}, {"label", S("it's")}, {"price", N(8)}}), e);
  EXPECT_EQ(stack.channel->updateValues_inRowsDescribedByQualifier_entity(dictionaryOf({{"price", N(6)}}),
                                                                           Q("price > 4"), e),
            3u);
  EXPECT_EQ(stack.channel->deleteRowsDescribedByQualifier_entity(Q("label = 'pen'"), e), 1u);
  EXPECT_EQ(stack.channel->deleteRowsDescribedByQualifier_entity(Q("label = 'none'"), e), 0u);
  EXPECT_EQ(stack.context->transactionNestingLevel(), 0u);
  EXPECT_EQ(tableRows(source), (std::vector<std::string>{"2|ink  |6", "3|paper|6", "4|it's|6"}));
}

// A batch runs in the caller's transaction; an update whose locking
// qualifier no longer finds its row (another connection changed it) fails
// as an optimistic locking failure naming the operation.
TEST_P(ODBCChannelSavingTest, BatchUpdateOfAChangedRowFailsAsOptimisticLocking) {
  OVEntity* e = entity("Item");
  auto operation = [&](OVAdaptorOperator op, KSDictionary* values, OVQualifier* qualifier) {
    OVAdaptorOperation* made = OVAdaptorOperation::class_()->alloc()->initWithEntity(e)->autorelease();
    made->setAdaptorOperator(op);
    made->setChangedValues(values);
    made->setQualifier(qualifier);
    return made;
  };
  KSMutableArray* batch = KSMutableArray::class_()->array();
  batch->addObject(operation(OVAdaptorInsertOperator,
                             dictionaryOf({{"itemID", N(5)}, {"label", S("clip")}, {"price", N(1)}}), nil));
  // The trailing blanks of a VARCHAR are data: the locking qualifier finds its row.
  batch->addObject(
      operation(OVAdaptorUpdateOperator, dictionaryOf({{"price", N(4)}}), Q("itemID = 2 and label = 'ink  '")));
  batch->addObject(operation(OVAdaptorDeleteOperator, nil, Q("itemID = 3 and label = 'paper'")));
  stack.channel->performAdaptorOperations(batch);
  EXPECT_EQ(stack.context->transactionNestingLevel(), 1u) << "the batch runs in the caller's transaction";
  stack.context->commitTransaction();
  EXPECT_EQ(tableRows(source), (std::vector<std::string>{"1|pen|3", "2|ink  |4", "5|clip|1"}));

  odbctest::execute(source, R"(UPDATE "ITEM" SET "LABEL" = 'pencil' WHERE "ITEM_ID" = 1)");
  OVAdaptorOperation* stale = operation(OVAdaptorUpdateOperator, dictionaryOf({{"price", N(2)}}),
                                        Q("itemID = 1 and label = 'pen'"));
  KSException* failure = batchFailure(KSArray::class_()->arrayWithObject(stale));
  ASSERT_NE(failure, nullptr);
  KSDictionary* info = ks::as<KSDictionary>(failure->userInfo());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(text(ks::as<KSString>(info->objectForKey(OVAdaptorFailureKey))), "OVAdaptorOptimisticLockingFailure");
  EXPECT_EQ(info->objectForKey(OVFailedAdaptorOperationKey), stale);
  stack.context->rollbackTransaction();
  EXPECT_EQ(tableRows(source), (std::vector<std::string>{"1|pencil|3", "2|ink  |4", "5|clip|1"}));
}

// Every bind variable becomes a parameter carried by a column the binding
// keeps; a long value goes at execution time, in the pieces the driver asks for.
TEST_P(ODBCChannelSavingTest, BindVariablesTravelAsParametersLongOnesAtExecution) {
  odbctest::execute(source, "CREATE TABLE NOTE (ITEM_ID INTEGER, BODY TEXT)");
  OVEntity* note = entity("Note");
  std::string body(100000, 'n');
  body += "end";
  auto* expressions = ks::asClass<OVSQLExpression>(stack.adaptor->expressionClass());
  OVSQLExpression* insert = expressions->expressionForString(S("INSERT INTO NOTE (ITEM_ID, BODY) VALUES (?, ?)"));
  for (auto& [name, value] : std::initializer_list<std::pair<const char*, id>>{{"itemID", N(7)}, {"body", S(body)}}) {
    KSMutableDictionary* binding = KSMutableDictionary::class_()->dictionary();
    binding->setObject_forKey(note->attributeNamed(S(name)), OVBindVariableAttributeKey);
    binding->setObject_forKey(value, OVBindVariableValueKey);
    binding->setObject_forKey(S(name), OVBindVariableNameKey);
    binding->setObject_forKey(S("?"), OVBindVariablePlaceHolderKey);
    insert->addBindVariableDictionary(binding);
  }
  stack.channel->evaluateExpression(insert);
  KSArray* bindings = insert->bindVariableDictionaries();
  ASSERT_EQ(bindings->count(), 2u);
  id first = ks::as<KSDictionary>(bindings->objectAtIndex(0))->objectForKey(OVBindVariableColumnKey);
  id second = ks::as<KSDictionary>(bindings->objectAtIndex(1))->objectForKey(OVBindVariableColumnKey);
  EXPECT_TRUE(ks::rootFace(first)->isKindOfClass(ODBCNumberColumn::class_()));
  EXPECT_TRUE(ks::rootFace(second)->isKindOfClass(ODBCLongByteColumn::class_()));
  std::vector<odbctest::Row> rows = odbctest::query(source, "SELECT ITEM_ID, BODY FROM NOTE");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "7");
  EXPECT_EQ(rows[0][1], body);
}

// Inserts in the caller's transaction, one after the other as a save runs
// them, with the text changing between runs of the same text: every row
// keeps its own values whatever statement the channel ran before it.
TEST_P(ODBCChannelSavingTest, RepeatedInsertsEachWriteTheirOwnRow) {
  odbctest::execute(source, R"(CREATE TABLE "NOTE" ("ITEM_ID" INTEGER, "BODY" TEXT DEFAULT 'none'))");
  struct Step {
    const char* entity;  // a select of Item 12 when null; "raw" runs a Note insert on the handle itself
    int key;
    const char* label;  // Item: the label; Note: "NULL" for a null body, null for no body key
    int price;          // Item: -1 for a null price
  };
  const Step steps[] = {
      {"Item", 10, "a", 1},
      {"Item", 11, "b", 2},
      {"Item", 12, "c", 3},
      {"Item", 13, "d", 4},
      {"Item", 14, "e", -1},  // a NULL literal makes another text
      {"Item", 15, "f", 6},
      {"Item", 16, "g", 7},
      {nullptr, 0, nullptr, 0},
      {"Item", 17, "h", 8},
      {"Item", 18, "i", 9},
      {"raw", 6, nullptr, 0},
      {"Item", 19, "j", 10},
      {"Note", 1, "NULL", 0},
      {"Note", 2, "NULL", 0},
      {"Note", 3, "NULL", 0},
      // The same parameters as the rows before, with the text of another key set.
      {"Note", 4, nullptr, 0},
      {"Note", 5, nullptr, 0},
      {"Cheap", 20, "k", 11},  // the same text as Item's, with the attributes of another entity
      {"Item", 21, "l", 12},
      {"Item", 22, "m", 13},
  };

  stack.watch();
  stack.context->beginTransaction();
  size_t evaluated = 0;
  for (const Step& step : steps) {
    if (!step.entity) {
      OVEntity* e = entity("Item");
      OVFetchSpecification* fetch =
          OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(
              e->name(), Q("itemID = 12"), nil);
      stack.channel->selectAttributes_fetchSpecification_lock_entity(e->attributesToFetch(), fetch, NO, e);
      EXPECT_EQ(fetchAll(stack.channel), (std::vector<std::string>{"12|c|3"}));
    } else if (std::string(step.entity) == "raw") {
      std::string sql = "INSERT INTO \"NOTE\" (\"ITEM_ID\") VALUES (" + std::to_string(step.key) + ")";
      auto* handle = static_cast<SQLHSTMT>(stack.channel->odbcStatement());
      ASSERT_TRUE(SQL_SUCCEEDED(SQLFreeStmt(handle, SQL_RESET_PARAMS)));
      ASSERT_TRUE(SQL_SUCCEEDED(
          SQLExecDirect(handle, reinterpret_cast<SQLCHAR*>(sql.data()), SQLINTEGER(sql.size()))));
      continue;
    } else if (std::string(step.entity) == "Note") {
      KSMutableDictionary* row = KSMutableDictionary::class_()->dictionary();
      row->setObject_forKey(N(step.key), S("itemID"));
      if (step.label) row->setObject_forKey(OVNull::class_()->null(), S("body"));
      stack.channel->insertRow_forEntity(row, entity("Note"));
    } else {
      id price = step.price < 0 ? OVNull::class_()->null() : ks::toId(N(step.price));
      stack.channel->insertRow_forEntity(
          dictionaryOf({{"itemID", N(step.key)}, {"label", S(step.label)}, {"price", price}}), entity(step.entity));
    }
    evaluated++;
  }
  stack.context->commitTransaction();
  std::vector<std::string> expected{"1|pen|3", "2|ink  |5", "3|paper|9"};
  for (const Step& step : steps)
    if (step.entity && std::string(step.entity) != "Note" && std::string(step.entity) != "raw")
      expected.push_back(std::to_string(step.key) + "|" + step.label + "|" +
                         (step.price < 0 ? "NULL" : std::to_string(step.price)));
  EXPECT_EQ(tableRows(source), expected);
  std::vector<std::string> notes;
  for (const odbctest::Row& row : odbctest::query(source, R"(SELECT "ITEM_ID", "BODY" FROM "NOTE" ORDER BY 1)"))
    notes.push_back(row[0].value_or("NULL") + "|" + row[1].value_or("NULL"));
  EXPECT_EQ(notes, (std::vector<std::string>{"1|NULL", "2|NULL", "3|NULL", "4|none", "5|none", "6|none"}));
  EXPECT_EQ(std::count(stack.log.begin(), stack.log.end(), "didEvaluate"), std::ptrdiff_t(evaluated))
      << "the delegate hears every row";
}

// A batch of repeated inserts that fails on a row in its middle stops there
// naming that row; once rolled back, the next batch of the same inserts
// writes its own rows.
TEST_P(ODBCChannelSavingTest, RepeatedInsertFailingMidBatchLeavesTheNextBatchWhole) {
  OVEntity* e = entity("Item");
  auto batchOf = [&](std::initializer_list<int> keys) {
    KSMutableArray* batch = KSMutableArray::class_()->array();
    for (int key : keys) {
      OVAdaptorOperation* made = OVAdaptorOperation::class_()->alloc()->initWithEntity(e)->autorelease();
      made->setAdaptorOperator(OVAdaptorInsertOperator);
      made->setChangedValues(dictionaryOf({{"itemID", N(key)}, {"label", S("k" + std::to_string(key))},
                                           {"price", N(key * 10)}}));
      batch->addObject(made);
    }
    return batch;
  };
  KSMutableArray* failing = batchOf({40, 41, 42, 41, 43});
  KSException* failure = batchFailure(failing);
  ASSERT_NE(failure, nullptr);
  KSDictionary* info = ks::as<KSDictionary>(failure->userInfo());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->objectForKey(OVFailedAdaptorOperationKey), failing->objectAtIndex(3));
  // The reason names the failing row's expression, whichever road the row took.
  KSDictionary* failed = ks::as<OVAdaptorOperation>(failing->objectAtIndex(3))->changedValues();
  std::string prefix =
      "SQLExecDirect in -[ODBCChannel evaluateExpression:(" +
      text(ks::rootFace(ODBCSQLExpression::class_()->insertStatementForRow_entity(failed, e))->description()) + ")] ";
  EXPECT_EQ(text(failure->reason()).substr(0, prefix.size()), prefix);
  EXPECT_EQ(stack.channel->_reusableText, nullptr) << "the failed statement is not kept";
  stack.context->rollbackTransaction();

  stack.channel->performAdaptorOperations(batchOf({44, 45, 46, 47}));
  stack.context->commitTransaction();
  EXPECT_EQ(tableRows(source), (std::vector<std::string>{"1|pen|3", "2|ink  |5", "3|paper|9", "44|k44|440",
                                                         "45|k45|450", "46|k46|460", "47|k47|470"}));
}

// A row with its keys in the order given, as the save makes its rows; a
// hashed dictionary would choose the order itself.
KSDictionary* rowInOrder(const std::vector<std::pair<std::string, id>>& pairs) {
  KSMutableArray* keys = KSMutableArray::class_()->array();
  std::vector<id> values;
  for (const auto& [key, value] : pairs) {
    keys->addObject(S(key));
    values.push_back(value);
  }
  _OVMKKDInitializer* set = _OVMutableKnownKeyDictionary::class_()->initializerFromKeyArray(keys);
  _OVMutableKnownKeyDictionary* row =
      _OVMutableKnownKeyDictionary::class_()->newWithInitializer_objects_zone(set, values.data(), nullptr);
  KSRelease(set);
  return KSAutorelease(row);
}

std::vector<std::string> keyOrder(KSDictionary* row) {
  std::vector<std::string> keys;
  KSEnumerator* walk = row->keyEnumerator();
  while (id key = walk->nextObject()) keys.push_back(text(ks::as<KSString>(key)));
  return keys;
}

// One step of a run in the caller's transaction: an insert, or what else
// the channel may run between two inserts.
struct RunStep {
  enum Kind { Insert, Select, Update, Delete, DeleteBindingAll, KeyTable, NewTransaction } kind;
  int key = 0;
  const char* label = nullptr;
  int price = 0;               // -1: a null price
  const char* keys = "ilp";    // the row's keys in order: i itemID, l label, p price
  const char* entity = "Item";
};

RunStep insert(int key, const char* label, int price, const char* keys = "ilp", const char* entity = "Item") {
  return {RunStep::Insert, key, label, price, keys, entity};
}

// A run of inserts where a later row differs from the one before it, or
// something else ran between them: every row read back through another
// connection must be exactly its own.
TEST_P(ODBCChannelSavingTest, RepeatedInsertsWriteExactlyTheirRows) {
  struct Case {
    const char* name;
    std::vector<RunStep> steps;
  };
  const Case cases[] = {
      {"one value differs", {insert(10, "a", 1), insert(11, "a", 1), insert(12, "b", 1), insert(13, "b", 2)}},
      {"key order",
       {insert(10, "a", 1), insert(11, "b", 2), insert(12, "c", 3, "pli"), insert(13, "d", 4, "pli"),
        insert(14, "e", 5, "lip"), insert(15, "f", 6)}},
      {"key set",
       {insert(10, "a", 1), insert(11, "b", 2), insert(12, "c", 0, "il"), insert(13, "d", 0, "il"),
        insert(14, nullptr, 7, "ip"), insert(15, "f", 8)}},
      {"entity",
       {insert(10, "a", 1), insert(11, "b", 2), insert(12, "c", 3, "ilp", "Cheap"),
        insert(13, "d", 4, "ilp", "Cheap"), insert(14, "e", 5)}},
      {"null value",
       {insert(10, "a", 1), insert(11, "b", 2), insert(12, "c", -1), insert(13, "d", -1), insert(14, "e", 5),
        insert(15, "f", 6)}},
      {"fetch between",
       {insert(10, "a", 1), insert(11, "b", 2), {RunStep::Select, 10}, insert(12, "c", 3), insert(13, "d", 4)}},
      // The update binds three parameters too.
      {"update between",
       {insert(10, "a", 1), insert(11, "b", 2), {RunStep::Update, 10, "z", 7}, insert(12, "c", 3),
        insert(13, "d", 4)}},
      {"delete between",
       {insert(10, "a", 1), insert(11, "b", 2), {RunStep::Delete, 11}, insert(12, "c", 3), insert(13, "d", 4)}},
      // Another text whose parameters are the row's attributes in the row's order.
      {"statement binding the same attributes between",
       {insert(10, "a", 1), insert(11, "b", 2), {RunStep::DeleteBindingAll, 10, "a", 1}, insert(12, "c", 3),
        insert(13, "d", 4)}},
      {"key table between",
       {insert(10, "a", 1), insert(11, "b", 2), {RunStep::KeyTable}, insert(12, "c", 3), insert(13, "d", 4)}},
      {"new transaction",
       {insert(10, "a", 1), insert(11, "b", 2), {RunStep::NewTransaction}, insert(12, "c", 3),
        insert(13, "d", 4)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<int, std::string> expected{{1, "1|pen|3"}, {2, "2|ink  |5"}, {3, "3|paper|9"}};
    stack.context->beginTransaction();
    for (const RunStep& step : c.steps) {
      OVEntity* item = entity("Item");
      std::string key = std::to_string(step.key);
      switch (step.kind) {
        case RunStep::Insert: {
          std::vector<std::pair<std::string, id>> pairs;
          std::string label = "NULL", price = "NULL";
          for (const char* k = step.keys; *k; k++) {
            if (*k == 'i') pairs.emplace_back("itemID", N(step.key));
            if (*k == 'l') {
              pairs.emplace_back("label", S(step.label));
              label = step.label;
            }
            if (*k == 'p') {
              pairs.emplace_back("price", step.price < 0 ? OVNull::class_()->null() : ks::toId(N(step.price)));
              if (step.price >= 0) price = std::to_string(step.price);
            }
          }
          KSDictionary* row = rowInOrder(pairs);
          std::vector<std::string> order;
          for (const auto& pair : pairs) order.push_back(pair.first);
          ASSERT_EQ(keyOrder(row), order);
          stack.channel->insertRow_forEntity(row, entity(step.entity));
          expected[step.key] = key + "|" + label + "|" + price;
          break;
        }
        case RunStep::Select: {
          OVFetchSpecification* fetch =
              OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(
                  item->name(), Q(("itemID = " + key).c_str()), nil);
          stack.channel->selectAttributes_fetchSpecification_lock_entity(item->attributesToFetch(), fetch, NO, item);
          EXPECT_EQ(fetchAll(stack.channel), std::vector<std::string>{expected[step.key]});
          break;
        }
        case RunStep::Update:
          EXPECT_EQ(stack.channel->updateValues_inRowsDescribedByQualifier_entity(
                        dictionaryOf({{"label", S(step.label)}, {"price", N(step.price)}}),
                        Q(("itemID = " + key).c_str()), item),
                    1u);
          expected[step.key] = key + "|" + step.label + "|" + std::to_string(step.price);
          break;
        case RunStep::Delete:
          EXPECT_EQ(stack.channel->deleteRowsDescribedByQualifier_entity(Q(("itemID = " + key).c_str()), item), 1u);
          expected.erase(step.key);
          break;
        case RunStep::DeleteBindingAll: {
          OVSQLExpression* expression = ks::asClass<OVSQLExpression>(stack.adaptor->expressionClass())
              ->expressionForString(S(R"(DELETE FROM "ITEM" WHERE "ITEM_ID" = ? AND "LABEL" = ? AND "PRICE" = ?)"));
          for (auto& [name, value] : std::initializer_list<std::pair<const char*, id>>{
                   {"itemID", N(step.key)}, {"label", S(step.label)}, {"price", N(step.price)}}) {
            KSMutableDictionary* binding = KSMutableDictionary::class_()->dictionary();
            binding->setObject_forKey(item->attributeNamed(S(name)), OVBindVariableAttributeKey);
            binding->setObject_forKey(value, OVBindVariableValueKey);
            binding->setObject_forKey(S(name), OVBindVariableNameKey);
            binding->setObject_forKey(S("?"), OVBindVariablePlaceHolderKey);
            expression->addBindVariableDictionary(binding);
          }
          stack.channel->evaluateExpression(expression);
          expected.erase(step.key);
          break;
        }
        case RunStep::KeyTable:
          EXPECT_NE(stack.channel->primaryKeyForNewRowWithEntity(item), nullptr);
          break;
        case RunStep::NewTransaction:
          stack.context->commitTransaction();
          stack.context->beginTransaction();
          break;
      }
    }
    stack.context->commitTransaction();
    std::vector<std::string> rows;
    for (const auto& [key, row] : expected) rows.push_back(row);
    EXPECT_EQ(tableRows(source), rows);
    odbctest::execute(source, R"(DELETE FROM "ITEM" WHERE "ITEM_ID" >= 10)");
  }
}

// Whoever may watch an insert, or make its text, sees every row's own
// expression: a delegate hearing evaluations, the debug log, a channel
// class overriding evaluateExpression: or _bindInputVariablesWithBindings:,
// and an expression class writing a value as a literal.
TEST_P(ODBCChannelSavingTest, RepeatedInsertsReachEveryoneWatchingThem) {
  enum Watcher { Delegate, Debug, EvaluateOverride, BindOverride, LiteralExpression };
  struct Case {
    const char* name;
    Watcher watcher;
  };
  const Case cases[] = {
      {"delegate", Delegate},
      {"debug log", Debug},
      {"evaluateExpression: overridden", EvaluateOverride},
      {"_bindInputVariablesWithBindings: overridden", BindOverride},
      {"a literal price", LiteralExpression},
  };
  OVEntity* item = entity("Item");
  const int keys[] = {20, 21, 22, 23};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hooksReached.clear();
    stack.evaluated.clear();
    ODBCChannel* channel = stack.channel;
    if (c.watcher == EvaluateOverride || c.watcher == BindOverride) {
      Class cls = ODBCBindingChannel::class_();
      if (c.watcher == EvaluateOverride) cls = ODBCEvaluatingChannel::class_();
      channel = ks::as<ODBCChannel>(ks::asClass<ODBCChannel>(cls)->alloc()->initWithAdaptorContext(stack.context));
      channel->openChannel();
    }
    if (c.watcher == Delegate) stack.watch();
    if (c.watcher == Debug) channel->setDebugEnabled(YES);
    if (c.watcher == LiteralExpression)
      ODBCAdaptor::class_()->setExpressionClassName_adaptorClassName(S("ODBCLiteralPriceExpression"),
                                                                      S("ODBCAdaptor"));
    std::vector<std::string> logged = odbcctx::loggedBy([&] {
      stack.context->beginTransaction();
      for (int key : keys)
        channel->insertRow_forEntity(
            rowInOrder({{"itemID", N(key)}, {"label", S("w" + std::to_string(key))}, {"price", N(key * 10)}}), item);
      stack.context->commitTransaction();
    });
    std::vector<std::string> seen;
    switch (c.watcher) {
      case Delegate:
        seen = stack.evaluated;
        stack.context->setDelegate(nil);
        break;
      case Debug:
        for (const std::string& line : logged)
          if (line.find("evaluateExpression:") != std::string::npos) seen.push_back(line);
        channel->setDebugEnabled(NO);
        break;
      case EvaluateOverride:
      case BindOverride:
        seen = hooksReached;
        channel->closeChannel();
        KSRelease(channel);
        break;
      case LiteralExpression:
        ODBCAdaptor::class_()->setExpressionClassName_adaptorClassName(nil, S("ODBCAdaptor"));
        break;
    }
    if (c.watcher != LiteralExpression) {
      // The label each sighting names, in order.
      std::vector<std::string> labels, expected;
      for (const std::string& sighting : seen) {
        std::string label = "none";
        for (int key : keys)
          if (sighting.find("w" + std::to_string(key)) != std::string::npos) label = "w" + std::to_string(key);
        labels.push_back(label);
      }
      for (int key : keys) expected.push_back("w" + std::to_string(key));
      EXPECT_EQ(labels, expected);
    }
    EXPECT_EQ(tableRows(source), (std::vector<std::string>{"1|pen|3", "2|ink  |5", "3|paper|9", "20|w20|200",
                                                           "21|w21|210", "22|w22|220", "23|w23|230"}));
    odbctest::execute(source, R"(DELETE FROM "ITEM" WHERE "ITEM_ID" >= 10)");
  }
}

// A row keyed by the entity's own name objects, as a save makes its rows.
KSDictionary* savedRow(KSArray* names, int key, const char* label, int price) {
  id values[] = {N(key), S(label), N(price)};
  _OVMKKDInitializer* set = _OVMutableKnownKeyDictionary::class_()->initializerFromKeyArray(names);
  _OVMutableKnownKeyDictionary* row =
      _OVMutableKnownKeyDictionary::class_()->newWithInitializer_objects_zone(set, values, nullptr);
  KSRelease(set);
  return KSAutorelease(row);
}

// An edit of the entity between two rows of a save reaches every row after
// it, though the rows still carry the very key objects of the rows before.
TEST_P(ODBCChannelSavingTest, RepeatedInsertsFollowAnEditOfTheEntity) {
  odbctest::execute(source, R"(ALTER TABLE "ITEM" ADD COLUMN "COST" INTEGER)");
  std::string integer = source == Source::SQLite ? "integer" : "int4";
  auto price = [](OVEntity* e) { return e->attributeNamed(S("price")); };
  struct Case {
    const char* name;
    std::function<void(OVEntity*)> edit;
    const char* third;  // the third row read back as "itemID|label|price|cost"
  };
  const Case cases[] = {
      {"column renamed", [&](OVEntity* e) { price(e)->setColumnName(S("COST")); }, "12|c|NULL|3"},
      {"write format", [&](OVEntity* e) { price(e)->setWriteFormat(S("%P + 100")); }, "12|c|103|NULL"},
      {"attribute replaced",
       [&](OVEntity* e) {
         auto* plist = ks::as<KSDictionary>(
             S("{name = price; columnName = COST; externalType = " + integer +
               "; valueClassName = KSNumber; valueType = i;}")
                 ->propertyList());
         OVAttribute* made = OVAttribute::class_()->alloc()->initWithPropertyList_owner(plist, e)->autorelease();
         e->removeAttribute(price(e));
         e->addAttribute(made);
         made->setColumnName(S("COST"));
       },
       "12|c|NULL|3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model = freshModel();
    OVEntity* item = entity("Item");
    // Built before the first row, as a save builds them.
    item->_attributesToSave_();
    KSMutableArray* names = KSMutableArray::class_()->array();
    for (const char* name : {"itemID", "label", "price"}) names->addObject(item->attributeNamed(S(name))->name());
    stack.context->beginTransaction();
    stack.channel->insertRow_forEntity(savedRow(names, 10, "a", 1), item);
    stack.channel->insertRow_forEntity(savedRow(names, 11, "b", 2), item);
    c.edit(item);
    stack.channel->insertRow_forEntity(savedRow(names, 12, "c", 3), item);
    stack.context->commitTransaction();
    std::vector<std::string> rows;
    for (const odbctest::Row& row :
         odbctest::query(source, R"(SELECT "ITEM_ID", "LABEL", "PRICE", "COST" FROM "ITEM" WHERE "ITEM_ID" >= 10 )"
                                 R"(ORDER BY 1)"))
      rows.push_back(row[0].value_or("NULL") + "|" + row[1].value_or("NULL") + "|" + row[2].value_or("NULL") + "|" +
                     row[3].value_or("NULL"));
    EXPECT_EQ(rows, (std::vector<std::string>{"10|a|1|NULL", "11|b|2|NULL", c.third}));
    odbctest::execute(source, R"(DELETE FROM "ITEM" WHERE "ITEM_ID" >= 10)");
  }
}

// A hook the channel's class, or a parameter column's, is given between
// two rows of a run is reached from the next row on.
TEST_P(ODBCChannelSavingTest, RepeatedInsertsReachAHookAddedBetweenThem) {
  static obrt_method_list* evaluate = ks::makeMethodList({ks::method<lateEvaluateSeen>("evaluateExpression:")});
  static obrt_method_list* take = ks::makeMethodList({ks::method<lateTakeSeen>("takeInputValue:")});
  ownNumberTake = class_lookupMethod(ODBCNumberColumn::class_(), sel_registerName("takeInputValue:"));
  struct Case {
    const char* name;
    Class cls;
    obrt_method_list* hook;
    std::vector<std::string> seen;  // what the hook saw: the labels its expressions name, or the values
  };
  const Case cases[] = {
      {"the channel's evaluateExpression:", ODBCLateEvaluatingChannel::class_(), evaluate, {"w22", "w23"}},
      {"a number column's takeInputValue:", ODBCNumberColumn::class_(), take, {"22", "220", "23", "230"}},
  };
  OVEntity* item = entity("Item");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ODBCChannel* channel = ks::as<ODBCChannel>(
        ks::asClass<ODBCChannel>(ODBCLateEvaluatingChannel::class_())->alloc()->initWithAdaptorContext(stack.context));
    channel->openChannel();
    hooksReached.clear();
    stack.context->beginTransaction();
    for (int key : {20, 21, 22, 23}) {
      if (key == 22) class_addMethods(c.cls, c.hook);
      channel->insertRow_forEntity(
          rowInOrder({{"itemID", N(key)}, {"label", S("w" + std::to_string(key))}, {"price", N(key * 10)}}), item);
    }
    stack.context->commitTransaction();
    class_removeMethods(c.cls, c.hook);
    channel->closeChannel();
    KSRelease(channel);
    std::vector<std::string> seen;
    for (const std::string& sighting : hooksReached) {
      if (c.hook == take) seen.push_back(sighting);
      for (int key : {20, 21, 22, 23})
        if (c.hook == evaluate && sighting.find("w" + std::to_string(key)) != std::string::npos)
          seen.push_back("w" + std::to_string(key));
    }
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(tableRows(source), (std::vector<std::string>{"1|pen|3", "2|ink  |5", "3|paper|9", "20|w20|200",
                                                           "21|w21|210", "22|w22|220", "23|w23|230"}));
    odbctest::execute(source, R"(DELETE FROM "ITEM" WHERE "ITEM_ID" >= 10)");
  }
}

// Every value of a run is converted as its attribute says, also where the
// answer for a row's values was known from the rows before: a conversion
// method given to the attribute, an adaptorValueByConvertingAttributeValue:
// or adaptorValueType given to OVAttribute, an isKindOfClass: given to the
// labels' class, the number columns' getter or what KSNumber's getter sends
// given to the numbers' class, each sees every row from the one it came
// before; a label or a price of
// another class, or an attribute whose value class changed, is refused as
// the attribute refuses it.
TEST_P(ODBCChannelSavingTest, RepeatedInsertsConvertEveryValueAsTheAttributeSays) {
  static obrt_method_list* adaptorValue =
      ks::makeMethodList({ks::method<adaptorValueSeen>("adaptorValueByConvertingAttributeValue:")});
  static obrt_method_list* adaptorValueType =
      ks::makeMethodList({ks::method<adaptorValueTypeSeen>("adaptorValueType")});
  static obrt_method_list* kindOfClass = ks::makeMethodList({ks::method<kindOfClassSeen>("isKindOfClass:")});
  static obrt_method_list* conversion = ks::makeMethodList({ks::method<labelConverted>("labelConverted")});
  static obrt_method_list* getBytes = ks::makeMethodList({ks::method<getBytesSeen>(
      "getBytes:maxLength:filledLength:encoding:allowLossyConversion:range:remainingRange:")});
  static obrt_method_list* intValue = ks::makeMethodList({ks::method<intValueSeen>("intValue")});
  static obrt_method_list* shortValue = ks::makeMethodList({ks::method<shortValueSeen>("shortValue")});
  static obrt_method_list* obrtType = ks::makeMethodList({ks::method<obrtTypeSeen>("obrtType")});
  Class attributes = OVAttribute::class_();
  Class labels = ks::rootFace(S("w20"))->isa;
  // The keys' and prices' class: small numbers are kept in 16 bits.
  Class numbers = ks::rootFace(N(20))->isa;
  ASSERT_EQ(numbers, KSshortNumber::class_());
  ownIntValue = class_lookupMethod(numbers, sel_registerName("intValue"));
  ownShortValue = class_lookupMethod(numbers, sel_registerName("shortValue"));
  ownObrtType = class_lookupMethod(numbers, sel_registerName("obrtType"));
  ownAdaptorValue = class_lookupMethod(attributes, sel_registerName("adaptorValueByConvertingAttributeValue:"));
  ownAdaptorValueType = class_lookupMethod(attributes, sel_registerName("adaptorValueType"));
  ownKindOfClass = class_lookupMethod(labels, sel_registerName("isKindOfClass:"));
  ownGetBytes = class_lookupMethod(
      labels, sel_registerName("getBytes:maxLength:filledLength:encoding:allowLossyConversion:range:remainingRange:"));
  enum Change {
    ConversionMethod,
    AdaptorValue,
    AdaptorValueType,
    KindOfClass,
    GetBytes,
    IntValue,
    ShortValue,
    ObrtType,
    OtherLabel,
    OtherPrice,
    ValueClassEdited,
  };
  struct Case {
    const char* name;
    Change change;
    std::vector<std::string> seen;  // what the recording method saw, in order
    bool refused;                   // the third row fails
  };
  const Case cases[] = {
      {"a conversion method given", ConversionMethod, {"w22", "w23"}, false},
      {"adaptorValueByConvertingAttributeValue: given", AdaptorValue, {"22", "w22", "220", "23", "w23", "230"}, false},
      {"adaptorValueType given", AdaptorValueType, {"itemID", "label", "price", "itemID", "label", "price"}, false},
      {"isKindOfClass: given to the labels' class", KindOfClass, {"w22", "w22", "w23", "w23"}, false},
      {"getBytes: given to the labels' class", GetBytes, {"w22", "w23"}, false},
      // The getter of the number columns, and what KSNumber's sends.
      {"intValue given to the numbers' class", IntValue, {"22", "220", "23", "230"}, false},
      {"shortValue given to the numbers' class", ShortValue, {"22", "220", "23", "230"}, false},
      {"obrtType given to the numbers' class", ObrtType, {"22", "220", "23", "230"}, false},
      {"a label of another class", OtherLabel, {}, true},
      {"a price of another class", OtherPrice, {}, true},
      {"the label's value class edited", ValueClassEdited, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model = freshModel();
    OVEntity* item = entity("Item");
    // Built before the first row, as a save builds them: the entity is seen unedited.
    item->_attributesToSave_();
    OVAttribute* label = item->attributeNamed(S("label"));
    if (c.change == ConversionMethod) class_addMethods(KSString::class_(), conversion);
    hooksReached.clear();
    KSException* failure = nil;
    stack.context->beginTransaction();
    KS_DURING
      for (int key : {20, 21, 22, 23}) {
        id labelValue = ks::toId(S("w" + std::to_string(key)));
        id priceValue = ks::toId(N(key * 10));
        if (key == 22) {
          if (c.change == ConversionMethod) label->setAdaptorValueConversionMethodName(S("labelConverted"));
          if (c.change == AdaptorValue) class_addMethods(attributes, adaptorValue);
          if (c.change == AdaptorValueType) class_addMethods(attributes, adaptorValueType);
          if (c.change == KindOfClass) class_addMethods(labels, kindOfClass);
          if (c.change == GetBytes) class_addMethods(labels, getBytes);
          if (c.change == IntValue) class_addMethods(numbers, intValue);
          if (c.change == ShortValue) class_addMethods(numbers, shortValue);
          if (c.change == ObrtType) class_addMethods(numbers, obrtType);
          if (c.change == OtherLabel) labelValue = ks::toId(N(key));
          if (c.change == OtherPrice) priceValue = ks::toId(S("22"));
          if (c.change == ValueClassEdited) label->setValueClassName(S("KSData"));
        }
        stack.channel->insertRow_forEntity(
            rowInOrder({{"itemID", N(key)}, {"label", labelValue}, {"price", priceValue}}), item);
      }
    KS_HANDLER
      failure = KSAutorelease(KSRetain(localException));
    KS_ENDHANDLER
    if (c.change == AdaptorValue) class_removeMethods(attributes, adaptorValue);
    if (c.change == AdaptorValueType) class_removeMethods(attributes, adaptorValueType);
    if (c.change == KindOfClass) class_removeMethods(labels, kindOfClass);
    if (c.change == GetBytes) class_removeMethods(labels, getBytes);
    if (c.change == IntValue) class_removeMethods(numbers, intValue);
    if (c.change == ShortValue) class_removeMethods(numbers, shortValue);
    if (c.change == ObrtType) class_removeMethods(numbers, obrtType);
    if (c.change == ConversionMethod) class_removeMethods(KSString::class_(), conversion);
    std::vector<std::string> rows{"1|pen|3", "2|ink  |5", "3|paper|9", "20|w20|200", "21|w21|210"};
    if (failure) {
      stack.context->rollbackTransaction();
      rows.resize(3);
    } else {
      stack.context->commitTransaction();
      rows.insert(rows.end(), {"22|w22|220", "23|w23|230"});
    }
    EXPECT_EQ(failure != nil, c.refused);
    if (failure) {
      EXPECT_NE(text(failure->reason()).find("unable to convert value of class"), std::string::npos)
          << text(failure->reason());
    }
    EXPECT_EQ(hooksReached, c.seen);
    EXPECT_EQ(tableRows(source), rows);
    odbctest::execute(source, R"(DELETE FROM "ITEM" WHERE "ITEM_ID" >= 10)");
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, ODBCChannelSavingTest, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace

}  // namespace odbc_channel_saving_test
