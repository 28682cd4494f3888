// What the channel's tests share: an adaptor, context and channel on a
// fresh database of a source, a delegate that writes every call it gets
// from the channel and the context into one log, fetched values as text,
// and attributes made by hand. What a block raised comes from the context's
// fixtures (odbcctx::raisedBy).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "adaptors/odbc/ODBCAdaptor.h"
#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCContext.h"
#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "keelson/objects/KSObject.h"

struct KSDictionary;
struct KSString;
struct OVAttribute;

// Logs "willFetchRow", "didFetchRow", "shouldEvaluate", "didEvaluate",
// "shouldSelect", "didSelect", "didFinishFetching" from the channel and
// "didBegin", "didCommit", "didRollback" from the context; answers YES to
// every question (the context's shouldConnect too, which it does not log)
// unless told to refuse.
struct ODBCChannelTestDelegate : KSObject {
  KS_CLASS_FACE(ODBCChannelTestDelegate)
  std::vector<std::string>* _log;  // not owned
  std::vector<std::string>* _evaluated;  // not owned: each evaluated expression's description
  BOOL _refuseEvaluation;
  BOOL _refuseSelection;
  BOOL _refuseConnection;
};

namespace channeltest {

KSString* S(const std::string& text);

// A fetched value as text: its description, "NULL" for the null object,
// "<missing>" for nil.
std::string valueText(id value);

// A dictionary's entries, each key's text with valueText of its value.
std::map<std::string, std::string> entriesOf(KSDictionary* dictionary);

// An ODBCAdaptor on dictionary (the source's own when nil), with one
// context and one channel of it, retained until the stack goes. The
// channel is not opened. log receives the delegate's calls once
// watch() has set it as the context's (and so the channel's) delegate.
class Stack {
 public:
  explicit Stack(odbctest::Source source, KSDictionary* dictionary = nullptr);
  ~Stack();
  Stack(const Stack&) = delete;
  Stack& operator=(const Stack&) = delete;

  void watch();

  ODBCAdaptor* adaptor;
  ODBCContext* context;
  ODBCChannel* channel;
  ODBCChannelTestDelegate* delegate;
  std::vector<std::string> log;
  std::vector<std::string> evaluated;  // the description of each expression the delegate heard evaluated
};

// A column attribute without an entity: valueType may be null.
OVAttribute* attribute(const char* name, const char* valueClassName, const char* valueType, uint32_t width);

}  // namespace channeltest
