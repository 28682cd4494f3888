// URL handles and URL loading with file URLs: the registry, caching and
// non-caching handles in the foreground and the background (a file
// handle's background read, so the suite carries "Thread"), the failure
// reasons, and a URL's clients in every status of its handle.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSHTTPURLHandle.h"
#include "keelson/os/KSURL.h"
#include "keelson/os/KSURLHandle.h"
#include "keelson/os/tests/http_client_support.h"
#include "keelson/os/tests/os_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace url_handle_test {

// Claims the file URLs whose path holds "claimed", to show that a class
// registered later is asked first.
struct KSClaimingURLHandle : KSURLHandle {
  KS_CLASS_FACE(KSClaimingURLHandle)
};

namespace {

BOOL claims(Class, SEL, KSURL* url) {
  KSString* path = url->path();
  return url->isFileURL() && path && path->rangeOfString(ks::str<"claimed">()).length > 0;
}

}  // namespace

KS_CLASS_DEFINITION(KSClaimingURLHandle, KSURLHandle);
KS_REGISTER_CLASS(KSClaimingURLHandle, {}, {ks::method<claims>("canInitWithURL:")});

namespace {

using httptest::bytesOf;
using httptest::str;

class URLHandleThread : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  ostest::ScratchDirectory dir;

  KSURL* fileURL(const std::string& name) { return KSURL::class_()->fileURLWithPath(str(dir / name)); }
  KSURLHandle* cached(const std::string& name) { return fileURL(name)->URLHandleUsingCache(YES); }
  bool loaded(KSURLHandle* handle) {
    return httptest::runUntil([&] { return handle->status() != KSURLHandleLoadInProgress; });
  }
};

TEST_F(URLHandleThread, TheRegistryAsksTheLatestClassFirst) {
  auto* handles = KSURLHandle::class_();
  Class claimed = KSClaimingURLHandle::class_();
  EXPECT_EQ(handles->URLHandleClassForURL(fileURL("claimed.txt")), KSFileURLHandle::class_());
  handles->registerURLHandleClass(claimed);
  EXPECT_EQ(handles->URLHandleClassForURL(fileURL("claimed.txt")), claimed);
  EXPECT_EQ(handles->URLHandleClassForURL(fileURL("other.txt")), KSFileURLHandle::class_());
  EXPECT_EQ(handles->URLHandleClassForURL(KSURL::class_()->URLWithString(str("HTTP://h/x"))),
            KSHTTPURLHandle::class_());
  EXPECT_EQ(handles->URLHandleClassForURL(KSURL::class_()->URLWithString(str("ftp://h/x"))), nullptr);
  EXPECT_FALSE(handles->canInitWithURL(fileURL("a")));
  EXPECT_EQ(handles->cachedHandleForURL(KSURL::class_()->URLWithString(str("ftp://h/x"))), nil);
  EXPECT_EQ(handles->cachedHandleForURL(fileURL("same")), cached("same"));
}

TEST_F(URLHandleThread, AHandleThatDoesNotCacheLoadsEveryTime) {
  ostest::writeFile(dir / "f", "one");
  KSURLHandle* handle = fileURL("f")->URLHandleUsingCache(NO);
  EXPECT_EQ(bytesOf(handle->resourceData()), "one");
  EXPECT_EQ(handle->status(), KSURLHandleNotLoaded);
  ostest::writeFile(dir / "f", "two");
  EXPECT_EQ(bytesOf(handle->resourceData()), "two");
  EXPECT_EQ(handle->status(), KSURLHandleNotLoaded);
  EXPECT_EQ(handle->availableResourceData(), nil);
  // In the background too: the load ends at 0 and keeps nothing.
  httptest::URLRecorder r;
  handle->addClient(r.client);
  handle->loadInBackground();
  ASSERT_TRUE(loaded(handle));
  EXPECT_EQ(r.events, (std::vector<std::string>{"begin", "data:3", "finish"}));
  EXPECT_EQ(handle->status(), KSURLHandleNotLoaded);
  EXPECT_EQ(handle->availableResourceData(), nil);
}

TEST_F(URLHandleThread, ACachingForegroundLoadWaitsForItsBackgroundLoad) {
  std::string content(200 * 1024, 'c');
  ostest::writeFile(dir / "big", content);
  KSURLHandle* handle = cached("big");
  httptest::URLRecorder r;
  handle->addClient(r.client);
  handle->loadInBackground();
  EXPECT_EQ(handle->status(), KSURLHandleLoadInProgress);
  EXPECT_EQ(bytesOf(handle->resourceData()), content);
  EXPECT_EQ(handle->status(), KSURLHandleLoadSucceeded);
  EXPECT_EQ(r.events, (std::vector<std::string>{"begin", "data:" + std::to_string(content.size()), "finish"}));
  // Loaded: answered from the cache, the file is not read again.
  ostest::writeFile(dir / "big", "changed");
  EXPECT_EQ(bytesOf(handle->resourceData()), content);
}

TEST_F(URLHandleThread, AMissingFileFailsWithTheReasonOfEachWay) {
  KSURLHandle* background = cached("missing-a");
  httptest::URLRecorder r;
  background->addClient(r.client);
  background->loadInBackground();
  ASSERT_TRUE(loaded(background));
  EXPECT_EQ(background->status(), KSURLHandleLoadFailed);
  EXPECT_EQ(r.events, (std::vector<std::string>{"begin", "fail:Could not read from " + dir / "missing-a"}));
  EXPECT_STREQ(background->failureReason()->cString(), ("Could not read from " + dir / "missing-a").c_str());

  KSURLHandle* foreground = cached("missing-b");
  EXPECT_EQ(foreground->resourceData(), nil);
  EXPECT_EQ(foreground->status(), KSURLHandleLoadFailed);
  EXPECT_EQ(std::string(foreground->failureReason()->cString()).rfind("Don't know how to load URL ", 0), 0u);
  EXPECT_EQ(foreground->availableResourceData(), nil);
}

TEST_F(URLHandleThread, FileURLsDifferingInDotSegmentsShareAHandle) {
  std::filesystem::create_directories(dir / "d/e");
  KSURLHandle* plain = KSURL::class_()->URLWithString(str("file://" + dir / "d/f"))->URLHandleUsingCache(YES);
  KSURLHandle* dotted = KSURL::class_()->URLWithString(str("file://" + dir / "d/e/../f"))->URLHandleUsingCache(YES);
  KSURLHandle* dot = KSURL::class_()->URLWithString(str("file://" + dir / "d/./f"))->URLHandleUsingCache(YES);
  EXPECT_NE(plain, nil);
  EXPECT_EQ(plain, dotted);
  EXPECT_EQ(plain, dot);
  EXPECT_NE(plain, cached("g"));
}

TEST_F(URLHandleThread, LoadingAgainAfterSuccessFlushesAndReads) {
  ostest::writeFile(dir / "r", "first");
  KSURLHandle* handle = cached("r");
  handle->loadInBackground();
  ASSERT_TRUE(loaded(handle));
  EXPECT_EQ(bytesOf(handle->availableResourceData()), "first");
  ostest::writeFile(dir / "r", "second");
  handle->loadInBackground();
  EXPECT_EQ(handle->status(), KSURLHandleLoadInProgress);
  EXPECT_EQ(bytesOf(handle->availableResourceData()), "");
  ASSERT_TRUE(loaded(handle));
  EXPECT_EQ(bytesOf(handle->availableResourceData()), "second");
  // Flushing and cancelling bring it back to 0 with an empty buffer.
  handle->flushCachedData();
  EXPECT_EQ(handle->status(), KSURLHandleNotLoaded);
  httptest::URLRecorder r;
  handle->addClient(r.client);
  handle->loadInBackground();
  handle->cancelLoadInBackground();
  EXPECT_EQ(handle->status(), KSURLHandleNotLoaded);
  EXPECT_EQ(r.events, (std::vector<std::string>{"begin", "cancel"}));
  handle->removeClient(r.client);
}

TEST_F(URLHandleThread, WritingDataReplacesTheFileAndFlushes) {
  ostest::writeFile(dir / "w", "old");
  KSURLHandle* handle = cached("w");
  EXPECT_EQ(bytesOf(handle->resourceData()), "old");
  EXPECT_TRUE(fileURL("w")->setResourceData(KSData::class_()->dataWithBytes_length("new", 3)));
  EXPECT_EQ(ostest::readFile(dir / "w"), "new");
  EXPECT_EQ(handle->status(), KSURLHandleNotLoaded);
  EXPECT_EQ(bytesOf(handle->resourceData()), "new");
  EXPECT_EQ(bytesOf(fileURL("w")->resourceDataUsingCache(NO)), "new");
}

TEST_F(URLHandleThread, AURLTellsItsClientInEveryStatusOfItsHandle) {
  ostest::writeFile(dir / "u", "body");
  KSURL* url = fileURL("u");
  // Not loaded: a background load starts.
  httptest::URLRecorder first;
  url->loadResourceDataNotifyingClient_usingCache(first.client, YES);
  EXPECT_EQ(url->URLHandleUsingCache(YES)->status(), KSURLHandleLoadInProgress);
  // In progress: a second client joins without a second load.
  httptest::URLRecorder joining;
  url->loadResourceDataNotifyingClient_usingCache(joining.client, YES);
  ASSERT_TRUE(httptest::runUntil([&] { return first.ended() && joining.ended(); }));
  EXPECT_EQ(first.events, (std::vector<std::string>{"url-data:4", "url-finish"}));
  EXPECT_EQ(joining.events, (std::vector<std::string>{"url-data:0", "url-data:4", "url-finish"}));
  EXPECT_EQ(url->_clients, nullptr);
  // Loaded: told at once.
  httptest::URLRecorder later;
  url->loadResourceDataNotifyingClient_usingCache(later.client, YES);
  EXPECT_EQ(later.events, (std::vector<std::string>{"url-data:4", "url-finish"}));
  // Failed: told the handle's reason.
  KSURL* missing = fileURL("none");
  missing->URLHandleUsingCache(YES)->resourceData();
  httptest::URLRecorder failed;
  missing->loadResourceDataNotifyingClient_usingCache(failed.client, YES);
  ASSERT_EQ(failed.events.size(), 1u);
  EXPECT_EQ(failed.events[0].rfind("url-fail:Don't know how to load URL ", 0), 0u);
  // No handle class for the scheme.
  httptest::URLRecorder unknown;
  KSURL::class_()->URLWithString(str("gopher://h/x"))->loadResourceDataNotifyingClient_usingCache(unknown.client, NO);
  EXPECT_EQ(unknown.events, (std::vector<std::string>{"url-fail:Don't know how to load URL gopher://h/x"}));
  // A client that answers none of the messages is simply not told.
  KSObject* silent = KSObject::class_()->alloc()->init()->autorelease();
  url->loadResourceDataNotifyingClient_usingCache(silent, YES);
  EXPECT_EQ(bytesOf(url->resourceDataUsingCache(YES)), "body");
}

}  // namespace

}  // namespace url_handle_test
