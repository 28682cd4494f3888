// The resource request handler over the fixtures: data-cache entries served
// once or every time, Java class files from the class directories while
// direct connect is on, and the paths it refuses to answer at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResourceManager.h"
#include "velora/server/VLResourceRequestHandler.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLURLValuedElementData.h"
#include "velora/server/tests/resources_test_support.h"
#include "velora/server/tests/response_body_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::S;
using vltest::text;

using vltest::body;

class VLResourceRequestHandlerTest : public ::testing::Test {
 protected:
  vltest::ResourceWorld world;
  VLResourceManager* rm = world.manager();
  VLResourceRequestHandler* handler = ks::as<VLResourceRequestHandler>(
      ks::as<VLApplication>(VLApp)->requestHandlerForKey(S("wr")));

  void SetUp() override {
    // The class directories of the program and its frameworks, as the fixtures' two.
    KSRelease(rm->_frameworkClassPaths);
    rm->_frameworkClassPaths = KSRetain(KSArray::class_()->arrayWithObjects(
        world.fixtures.path("Shop.vla/WebServerResources/Java"), world.fixtures.path("Tools.framework/WebServerResources/Java")));
  }
  VLResponse* get(const std::string& tail) {
    return handler->handleRequest(vltest::resourceRequest("/Velora/Shop.vla/wr/" + tail, false));
  }
};

TEST_F(VLResourceRequestHandlerTest, ServesTemporaryEntriesOnceAndPersistentOnesAlways) {
  ASSERT_NE(handler, nil);
  KSData* bytes = KSData::class_()->dataWithBytes_length("GIF89a", 6);
  rm->setData_forKey_mimeType_session(bytes, nil, S("image/gif"), nil);
  KSString* temporary = ks::as<KSString>(rm->_urlValuedElementsData->allKeys()->objectAtIndex(0));
  rm->setData_forKey_mimeType_session(nil, world.fixtures.path("Shop.vla/WebServerResources/Shop.css"), S("text/css"), nil);
  // An empty response carries neither length nor type.
  struct Case {
    std::string query;
    std::string body;
    const char* type;
  } cases[] = {
      {"?vldata=" + text(temporary), "GIF89a", "image/gif"},
      {"?vldata=" + text(temporary), "", nullptr},
      {"?vldata=" + text(world.fixtures.path("Shop.vla/WebServerResources/Shop.css")->_asCGIEncodedString()),
       "body { color: black; }\n", "text/css"},
      {"?vldata=" + text(world.fixtures.path("Shop.vla/WebServerResources/Shop.css")->_asCGIEncodedString()),
       "body { color: black; }\n", "text/css"},
      {"?vldata=unknown", "", nullptr},
      {"", "", nullptr},
  };
  for (const Case& c : cases) {
    VLResponse* response = get("x" + c.query);
    ASSERT_NE(response, nil) << c.query;
    EXPECT_EQ(body(response), c.body) << c.query;
    EXPECT_EQ(text(response->headerForKey(S("content-length"))), c.type ? std::to_string(c.body.size()) : "(nil)")
        << c.query;
    EXPECT_EQ(text(response->headerForKey(S("content-type"))), c.type ? c.type : "(nil)") << c.query;
  }
}

TEST_F(VLResourceRequestHandlerTest, ServesJavaFilesOnlyFromInsideTheClassDirectories) {
  // A link inside the first class directory to a file outside every one.
  world.fixtures.write("secret.txt", "secret");
  ASSERT_EQ(symlink((world.fixtures.root + "/secret.txt").c_str(),
                    (world.fixtures.root + "/Shop.vla/WebServerResources/Java/com/Leak.class").c_str()),
            0);
  struct Case {
    bool directConnect;
    const char* path;
    bool answered;
    const char* body;
    const char* type;
  } cases[] = {
      {true, "com/shop/Cart.class", true, "\xca\xfe\xba\xbe" "Cart", "application/java-vm"},
      {true, "com/shop/Tool.class", true, "\xca\xfe\xba\xbe" "Tool", "application/java-vm"},  // second directory only
      {true, "com/shop/None.jar", true, "", "application/java-archive"},
      {true, "com/shop/../shop/Cart.class", false, "", nullptr},
      {true, "com/~shop/Cart.class", false, "", nullptr},
      {true, "com/Leak.class", false, "", nullptr},
      {true, "com/shop/Cart.CLASS", true, "", nullptr},  // a data request
      {false, "com/shop/Cart.class", true, "", nullptr},
      {false, "com/shop/None.jar", true, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.directConnect ? " with direct connect" : " without"));
    VLApplication::class_()->setDirectConnectEnabled(c.directConnect);
    VLResponse* response = get(c.path);
    EXPECT_EQ(response != nil, c.answered);
    if (!response) continue;
    EXPECT_EQ(body(response), c.body);
    EXPECT_EQ(text(response->headerForKey(S("content-length"))),
              c.type ? std::to_string(std::string(c.body).size()) : "(nil)");
    EXPECT_EQ(text(response->headerForKey(S("content-type"))), c.type ? c.type : "(nil)");
  }
}

// The record describes itself and writes the URL the handler answers.
TEST_F(VLResourceRequestHandlerTest, AnEntryWritesTheURLThatFetchesIt) {
  KSData* bytes = KSData::class_()->dataWithBytes_length("GIF89a", 6);
  struct Case {
    KSString* key;
    const char* kind;
  } cases[] = {{S("a b/c"), "Persistent"}, {nil, "Temporary"}};
  for (const Case& c : cases) {
    VLURLValuedElementData* entry =
        KSAutorelease(VLURLValuedElementData::class_()->alloc()->initWithData_mimeType_key(bytes, S("image/gif"), c.key));
    std::string key = text(entry->key());
    EXPECT_EQ(key.empty(), false);
    std::string described = text(entry->description());
    EXPECT_NE(described.find("type : image/gif , key : " + key + " (" + c.kind + "), data size : 6>"), std::string::npos)
        << described;
    VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
    VLContext* context = VLContext::class_()->contextWithRequest(vltest::resourceRequest("/Velora/Shop.vla/vc/Main", false));
    entry->appendDataURLToResponse_inContext(response, context);
    std::string url = body(response);
    std::string query = "/wr?vldata=" + text(entry->key()->_asCGIEncodedString());
    ASSERT_GE(url.size(), query.size()) << url;
    EXPECT_EQ(url.substr(url.size() - query.size()), query) << url;
  }
}

}  // namespace
