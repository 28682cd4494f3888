// Stored procedures through OracleChannel on the stand-in: the block text
// each call sends, out, in-out and result values answered (numbers as
// decimals), inputs missing from the values bound as null, the delegate's
// say, a returned cursor fetched through the channel, and the return
// values kept across statements run after the call.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "adaptors/oracle/OracleChannel.h"
#include "adaptors/oracle/OracleColumn.h"
#include "adaptors/oracle/OracleContext.h"
#include "adaptors/oracle/OracleSQLExpression.h"
#include "adaptors/oracle/tests/oracle_dictionary_fixture.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovaccess/model/tests/relationship_fixtures.h"
#include "ovcontrol/OVNull.h"
#include "platform/sqlstandin/Control.h"
#include "runtime/ks_cast.h"

using namespace oratest;

// Answers the channel's stored-procedure questions with what a test set,
// nil meaning "go on", and notes each question.
struct OracleProcedureTestDelegate : KSObject {
  KS_CLASS_FACE(OracleProcedureTestDelegate)
  KSDictionary* _values;       // replaces the values of a call
  KSDictionary* _constructed;  // answers before the values are read
  KSDictionary* _returned;     // answers after the values are read
  std::vector<std::string>* _heard;
};

namespace {

void note(OracleProcedureTestDelegate* self, const std::string& what) {
  if (self->_heard) self->_heard->push_back(what);
}
KSDictionary* shouldExecute(OracleProcedureTestDelegate* self, SEL, id, OVStoredProcedure* procedure, KSDictionary*) {
  note(self, "shouldExecute " + describe(procedure->name()));
  return self->_values;
}
void didExecute(OracleProcedureTestDelegate* self, SEL, id, OVStoredProcedure* procedure, KSDictionary* values) {
  note(self, "didExecute " + describe(procedure->name()) + " " + describe(values));
}
KSDictionary* shouldConstruct(OracleProcedureTestDelegate* self, SEL, id) {
  note(self, "shouldConstruct");
  return self->_constructed;
}
KSDictionary* shouldReturn(OracleProcedureTestDelegate* self, SEL, id, KSDictionary* values) {
  note(self, "shouldReturn " + describe(values));
  return self->_returned;
}

}  // namespace

KS_CLASS_DEFINITION(OracleProcedureTestDelegate, KSObject);
KS_REGISTER_CLASS(OracleProcedureTestDelegate,
                  {
                      ks::method<shouldExecute>("adaptorChannel:shouldExecuteStoredProcedure:withValues:"),
                      ks::method<didExecute>("adaptorChannel:didExecuteStoredProcedure:withValues:"),
                      ks::method<shouldConstruct>("adaptorChannelShouldConstructStoredProcedureReturnValues:"),
                      ks::method<shouldReturn>("adaptorChannel:shouldReturnValuesForStoredProcedure:"),
                  });

namespace {

using Values = std::map<std::string, std::string>;
using Strings = std::vector<std::string>;
using sqlstandin::Control;

struct Argument {
  const char* name;
  const char* type;
  OVParameterDirection direction;
};

OVStoredProcedure* procedure(const char* name, const char* externalName, std::initializer_list<Argument> arguments) {
  OVStoredProcedure* made = OVStoredProcedure::class_()->alloc()->initWithName(S(name))->autorelease();
  made->setExternalName(S(externalName));
  KSMutableArray* list = KSMutableArray::class_()->array();
  auto* columns = OracleColumn::class_();
  for (const Argument& argument : arguments) {
    OVAttribute* attribute = columns->attributeWithName_columnName_externalType_externalLength_precision_scale_nullable(
        S(argument.name), S(argument.name), S(argument.type), 22, 0, 0, YES);
    attribute->setParameterDirection(argument.direction);
    list->addObject(attribute);
  }
  made->setArguments(list);
  return made;
}

OVStoredProcedure* functionF() {
  return procedure("F", "SCOTT.F",
                   {{"returnValue", "NUMBER", OVOutParameter}, {"A", "NUMBER", OVInParameter},
                    {"B", "NUMBER", OVInOutParameter}});
}

KSDictionary* numbers(std::initializer_list<std::pair<const char*, int>> pairs) {
  KSMutableDictionary* made = KSMutableDictionary::class_()->dictionary();
  for (auto& [key, value] : pairs) made->setObject_forKey(KSNumber::class_()->numberWithInt(value), S(key));
  return made;
}

Values valuesOf(KSDictionary* dictionary) {
  Values values;
  if (!dictionary) return values;
  KSArray* keys = dictionary->allKeys();
  for (uint32_t i = 0; i < keys->count(); i++) {
    id key = keys->objectAtIndex(i);
    values[describe(key)] = describe(dictionary->objectForKey(key));
  }
  return values;
}

// The statements the stand-in was given that begin a block.
std::vector<std::string> blocksSent() {
  std::vector<std::string> blocks;
  for (const sqlstandin::LogEntry& entry : Control::instance().statementLog())
    if (entry.original.rfind("begin", 0) == 0) blocks.push_back(entry.original);
  return blocks;
}

class OracleStoredProcedureTest : public OracleDictionaryTest {
 protected:
  void SetUp() override {
    OracleDictionaryTest::SetUp();
    createDictionary();
    Control::instance().reset();
  }
};

TEST_F(OracleStoredProcedureTest, CallsSendOneBlockAndAnswerTheOutValues) {
  struct Case {
    OVStoredProcedure* procedure;
    KSDictionary* values;
    std::string block;
    Values returned;
  };
  const Case cases[] = {
      {functionF(), numbers({{"A", 3}, {"B", 4}}), "begin :returnValue := SCOTT.F ( A => :A, B => :B ); end;",
       {{"returnValue", "7.5"}, {"B", "8"}}},
      {procedure("P", "P", {}), nil, "begin  P ; end;", {}},
      // N is missing from the values: bound as null.
      {procedure("NOTE", "NOTE", {{"N", "NUMBER", OVInParameter}, {"TEXT", "VARCHAR2", OVOutParameter}}),
       numbers({{"other", 1}}), "begin  NOTE ( N => :N, TEXT => :TEXT ); end;", {{"TEXT", "null"}}},
      {procedure("NOTE", "NOTE", {{"N", "NUMBER", OVInParameter}, {"TEXT", "VARCHAR2", OVOutParameter}}),
       numbers({{"N", 1}}), "begin  NOTE ( N => :N, TEXT => :TEXT ); end;", {{"TEXT", "given"}}},
  };
  for (const Case& test : cases) {
    Control::instance().reset();
    channel->executeStoredProcedure_withValues(test.procedure, test.values);
    EXPECT_EQ(describe(channel->_lastStatementParsed), test.block);
    KSDictionary* returned = channel->returnValuesForLastStoredProcedureInvocation();
    ASSERT_NE(returned, nullptr) << test.block;
    EXPECT_EQ(valuesOf(returned), test.returned) << test.block;
    EXPECT_EQ(context->transactionNestingLevel(), 0);
  }
  Control::instance().reset();
  channel->executeStoredProcedure_withValues(functionF(), numbers({{"A", 3}, {"B", 4}}));
  EXPECT_EQ(blocksSent(), std::vector<std::string>{"begin :returnValue := SCOTT.F ( A => :A, B => :B ); end;"});
  KSDictionary* returned = channel->returnValuesForLastStoredProcedureInvocation();
  for (const char* name : {"returnValue", "B"})
    EXPECT_TRUE(ks::rootFace(returned->objectForKey(S(name)))->isKindOfClass(KSDecimalNumber::class_())) << name;
}

TEST_F(OracleStoredProcedureTest, TheDebugLineShowsTheCall) {
  channel->setDebugEnabled(YES);
  std::vector<std::string> lines =
      reltest::loggedBy([&] { channel->executeStoredProcedure_withValues(procedure("P", "P", {}), nil); });
  channel->setDebugEnabled(NO);
  ASSERT_FALSE(lines.empty());
  const std::string& line = lines.front();
  EXPECT_EQ(line.find(" *** <OracleChannel: "), 0u) << line;
  const std::string call = "> executeStoredProcedure:{externalName = P; name = P; } withValues:*nil*";
  ASSERT_GE(line.size(), call.size());
  EXPECT_EQ(line.substr(line.size() - call.size()), call) << line;
}

TEST_F(OracleStoredProcedureTest, TheReturnValuesOutliveStatementsRunAfterTheCall) {
  channel->executeStoredProcedure_withValues(functionF(), numbers({{"A", 1}, {"B", 2}}));
  const Values expected = {{"returnValue", "3.5"}, {"B", "4"}};
  // A query fetched through the channel and a dictionary query: neither
  // is the procedure.
  exec("select DNAME from DEPT");
  channel->setAttributesToFetch(channel->describeResults());
  while (channel->fetchRowWithZone(nullptr)) {
  }
  EXPECT_EQ(valuesOf(channel->returnValuesForLastStoredProcedureInvocation()), expected);
  channel->arrayOfDictForSQLString(
      ks::asClass<OVSQLExpression>(OracleSQLExpression::class_())->expressionForString(S("select ENAME from EMP")));
  EXPECT_EQ(valuesOf(channel->returnValuesForLastStoredProcedureInvocation()), expected);
  // The next call's values replace them; a failing call leaves none.
  channel->executeStoredProcedure_withValues(functionF(), numbers({{"A", 1}, {"B", 5}}));
  EXPECT_EQ(valuesOf(channel->returnValuesForLastStoredProcedureInvocation()),
            (Values{{"returnValue", "6.5"}, {"B", "10"}}));
  Raised failed = raisedBy([&] { channel->executeStoredProcedure_withValues(procedure("NONE", "NONE", {}), nil); });
  EXPECT_EQ(failed.name, "OVGeneralAdaptorException");
  EXPECT_EQ(channel->returnValuesForLastStoredProcedureInvocation(), nullptr);
}

TEST_F(OracleStoredProcedureTest, NamesGoIntoTheBlockQuotedOrAreRefused) {
  struct Case {
    OVStoredProcedure* procedure;
    const char* block;  // nullptr: refused before the server hears of it
    const char* raised;
  };
  const Case cases[] = {
      {procedure("P", "P; delete from DEPT", {}), "begin  \"P; delete from DEPT\" ; end;", "OVGeneralAdaptorException"},
      {procedure("P", "SCOTT.P(1)", {}), "begin  \"SCOTT\".\"P(1)\" ; end;", "OVGeneralAdaptorException"},
      {procedure("NOTE", "NOTE", {{"N", "NUMBER", OVInParameter}, {"X => 1, TEXT", "VARCHAR2", OVOutParameter}}),
       nullptr, "KSInvalidArgumentException"},
      {procedure("P", "", {}), nullptr, "KSInvalidArgumentException"},
  };
  for (const Case& test : cases) {
    Control::instance().reset();
    Raised raised = raisedBy([&] { channel->executeStoredProcedure_withValues(test.procedure, nil); });
    EXPECT_EQ(raised.name, test.raised);
    EXPECT_EQ(blocksSent(), test.block ? Strings{test.block} : Strings{}) << raised.reason;
    EXPECT_EQ(context->transactionNestingLevel(), 0);
  }
  auto connection = connect();
  EXPECT_EQ(column(*connection, "select count(*) from DEPT"), Strings{"2"});
}

TEST_F(OracleStoredProcedureTest, TheDelegateReplacesValuesAndAnswers) {
  std::vector<std::string> heard;
  OracleProcedureTestDelegate* delegate = OracleProcedureTestDelegate::class_()->alloc()->init()->autorelease();
  delegate->_heard = &heard;
  channel->setDelegate(delegate);
  delegate->_values = numbers({{"A", 10}, {"B", 1}});
  channel->executeStoredProcedure_withValues(functionF(), numbers({{"A", 3}, {"B", 4}}));
  delegate->_values = nil;
  EXPECT_EQ(valuesOf(channel->returnValuesForLastStoredProcedureInvocation()),
            (Values{{"returnValue", "11.5"}, {"B", "2"}}));
  EXPECT_EQ(heard, (std::vector<std::string>{"shouldExecute F", "didExecute F {A = 10; B = 1; }", "shouldConstruct",
                                             "shouldReturn {B = 2; returnValue = 11.5; }"}));
  delegate->_constructed = numbers({{"made", 1}});
  EXPECT_EQ(valuesOf(channel->returnValuesForLastStoredProcedureInvocation()), (Values{{"made", "1"}}));
  delegate->_constructed = nil;
  delegate->_returned = numbers({{"replaced", 2}});
  EXPECT_EQ(valuesOf(channel->returnValuesForLastStoredProcedureInvocation()), (Values{{"replaced", "2"}}));
  channel->setDelegate(nil);
}

TEST_F(OracleStoredProcedureTest, AReturnedCursorIsFetchedThroughTheChannel) {
  OVStoredProcedure* rows =
      procedure("EMP_ROWS", "EMP_ROWS", {{"DEPTNO", "NUMBER", OVInParameter}, {"RC", "REFCURSOR", OVOutParameter}});
  OracleCursorArea* own = channel->_cda;
  struct Case {
    bool cancel;
    std::vector<std::string> names;
  };
  for (const Case& test : {Case{false, {"JONES", "FORD"}}, Case{true, {"JONES"}}}) {
    channel->executeStoredProcedure_withValues(rows, numbers({{"DEPTNO", 20}}));
    EXPECT_EQ(blocksSent().back(), "begin  EMP_ROWS ( DEPTNO => :DEPTNO, RC => :RC ); end;");
    ASSERT_TRUE(channel->isFetchInProgress());
    EXPECT_NE(channel->_cda, own);
    Raised busy = raisedBy([&] { exec("select DNAME from DEPT"); });
    EXPECT_EQ(busy.name, "KSInternalInconsistencyException");
    KSArray* described = channel->describeResults();
    ASSERT_EQ(described->count(), 2u);
    channel->setAttributesToFetch(described);
    std::vector<std::string> names;
    KSString* key = ks::as<OVAttribute>(described->objectAtIndex(1))->name();
    while (KSDictionary* row = channel->fetchRowWithZone(nullptr)) {
      names.push_back(describe(row->objectForKey(key)));
      if (test.cancel) {
        channel->cancelFetch();
        break;
      }
    }
    EXPECT_EQ(names, test.names);
    EXPECT_FALSE(channel->isFetchInProgress());
    EXPECT_EQ(channel->_cda, own);
    EXPECT_EQ(channel->_extraCda, nullptr);
    // The cursor is no return value.
    EXPECT_EQ(valuesOf(channel->returnValuesForLastStoredProcedureInvocation()), Values{});
    exec("update DEPT set DNAME = DNAME where DEPTNO = 10");
    EXPECT_EQ(channel->_cda->rowsProcessed, 1u);
  }
}

}  // namespace
