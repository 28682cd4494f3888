// Stored procedures through the ODBC channel: described from the catalog,
// called with the call escape and their values read back, on PostgreSQL's
// functions (SQLite's driver has no procedures), with the delegate's say.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "adaptors/odbc/tests/odbc_channel_fixtures.h"
#include "adaptors/odbc/tests/odbc_context_fixtures.h"
#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVStoredProcedure.h"

namespace odbc_stored_procedure_test {

using channeltest::S;
using channeltest::Stack;
using channeltest::valueText;
using odbcctx::text;
using odbctest::Source;

// Answers the channel's stored-procedure questions with what a test set,
// nil meaning "go on", and notes each question.
struct ODBCProcedureTestDelegate : KSObject {
  KS_CLASS_FACE(ODBCProcedureTestDelegate)
  KSDictionary* _values;        // replaces the values of a call
  KSDictionary* _constructed;   // answers before the values are read
  KSDictionary* _returned;      // answers after the values are read
  std::vector<std::string>* _heard;
};

namespace {

void note(ODBCProcedureTestDelegate* self, const std::string& what) {
  if (self->_heard) self->_heard->push_back(what);
}
KSDictionary* shouldExecute(ODBCProcedureTestDelegate* self, SEL, id, OVStoredProcedure* procedure, KSDictionary*) {
  note(self, std::string("shouldExecute ").append(text(procedure->name())));
  return self->_values;
}
void didExecute(ODBCProcedureTestDelegate* self, SEL, id, OVStoredProcedure* procedure, KSDictionary* values) {
  std::string line = std::string("didExecute ").append(text(procedure->name())).append(" ");
  note(self, line.append(text(ks::rootFace(values)->description())));
}
KSDictionary* shouldConstruct(ODBCProcedureTestDelegate* self, SEL, id) {
  note(self, "shouldConstruct");
  return self->_constructed;
}
KSDictionary* shouldReturn(ODBCProcedureTestDelegate* self, SEL, id, KSDictionary* values) {
  note(self, std::string("shouldReturn ").append(values ? text(ks::rootFace(values)->description()) : "nil"));
  return self->_returned;
}

}  // namespace

KS_CLASS_DEFINITION(ODBCProcedureTestDelegate, KSObject);
KS_REGISTER_CLASS(ODBCProcedureTestDelegate,
                  {
                      ks::method<shouldExecute>("adaptorChannel:shouldExecuteStoredProcedure:withValues:"),
                      ks::method<didExecute>("adaptorChannel:didExecuteStoredProcedure:withValues:"),
                      ks::method<shouldConstruct>("adaptorChannelShouldConstructStoredProcedureReturnValues:"),
                      ks::method<shouldReturn>("adaptorChannel:shouldReturnValuesForStoredProcedure:"),
                  });

namespace {

using Strings = std::vector<std::string>;
using Values = std::map<std::string, std::string>;

KSArray* arrayOf(const Strings& list) {
  KSMutableArray* array = KSMutableArray::class_()->array();
  for (const std::string& item : list) array->addObject(S(item));
  return array;
}

KSDictionary* numbers(const std::map<std::string, int>& values) {
  KSMutableDictionary* dictionary = KSMutableDictionary::class_()->dictionary();
  for (auto& [key, value] : values) dictionary->setObject_forKey(KSNumber::class_()->numberWithInt(value), S(key));
  return dictionary;
}

// A dictionary of values as text, nil as an entry "<nil>".
Values valuesOf(KSDictionary* dictionary) {
  return dictionary ? channeltest::entriesOf(dictionary) : Values{{"<nil>", ""}};
}

// "column name direction" of each argument, by column name.
Strings argumentsOf(OVStoredProcedure* procedure) {
  std::map<std::string, std::string> byColumn;
  KSArray* arguments = procedure->arguments();
  for (uint32_t i = 0, n = arguments ? arguments->count() : 0; i < n; i++) {
    OVAttribute* argument = ks::as<OVAttribute>(arguments->objectAtIndex(i));
    static const char* const directions[] = {"void", "in", "out", "in-out"};
    byColumn[text(argument->columnName())] =
        text(argument->columnName()) + " " + text(argument->name()) + " " + directions[argument->parameterDirection()];
  }
  Strings out;
  for (auto& [column, line] : byColumn) out.push_back(line);
  return out;
}

std::vector<std::string> fetchedNumbers(Stack& stack) {
  std::vector<std::string> rows;
  while (KSMutableDictionary* row = stack.channel->fetchRowWithZone(nullptr)) {
    KSArray* values = row->allValues();
    EXPECT_EQ(values->count(), 1u);
    rows.push_back(valueText(values->objectAtIndex(0)));
  }
  return rows;
}

class ODBCStoredProcedure : public testing::Test {
 protected:
  ks::AutoreleasePool pool;
  Stack stack{Source::PostgreSQL};
  OVModel* model = nullptr;

  void SetUp() override {
    for (const char* sql : {
             R"(CREATE FUNCTION add_mul(a integer, b integer) RETURNS integer AS 'SELECT a + b * 10' LANGUAGE sql)",
             R"(CREATE FUNCTION addxmul(x integer) RETURNS integer AS 'SELECT x' LANGUAGE sql)",
             R"(CREATE FUNCTION g() RETURNS SETOF integer AS 'VALUES (1), (2)' LANGUAGE sql)",
             R"(CREATE FUNCTION bump(INOUT n integer, step integer) AS 'SELECT n + step' LANGUAGE sql)",
             R"(CREATE FUNCTION split(a integer, OUT lo integer, OUT hi integer) AS 'SELECT a - 1, a + 1')"
             R"( LANGUAGE sql)",
             R"(CREATE FUNCTION setf(lo integer, hi integer) RETURNS SETOF integer)"
             R"( AS 'SELECT generate_series(lo, hi)' LANGUAGE sql)",
             R"(CREATE FUNCTION "a""b"(x integer) RETURNS integer AS 'SELECT x * 2' LANGUAGE sql)"})
      odbctest::execute(Source::PostgreSQL, sql);
    stack.watch();
    stack.channel->openChannel();
    model = OVModel::class_()->alloc()->init()->autorelease();
    model->setConnectionDictionary(stack.adaptor->connectionDictionary());
    stack.channel->addStoredProceduresNamed_toModel(arrayOf({"add_mul", "g", "bump", "split", "setf", "a\"b"}), model);
  }
  OVStoredProcedure* procedure(const char* name) { return model->storedProcedureNamed(S(name)); }
  // The statement of the last expression the channel evaluated.
  std::string lastStatement() { return stack.evaluated.empty() ? "" : stack.evaluated.back(); }
};

TEST_F(ODBCStoredProcedure, NamesHoldTheFixturesFunctions) {
  Strings names;
  KSArray* described = stack.channel->describeStoredProcedureNames();
  for (uint32_t i = 0; i < described->count(); i++) names.push_back(text(ks::as<KSString>(described->objectAtIndex(i))));
  for (const char* name : {"add_mul", "addxmul", "g", "bump", "setf", "a\"b"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  EXPECT_FALSE(stack.channel->isFetchInProgress());
  EXPECT_EQ(stack.context->transactionNestingLevel(), 0);
}

TEST_F(ODBCStoredProcedure, ArgumentsAreDescribedWithTheirPositionsAndDirections) {
  // Asked for add_mul as a pattern, the driver would add addxmul's x.
  EXPECT_EQ(argumentsOf(procedure("add_mul")), (Strings{"00000 returnValue out", "00001 a in", "00002 b in"}));
  EXPECT_EQ(text(procedure("add_mul")->externalName()), "add_mul");
  EXPECT_EQ(argumentsOf(procedure("g")), Strings{"00001 argument1 void"}) << "its result column";
  EXPECT_EQ(argumentsOf(procedure("bump")), (Strings{"00001 n in-out", "00002 step in"}));
  Strings setf = argumentsOf(procedure("setf"));
  ASSERT_EQ(setf.size(), 3u);
  EXPECT_EQ(setf[0].substr(6, 3), "lo ");
  EXPECT_EQ(setf[1].substr(6, 3), "hi ");
  EXPECT_EQ(setf[2], "00003 argument3 void") << "the result column takes a position";
  ASSERT_NE(procedure("a_b"), nil) << "named with its model object name";
  EXPECT_EQ(text(procedure("a_b")->externalName()), "a\"b");
}

TEST_F(ODBCStoredProcedure, AFunctionIsCalledWithItsReturnValueFirst) {
  struct Case {
    const char* title;
    std::map<std::string, int> values;
    std::string evaluated, returned;
  };
  for (const Case& c :
       {Case{"both values", {{"a", 2}, {"b", 3}},
             R"(<ODBCSQLExpression: "{ ? = call "add_mul"(?, ?) }" withBindings:(1:<null>(returnValue), 2:2(a), 3:3(b))>)",
             "32"},
        Case{"b missing, bound as NULL", {{"a", 2}},
             R"(<ODBCSQLExpression: "{ ? = call "add_mul"(?, ?) }" withBindings:(1:<null>(returnValue), 2:2(a), 3:<null>(b))>)",
             "NULL"}}) {
    SCOPED_TRACE(c.title);
    stack.channel->executeStoredProcedure_withValues(procedure("add_mul"), numbers(c.values));
    EXPECT_EQ(lastStatement(), c.evaluated);
    EXPECT_FALSE(stack.channel->isFetchInProgress());
    EXPECT_EQ(valuesOf(stack.channel->returnValuesForLastStoredProcedureInvocation()),
              (Values{{"returnValue", c.returned}}));
    EXPECT_EQ(stack.channel->returnValuesForLastStoredProcedureInvocation(), nil) << "the bindings were taken";
  }
  EXPECT_EQ(stack.context->transactionNestingLevel(), 0);
}

TEST_F(ODBCStoredProcedure, ANameHoldingAQuoteIsCalledQuoted) {
  stack.channel->executeStoredProcedure_withValues(procedure("a_b"), numbers({{"x", 21}}));
  EXPECT_EQ(lastStatement(), R"(<ODBCSQLExpression: "{ ? = call "a""b"(?) }" withBindings:(1:<null>(returnValue), 2:21(x))>)");
  EXPECT_EQ(valuesOf(stack.channel->returnValuesForLastStoredProcedureInvocation()), (Values{{"returnValue", "42"}}));
}

TEST_F(ODBCStoredProcedure, RowsComeFirstThenTheValues) {
  // Without parameters: its result column is no parameter.
  stack.channel->executeStoredProcedure_withValues(procedure("g"), nil);
  EXPECT_EQ(lastStatement(), R"(<ODBCSQLExpression: "{ call "g" }">)");
  EXPECT_TRUE(stack.channel->isFetchInProgress());
  EXPECT_EQ(fetchedNumbers(stack), (Strings{"1", "2"}));
  EXPECT_EQ(stack.channel->returnValuesForLastStoredProcedureInvocation(), nil) << "no bindings, no values";

  // Its own two parameters only, the result column left out.
  stack.channel->executeStoredProcedure_withValues(procedure("setf"), numbers({{"lo", 2}, {"hi", 4}}));
  EXPECT_EQ(lastStatement(), R"(<ODBCSQLExpression: "{ call "setf"(?, ?) }" withBindings:(1:2(lo), 2:4(hi))>)");
  EXPECT_EQ(stack.channel->returnValuesForLastStoredProcedureInvocation(), nil) << "rows pending";
  EXPECT_EQ(fetchedNumbers(stack), (Strings{"2", "3", "4"}));
  EXPECT_EQ(valuesOf(stack.channel->returnValuesForLastStoredProcedureInvocation()), Values{});

  // An in-out parameter is filled at the call, which also answers a row.
  stack.channel->executeStoredProcedure_withValues(procedure("bump"), numbers({{"n", 5}, {"step", 2}}));
  EXPECT_EQ(lastStatement(), R"(<ODBCSQLExpression: "{ call "bump"(?, ?) }" withBindings:(1:5(n), 2:2(step))>)");
  EXPECT_TRUE(stack.channel->isFetchInProgress());
  EXPECT_EQ(stack.channel->returnValuesForLastStoredProcedureInvocation(), nil) << "its row pending";
  EXPECT_EQ(fetchedNumbers(stack), Strings{"7"});
  EXPECT_EQ(valuesOf(stack.channel->returnValuesForLastStoredProcedureInvocation()), (Values{{"n", "7"}}))
      << "the in-only step is absent";

  // Two out parameters, the second the call's third parameter but its
  // result set's second column.
  stack.channel->executeStoredProcedure_withValues(procedure("split"), numbers({{"a", 5}}));
  EXPECT_EQ(lastStatement(),
            R"(<ODBCSQLExpression: "{ call "split"(?, ?, ?) }" withBindings:(1:5(a), 2:<null>(lo), 3:<null>(hi))>)");
  size_t rows = 0;
  while (stack.channel->fetchRowWithZone(nullptr)) rows++;
  EXPECT_EQ(rows, 1u) << "lo and hi as a row";
  EXPECT_EQ(valuesOf(stack.channel->returnValuesForLastStoredProcedureInvocation()), (Values{{"hi", "6"}, {"lo", "4"}}));
  EXPECT_EQ(stack.context->transactionNestingLevel(), 0);
}

TEST_F(ODBCStoredProcedure, TheDelegateReplacesValuesAndAnswers) {
  std::vector<std::string> heard;
  ODBCProcedureTestDelegate* delegate = ODBCProcedureTestDelegate::class_()->alloc()->init()->autorelease();
  delegate->_heard = &heard;
  stack.channel->setDelegate(delegate);

  delegate->_values = numbers({{"a", 1}, {"b", 1}});
  stack.channel->executeStoredProcedure_withValues(procedure("add_mul"), numbers({{"a", 5}, {"b", 5}}));
  delegate->_values = nil;
  EXPECT_EQ(valuesOf(stack.channel->returnValuesForLastStoredProcedureInvocation()), (Values{{"returnValue", "11"}}))
      << "called with the replacement";
  EXPECT_EQ(heard, (Strings{"shouldExecute add_mul", "didExecute add_mul {a = 1; b = 1; }", "shouldConstruct",
                            "shouldReturn {returnValue = 11; }"}));

  heard.clear();
  stack.channel->executeStoredProcedure_withValues(procedure("add_mul"), numbers({{"a", 1}, {"b", 2}}));
  delegate->_constructed = numbers({{"made", 1}});
  EXPECT_EQ(valuesOf(stack.channel->returnValuesForLastStoredProcedureInvocation()), (Values{{"made", "1"}}));
  delegate->_constructed = nil;
  delegate->_returned = numbers({{"replaced", 2}});
  EXPECT_EQ(valuesOf(stack.channel->returnValuesForLastStoredProcedureInvocation()), (Values{{"replaced", "2"}}))
      << "the bindings are still kept";
  delegate->_returned = nil;
  EXPECT_EQ(valuesOf(stack.channel->returnValuesForLastStoredProcedureInvocation()), (Values{{"returnValue", "21"}}));
  EXPECT_EQ(heard, (Strings{"shouldExecute add_mul", "didExecute add_mul {a = 1; b = 2; }", "shouldConstruct",
                            "shouldConstruct", "shouldReturn {returnValue = 21; }", "shouldConstruct",
                            "shouldReturn {returnValue = 21; }"}));
  stack.channel->setDelegate(nil);
}

TEST(ODBCStoredProcedureSQLite, TheDriverHasNoProcedures) {
  ks::AutoreleasePool pool;
  Stack stack(Source::SQLite);
  stack.channel->openChannel();
  EXPECT_EQ(stack.channel->describeStoredProcedureNames()->count(), 0u);
  EXPECT_FALSE(stack.channel->isFetchInProgress());
}

}  // namespace

}  // namespace odbc_stored_procedure_test
