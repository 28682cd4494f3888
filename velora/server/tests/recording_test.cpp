// The recorder: the choice of its directory, the wildcarding of response
// bodies, the two files of a transaction (their format, their numbering,
// the credentials kept off disk, their modes) and the release of the
// recording lock when a dispatch ends by an exception.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/tests/own_process.h"
#include "keelson/text/KSConstantString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLRecording.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLRequestHandler.h"
#include "velora/server/VLResponse.h"
#include "velora/server/tests/file_test_support.h"
#include "velora/server/tests/process_test_support.h"
#include "velora/server/tests/response_body_support.h"
#include "velora/server/tests/velora_test_support.h"

using vltest::raised;
using vltest::S;
using vltest::text;

struct VLRecordingFailingHandler : VLRequestHandler {
  KS_CLASS_FACE(VLRecordingFailingHandler)
};

namespace {

using ks::str;

VLResponse* failingHandleRequest(VLRecordingFailingHandler*, SEL, VLRequest*) {
  ks::raise(KSGenericException, "the handler failed");
}

using vltest::fileText;
using vltest::modeOf;

struct RecordingDirectory {
  std::string directory;
  RecordingDirectory() {
    char pattern[] = "/tmp/vlrecXXXXXX";
    directory = mkdtemp(pattern);
  }
  ~RecordingDirectory() { std::filesystem::remove_all(directory); }
};

KSMutableDictionary* headerFields(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  KSMutableDictionary* d = KSMutableDictionary::class_()->dictionary();
  for (auto& [name, value] : pairs) d->setObject_forKey(KSArray::class_()->arrayWithObject(S(value)), S(name));
  return d;
}

VLRequest* request(const char* method, const char* uri, KSDictionary* heads = nil, const char* body = nullptr) {
  KSData* content = body ? KSData::class_()->dataWithBytes_length(body, static_cast<uint32_t>(strlen(body))) : nil;
  return VLRequest::class_()
      ->alloc()
      ->initWithMethod_uri_httpVersion_headers_content_userInfo(S(method), S(uri), str<"HTTP/1.1">(), heads, content,
                                                                nil)
      ->autorelease();
}

VLResponse* response(const std::string& body) {
  VLResponse* r = VLResponse::class_()->alloc()->init()->autorelease();
  r->appendContentString(S(body.c_str()));
  return r;
}


// A recorder of its own (not the shared one), freed with its observations.
struct Recorder {
  vltest::LogCapture log;
  VLRecording* recorder;
  explicit Recorder(const std::string& path)
      : recorder(VLRecording::class_()->alloc()->initWithRecordingPath(S(path.c_str()))) {}
  ~Recorder() { KSRelease(recorder); }
  std::string directory() { return text(recorder->_recordingPath); }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
};

}  // namespace

KS_CLASS_DEFINITION(VLRecordingFailingHandler, VLRequestHandler);
KS_REGISTER_CLASS(VLRecordingFailingHandler, {ks::method<failingHandleRequest>("handleRequest:")}, {}, {});

TEST(Recording, TheDirectoryIsTheFirstFreeNameMadeFromThePath) {
  RecordingDirectory s;
  const std::string d = s.directory;
  std::filesystem::create_directory(d + "/taken.rec");
  std::filesystem::create_directory(d + "/twice.rec");
  std::filesystem::create_directory(d + "/twice-1.rec");
  std::filesystem::create_directory(d + "/apps");
  std::filesystem::create_directory(d + "/busy");
  std::filesystem::create_directory(d + "/busy/Shop.rec");
  std::ofstream(d + "/plainfile") << "x";
  struct Case {
    std::string path, directory;
  } cases[] = {
      {d + "/free.rec", d + "/free.rec"},
      {d + "/taken.rec", d + "/taken-1.rec"},
      {d + "/twice.rec", d + "/twice-2.rec"},
      {d + "/new", d + "/new.rec"},
      {d + "/apps", d + "/apps/Shop.rec"},
      {d + "/busy", d + "/busy/Shop-1.rec"},
      {d + "/plainfile", d + "/plainfile.rec"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text(velora::recordingDirectoryForPath(S(c.path.c_str()), S("Shop"))), c.directory) << c.path;
}

TEST(Recording, MakingTheDirectoryWithModeOwnerOnlyOrTurningRecordingOff) {
  RecordingDirectory s;
  {
    Recorder r(s.directory + "/run");
    EXPECT_EQ(r.directory(), s.directory + "/run.rec");
    EXPECT_EQ(modeOf(r.directory()), 0700u);
    ASSERT_FALSE(r.log.captured.empty());
    EXPECT_NE(r.log.captured.back().find("Recording at path : '" + s.directory + "/run.rec'"), std::string::npos);
  }
  Recorder missing(s.directory + "/no/such/parent.rec");
  ASSERT_GE(missing.log.captured.size(), 2u);
  EXPECT_NE(missing.log.captured[0].find("<VLRecording> Initialization failed. Recording turned off"),
            std::string::npos)
      << missing.log.captured[0];
  EXPECT_FALSE(std::filesystem::exists(s.directory + "/no"));
}

TEST(Recording, WildcardingReplacesThePartsThatChangeBetweenRuns) {
  struct Case {
    const char* body;
    const char* session;
    const char* wildcarded;
  } cases[] = {
      {"<p>nothing varies</p>", "S1", "<p>nothing varies</p>"},
      {"<a href=\"/cgi-bin/Velora.exe/Shop.vla/3/vc/S1/1.0\">", "S1", "<a href=\"/$*$/$*$/Shop.vla/$*$/vc/$*$/1.0\">"},
      {"<a href=\"/cgi-bin/Velora.exe/Shop.vla/vc/S1/1.0\">", nullptr,
       "<a href=\"/$*$/$*$/Shop.vla/vc/S1/1.0\">"},
      {"/cgi-bin/Velora.exe/Shop.vla/4/x", "S1", "/$*$/$*$/Shop.vla/4/x"},
      {"<img src=\"/x/wr?vldata=k1&amp;x=2\"><img src=wr?vldata=k2 alt=\"\">", nullptr,
       "<img src=\"/x/wr?vldata=$*$\"><img src=wr?vldata=$*$ alt=\"\">"},
      {"<img src=\"/x/wr?vldata=k1>", nullptr, "<img src=\"/x/wr?vldata=$*$>"},
      {"tail wr?vldata=abc", nullptr, "tail wr?vldata=$*$"},
      {"<img src=\"/x/vr?vldata=k1\">", nullptr, "<img src=\"/x/vr?vldata=k1\">"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text(velora::wildcardedText(S(c.body), S("/cgi-bin/Velora.exe"), S("Shop"), 3,
                                          c.session ? S(c.session) : nil)),
              c.wildcarded)
        << c.body;
}

TEST(Recording, ATransactionWritesItsRequestAndItsWildcardedResponse) {
  RecordingDirectory s;
  Recorder r(s.directory + "/t.rec");
  VLRecording* rec = r.recorder;
  VLRequest* asked = request("POST", "/cgi-bin/Velora.exe/Shop.vla/3/vc/S9/0.1",
                             headerFields({{"cookie", "vlsid=S9"}, {"authorization", "Basic c2VjcmV0"},
                                      {"accept", "text/html"}}),
                             "a=1&b=2");
  rec->saveRequest(asked);
  std::string body = "<a href=\"/cgi-bin/Velora.exe/Shop.vla/3/vc/S9/1.0\">go</a>";
  VLResponse* answer = response(body);
  answer->setHeader_forKey(S("S9"), S("x-velora-session-id"));
  VLResponse* copy = rec->wildcardedResponse(answer);
  EXPECT_EQ(vltest::body(answer), body) << "the response sent is left alone";
  std::string wildcarded = "<a href=\"/$*$/$*$/Shop.vla/$*$/vc/$*$/1.0\">go</a>";
  EXPECT_EQ(vltest::body(copy), wildcarded);
  EXPECT_EQ(text(copy->headerForKey(S("content-length"))), std::to_string(wildcarded.size()));
  EXPECT_EQ(text(copy->headerForKey(S("x-velora-unwildcarded-content-length"))), std::to_string(body.size()));
  rec->saveResponse(answer);
  EXPECT_EQ(rec->_recordingStep, 1);

  std::string requestFile = fileText(r.directory() + "/0000-request");
  EXPECT_EQ(requestFile.rfind("POST /cgi-bin/Velora.exe/Shop.vla/3/vc/S9/0.1 HTTP/1.1\n", 0), 0u) << requestFile;
  for (const char* line : {"\ncookie: $*$\n", "\nauthorization: $*$\n", "\naccept: text/html\n"})
    EXPECT_NE(requestFile.find(line), std::string::npos) << line << requestFile;
  EXPECT_EQ(requestFile.find("S9\n"), std::string::npos) << "no cookie value on disk";
  EXPECT_EQ(requestFile.find("c2VjcmV0"), std::string::npos) << "no credentials on disk";
  EXPECT_NE(requestFile.find("\nx-velora-recording: on\n\na=1&b=2"), std::string::npos) << requestFile;
  EXPECT_EQ(requestFile.size() - requestFile.rfind("a=1&b=2"), 7u) << "the body ends the file";

  std::string responseFile = fileText(r.directory() + "/0000-response");
  EXPECT_EQ(responseFile.rfind("HTTP/1.0 200 Tarvo Velora\n", 0), 0u) << responseFile;
  EXPECT_NE(responseFile.find("\ncontent-length: " + std::to_string(wildcarded.size()) + "\n"), std::string::npos);
  EXPECT_NE(responseFile.find("\nx-velora-unwildcarded-content-length: " + std::to_string(body.size()) + "\n"),
            std::string::npos);
  EXPECT_EQ(responseFile.find("x-velora-recording"), std::string::npos) << "only requests carry it";
  EXPECT_EQ(responseFile.substr(responseFile.find("\n\n") + 2), wildcarded);
  for (const char* file : {"/0000-request", "/0000-response"}) EXPECT_EQ(modeOf(r.directory() + file), 0600u);

  // A data-cache request is neither written nor numbered; past 9999 the
  // numbers take five digits.
  rec->saveRequest(nil);
  rec->applicationDidDispatchRequest(nil);
  EXPECT_EQ(rec->_recordingStep, 1);
  rec->_recordingStep = 10000;
  rec->saveRequest(request("GET", "/cgi-bin/Velora.exe/Shop.vla/3/x"));
  rec->saveResponse(response("plain"));
  EXPECT_TRUE(std::filesystem::exists(r.directory() + "/10000-request"));
  EXPECT_TRUE(std::filesystem::exists(r.directory() + "/10000-response"));
  size_t files = 0;
  for (auto& entry : std::filesystem::directory_iterator(r.directory())) files += entry.is_regular_file();
  EXPECT_EQ(files, 4u);
}

// A dispatch whose handler raises posts no did-dispatch notice; the lock
// must still be free for another worker, and the next transaction takes the
// next number while the failed one keeps its request file.
TEST(Recording, ADispatchEndingByAnExceptionReleasesTheLockThread) {
  if (ostest::ranInOwnProcess()) return;
  RecordingDirectory s;
  vltest::LogCapture quiet;
  VLApplication::class_()->setPort(KSNumber::class_()->numberWithInt(0));
  VLApplication* app = VLApplication::class_()->alloc()->init();
  app->_isMultiThreadedFlag = YES;
  {
    VLRecording* rec = VLRecording::class_()->alloc()->initWithRecordingPath(S((s.directory + "/x.rec").c_str()));
    ASSERT_NE(rec->_selfLock, nil);
    app->registerRequestHandler_forKey(VLRecordingFailingHandler::class_()->handler(), S("fail"));
    // The application is named after the running program; another name's URL would not be dispatched.
    std::string url = "/cgi-bin/Velora.exe/" + std::string(_executableBaseName()->cString()) + ".vla/fail/x";
    std::string failure = raised([&] { app->dispatchRequest(request("GET", url.c_str())); });
    EXPECT_NE(failure.find("the handler failed"), std::string::npos) << failure;
    bool free = false;
    std::thread other([&] {
      free = rec->_selfLock->tryLock();
      if (free) rec->_selfLock->unlock();
    });
    other.join();
    EXPECT_TRUE(free) << "the lock was kept past the failed request";
    EXPECT_EQ(rec->_request, nil);
    rec->saveRequest(request("GET", "/cgi-bin/Velora.exe/App.vla/t/y"));
    rec->saveResponse(response("ok"));
    KSRelease(rec);
    EXPECT_TRUE(std::filesystem::exists(s.directory + "/x.rec/0000-request"));
    EXPECT_FALSE(std::filesystem::exists(s.directory + "/x.rec/0000-response"));
    EXPECT_TRUE(std::filesystem::exists(s.directory + "/x.rec/0001-request"));
  }
  app->cancelInitialTimer();
  KSNotificationCenter::class_()->defaultCenter()->removeObserver(app);
  VLApplication::class_()->_setApplication(nil);
  KSRelease(app);
}
