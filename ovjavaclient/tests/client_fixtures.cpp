#include "ovjavaclient/tests/client_fixtures.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSNotification.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/model/OVModel.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVSortOrdering.h"
#include "ovcontrol/OVTemporaryGlobalID.h"
#include "ovjavaclient/OVClassMapper.h"
#include "ovjavaclient/OVDistributionContext.h"
#include "ovjavaclient/OVReferenceRecordingCoder.h"
#include "ovjavaclient/tests/mapper_fixtures.h"

// The client's readers of an attribute and a relationship: the name is
// kept, the rest read past.
struct ClientAttribute : KSObject {
  KS_CLASS_FACE(ClientAttribute)
  KSString* _name;
};
struct ClientRelationship : ClientAttribute {
  KS_CLASS_FACE(ClientRelationship)
};

namespace {

using ks::sel;


void encodeInvocation(ClientInvocation* self, SEL, KSCoder* coder) {
  coder->encodeObject(self->_target);
  coder->encodeObject(self->_method);
  coder->encodeObject(self->_arguments);
}
void deallocInvocation(ClientInvocation* self, SEL) {
  KSRelease(self->_target);
  KSRelease(self->_method);
  KSRelease(self->_arguments);
  ks::sendSuper<void>(&ClientInvocation::_obrt_class, self, sel<"dealloc">());
}

ClientReturnValue* readReturnValue(ClientReturnValue* self, SEL, KSCoder* coder) {
  self->_result = KSRetain(coder->decodeObject());
  self->_raise = static_cast<KSString*>(KSRetain(coder->decodeObject()));
  return self;
}
void deallocReturnValue(ClientReturnValue* self, SEL) {
  KSRelease(self->_result);
  KSRelease(self->_raise);
  ks::sendSuper<void>(&ClientReturnValue::_obrt_class, self, sel<"dealloc">());
}

ClientCompleteProxy* readComplete(ClientCompleteProxy* self, SEL, KSCoder* coder) {
  self->_gid = static_cast<OVGlobalID*>(KSRetain(coder->decodeObject()));
  self->_classDescription = KSRetain(coder->decodeObject());
  self->_properties = static_cast<KSArray*>(KSRetain(coder->decodeObject()));
  self->_toOneClassDescriptions = static_cast<KSArray*>(KSRetain(coder->decodeObject()));
  return self;
}
void writeComplete(ClientCompleteProxy* self, SEL, KSCoder* coder) {
  coder->encodeObject(self->_gid);
  coder->encodeObject(self->_classDescription);
  coder->encodeObject(self->_properties);
  coder->encodeObject(self->_toOneClassDescriptions);
}
void deallocComplete(ClientCompleteProxy* self, SEL) {
  KSRelease(self->_gid);
  KSRelease(self->_classDescription);
  KSRelease(self->_properties);
  KSRelease(self->_toOneClassDescriptions);
  ks::sendSuper<void>(&ClientCompleteProxy::_obrt_class, self, sel<"dealloc">());
}

void writeSaving(ClientSavingProxy* self, SEL, KSCoder* coder) {
  coder->encodeObject(self->_gid);
  coder->encodeObject(self->_classDescription);
  coder->encodeObject(self->_properties);
  coder->encodeObject(self->_toManyDeleted);
  coder->encodeObject(self->_toManyAdded);
}
void deallocSaving(ClientSavingProxy* self, SEL) {
  KSRelease(self->_gid);
  KSRelease(self->_classDescription);
  KSRelease(self->_properties);
  KSRelease(self->_toManyDeleted);
  KSRelease(self->_toManyAdded);
  ks::sendSuper<void>(&ClientSavingProxy::_obrt_class, self, sel<"dealloc">());
}

ClientReferenceProxy* readReference(ClientReferenceProxy* self, SEL, KSCoder* coder) {
  self->_gid = static_cast<OVGlobalID*>(KSRetain(coder->decodeObject()));
  return self;
}
void writeReference(ClientReferenceProxy* self, SEL, KSCoder* coder) { coder->encodeObject(self->_gid); }
void deallocReference(ClientReferenceProxy* self, SEL) {
  KSRelease(self->_gid);
  ks::sendSuper<void>(&ClientReferenceProxy::_obrt_class, self, sel<"dealloc">());
}
BOOL yesClass(Class, SEL) { return YES; }

ClientClassDescription* readDescription(ClientClassDescription* self, SEL, KSCoder* coder) {
  self->_entityName = static_cast<KSString*>(KSRetain(coder->decodeObject()));
  self->_clientClassName = static_cast<KSString*>(KSRetain(coder->decodeObject()));
  self->_properties = KSMutableArray::class_()->alloc()->init();
  for (int list = 0; list < 3; list++) {
    int32_t count = 0;
    coder->decodeValueOfObrtType_at("i", &count);
    for (int32_t i = 0; i < count; i++) {
      ClientAttribute* property = ks::as<ClientAttribute>(coder->decodeObject());
      self->_properties->addObject(property ? static_cast<id>(property->_name) : OVNull::class_()->null());
    }
  }
  return self;
}
void deallocDescription(ClientClassDescription* self, SEL) {
  KSRelease(self->_entityName);
  KSRelease(self->_clientClassName);
  KSRelease(self->_properties);
  ks::sendSuper<void>(&ClientClassDescription::_obrt_class, self, sel<"dealloc">());
}

ClientAttribute* readAttribute(ClientAttribute* self, SEL, KSCoder* coder) {
  self->_name = static_cast<KSString*>(KSRetain(coder->decodeObject()));
  Class valueClass = nil;
  coder->decodeValueOfObrtType_at("#", &valueClass);
  int32_t width = 0;
  coder->decodeValueOfObrtType_at("i", &width);
  char allowsNull = 0;
  coder->decodeValueOfObrtType_at("c", &allowsNull);
  return self;
}
ClientRelationship* readRelationship(ClientRelationship* self, SEL, KSCoder* coder) {
  self->_name = static_cast<KSString*>(KSRetain(coder->decodeObject()));
  int32_t rule = 0;
  coder->decodeValueOfObrtType_at("i", &rule);
  char flag = 0;
  coder->decodeValueOfObrtType_at("c", &flag);
  coder->decodeValueOfObrtType_at("c", &flag);
  coder->decodeObject();
  coder->decodeObject();
  return self;
}
void deallocAttribute(ClientAttribute* self, SEL) {
  KSRelease(self->_name);
  ks::sendSuper<void>(&ClientAttribute::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(ClientInvocation, KSObject);
KS_REGISTER_CLASS(ClientInvocation, {ks::method<encodeInvocation>("encodeWithCoder:"), ks::method<deallocInvocation>("dealloc")});
KS_CLASS_DEFINITION(ClientOVInvocation, ClientInvocation);
KS_REGISTER_CLASS(ClientOVInvocation, {});
KS_CLASS_DEFINITION(ClientReturnValue, KSObject);
KS_REGISTER_CLASS(ClientReturnValue, {ks::method<readReturnValue>("initWithCoder:"), ks::method<deallocReturnValue>("dealloc")});
KS_CLASS_DEFINITION(ClientCompleteProxy, KSObject);
KS_REGISTER_CLASS(ClientCompleteProxy, {ks::method<readComplete>("initWithCoder:"), ks::method<writeComplete>("encodeWithCoder:"),
                                        ks::method<deallocComplete>("dealloc")});
KS_CLASS_DEFINITION(ClientSavingProxy, KSObject);
KS_REGISTER_CLASS(ClientSavingProxy, {ks::method<writeSaving>("encodeWithCoder:"), ks::method<deallocSaving>("dealloc")});
KS_CLASS_DEFINITION(ClientReferenceProxy, KSObject);
KS_REGISTER_CLASS(ClientReferenceProxy,
                  {ks::method<readReference>("initWithCoder:"), ks::method<writeReference>("encodeWithCoder:"),
                   ks::method<deallocReference>("dealloc")},
                  {ks::method<yesClass>("shouldRecordCodingReferences")});
KS_CLASS_DEFINITION(ClientClassDescription, KSObject);
KS_REGISTER_CLASS(ClientClassDescription,
                  {ks::method<readDescription>("initWithCoder:"), ks::method<deallocDescription>("dealloc")},
                  {ks::method<yesClass>("shouldRecordCodingReferences")});
KS_CLASS_DEFINITION(ClientAttribute, KSObject);
KS_REGISTER_CLASS(ClientAttribute, {ks::method<readAttribute>("initWithCoder:"), ks::method<deallocAttribute>("dealloc")});
KS_CLASS_DEFINITION(ClientRelationship, ClientAttribute);
KS_REGISTER_CLASS(ClientRelationship, {ks::method<readRelationship>("initWithCoder:")});

namespace ovtest {

std::string text(id object) {
  if (!object) return "nil";
  return ks::send<KSString*>(object, sel<"description">())->UTF8String();
}

ClientInvocation* call(id target, const char* method, KSArray* arguments, bool gidForm) {
  ClientInvocation* invocation = gidForm ? ClientOVInvocation::class_()->alloc()->init()->autorelease()
                                         : ClientInvocation::class_()->alloc()->init()->autorelease();
  invocation->_target = KSRetain(target);
  invocation->_method = KSRetain(S(method));
  invocation->_arguments = KSRetain(arguments ? arguments : KSArray::class_()->array());
  return invocation;
}

ClientSide::ClientSide() {
  const char* valueClasses[] = {"KSString", "KSMutableString", "KSArray", "KSMutableArray", "KSDictionary",
                                "KSMutableDictionary", "KSNumber", "KSDecimalNumber", "KSData", "KSMutableData",
                                "KSNotification", "OVNull", "OVKeyGlobalID", "OVKeySubclassGlobalID", "OVTemporaryGlobalID",
                                "OVFetchSpecification", "OVSortOrdering", "OVKeyValueQualifier", "OVAndQualifier"};
  OVClassMapper* shipped = OVClassMapper::class_()->alloc()->initWithContentsOfFile(
      S(shippedClassMappingPath().string()));
  for (const char* name : valueClasses) {
    Class cls = obrt_getClass(name);
    if (cls) names_.add(cls, shipped->nameForClass(cls)->UTF8String());
  }
  shipped->release();
  const std::string p = "brisen.client.ovjavaclient.";
  names_.add(ClientInvocation::class_(), p + "ServerInvocation");
  names_.add(ClientOVInvocation::class_(), p + "ServerOVInvocation");
  names_.add(ClientReturnValue::class_(), p + "ServerReturnValue");
  names_.add(ClientCompleteProxy::class_(), p + "CompleteProxy");
  names_.add(ClientReferenceProxy::class_(), p + "ReferenceProxy");
  names_.add(ClientSavingProxy::class_(), p + "SavingProxy");
  names_.add(ClientClassDescription::class_(), "brisen.client.ovaccess.EntityClassDescription");
  names_.add(ClientAttribute::class_(), "brisen.client.ovaccess.Attribute");
  names_.add(ClientRelationship::class_(), "brisen.client.ovaccess.Relationship");
  mapper_ = newClassMapper(&names_);
  coder = OVReferenceRecordingCoder::class_()->alloc()->initWithCodingParity_classMapper(NO, mapper_);
}

ClientSide::~ClientSide() {
  KSRelease(coder);
  KSRelease(mapper_);
}

KSData* ClientSide::write(id request) {
  KSMutableData* data = KSMutableData::class_()->data();
  coder->prepareForWritingWithMutableData(data);
  coder->encodeObject(request);
  // The fuzz target's seeds are the tests' requests, kept where this names.
  if (const char* seeds = std::getenv("OVJAVACLIENT_REQUEST_SEEDS")) {
    static int written = 0;
    std::ofstream out(std::string(seeds) + "/request_" + std::to_string(++written), std::ios::binary);
    out.write(static_cast<const char*>(data->bytes()), data->length());
  }
  return data;
}

KSArray* ClientSide::read(KSData* reply) {
  KSArray* answers = nil;
  KS_DURING
    coder->prepareForReadingWithData(reply);
    answers = static_cast<KSArray*>(coder->decodeObject());
  KS_HANDLER
    ADD_FAILURE() << "the client cannot read the reply: " << localException->reason()->UTF8String();
  KS_ENDHANDLER
  return answers;
}

// ---- The database.

namespace {

std::filesystem::path accessTests() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "ovaccess" / "database" /
         "access" / "tests";
}

void seed(odbctest::Source source) {
  std::string file = source == odbctest::Source::SQLite ? "company-sqlite.sql" : "company-postgresql.sql";
  std::ifstream in(accessTests() / file);
  if (!in) throw std::runtime_error("no seed script " + file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.rfind("--", 0) == 0) continue;
    if (line.back() == ';') line.pop_back();
    odbctest::execute(source, line);
  }
}

}  // namespace

void DistributionContextTest::SetUp() {
  pool = new ks::AutoreleasePool;
  seed(GetParam());
  model = companyModel()->retain();
  model->setConnectionDictionary(odbctest::connectionDictionary(GetParam()));
  database = OVDatabase::class_()->alloc()->initWithModel(model);
  dbc = OVDatabaseContext::class_()->alloc()->initWithDatabase(database);
  ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(dbc);
  dc = OVDistributionContext::class_()->alloc()->initWithEditingContext(ec);
  client = new ClientSide;
}

void DistributionContextTest::TearDown() {
  delete client;
  KSRelease(dc);
  KSRelease(ec);
  if (dbc) {
    dbc->rollbackTransaction();
    dbc->_forceDisconnect();
  }
  KSRelease(dbc);
  KSRelease(database);
  KSRelease(model);
  delete pool;
  pool = nullptr;
}

KSArray* DistributionContextTest::send(std::vector<ClientInvocation*> calls) {
  KSMutableArray* request = KSMutableArray::class_()->array();
  for (ClientInvocation* c : calls) request->addObject(c);
  return client->read(dc->responseToClientMessage(client->write(request)));
}

id DistributionContextTest::answer(ClientInvocation* invocation) {
  KSArray* answers = send({invocation});
  EXPECT_EQ(answers ? answers->count() : 0u, 1u);
  if (!answers || !answers->count()) return nil;
  ClientReturnValue* value = ks::as<ClientReturnValue>(answers->objectAtIndex(0));
  EXPECT_EQ(text(value->_raise), "nil");
  return value->_result;
}

std::string DistributionContextTest::raiseOf(ClientInvocation* invocation) {
  KSArray* answers = send({invocation});
  if (!answers || answers->count() != 1) return "<" + std::to_string(answers ? answers->count() : 0) + " answers>";
  KSString* raise = ks::as<ClientReturnValue>(answers->objectAtIndex(0))->_raise;
  return raise ? raise->UTF8String() : "";
}

OVGlobalID* DistributionContextTest::departmentID(int key) {
  id keys[1] = {KSNumber::class_()->numberWithInt(key)};
  return OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(S("Department"), keys, 1, nullptr);
}

KSArray* args(std::vector<id> objects) {
  KSMutableArray* array = KSMutableArray::class_()->array();
  for (id object : objects) array->addObject(object);
  return array;
}

ClientReferenceProxy* reference(OVGlobalID* gid) {
  ClientReferenceProxy* proxy = ClientReferenceProxy::class_()->alloc()->init()->autorelease();
  proxy->_gid = KSRetain(gid);
  return proxy;
}

}  // namespace ovtest
