// Hosts on the loopback interface only: the cache's one object per name,
// addresses that are not dotted IPv4 text never reaching the resolver, and
// hosts equal through a shared address.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSHost.h"
#include "keelson/os/KSHostResolver.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

auto* hosts() { return KSHost::class_(); }

class Host : public ::testing::Test {
 protected:
  void SetUp() override {
    hosts()->setHostCacheEnabled(YES);
    hosts()->flushHostCache();
  }
  void TearDown() override {
    hosts()->setHostCacheEnabled(YES);
    hosts()->flushHostCache();
  }
  ks::AutoreleasePool pool;
};

}  // namespace

TEST_F(Host, TheCacheAnswersOneObjectPerNameUntilFlushed) {
  KSHost* first = hosts()->hostWithName(ks::str<"localhost">());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(hosts()->hostWithName(ks::str<"localhost">()), first);
  EXPECT_TRUE(first->addresses()->containsObject(ks::str<"127.0.0.1">()));
  EXPECT_TRUE(first->name()->isEqualToString(ks::str<"localhost">())) << "the name asked for comes first";
  hosts()->flushHostCache();
  KSHost* second = hosts()->hostWithName(ks::str<"localhost">());
  EXPECT_NE(second, first);
  hosts()->setHostCacheEnabled(NO);
  EXPECT_FALSE(hosts()->isHostCacheEnabled());
  EXPECT_NE(hosts()->hostWithName(ks::str<"localhost">()), hosts()->hostWithName(ks::str<"localhost">()));
}

TEST_F(Host, AddressesResolveAndOnlyDottedTextIsLookedUp) {
  KSHost* loopback = hosts()->hostWithAddress(ks::str<"127.0.0.1">());
  ASSERT_NE(loopback, nullptr);
  EXPECT_TRUE(loopback->address()->isEqualToString(ks::str<"127.0.0.1">()));
  for (const char* notAnAddress : {"x.y", "localhost", "127.0.0", "127.0.0.1.5", "256.1.1.1", ""}) {
    uint32_t lookups = ks::hostLookupCount();
    EXPECT_EQ(hosts()->hostWithAddress(KSString::class_()->stringWithCString(notAnAddress)), nullptr) << notAnAddress;
    EXPECT_EQ(ks::hostLookupCount(), lookups) << notAnAddress << " reached the resolver";
  }
  EXPECT_EQ(hosts()->hostWithName(ks::str<"no-such-host.invalid">()), nullptr);
}

TEST_F(Host, HostsSharingAnAddressAreEqual) {
  hosts()->setHostCacheEnabled(NO);
  KSHost* byName = hosts()->hostWithName(ks::str<"localhost">());
  KSHost* byAddress = hosts()->hostWithAddress(ks::str<"127.0.0.1">());
  ASSERT_NE(byName, nullptr);
  ASSERT_NE(byAddress, nullptr);
  EXPECT_NE(byName, byAddress);
  EXPECT_TRUE(byName->isEqualToHost(byAddress));
  EXPECT_TRUE(byAddress->isEqualToHost(byName));
  EXPECT_FALSE(byName->isEqualToHost(nullptr));
  std::string description = ks::rootFace(byName)->description()->UTF8String();
  EXPECT_EQ(description.rfind("Host localhost (", 0), 0u) << description;
  EXPECT_NE(description.find("127.0.0.1"), std::string::npos) << description;
}

TEST_F(Host, CurrentHostIsNamedAfterThisMachine) {
  KSHost* current = hosts()->currentHost();
  ASSERT_NE(current, nullptr);
  char name[257] = {};
  ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
  EXPECT_EQ(std::string(current->name()->UTF8String()), name);
  EXPECT_GT(current->addresses()->count(), 0u);
}
