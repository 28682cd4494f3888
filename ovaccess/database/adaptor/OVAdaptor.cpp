// The instance side of OVAdaptor: its life, the connection dictionary, the
// contexts it lists without retaining them, the delegate, fetched-value
// conversion, the database encoding and the abstract operations. _encoding
// is 0 until it was determined once; _contexts holds one non-retaining
// KSValue per live context, oldest first.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/collections/KSValue.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString+Encodings.h"
#include "ovaccess/database/adaptor/_OVAdaptorSupport.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVModel.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVNull.h"

namespace {

using ks::sel;

constexpr uint32_t processValueFlag = 1u << 0;

// ---- Life.

id initWithName(OVAdaptor* self, SEL, KSString* name) {
  self = ks::sendSuper<OVAdaptor*>(&OVAdaptor::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->_name = ks::as<KSString>(name->copy());
  self->_contexts = KSMutableArray::class_()->alloc()->init();
  return self;
}

void dealloc(OVAdaptor* self, SEL) {
  KSRelease(self->_name);
  KSRelease(self->_connectionDictionary);
  KSRelease(self->_contexts);
  KSRelease(self->_expressionClassName);
  ks::sendSuper<void>(&OVAdaptor::_obrt_class, self, sel<"dealloc">());
}

// ---- Accessors.

KSString* name(OVAdaptor* self, SEL) { return self->_name; }
KSDictionary* connectionDictionary(OVAdaptor* self, SEL) { return self->_connectionDictionary; }
id delegate(OVAdaptor* self, SEL) { return self->_delegate; }

void setConnectionDictionary(OVAdaptor* self, SEL cmd, KSDictionary* dictionary) {
  if (self->hasOpenChannels())
    ks::raise(KSInvalidArgumentException, "*** -%s:connection dictionary cannot be set while there are open channels",
              sel_getName(cmd));
  KSDictionary* old = self->_connectionDictionary;
  self->_connectionDictionary = ks::as<KSDictionary>(dictionary->copy());
  KSAutorelease(old);
}

void setDelegate(OVAdaptor* self, SEL, id delegate) {
  self->_delegate = delegate;
  bool answers = delegate && ks::rootFace(delegate)->respondsToSelector(sel<"adaptor:fetchedValueForValue:attribute:">());
  self->_delegateRespondsTo = answers ? processValueFlag : 0;
}

// ---- Contexts.

KSArray* contexts(OVAdaptor* self, SEL) {
  if (!self->_contexts) return nil;
  uint32_t count = self->_contexts->count();
  KSMutableArray* answer = KSMutableArray::class_()->arrayWithCapacity(count);
  for (uint32_t i = count; i-- > 0;)
    answer->addObject(ks::as<KSValue>(self->_contexts->objectAtIndex(i))->nonretainedObjectValue());
  return answer;
}

void registerAdaptorContext(OVAdaptor* self, SEL, id context) {
  self->_contexts->addObject(KSValue::class_()->valueWithNonretainedObject(context));
}

void unregisterAdaptorContext(OVAdaptor* self, SEL, id context) {
  for (uint32_t i = self->_contexts->count(); i-- > 0;)
    if (ks::as<KSValue>(self->_contexts->objectAtIndex(i))->nonretainedObjectValue() == context)
      self->_contexts->removeObjectAtIndex(i);
}

BOOL hasOpenChannels(OVAdaptor* self, SEL) {
  uint32_t count = self->_contexts ? self->_contexts->count() : 0;
  for (uint32_t i = 0; i < count; i++) {
    id context = ks::as<KSValue>(self->_contexts->objectAtIndex(i))->nonretainedObjectValue();
    if (ks::send<BOOL>(context, sel<"hasOpenChannels">())) return YES;
  }
  return NO;
}

BOOL canServiceModel(OVAdaptor* self, SEL, OVModel* model) {
  return model->connectionDictionary()->isEqual(self->_connectionDictionary);
}

// ---- Abstract operations: the report raises unless a subclass silences
// it, then the base answers nil, NO or nothing.

id createAdaptorContext(OVAdaptor* self, SEL cmd) {
  self->_requestConcreteImplementationForSelector(cmd);
  return nil;
}

BOOL isValidQualifierType(OVAdaptor* self, SEL cmd, KSString*, OVModel*) {
  self->_requestConcreteImplementationForSelector(cmd);
  return NO;
}

void assertConnectionDictionaryIsValid(OVAdaptor* self, SEL cmd) { self->_requestConcreteImplementationForSelector(cmd); }

Class defaultExpressionClass(OVAdaptor* self, SEL cmd) {
  self->_requestConcreteImplementationForSelector(cmd);
  return KSClassFromString(ks::str<"OVSQLExpression">());
}

void requestConcreteImplementation(OVAdaptor* self, SEL, SEL selector) {
  _OVRequestConcreteImplementation(self, selector, OVAdaptor::class_());
}

void classRequestConcreteImplementation(Class self, SEL, SEL selector) {
  _OVRequestConcreteImplementation(ks::classAsObject(self), selector, OVAdaptor::class_());
}

// ---- Fetched values.

id fetchedValueForValue(OVAdaptor* self, SEL, id value, OVAttribute* attribute) {
  if (self->_delegateRespondsTo & processValueFlag)
    return ks::send<id>(self->_delegate, sel<"adaptor:fetchedValueForValue:attribute:">(), self, value, attribute);
  if (!value || value == OVNull::class_()->null() || attribute->valueFactoryMethod()) return value;
  KSObject* object = ks::rootFace(value);
  if (object->isKindOfClass(KSString::class_()))
    return self->fetchedValueForStringValue_attribute(ks::as<KSString>(value), attribute);
  if (object->isKindOfClass(KSNumber::class_())) return self->fetchedValueForNumberValue_attribute(value, attribute);
  if (object->isKindOfClass(KSDate::class_())) return self->fetchedValueForDateValue_attribute(value, attribute);
  if (object->isKindOfClass(KSData::class_())) return self->fetchedValueForDataValue_attribute(value, attribute);
  return value;
}

id unchangedValue(OVAdaptor*, SEL, id value, OVAttribute*) { return value; }

// ---- The database encoding.

KSStringEncoding databaseEncoding(OVAdaptor* self, SEL cmd) {
  if (self->_encoding) return self->_encoding;
  id wanted = self->_connectionDictionary->objectForKey(ks::str<"databaseEncoding">());
  KSStringEncoding found = 0;
  if (!wanted) {
    found = ks::defaultCStringEncoding();
  } else {
    KSString* text = ks::as<KSString>(wanted);
    for (const KSStringEncoding* e = ks::availableStringEncodings(); e && *e; e++) {
      if (ks::localizedNameOfStringEncoding(*e)->caseInsensitiveCompare(text) == KSOrderedSame) {
        found = *e;
        break;
      }
    }
    if (!found)
      ks::raise(KSInvalidArgumentException,
                "%s: illegal value for key 'databaseEncoding' in connection dictionary for adaptor named: '%@'\n",
                sel_getName(cmd), self->_name);
  }
  self->_encoding = found;
  return found;
}

}  // namespace

KS_CLASS_DEFINITION(OVAdaptor, KSObject);
KS_REGISTER_CLASS(OVAdaptor,
                  {
                      ks::method<initWithName>("initWithName:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<name>("name"),
                      ks::method<connectionDictionary>("connectionDictionary"),
                      ks::method<setConnectionDictionary>("setConnectionDictionary:"),
                      ks::method<delegate>("delegate"),
                      ks::method<setDelegate>("setDelegate:"),
                      ks::method<contexts>("contexts"),
                      ks::method<hasOpenChannels>("hasOpenChannels"),
                      ks::method<canServiceModel>("canServiceModel:"),
                      ks::method<createAdaptorContext>("createAdaptorContext"),
                      ks::method<isValidQualifierType>("isValidQualifierType:model:"),
                      ks::method<assertConnectionDictionaryIsValid>("assertConnectionDictionaryIsValid"),
                      ks::method<defaultExpressionClass>("defaultExpressionClass"),
                      ks::method<fetchedValueForValue>("fetchedValueForValue:attribute:"),
                      ks::method<unchangedValue>("fetchedValueForStringValue:attribute:"),
                      ks::method<unchangedValue>("fetchedValueForNumberValue:attribute:"),
                      ks::method<unchangedValue>("fetchedValueForDateValue:attribute:"),
                      ks::method<unchangedValue>("fetchedValueForDataValue:attribute:"),
                      ks::method<databaseEncoding>("databaseEncoding"),
                  },
                  {},
                  {
                      ks::ivar<&OVAdaptor::_name>("_name"),
                      ks::ivar<&OVAdaptor::_connectionDictionary>("_connectionDictionary"),
                      ks::ivar<&OVAdaptor::_encoding>("_encoding"),
                      ks::ivar<&OVAdaptor::_contexts>("_contexts"),
                      ks::ivar<&OVAdaptor::_expressionClassName>("_expressionClassName"),
                      ks::ivar<&OVAdaptor::_expressionClass>("_expressionClass"),
                      ks::ivar<&OVAdaptor::_expressionClassGeneration>("_expressionClassGeneration"),
                      ks::ivar<&OVAdaptor::_delegate>("_delegate"),
                      ks::ivar<&OVAdaptor::_delegateRespondsTo>("_delegateRespondsTo"),
                  });
KS_REGISTER_CATEGORY(OVAdaptor, OVPrivate,
                     {
                         ks::method<registerAdaptorContext>("_registerAdaptorContext:"),
                         ks::method<unregisterAdaptorContext>("_unregisterAdaptorContext:"),
                         ks::method<requestConcreteImplementation>("_requestConcreteImplementationForSelector:"),
                     },
                     {ks::method<classRequestConcreteImplementation>("_requestConcreteImplementationForSelector:")});
