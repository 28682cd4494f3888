// The helpers of the ODBCContext tests and their two small classes: the
// delegate that answers from a DelegateScript and the listener of the
// transaction notifications. Each keeps a pointer to what the test owns and
// never outlives it.
#include "adaptors/odbc/tests/odbc_context_fixtures.h"

#include <dlfcn.h>

#include <mutex>
#include <regex>
#include <set>

#include "adaptors/odbc/ODBCAdaptor.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

struct ODBCContextTestDelegate : KSObject {
  KS_CLASS_FACE(ODBCContextTestDelegate)
  odbcctx::DelegateScript* _script;
};

struct ODBCContextTestListener : KSObject {
  KS_CLASS_FACE(ODBCContextTestListener)
  std::vector<std::string>* _names;
};

namespace odbcctx {

namespace {

// The handles freed since the last forgetFreedConnections.
std::mutex freedLock;
std::set<void*>& freedConnections() {
  static std::set<void*> freed;
  return freed;
}

}  // namespace

bool wasFreed(void* connection) {
  std::lock_guard<std::mutex> held(freedLock);
  return freedConnections().count(connection) != 0;
}

void forgetFreedConnections() {
  std::lock_guard<std::mutex> held(freedLock);
  freedConnections().clear();
}

}  // namespace odbcctx

// Found before the driver manager's by every caller in the program, the
// adaptor included; notes the handle and frees it with the real call.
extern "C" SQLRETURN SQL_API SQLFreeConnect(SQLHDBC connection) {
  using Free = SQLRETURN(SQL_API*)(SQLHDBC);
  static Free real = reinterpret_cast<Free>(dlsym(RTLD_NEXT, "SQLFreeConnect"));
  {
    std::lock_guard<std::mutex> held(odbcctx::freedLock);
    odbcctx::freedConnections().insert(connection);
  }
  return real(connection);
}

namespace odbcctx {

namespace {

std::vector<std::string>* capture = nullptr;

void captureLine(const char* line, uint32_t length, BOOL) {
  if (!capture) return;
  std::string text(line, length);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  capture->push_back(text);
}

}  // namespace

std::vector<std::string> loggedBy(const std::function<void()>& block) {
  std::vector<std::string> lines;
  capture = &lines;
  KSLogCStringFunction previous = _KSLogCStringFunction();
  _KSSetLogCStringFunction(captureLine);
  try {
    block();
  } catch (...) {
    _KSSetLogCStringFunction(previous);
    capture = nullptr;
    throw;
  }
  _KSSetLogCStringFunction(previous);
  capture = nullptr;
  return lines;
}

ODBCAdaptor* adaptorWith(KSDictionary* connectionDictionary) {
  ODBCAdaptor* adaptor = ks::as<ODBCAdaptor>(ODBCAdaptor::class_()->alloc()->initWithName(ks::str<"ODBC">())->autorelease());
  if (connectionDictionary) adaptor->setConnectionDictionary(connectionDictionary);
  return adaptor;
}

ODBCContext* contextOf(ODBCAdaptor* adaptor) { return ks::as<ODBCContext>(adaptor->createAdaptorContext()); }

SQLRETURN runOn(ODBCContext* context, const std::string& sql) {
  SQLHSTMT statement = SQL_NULL_HSTMT;
  if (SQLAllocStmt(context->odbcDatabaseConnection(), &statement) != SQL_SUCCESS) return SQL_ERROR;
  SQLRETURN rc = SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                               static_cast<SQLINTEGER>(sql.size()));
  SQLFreeStmt(statement, SQL_DROP);
  return rc;
}

SQLUINTEGER autocommitOf(void* connection) {
  SQLULEN value = 99;
  SQLGetConnectOption(connection, SQL_AUTOCOMMIT, &value);
  return static_cast<SQLUINTEGER>(value);
}

namespace {

BOOL answer(ODBCContextTestDelegate* self, SEL cmd, OVAdaptorContext*) {
  DelegateScript* script = self->_script;
  std::string name = sel_getName(cmd);
  script->heard.push_back(name);
  if (name == "adaptorContextShouldConnect:") return script->shouldConnect;
  if (name == "adaptorContextShouldBegin:") return script->shouldBegin;
  if (name == "adaptorContextShouldCommit:") return script->shouldCommit;
  return script->shouldRollback;
}

void hear(ODBCContextTestDelegate* self, SEL cmd, OVAdaptorContext*) { self->_script->heard.push_back(sel_getName(cmd)); }

void heard(ODBCContextTestListener* self, SEL, KSNotification* notification) {
  self->_names->push_back(text(notification->name()));
}

}  // namespace

void SourceTest::SetUp() {
  pool_ = KSAutoreleasePool::class_()->alloc()->init();
  dictionary_ = odbctest::connectionDictionary(GetParam());
}

void SourceTest::TearDown() { pool_->release(); }

ODBCAdaptor* SourceTest::adaptor() { return adaptorWith(dictionary_); }

ODBCContext* SourceTest::connectedContext() {
  ODBCContext* context = contextOf(adaptor());
  context->odbcConnect();
  return context;
}

std::string SourceTest::connectionStringWith(const std::string& key, const std::string& value) {
  std::string string = text(ks::as<KSString>(dictionary_->objectForKey(ks::str<"connectionString">())));
  return std::regex_replace(string, std::regex("(^|;)" + key + "=[^;]*", std::regex::icase), "$1" + key + "=" + value);
}

long long SourceTest::count(const std::string& table) {
  return std::stoll(odbctest::query(GetParam(), "SELECT COUNT(*) FROM " + table).at(0).at(0).value());
}

id delegateWith(DelegateScript* script) {
  ODBCContextTestDelegate* delegate = ODBCContextTestDelegate::class_()->alloc()->init()->autorelease();
  delegate->_script = script;
  return ks::toId(delegate);
}

Listening::Listening(id object) {
  ODBCContextTestListener* listener = ODBCContextTestListener::class_()->alloc()->init();
  listener->_names = &names;
  listener_ = ks::toId(listener);
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  for (KSString* name : {OVAdaptorContextBeginTransactionNotification, OVAdaptorContextCommitTransactionNotification,
                         OVAdaptorContextRollbackTransactionNotification})
    center->addObserver_selector_name_object(listener_, ks::sel<"heard:">(), name, object);
}

Listening::~Listening() {
  KSNotificationCenter::class_()->defaultCenter()->removeObserver(listener_);
  KSRelease(listener_);
}

}  // namespace odbcctx

KS_CLASS_DEFINITION(ODBCContextTestDelegate, KSObject);
KS_REGISTER_CLASS(ODBCContextTestDelegate,
                  {
                      ks::method<odbcctx::answer>("adaptorContextShouldConnect:"),
                      ks::method<odbcctx::answer>("adaptorContextShouldBegin:"),
                      ks::method<odbcctx::hear>("adaptorContextDidBegin:"),
                      ks::method<odbcctx::answer>("adaptorContextShouldCommit:"),
                      ks::method<odbcctx::hear>("adaptorContextDidCommit:"),
                      ks::method<odbcctx::answer>("adaptorContextShouldRollback:"),
                      ks::method<odbcctx::hear>("adaptorContextDidRollback:"),
                  });
KS_CLASS_DEFINITION(ODBCContextTestListener, KSObject);
KS_REGISTER_CLASS(ODBCContextTestListener, {ks::method<odbcctx::heard>("heard:")});
