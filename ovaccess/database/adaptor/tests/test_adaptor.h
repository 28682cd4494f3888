// The test adaptor of the database layer's tests: TestAdaptor, its
// TestAdaptorContext and TestAdaptorChannel, which talk to no database. They
// write every request into a log, serve scripted result sets and update and
// delete counts, and raise a chosen exception at the nth request of a
// chosen operation. One Script, owned by the adaptor, serves all its
// contexts and channels, so the log shows their requests in order.
//
//   testadaptor::TestStack stack(model);          // adaptor, context, channel
//   stack.script().addResultSet({rowOf({{"id", n1}})});
//   stack.script().failAt("insertRow:forEntity:", 2);   // OVGeneralAdaptorException
//   stack.channel->openChannel();
//   ... stack.script().log  // {"openChannel", "beginTransaction", ...}
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"

struct KSArray;
struct KSDictionary;
struct KSMutableArray;
struct KSString;
struct OVModel;

namespace testadaptor {

// What the test adaptor does when asked, and what it was asked.
struct Script {
  Script() = default;
  ~Script();  // releases what it holds
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  // Every request, in order: the selector, then a space and its arguments
  // when it has any ("insertRow:forEntity: EMP {ENAME = Smith; ID = 1}").
  // Dictionaries are written with their keys sorted, qualifiers and other
  // objects by their description. fetchRowWithZone: is counted, not logged.
  std::vector<std::string> log;
  // How often each selector was asked, fetchRowWithZone: included.
  std::map<std::string, uint32_t> calls;

  // Rows (keyed by attribute name) served by the next select not yet served.
  void addResultSet(const std::vector<KSDictionary*>& rows);
  // Counts answered by the update and delete primitives, in turn; 1 once
  // none is left.
  std::deque<uint32_t> counts;
  // The nth request (1 = the first) of selector raises name with reason and
  // userInfo instead of doing anything, and is still logged.
  void failAt(const std::string& selector, uint32_t nth, KSString* name = nullptr,
              const std::string& reason = "scripted failure", id userInfo = nil);
  // Answered by returnValuesForLastStoredProcedureInvocation (an empty
  // dictionary when nil).
  void setReturnValues(KSDictionary* values);
  // Called with the selector of every request before it is logged.
  std::function<void(const std::string&)> onCall;
  // The value the next primary key attribute gets from
  // primaryKeyForNewRowWithEntity:, counting up.
  long long nextPrimaryKey = 1;

  // For the adaptor's own classes: logs the request (unless quiet) and
  // raises when it is scripted to fail.
  void call(const std::string& selector, const std::string& arguments = "", bool quiet = false);
  KSArray* takeResultSet();  // autoreleased; empty when none is scripted
  KSDictionary* returnValues = nullptr;

 private:
  struct Failure {
    std::string selector;
    uint32_t nth;
    KSString* name;  // retained
    std::string reason;
    id userInfo;  // retained
  };
  std::vector<Failure> failures_;
  std::deque<KSArray*> resultSets_;  // retained
};

// The text the log gives an argument: nil as "nil", a dictionary with its
// keys sorted, anything else by its description.
std::string argumentText(id object);

}  // namespace testadaptor

// The adaptor: makes TestAdaptorContexts and owns the Script. Every
// external type may be qualified on; assertConnectionDictionaryIsValid is
// a logged request, so a test can make it fail.
struct TestAdaptor : OVAdaptor {
  KS_CLASS_FACE(TestAdaptor)
  KS_INIT_AS_FACE(OVAdaptor, initWithName)
  testadaptor::Script* _script;  // owned

  testadaptor::Script& script() { return *_script; }
};

// Transactions are logged and announced; every delegate hook of the
// context protocol is honoured. Nested transactions are not offered.
struct TestAdaptorContext : OVAdaptorContext {
  KS_CLASS_FACE(TestAdaptorContext)

  testadaptor::Script& script();
};

// Serves the scripted rows through dictionaryWithObjects:forAttributes:zone:
// and the scripted counts; the statements it is asked to evaluate are only
// logged, and it never opens an internal transaction of its own, so the
// nesting level moves only by what the test or the caller begins.
struct TestAdaptorChannel : OVAdaptorChannel {
  KS_CLASS_FACE(TestAdaptorChannel)
  BOOL _open;
  BOOL _fetching;
  KSArray* _attributesToFetch;  // retained
  KSMutableArray* _pendingRows;  // retained: the rest of the result set being fetched

  testadaptor::Script& script();
};

namespace testadaptor {

// A new test adaptor (autoreleased) named "Test" with the model's
// connection dictionary (none for nil).
TestAdaptor* newAdaptor(OVModel* model = nullptr);

// A test adaptor with one context and one channel of it, all retained until
// the stack goes (the channel first). The channel is not opened.
class TestStack {
 public:
  explicit TestStack(OVModel* model = nullptr);
  ~TestStack();
  TestStack(const TestStack&) = delete;
  TestStack& operator=(const TestStack&) = delete;

  Script& script() { return adaptor->script(); }

  TestAdaptor* adaptor;
  TestAdaptorContext* context;
  TestAdaptorChannel* channel;
};

}  // namespace testadaptor
