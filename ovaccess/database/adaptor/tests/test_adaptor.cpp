// The test adaptor's classes and its Script. Every request goes through
// Script::call first, so it is logged (and counted) before it can fail; a
// channel is fetching from a select until fetchRowWithZone: answers nil or
// the fetch is cancelled, and _pendingRows holds exactly the rows not yet read.
#include "test_adaptor.h"

#include <algorithm>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVQualifier.h"
#include "test_sql_expression.h"

namespace testadaptor {

using ks::sel;

Script::~Script() {
  for (Failure& failure : failures_) {
    KSRelease(failure.name);
    KSRelease(failure.userInfo);
  }
  for (KSArray* rows : resultSets_) KSRelease(rows);
  KSRelease(returnValues);
}

void Script::addResultSet(const std::vector<KSDictionary*>& rows) {
  std::vector<id> objects(rows.begin(), rows.end());
  resultSets_.push_back(
      KSArray::class_()->alloc()->initWithObjects_count(objects.data(), static_cast<uint32_t>(objects.size())));
}

void Script::failAt(const std::string& selector, uint32_t nth, KSString* name, const std::string& reason,
                    id userInfo) {
  failures_.push_back({selector, nth, KSRetain(name ? name : OVGeneralAdaptorException), reason, KSRetain(userInfo)});
}

void Script::setReturnValues(KSDictionary* values) {
  KSRetain(values);
  KSRelease(returnValues);
  returnValues = values;
}

void Script::call(const std::string& selector, const std::string& arguments, bool quiet) {
  if (onCall) onCall(selector);
  uint32_t count = ++calls[selector];
  if (!quiet) log.push_back(arguments.empty() ? selector : selector + " " + arguments);
  for (const Failure& failure : failures_)
    if (failure.selector == selector && failure.nth == count)
      KSException::class_()
          ->exceptionWithName_reason_userInfo(failure.name, KSString::class_()->stringWithCString(failure.reason.c_str()),
                                              failure.userInfo)
          ->raise();
}

KSArray* Script::takeResultSet() {
  if (resultSets_.empty()) return KSArray::class_()->array();
  KSArray* rows = resultSets_.front();
  resultSets_.pop_front();
  return rows->autorelease();
}

std::string argumentText(id object) {
  if (!object) return "nil";
  if (!ks::rootFace(object)->isKindOfClass(KSDictionary::class_())) return text(ks::rootFace(object)->description());
  KSDictionary* dictionary = ks::as<KSDictionary>(object);
  std::vector<std::pair<std::string, std::string>> entries;
  KSArray* keys = dictionary->allKeys();
  for (uint32_t i = 0, n = keys->count(); i < n; i++) {
    id key = keys->objectAtIndex(i);
    entries.emplace_back(argumentText(key), argumentText(dictionary->objectForKey(key)));
  }
  std::sort(entries.begin(), entries.end());
  std::string out = "{";
  for (size_t i = 0; i < entries.size(); i++)
    out += (i ? "; " : "") + entries[i].first + " = " + entries[i].second;
  return out + "}";
}

namespace {

std::string nameOf(id object) { return text(ks::send<KSString*>(object, sel<"name">())); }

// ---- TestAdaptor.

TestAdaptor* adaptorInitWithName(TestAdaptor* self, SEL, KSString* name) {
  self = ks::sendSuper<TestAdaptor*>(&TestAdaptor::_obrt_class, self, sel<"initWithName:">(), name);
  if (self) self->_script = new Script();
  return self;
}

void adaptorDealloc(TestAdaptor* self, SEL) {
  delete self->_script;
  ks::sendSuper<void>(&TestAdaptor::_obrt_class, self, sel<"dealloc">());
}

OVAdaptorContext* createAdaptorContext(TestAdaptor* self, SEL) {
  return TestAdaptorContext::class_()->alloc()->initWithAdaptor(self)->autorelease();
}

Class defaultExpressionClass(TestAdaptor*, SEL) { return TestSQLExpression::class_(); }
BOOL testAdaptorIsValidQualifierType(TestAdaptor*, SEL, KSString*, OVModel*) { return YES; }

void assertConnectionDictionaryIsValid(TestAdaptor* self, SEL) {
  self->script().call("assertConnectionDictionaryIsValid");
}

// ---- TestAdaptorContext: the protocol every concrete context follows.

BOOL contextAsks(OVAdaptorContext* self, uint32_t bit, SEL question) {
  return !(self->_delegateRespondsTo & bit) || ks::send<BOOL>(self->_delegate, question, self);
}

void contextTells(OVAdaptorContext* self, uint32_t bit, SEL news) {
  if (self->_delegateRespondsTo & bit) ks::send<void>(self->_delegate, news, self);
}

void beginTransaction(TestAdaptorContext* self, SEL) {
  if (!contextAsks(self, OVAdaptorContext::kDelegateShouldBegin, sel<"adaptorContextShouldBegin:">())) return;
  self->script().call("beginTransaction");
  self->transactionDidBegin();
  contextTells(self, OVAdaptorContext::kDelegateDidBegin, sel<"adaptorContextDidBegin:">());
}

void commitTransaction(TestAdaptorContext* self, SEL) {
  if (!contextAsks(self, OVAdaptorContext::kDelegateShouldCommit, sel<"adaptorContextShouldCommit:">())) return;
  self->script().call("commitTransaction");
  self->transactionDidCommit();
  contextTells(self, OVAdaptorContext::kDelegateDidCommit, sel<"adaptorContextDidCommit:">());
}

void rollbackTransaction(TestAdaptorContext* self, SEL) {
  if (!contextAsks(self, OVAdaptorContext::kDelegateShouldRollback, sel<"adaptorContextShouldRollback:">()))
    return;
  self->script().call("rollbackTransaction");
  self->transactionDidRollback();
  contextTells(self, OVAdaptorContext::kDelegateDidRollback, sel<"adaptorContextDidRollback:">());
}

BOOL canNestTransactions(TestAdaptorContext*, SEL) { return NO; }

OVAdaptorChannel* createAdaptorChannel(TestAdaptorContext* self, SEL) {
  return TestAdaptorChannel::class_()->alloc()->initWithAdaptorContext(self)->autorelease();
}

// ---- TestAdaptorChannel.

bool channelAnswers(OVAdaptorChannel* self, uint32_t bit) { return self->_delegateRespondsTo & bit; }

void endFetch(TestAdaptorChannel* self) {
  self->_fetching = NO;
  KSRelease(self->_pendingRows);
  self->_pendingRows = nil;
}

void channelDealloc(TestAdaptorChannel* self, SEL) {
  KSRelease(self->_attributesToFetch);
  KSRelease(self->_pendingRows);
  ks::sendSuper<void>(&TestAdaptorChannel::_obrt_class, self, sel<"dealloc">());
}

BOOL testAdaptorIsOpen(TestAdaptorChannel* self, SEL) { return self->_open; }

void openChannel(TestAdaptorChannel* self, SEL) {
  self->script().call("openChannel");
  self->_open = YES;
}

void closeChannel(TestAdaptorChannel* self, SEL) {
  self->script().call("closeChannel");
  endFetch(self);
  self->_open = NO;
}

void insertRow(TestAdaptorChannel* self, SEL, KSDictionary* row, OVEntity* entity) {
  self->script().call("insertRow:forEntity:", nameOf(entity) + " " + argumentText(row));
}

uint32_t nextCount(Script& script) {
  if (script.counts.empty()) return 1;
  uint32_t count = script.counts.front();
  script.counts.pop_front();
  return count;
}

uint32_t updateRows(TestAdaptorChannel* self, SEL, KSDictionary* values, OVQualifier* qualifier, OVEntity* entity) {
  self->script().call("updateValues:inRowsDescribedByQualifier:entity:",
                      nameOf(entity) + " " + argumentText(values) + " " + argumentText(qualifier));
  return nextCount(self->script());
}

uint32_t deleteRows(TestAdaptorChannel* self, SEL, OVQualifier* qualifier, OVEntity* entity) {
  self->script().call("deleteRowsDescribedByQualifier:entity:", nameOf(entity) + " " + argumentText(qualifier));
  return nextCount(self->script());
}

void selectAttributes(TestAdaptorChannel* self, SEL, KSArray* attributes, OVFetchSpecification* fetch, BOOL lock,
                      OVEntity* entity) {
  SEL should = sel<"adaptorChannel:shouldSelectAttributes:fetchSpecification:lock:entity:">();
  if (channelAnswers(self, OVAdaptorChannel::kDelegateShouldSelectAttributes) &&
      !ks::send<BOOL>(self->_delegate, should, self, attributes, fetch, lock, entity))
    return;
  std::string names;
  for (uint32_t i = 0, n = attributes->count(); i < n; i++)
    names += (i ? ", " : "") + nameOf(attributes->objectAtIndex(i));
  self->script().call("selectAttributes:fetchSpecification:lock:entity:",
                      nameOf(entity) + " (" + names + ")" + (lock ? " lock " : " ") + argumentText(fetch->qualifier()));
  self->setAttributesToFetch(attributes);
  endFetch(self);
  self->_pendingRows = self->script().takeResultSet()->mutableCopy();
  self->_fetching = YES;
  if (channelAnswers(self, OVAdaptorChannel::kDelegateDidSelectAttributes))
    ks::send<void>(self->_delegate, sel<"adaptorChannel:didSelectAttributes:fetchSpecification:lock:entity:">(),
                   self, attributes, fetch, lock, entity);
}

void evaluateExpression(TestAdaptorChannel* self, SEL, OVSQLExpression* expression) {
  if (channelAnswers(self, OVAdaptorChannel::kDelegateShouldEvaluateExpression) &&
      !ks::send<BOOL>(self->_delegate, sel<"adaptorChannel:shouldEvaluateExpression:">(), self, expression))
    return;
  self->script().call("evaluateExpression:", argumentText(expression->statement()));
  if (channelAnswers(self, OVAdaptorChannel::kDelegateDidEvaluateExpression))
    ks::send<void>(self->_delegate, sel<"adaptorChannel:didEvaluateExpression:">(), self, expression);
}

BOOL isFetchInProgress(TestAdaptorChannel* self, SEL) { return self->_fetching; }
KSArray* attributesToFetch(TestAdaptorChannel* self, SEL) { return self->_attributesToFetch; }

void setAttributesToFetch(TestAdaptorChannel* self, SEL, KSArray* attributes) {
  KSRetain(attributes);
  KSRelease(self->_attributesToFetch);
  self->_attributesToFetch = attributes;
}

KSMutableDictionary* fetchRowWithZone(TestAdaptorChannel* self, SEL, KSZone* zone) {
  self->script().call("fetchRowWithZone:", "", true);
  if (!self->_fetching) return nil;
  if (channelAnswers(self, OVAdaptorChannel::kDelegateWillFetchRow))
    ks::send<void>(self->_delegate, sel<"adaptorChannelWillFetchRow:">(), self);
  if (!self->_pendingRows->count()) {
    endFetch(self);
    if (channelAnswers(self, OVAdaptorChannel::kDelegateDidFinishFetching))
      ks::send<void>(self->_delegate, sel<"adaptorChannelDidFinishFetching:">(), self);
    return nil;
  }
  KSDictionary* scripted = ks::as<KSDictionary>(self->_pendingRows->objectAtIndex(0));
  KSArray* attributes = self->_attributesToFetch;
  std::vector<id> values(attributes->count());
  for (uint32_t i = 0; i < values.size(); i++)
    values[i] = scripted->objectForKey(ks::as<OVAttribute>(attributes->objectAtIndex(i))->name());
  KSMutableDictionary* row = self->dictionaryWithObjects_forAttributes_zone(values.data(), attributes, zone);
  self->_pendingRows->removeObjectAtIndex(0);
  if (channelAnswers(self, OVAdaptorChannel::kDelegateDidFetchRow))
    ks::send<void>(self->_delegate, sel<"adaptorChannel:didFetchRow:">(), self, row);
  return row;
}

void cancelFetch(TestAdaptorChannel* self, SEL) {
  self->script().call("cancelFetch");
  endFetch(self);
}

KSDictionary* primaryKeyForNewRow(TestAdaptorChannel* self, SEL, OVEntity* entity) {
  Script& script = self->script();
  script.call("primaryKeyForNewRowWithEntity:", nameOf(entity));
  KSArray* keys = entity->primaryKeyAttributes();
  KSMutableDictionary* key = KSMutableDictionary::class_()->dictionaryWithCapacity(keys->count());
  for (uint32_t i = 0, n = keys->count(); i < n; i++)
    key->setObject_forKey(KSNumber::class_()->numberWithLongLong(script.nextPrimaryKey++),
                          ks::as<OVAttribute>(keys->objectAtIndex(i))->name());
  return key;
}

void executeStoredProcedure(TestAdaptorChannel* self, SEL, OVStoredProcedure* procedure, KSDictionary* values) {
  if (channelAnswers(self, OVAdaptorChannel::kDelegateShouldExecuteStoredProcedure)) {
    KSDictionary* replaced = ks::send<KSDictionary*>(
        self->_delegate, sel<"adaptorChannel:shouldExecuteStoredProcedure:withValues:">(), self, procedure, values);
    if (replaced) values = replaced;
  }
  self->script().call("executeStoredProcedure:withValues:", nameOf(procedure) + " " + argumentText(values));
  if (channelAnswers(self, OVAdaptorChannel::kDelegateDidExecuteStoredProcedure))
    ks::send<void>(self->_delegate, sel<"adaptorChannel:didExecuteStoredProcedure:withValues:">(), self, procedure,
                   values);
}

KSDictionary* returnValues(TestAdaptorChannel* self, SEL) {
  if (channelAnswers(self, OVAdaptorChannel::kDelegateShouldConstructStoredProcedureReturnValues)) {
    KSDictionary* made = ks::send<KSDictionary*>(
        self->_delegate, sel<"adaptorChannelShouldConstructStoredProcedureReturnValues:">(), self);
    if (made) return made;
  }
  Script& script = self->script();
  script.call("returnValuesForLastStoredProcedureInvocation");
  KSDictionary* values = script.returnValues ? script.returnValues : KSDictionary::class_()->dictionary();
  if (channelAnswers(self, OVAdaptorChannel::kDelegateShouldReturnValuesForStoredProcedure)) {
    KSDictionary* replaced = ks::send<KSDictionary*>(
        self->_delegate, sel<"adaptorChannel:shouldReturnValuesForStoredProcedure:">(), self, values);
    if (replaced) values = replaced;
  }
  return values;
}

}  // namespace

TestAdaptor* newAdaptor(OVModel* model) {
  TestAdaptor* adaptor = TestAdaptor::class_()->alloc()->initWithName(ks::str<"Test">())->autorelease();
  if (model) adaptor->setConnectionDictionary(model->connectionDictionary());
  return adaptor;
}

TestStack::TestStack(OVModel* model) {
  adaptor = KSRetain(newAdaptor(model));
  context = KSRetain(ks::as<TestAdaptorContext>(adaptor->createAdaptorContext()));
  channel = KSRetain(ks::as<TestAdaptorChannel>(context->createAdaptorChannel()));
}

TestStack::~TestStack() {
  KSRelease(channel);
  KSRelease(context);
  KSRelease(adaptor);
}

}  // namespace testadaptor

testadaptor::Script& TestAdaptorContext::script() { return ks::as<TestAdaptor>(_adaptor)->script(); }
testadaptor::Script& TestAdaptorChannel::script() { return ks::as<TestAdaptorContext>(_context)->script(); }

using namespace testadaptor;

KS_CLASS_DEFINITION(TestAdaptor, OVAdaptor);
KS_REGISTER_CLASS(TestAdaptor, {
                                   ks::method<adaptorInitWithName>("initWithName:"),
                                   ks::method<adaptorDealloc>("dealloc"),
                                   ks::method<createAdaptorContext>("createAdaptorContext"),
                                   ks::method<defaultExpressionClass>("defaultExpressionClass"),
                                   ks::method<testAdaptorIsValidQualifierType>("isValidQualifierType:model:"),
                                   ks::method<assertConnectionDictionaryIsValid>(
                                       "assertConnectionDictionaryIsValid"),
                               });
KS_CLASS_DEFINITION(TestAdaptorContext, OVAdaptorContext);
KS_REGISTER_CLASS(TestAdaptorContext, {
                                          ks::method<beginTransaction>("beginTransaction"),
                                          ks::method<commitTransaction>("commitTransaction"),
                                          ks::method<rollbackTransaction>("rollbackTransaction"),
                                          ks::method<canNestTransactions>("canNestTransactions"),
                                          ks::method<createAdaptorChannel>("createAdaptorChannel"),
                                      });
KS_CLASS_DEFINITION(TestAdaptorChannel, OVAdaptorChannel);
KS_REGISTER_CLASS(TestAdaptorChannel,
                  {
                      ks::method<channelDealloc>("dealloc"),
                      ks::method<testAdaptorIsOpen>("isOpen"),
                      ks::method<openChannel>("openChannel"),
                      ks::method<closeChannel>("closeChannel"),
                      ks::method<insertRow>("insertRow:forEntity:"),
                      ks::method<updateRows>("updateValues:inRowsDescribedByQualifier:entity:"),
                      ks::method<deleteRows>("deleteRowsDescribedByQualifier:entity:"),
                      ks::method<selectAttributes>("selectAttributes:fetchSpecification:lock:entity:"),
                      ks::method<evaluateExpression>("evaluateExpression:"),
                      ks::method<isFetchInProgress>("isFetchInProgress"),
                      ks::method<attributesToFetch>("describeResults"),
                      ks::method<fetchRowWithZone>("fetchRowWithZone:"),
                      ks::method<setAttributesToFetch>("setAttributesToFetch:"),
                      ks::method<attributesToFetch>("attributesToFetch"),
                      ks::method<cancelFetch>("cancelFetch"),
                      ks::method<primaryKeyForNewRow>("primaryKeyForNewRowWithEntity:"),
                      ks::method<executeStoredProcedure>("executeStoredProcedure:withValues:"),
                      ks::method<returnValues>("returnValuesForLastStoredProcedureInvocation"),
                  });
