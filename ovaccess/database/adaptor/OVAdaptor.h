// OVAdaptor, the abstract database adaptor: one object per connection
// description, found and loaded by name from its framework directory
// (<Name>OVAdaptor.framework) and made only as a concrete subclass; and
// OVNoneAdaptor, the built-in adaptor of the name "None". An adaptor never
// retains its contexts (they add and remove themselves); the class-wide
// caches live for the life of the process and change under the adaptor lock
// once the process is multithreaded.
//
//   OVAdaptor* adaptor = OVAdaptor::class_()->adaptorWithModel(model);
//   Class sql = adaptor->expressionClass();
//   KSArray* names = OVAdaptor::class_()->availableAdaptorNames();
#pragma once

#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"

struct KSArray;
struct KSBundle;
struct KSDictionary;
struct KSMutableArray;
struct KSMutableDictionary;
struct KSNotification;
struct OVAdaptorContext;
struct OVAttribute;
struct OVEntity;
struct OVLoginPanel;
struct OVModel;

extern "C" {
// The recursive lock of adaptor loading and the class-wide caches; nil
// until the process becomes multithreaded, never freed.
extern id _OVAdaptorLock;
}

struct OVAdaptor : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The login panel of the adaptor class's "LoginPanel" bundle, made once
    // and cached; nil unless a "KSApplication" class answers
    // sharedApplication (a server has no panels).
    OVLoginPanel* sharedLoginPanelInstance() {
      return ks::send<OVLoginPanel*>(this, ks::sel<"sharedLoginPanelInstance">());
    }
    // ---- Loading by name.
    // An autoreleased adaptor of the model's adaptorName with the model's
    // connection dictionary; raises for no name and for no adaptor.
    OVAdaptor* adaptorWithModel(OVModel* model) {
      return ks::send<OVAdaptor*>(this, ks::sel<"adaptorWithModel:">(), model);
    }
    // An autoreleased instance of classForAdaptorNamed: made with initWithName:.
    OVAdaptor* adaptorWithName(KSString* name) {
      return ks::send<OVAdaptor*>(this, ks::sel<"adaptorWithName:">(), name);
    }
    Class classForAdaptorNamed(KSString* name) { return ks::send<Class>(this, ks::sel<"classForAdaptorNamed:">(), name); }
    // "None" answers "OVNoneAdaptor" without a library; else "OVAdaptorClassName"
    // of the library's information file, or nil (the cache entry removed).
    KSString* classNameForAdaptorNamed(KSString* name) {
      return ks::send<KSString*>(this, ks::sel<"classNameForAdaptorNamed:">(), name);
    }
    KSDictionary* infoDictionaryForAdaptorNamed(KSString* name) {
      return ks::send<KSDictionary*>(this, ks::sel<"infoDictionaryForAdaptorNamed:">(), name);
    }
    KSBundle* bundleForAdaptorNamed(KSString* name) {
      return ks::send<KSBundle*>(this, ks::sel<"bundleForAdaptorNamed:">(), name);
    }
    // <Name>OVAdaptor.framework beside the main bundle, then in Frameworks
    // of each library directory; nil when none exists.
    KSString* pathForAdaptorNamed(KSString* name) {
      return ks::send<KSString*>(this, ks::sel<"pathForAdaptorNamed:">(), name);
    }
    // The name's cache entry ("path", "bundle", "info", "loginPanel"), made
    // empty on first use.
    KSMutableDictionary* dictionaryForAdaptorNamed(KSString* name) {
      return ks::send<KSMutableDictionary*>(this, ks::sel<"dictionaryForAdaptorNamed:">(), name);
    }
    KSString* frameworkNameForAdaptorName(KSString* name) {
      return ks::send<KSString*>(this, ks::sel<"frameworkNameForAdaptorName:">(), name);
    }
    KSString* adaptorNameForFrameworkName(KSString* name) {
      return ks::send<KSString*>(this, ks::sel<"adaptorNameForFrameworkName:">(), name);
    }
    // The adaptors of interface version 2 installed in any library
    // directory, each once, in the order found.
    KSArray* availableAdaptorNames() { return ks::send<KSArray*>(this, ks::sel<"availableAdaptorNames">()); }
    KSArray* _availableNamesForMajorVersion(int32_t version) {
      return ks::send<KSArray*>(this, ks::sel<"_availableNamesForMajorVersion:">(), version);
    }
    // Frameworks of every library directory of all domains.
    KSArray* _frameworkPaths() { return ks::send<KSArray*>(this, ks::sel<"_frameworkPaths">()); }
    // <path>/Resources/Info-linux.plist, else <path>/Resources/Info.plist.
    KSDictionary* infoDictionaryForFrameworkAtPath(KSString* path) {
      return ks::send<KSDictionary*>(this, ks::sel<"infoDictionaryForFrameworkAtPath:">(), path);
    }

    // ---- The expression-class registry: nil removes the registration.
    void setExpressionClassName_adaptorClassName(KSString* expressionClassName, KSString* adaptorClassName) {
      ks::send<void>(this, ks::sel<"setExpressionClassName:adaptorClassName:">(), expressionClassName,
                     adaptorClassName);
    }

    // ---- Set-up.
    void _ovNowMultiThreaded(KSNotification* note) {
      ks::send<void>(this, ks::sel<"_ovNowMultiThreaded:">(), note);
    }
    // From the private category: reports an abstract class-side operation.
    void _requestConcreteImplementationForSelector(SEL sel) {
      ks::send<void>(this, ks::sel<"_requestConcreteImplementationForSelector:">(), sel);
    }

    // ---- From the category OVExternalTypeMapping.
    // Abstract: the value class name for an external type, or nil.
    KSString* internalTypeForExternalType_model(KSString* externalType, OVModel* model) {
      return ks::send<KSString*>(this, ks::sel<"internalTypeForExternalType:model:">(), externalType, model);
    }
    // Abstract: the external type names the adaptor offers.
    KSArray* externalTypesWithModel(OVModel* model) {
      return ks::send<KSArray*>(this, ks::sel<"externalTypesWithModel:">(), model);
    }
    // Does nothing here; a concrete adaptor sets the external type from the value class.
    void assignExternalTypeForAttribute(OVAttribute* attribute) {
      ks::send<void>(this, ks::sel<"assignExternalTypeForAttribute:">(), attribute);
    }
    // The column name (lastName -> LAST_NAME), then the external type.
    void assignExternalInfoForAttribute(OVAttribute* attribute) {
      ks::send<void>(this, ks::sel<"assignExternalInfoForAttribute:">(), attribute);
    }
    void _assignExternalNameForAttribute(OVAttribute* attribute) {
      ks::send<void>(this, ks::sel<"_assignExternalNameForAttribute:">(), attribute);
    }
    // The table name from the entity name, the same way.
    void assignExternalInfoForEntity(OVEntity* entity) {
      ks::send<void>(this, ks::sel<"assignExternalInfoForEntity:">(), entity);
    }
    void _recursivelyConvertEntity(OVEntity* entity) {
      ks::send<void>(this, ks::sel<"_recursivelyConvertEntity:">(), entity);
    }
    // Converts every entity and removes every stored procedure.
    void assignExternalInfoForEntireModel(OVModel* model) {
      ks::send<void>(this, ks::sel<"assignExternalInfoForEntireModel:">(), model);
    }
  };
  KS_CLASS_FACE(OVAdaptor)

  KSString* _name;
  KSDictionary* _connectionDictionary;
  KSStringEncoding _encoding;  // 0: not determined yet
  KSMutableArray* _contexts;   // KSValues holding the contexts unretained
  KSString* _expressionClassName;
  Class _expressionClass;
  uint32_t _expressionClassGeneration;  // the registry's generation _expressionClass was resolved at; 0: never
  id _delegate;                   // not retained
  uint32_t _delegateRespondsTo;  // bit 0: adaptor:fetchedValueForValue:attribute:

  OVAdaptor* initWithName(KSString* name) { return ks::send<OVAdaptor*>(this, ks::sel<"initWithName:">(), name); }
  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  KSDictionary* connectionDictionary() { return ks::send<KSDictionary*>(this, ks::sel<"connectionDictionary">()); }
  // Stores a copy; raises and keeps the old one while a channel is open.
  void setConnectionDictionary(KSDictionary* dictionary) {
    ks::send<void>(this, ks::sel<"setConnectionDictionary:">(), dictionary);
  }
  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }

  // Abstract.
  OVAdaptorContext* createAdaptorContext() {
    return ks::send<OVAdaptorContext*>(this, ks::sel<"createAdaptorContext">());
  }
  // A new array of the registered contexts, the newest first; nil when the
  // list was never made.
  KSArray* contexts() { return ks::send<KSArray*>(this, ks::sel<"contexts">()); }
  // The class registered for the receiver's class, else defaultExpressionClass.
  Class expressionClass() { return ks::send<Class>(this, ks::sel<"expressionClass">()); }
  // Abstract; OVSQLExpression where the report does not raise.
  Class defaultExpressionClass() { return ks::send<Class>(this, ks::sel<"defaultExpressionClass">()); }
  // Abstract: whether values of externalType may appear in a WHERE clause.
  BOOL isValidQualifierType_model(KSString* externalType, OVModel* model) {
    return ks::send<BOOL>(this, ks::sel<"isValidQualifierType:model:">(), externalType, model);
  }
  // Abstract: connects with the connection dictionary, raising when it cannot.
  void assertConnectionDictionaryIsValid() { ks::send<void>(this, ks::sel<"assertConnectionDictionaryIsValid">()); }
  BOOL hasOpenChannels() { return ks::send<BOOL>(this, ks::sel<"hasOpenChannels">()); }
  // Whether the model's connection dictionary equals the receiver's.
  BOOL canServiceModel(OVModel* model) { return ks::send<BOOL>(this, ks::sel<"canServiceModel:">(), model); }

  // The value a fetch would give: the delegate alone when it answers
  // adaptor:fetchedValueForValue:attribute:; OVNull and values of an
  // attribute with a factory method unchanged; else one hook by value class.
  id fetchedValueForValue_attribute(id value, OVAttribute* attribute) {
    return ks::send<id>(this, ks::sel<"fetchedValueForValue:attribute:">(), value, attribute);
  }
  id fetchedValueForStringValue_attribute(KSString* value, OVAttribute* attribute) {
    return ks::send<id>(this, ks::sel<"fetchedValueForStringValue:attribute:">(), value, attribute);
  }
  id fetchedValueForNumberValue_attribute(id value, OVAttribute* attribute) {
    return ks::send<id>(this, ks::sel<"fetchedValueForNumberValue:attribute:">(), value, attribute);
  }
  id fetchedValueForDateValue_attribute(id value, OVAttribute* attribute) {
    return ks::send<id>(this, ks::sel<"fetchedValueForDateValue:attribute:">(), value, attribute);
  }
  id fetchedValueForDataValue_attribute(id value, OVAttribute* attribute) {
    return ks::send<id>(this, ks::sel<"fetchedValueForDataValue:attribute:">(), value, attribute);
  }

  // "databaseEncoding" of the connection dictionary matched against the
  // encodings' display names regardless of case; the default C-string
  // encoding without it. Raises for a name that matches none.
  KSStringEncoding databaseEncoding() { return ks::send<KSStringEncoding>(this, ks::sel<"databaseEncoding">()); }
  // The attributes of the entity OV<name>Prototypes of the model
  // Prototypes/OV<name>Prototypes.ovmodeld in the adaptor class's bundle;
  // an empty array without one. Cached per adaptor class.
  KSArray* prototypeAttributes() { return ks::send<KSArray*>(this, ks::sel<"prototypeAttributes">()); }

  // ---- Login panels (OVAdaptor+LoginPanel.cpp): the shared panel of the
  // receiver's class, validating and without creation, then without
  // validating and with creation. A server has no panel: NO and nil.
  // OVNoneAdaptor answers YES and an empty dictionary.
  BOOL runLoginPanelAndValidateConnectionDictionary() {
    return ks::send<BOOL>(this, ks::sel<"runLoginPanelAndValidateConnectionDictionary">());
  }
  KSDictionary* runLoginPanel() { return ks::send<KSDictionary*>(this, ks::sel<"runLoginPanel">()); }
  // The expression class's create (or drop) database statements for the
  // receiver's connection dictionary, run over a connection of their own
  // made with administrative (asked of the login panel when nil; nothing
  // happens when that is nil too). An expression class that gives no
  // statement raises KSInvalidArgumentException.
  void createDatabaseWithAdministrativeConnectionDictionary(KSDictionary* administrative) {
    ks::send<void>(this, ks::sel<"createDatabaseWithAdministrativeConnectionDictionary:">(), administrative);
  }
  void dropDatabaseWithAdministrativeConnectionDictionary(KSDictionary* administrative) {
    ks::send<void>(this, ks::sel<"dropDatabaseWithAdministrativeConnectionDictionary:">(), administrative);
  }
  void _performStatementsFromSelector_forAdministrativeConnectionDictionary(SEL selector, KSDictionary* administrative) {
    ks::send<void>(this, ks::sel<"_performStatementsFromSelector:forAdministrativeConnectionDictionary:">(), selector,
                   administrative);
  }

  // ---- From the private category: sent by OVAdaptorContext's
  // initWithAdaptor: and dealloc.
  void _registerAdaptorContext(OVAdaptorContext* context) {
    ks::send<void>(this, ks::sel<"_registerAdaptorContext:">(), context);
  }
  void _unregisterAdaptorContext(OVAdaptorContext* context) {
    ks::send<void>(this, ks::sel<"_unregisterAdaptorContext:">(), context);
  }
  // Raises through _OVRequestConcreteImplementation naming OVAdaptor;
  // OVNoneAdaptor's does nothing.
  void _requestConcreteImplementationForSelector(SEL sel) {
    ks::send<void>(this, ks::sel<"_requestConcreteImplementationForSelector:">(), sel);
  }
};

// The adaptor of the name "None": every abstract operation answers nil, NO
// or nothing without a report, and the expression class is OVSQLExpression.
struct OVNoneAdaptor : OVAdaptor {
  KS_CLASS_FACE(OVNoneAdaptor)
};
