// The class mapper's naming rules (default package, ".Classes", ".prefix",
// other keys, depackaging, the delegate), its string helpers, the client
// view of the Company model's entities, the class description's bytes,
// and the names a body may make the server allocate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovjavaclient/OVClassMapper.h"
#include "ovjavaclient/OVReferenceRecordingCoder.h"
#include "ovjavaclient/tests/coder_fixtures.h"
#include "ovjavaclient/tests/mapper_fixtures.h"

// Found by the naming rules' exact-name step.
struct Invoice : KSObject {
  KS_CLASS_FACE(Invoice)
};

namespace {

using ks::sel;
using ovtest::S;
using ovtest::textOf;

}  // namespace

KS_CLASS_DEFINITION(Invoice, KSObject);
KS_REGISTER_CLASS(Invoice, {});

namespace {

std::string nameOf(Class cls) { return cls ? class_getName(cls) : "nil"; }

class ClassMapper : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
};

struct NamingCase {
  const char* plist;
  const char* className;  // the server class
  const char* wireName;   // its name on the wire, or "nil"
};

// Class to wire name.
TEST_F(ClassMapper, NamesClassesByTheListAndTheDefaultPackage) {
  const NamingCase cases[] = {
      {"{DefaultPackageName = p;}", "OVEditingContext", "p.EditingContext"},
      {"{DefaultPackageName = p;}", "KSArray", "p.Array"},
      {"{DefaultPackageName = p;}", "Invoice", "p.Invoice"},
      {"{\"p.q.Classes\" = (Array);}", "KSArray", "p.q.Array"},
      {"{\"p.q.Classes\" = (Array); DefaultPackageName = d;}", "KSArray", "p.q.Array"},
      {"{Invoice = \"client.Bill\";}", "Invoice", "client.Bill"},
      {"{EditingContext = \"client.EC\";}", "OVEditingContext", "client.EC"},
      // No default package, nothing listed: no name.
      {"{\"p.q.Classes\" = (Array);}", "KSString", "nil"},
      // A short name that finds no class registers nothing.
      {"{\"p.Classes\" = (NoSuchThing); DefaultPackageName = d;}", "KSString", "d.String"},
  };
  for (const NamingCase& c : cases) {
    OVClassMapper* mapper = ovtest::mapperOf(c.plist);
    EXPECT_EQ(textOf(mapper->nameForClass(obrt_getClass(c.className))), c.wireName) << c.plist << " " << c.className;
  }
}

// Wire name to class, for callers other than the body reader.
TEST_F(ClassMapper, FindsClassesForWireNames) {
  const NamingCase cases[] = {
      {"{\"p.q.Classes\" = (Array);}", "KSArray", "p.q.Array"},
      {"{}", "Invoice", "x.y.Invoice"},
      {"{\"x.prefix\" = OV;}", "OVEditingContext", "x.editingContext"},
      // Keyed by the key's first part; every leading part of the package
      // is tried, longest first.
      {"{\"x.z.prefix\" = OV;}", "OVEditingContext", "x.y.editingContext"},
      {"{}", "KSArray", "Array"},
      {"{}", "OVEditingContext", "OVEditingContext"},
      {"{}", "KSArray", "q.r.Array"},
      {"{}", "nil", "x.y.NoSuchThing"},
      {"{}", "nil", "x.editingContext"},
  };
  for (const NamingCase& c : cases) {
    OVClassMapper* mapper = ovtest::mapperOf(c.plist);
    EXPECT_EQ(nameOf(mapper->classForName(S(c.wireName))), c.className) << c.plist << " " << c.wireName;
  }
}

TEST_F(ClassMapper, ServerFormsOfDottedNames) {
  OVClassMapper* mapper = ovtest::mapperOf("{\"a.prefix\" = OV; \"b.c.prefix\" = KS;}");
  const std::pair<const char*, const char*> cases[] = {
      {"a.editingContext", "OVEditingContext"}, {"a.b.globalID", "OVGlobalID"}, {"b.array", "KSArray"},
      {"q.Invoice", "Invoice"}, {"Invoice", "Invoice"}, {"a.", "OV"},
  };
  for (auto [wire, server] : cases) EXPECT_EQ(textOf(mapper->_depackaged(S(wire))), server) << wire;
  EXPECT_EQ(textOf(mapper->_deprefixed(S("OVNull"))), "Null");
  EXPECT_EQ(textOf(mapper->_deprefixed(S("KSArray"))), "Array");
  EXPECT_EQ(textOf(mapper->_deprefixed(S("Invoice"))), "Invoice");
  EXPECT_EQ(nameOf(mapper->_classNamed(S("Null"))), "OVNull");
  EXPECT_EQ(nameOf(mapper->_classNamed(S("Array"))), "KSArray");
  EXPECT_EQ(nameOf(mapper->_classNamed(S("NoSuchThing"))), "nil");
}

TEST_F(ClassMapper, StringHelpers) {
  const std::pair<const char*, const char*> capitalised[] = {
      {"editingContext", "EditingContext"}, {"Array", "Array"}, {"", ""}, {"1abc", "1abc"}, {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
  };
  for (auto [in, out] : capitalised) EXPECT_EQ(textOf(ks::send<KSString*>(S(in), sel<"capitalized">())), out) << in;
  const std::tuple<const char*, const char*, bool> contains[] = {
      {"a.b", ".", true}, {"ab", ".", false}, {"ab", "", false}, {"abc", "bc", true},
  };
  for (auto [s, part, found] : contains)
    EXPECT_EQ(ks::send<BOOL>(S(s), sel<"containsSubstring:">(), S(part)), found ? YES : NO) << s << " " << part;
}

}  // namespace

// A delegate that names what the tables cannot.
struct ClassMapperTestDelegate : KSObject {
  KS_CLASS_FACE(ClassMapperTestDelegate)
};

namespace {
KSString* delegateName(id, SEL, Class cls) { return cls == Invoice::class_() ? S("delegate.Invoice") : nil; }
Class delegateClass(id, SEL, KSString* name) {
  return name && textOf(name) == "delegate.Thing" ? Invoice::class_() : nil;
}
}  // namespace

KS_CLASS_DEFINITION(ClassMapperTestDelegate, KSObject);
KS_REGISTER_CLASS(ClassMapperTestDelegate, {ks::method<delegateName>("nameForClass:"),
                                            ks::method<delegateClass>("classForName:")});

namespace {

TEST_F(ClassMapper, AsksTheDelegateWhenTheTablesDoNotAnswer) {
  OVClassMapper* mapper = ovtest::mapperOf("{DefaultPackageName = p;}");
  id delegate = ClassMapperTestDelegate::class_()->alloc()->init()->autorelease();
  mapper->setDelegate(delegate);
  EXPECT_EQ(textOf(mapper->nameForClass(Invoice::class_())), "delegate.Invoice");
  EXPECT_EQ(textOf(mapper->nameForClass(KSArray::class_())), "p.Array");
  EXPECT_EQ(nameOf(mapper->classForName(S("delegate.Thing"))), "Invoice");
  // Each answer is registered: the delegate gone, the mapper still knows.
  // The class's newest name replaced its first, which still leads to it.
  mapper->setDelegate(nil);
  EXPECT_EQ(textOf(mapper->nameForClass(Invoice::class_())), "delegate.Thing");
  EXPECT_EQ(nameOf(mapper->classForName(S("delegate.Thing"))), "Invoice");
  EXPECT_EQ(nameOf(mapper->classForName(S("delegate.Invoice"))), "Invoice");
}

// The shipped list: every value class the client may send or receive has a
// name under its package and reads back as itself.
TEST_F(ClassMapper, ShippedMappingNamesTheClientsClasses) {
  OVClassMapper* mapper = OVClassMapper::class_()->alloc()->initWithContentsOfFile(
      S(ovtest::shippedClassMappingPath().string()))->autorelease();
  const std::pair<const char*, const char*> cases[] = {
      {"KSString", "brisen.client.keelson.String"},       {"KSArray", "brisen.client.keelson.Array"},
      {"KSMutableDictionary", "brisen.client.keelson.MutableDictionary"},
      {"KSDecimalNumber", "brisen.client.keelson.DecimalNumber"},
      {"KSNotification", "brisen.client.keelson.Notification"}, {"OVNull", "brisen.client.ovcontrol.Null"},
      {"OVKeyGlobalID", "brisen.client.ovcontrol.KeyGlobalID"},
      {"OVTemporaryGlobalID", "brisen.client.ovcontrol.TemporaryGlobalID"},
      {"OVFetchSpecification", "brisen.client.ovcontrol.FetchSpecification"},
      {"OVKeyValueQualifier", "brisen.client.ovcontrol.KeyValueQualifier"},
      {"OVSortOrdering", "brisen.client.ovcontrol.SortOrdering"},
      {"OVEntityClassDescription", "brisen.client.ovaccess.EntityClassDescription"},
      {"OVAttribute", "brisen.client.ovaccess.Attribute"}, {"OVRelationship", "brisen.client.ovaccess.Relationship"},
  };
  for (auto [server, wire] : cases) {
    Class cls = obrt_getClass(server);
    ASSERT_TRUE(cls) << server;
    EXPECT_EQ(textOf(mapper->nameForClass(cls)), wire);
    EXPECT_EQ(mapper->classForDecodedName(S(wire)), cls) << wire;
  }
  EXPECT_EQ(textOf(mapper->defaultPackageName()), "nil");
}

// ---- The client's view of the Company model.

class ClassMapperEntities : public ClassMapper {
 protected:
  void SetUp() override { model = ovtest::companyModel(); }
  OVEntity* entity(const char* name) { return model->entityNamed(S(name)); }
  OVModel* model = nullptr;
};

std::string joined(KSArray* names) {
  std::string text;
  for (uint32_t i = 0, n = names ? names->count() : 0; i < n; i++)
    text += (i ? "," : "") + textOf(static_cast<KSString*>(names->objectAtIndex(i)));
  return text;
}

TEST_F(ClassMapperEntities, ClientClassNamesAndPackages) {
  struct Case {
    const char* clientName;  // "_javaClientClassName", nullptr for none
    const char* className, *reference, *withoutPackage, *package;
  };
  const Case cases[] = {
      {nullptr, "OVGenericRecord", "OVGenericRecord", "OVGenericRecord", ""},
      {"a.b.C", "a.b.C", "a.b.C", "C", "a.b"},
      {"C", "C", "C", "C", ""},
      {"", "", "OVOrventObject", "", ""},
  };
  for (const Case& c : cases) {
    OVEntity* department = entity("Department");
    department->_setInternalInfo(
        c.clientName ? KSDictionary::class_()->dictionaryWithObject_forKey(S(c.clientName), S("_javaClientClassName"))
                     : nil);
    EXPECT_EQ(textOf(ks::send<KSString*>(department, sel<"clientClassName">())), c.className);
    EXPECT_EQ(textOf(ks::send<KSString*>(department, sel<"referenceClientClassName">())), c.reference);
    EXPECT_EQ(textOf(ks::send<KSString*>(department, sel<"clientClassNameWithoutPackage">())), c.withoutPackage);
    EXPECT_EQ(joined(ks::send<KSArray*>(department, sel<"clientClassPackage">())), c.package);
  }
}

TEST_F(ClassMapperEntities, ClientPropertiesFollowTheListByEqualNames) {
  OVEntity* employee = entity("Employee");
  std::string all = joined(ks::send<KSArray*>(employee, sel<"clientClassPropertyNames">()));
  EXPECT_EQ(all, joined(employee->classPropertyNames()));
  // Names made afresh, not the entity's own string objects; the list's
  // order does not matter, the entity's does.
  KSMutableArray* listed = KSMutableArray::class_()->array();
  for (const char* name : {"department", "name", "kind"})
    listed->addObject(ks::rootFace(ks::send<id>(S(name), sel<"mutableCopy">()))->autorelease());
  employee->_setInternalInfo(KSDictionary::class_()->dictionaryWithObject_forKey(listed, S("_clientClassPropertyNames")));
  KSArray* attributes = ks::send<KSArray*>(employee, sel<"clientClassPropertyAttributeNames">());
  EXPECT_EQ(joined(attributes), "kind,name");
  EXPECT_EQ(joined(ks::send<KSArray*>(employee, sel<"clientClassPropertyToOneRelationshipNames">())), "department");
  EXPECT_EQ(joined(ks::send<KSArray*>(employee, sel<"clientClassPropertyToManyRelationshipNames">())), "");
  EXPECT_EQ(joined(ks::send<KSArray*>(employee, sel<"clientClassPropertyNames">())), "kind,name,department");
  OVClassDescription* description = employee->classDescriptionForInstances();
  EXPECT_EQ(joined(ks::send<KSArray*>(description, sel<"clientAttributeKeys">())), "kind,name");
  EXPECT_EQ(joined(ks::send<KSArray*>(description, sel<"clientToOneRelationshipKeys">())), "department");
  EXPECT_EQ(ks::send<KSArray*>(OVClassDescription::class_()->alloc()->init()->autorelease(),
                               sel<"clientAttributeKeys">()),
            nullptr);
}

}  // namespace

namespace {

using ovtest::hexOfText;
using ovtest::named;
using ovtest::run;
using ovtest::u32;

// Department's description as the client first sees it: the entity name,
// the client class name (nil for the generic record), its one client
// attribute and its one to-many relationship with its inverse.
TEST_F(ClassMapperEntities, ClassDescriptionBytes) {
  struct Case {
    const char* clientName;    // "_javaClientClassName", nullptr for none
    std::string clientNameHex;  // how it goes out
  };
  const std::string string = "brisen.client.keelson.String";
  const Case cases[] = {
      {nullptr, u32(0)},
      {"OVGenericRecord", u32(0)},
      {"client.Department", u32(2) + "0002" + run("client.Department")},
  };
  for (const Case& c : cases) {
    ks::AutoreleasePool inner;
    OVEntity* department = ovtest::companyModel()->entityNamed(S("Department"));
    if (c.clientName)
      department->_setInternalInfo(
          KSDictionary::class_()->dictionaryWithObject_forKey(S(c.clientName), S("_javaClientClassName")));
    OVClassMapper* mapper = OVClassMapper::class_()->alloc()->initWithContentsOfFile(
        S(ovtest::shippedClassMappingPath().string()))->autorelease();
    OVReferenceRecordingCoder* coder =
        OVReferenceRecordingCoder::class_()->alloc()->initWithCodingParity_classMapper(YES, mapper)->autorelease();
    std::string written = ovtest::writeMessage(
        coder, [&](OVReferenceRecordingCoder* w) { w->encodeObject(department->classDescriptionForInstances()); });
    // References after the client name: one more when it went out.
    uint32_t n = c.clientName && std::string(c.clientName) != "OVGenericRecord" ? 1 : 0;
    std::string expected = u32(0xFFFFFFFF) + named("brisen.client.ovaccess.EntityClassDescription") +  //
                           u32(1) + named(string) + run("Department") + c.clientNameHex +              //
                           u32(1) + u32(2 + n) + named("brisen.client.ovaccess.Attribute") +          //
                           u32(3 + n) + "0002" + run("name") + "0002" + u32(40) + "00" +               //
                           u32(0) +                                                                    //
                           u32(1) + u32(4 + n) + named("brisen.client.ovaccess.Relationship") +       //
                           u32(5 + n) + "0002" + run("employees") + u32(0) + "00" + "00" +            //
                           u32(6 + n) + "0002" + run("Employee") + u32(7 + n) + "0002" + run("department");
    EXPECT_EQ(written, expected) << (c.clientName ? c.clientName : "none");
  }
}

// An attribute whose value class name names no class goes out as data.
TEST_F(ClassMapperEntities, UnknownValueClassGoesOutAsData) {
  OVEntity* department = entity("Department");
  OVAttribute* name = department->attributeNamed(S("name"));
  name->setValueClassName(S("NoSuchValueClass"));
  OVClassMapper* mapper = OVClassMapper::class_()->alloc()->initWithContentsOfFile(
      S(ovtest::shippedClassMappingPath().string()))->autorelease();
  OVReferenceRecordingCoder* coder =
      OVReferenceRecordingCoder::class_()->alloc()->initWithCodingParity_classMapper(YES, mapper)->autorelease();
  std::string written = ovtest::writeMessage(coder, [&](OVReferenceRecordingCoder* w) { w->encodeObject(name); });
  EXPECT_EQ(written, u32(1) + named("brisen.client.ovaccess.Attribute") + u32(2) + named("brisen.client.keelson.String") +
                         run("name") + named("brisen.client.keelson.Data") + u32(40) + "00");
}

}  // namespace
