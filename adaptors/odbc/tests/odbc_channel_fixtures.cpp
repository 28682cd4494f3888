// The channel tests' stack, delegate and helpers. The delegate writes into
// the log of the stack that made it and never outlives it.
#include "adaptors/odbc/tests/odbc_channel_fixtures.h"

#include "adaptors/odbc/tests/odbc_context_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovcontrol/OVNull.h"

namespace {

using ks::sel;

void note(ODBCChannelTestDelegate* self, const char* what) {
  if (self->_log) self->_log->push_back(what);
}

void willFetchRow(ODBCChannelTestDelegate* self, SEL, id) { note(self, "willFetchRow"); }
void didFetchRow(ODBCChannelTestDelegate* self, SEL, id, id) { note(self, "didFetchRow"); }
void didFinishFetching(ODBCChannelTestDelegate* self, SEL, id) { note(self, "didFinishFetching"); }
BOOL shouldEvaluate(ODBCChannelTestDelegate* self, SEL, id, id) {
  note(self, "shouldEvaluate");
  return !self->_refuseEvaluation;
}
void didEvaluate(ODBCChannelTestDelegate* self, SEL, id, id expression) {
  note(self, "didEvaluate");
  if (self->_evaluated) self->_evaluated->push_back(odbcctx::text(ks::rootFace(expression)->description()));
}
BOOL shouldSelect(ODBCChannelTestDelegate* self, SEL, id, id, id, BOOL, id) {
  note(self, "shouldSelect");
  return !self->_refuseSelection;
}
void didSelect(ODBCChannelTestDelegate* self, SEL, id, id, id, BOOL, id) { note(self, "didSelect"); }
BOOL shouldConnect(ODBCChannelTestDelegate* self, SEL, id) { return !self->_refuseConnection; }
void didBegin(ODBCChannelTestDelegate* self, SEL, id) { note(self, "didBegin"); }
void didCommit(ODBCChannelTestDelegate* self, SEL, id) { note(self, "didCommit"); }
void didRollback(ODBCChannelTestDelegate* self, SEL, id) { note(self, "didRollback"); }

}  // namespace

KS_CLASS_DEFINITION(ODBCChannelTestDelegate, KSObject);
KS_REGISTER_CLASS(ODBCChannelTestDelegate,
                  {
                      ks::method<willFetchRow>("adaptorChannelWillFetchRow:"),
                      ks::method<didFetchRow>("adaptorChannel:didFetchRow:"),
                      ks::method<didFinishFetching>("adaptorChannelDidFinishFetching:"),
                      ks::method<shouldEvaluate>("adaptorChannel:shouldEvaluateExpression:"),
                      ks::method<didEvaluate>("adaptorChannel:didEvaluateExpression:"),
                      ks::method<shouldSelect>("adaptorChannel:shouldSelectAttributes:fetchSpecification:lock:entity:"),
                      ks::method<didSelect>("adaptorChannel:didSelectAttributes:fetchSpecification:lock:entity:"),
                      ks::method<shouldConnect>("adaptorContextShouldConnect:"),
                      ks::method<didBegin>("adaptorContextDidBegin:"),
                      ks::method<didCommit>("adaptorContextDidCommit:"),
                      ks::method<didRollback>("adaptorContextDidRollback:"),
                  });

namespace channeltest {

KSString* S(const std::string& text) { return KSString::class_()->stringWithCString(text.c_str()); }

std::string valueText(id value) {
  if (!value) return "<missing>";
  if (ks::rootFace(value)->isKindOfClass(OVNull::class_())) return "NULL";
  return odbcctx::text(ks::rootFace(value)->description());
}

std::map<std::string, std::string> entriesOf(KSDictionary* dictionary) {
  std::map<std::string, std::string> entries;
  KSArray* keys = dictionary->allKeys();
  for (uint32_t i = 0, n = keys->count(); i < n; i++) {
    KSString* key = ks::as<KSString>(keys->objectAtIndex(i));
    entries[odbcctx::text(key)] = valueText(dictionary->objectForKey(key));
  }
  return entries;
}

Stack::Stack(odbctest::Source source, KSDictionary* dictionary) {
  adaptor = ks::as<ODBCAdaptor>(ODBCAdaptor::class_()->alloc()->initWithName(ks::str<"ODBC">()));
  adaptor->setConnectionDictionary(dictionary ? dictionary : odbctest::connectionDictionary(source));
  context = KSRetain(ks::as<ODBCContext>(adaptor->createAdaptorContext()));
  channel = KSRetain(ks::as<ODBCChannel>(context->createAdaptorChannel()));
  delegate = ODBCChannelTestDelegate::class_()->alloc()->init();
  delegate->_log = &log;
  delegate->_evaluated = &evaluated;
}

Stack::~Stack() {
  if (channel->isOpen()) channel->closeChannel();
  context->setDelegate(nil);
  KSRelease(channel);
  KSRelease(context);
  KSRelease(adaptor);
  delegate->_log = nullptr;
  delegate->_evaluated = nullptr;
  KSRelease(delegate);
}

void Stack::watch() { context->setDelegate(delegate); }

OVAttribute* attribute(const char* name, const char* valueClassName, const char* valueType, uint32_t width) {
  OVAttribute* made = OVAttribute::class_()->alloc()->init()->autorelease();
  made->setName(KSString::class_()->stringWithCString(name));
  made->setColumnName(KSString::class_()->stringWithCString(name));
  made->setValueClassName(KSString::class_()->stringWithCString(valueClassName));
  if (valueType) made->setValueType(KSString::class_()->stringWithCString(valueType));
  made->setWidth(width);
  return made;
}

}  // namespace channeltest
