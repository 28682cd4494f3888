// Mail delivery: the composition of plain and component mails and its
// refusals, and the hand-over to VLSendMail, which delivers to an SMTP sink
// of the test's own on 127.0.0.1 (no mail leaves the machine). The sink
// takes, refuses a recipient or hangs up mid-reply as each test asks.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/pages/elements/tests/components_test_support.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLMailDelivery.h"
#include "velora/server/VLSession.h"
#include "velora/server/tests/file_test_support.h"
#include "velora/server/tests/process_test_support.h"
#include "velora/server/tests/velora_test_support.h"

using vltest::raised;
using vltest::S;
using vltest::text;

namespace {

KSArray* list(std::initializer_list<const char*> items) {
  KSMutableArray* a = KSMutableArray::class_()->array();
  for (const char* item : items) a->addObject(S(item));
  return a;
}

VLMailDelivery* mail() { return VLMailDelivery::class_()->sharedInstance(); }

using vltest::modeOf;

std::vector<std::string> filesIn(const std::string& directory) {
  std::vector<std::string> found;
  for (auto& entry : std::filesystem::directory_iterator(directory)) found.push_back(entry.path().string());
  return found;
}

// A one-connection-at-a-time SMTP server on 127.0.0.1 that notes the
// commands and the mail it got. It refuses the recipients named in refuse
// with 550; with hangUp it closes the connection in the middle of its reply
// to the end of the mail.
class SMTPSink {
 public:
  std::vector<std::string> refuse;
  bool hangUp = false;

  SMTPSink() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    listen(listener_, 4);
    socklen_t length = sizeof sa;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &length);
    port = ntohs(sa.sin_port);
  }
  ~SMTPSink() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  SMTPSink(const SMTPSink&) = delete;
  SMTPSink& operator=(const SMTPSink&) = delete;

  int port = 0;
  void start() { thread_ = std::thread([this] { serve(); }); }

  std::vector<std::string> commands() {
    std::lock_guard<std::mutex> hold(lock_);
    return commands_;
  }
  std::string message() {
    std::lock_guard<std::mutex> hold(lock_);
    return message_;
  }
  // Waits up to ten seconds for a mail (or for its hang-up).
  bool finished() {
    for (int i = 0; i < 1000 && !done_; i++) usleep(10000);
    return done_;
  }

 private:
  void serve() {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!stop_ && std::chrono::steady_clock::now() < end) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int s = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (s < 0) continue;
      converse(s);
      close(s);
    }
  }

  // One line without its CR LF; "" at the end of the connection or after five seconds.
  bool line(int s, std::string& out) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      size_t at = pending_.find("\r\n");
      if (at != std::string::npos) {
        out = pending_.substr(0, at);
        pending_.erase(0, at + 2);
        return true;
      }
      pollfd p{s, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buffer[1024];
      ssize_t n = recv(s, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      pending_.append(buffer, static_cast<size_t>(n));
    }
    return false;
  }

  void say(int s, const std::string& reply) { send(s, reply.data(), reply.size(), MSG_NOSIGNAL); }

  void converse(int s) {
    pending_.clear();
    say(s, "220 sink ready\r\n");
    for (std::string command; line(s, command);) {
      {
        std::lock_guard<std::mutex> hold(lock_);
        commands_.push_back(command);
      }
      if (command.rfind("RCPT TO:", 0) == 0) {
        bool refused = false;
        for (const std::string& r : refuse) refused |= command == "RCPT TO:<" + r + ">";
        say(s, refused ? "550 5.1.1 no such mailbox\r\n" : "250 2.1.5 ok\r\n");
        if (refused) done_ = true;
      } else if (command == "DATA") {
        say(s, "354 go ahead\r\n");
        std::string data;
        for (std::string l; line(s, l) && l != ".";) data += l + "\r\n";
        {
          std::lock_guard<std::mutex> hold(lock_);
          message_ = data;
        }
        if (hangUp) {
          say(s, "25");
          done_ = true;
          return;
        }
        say(s, "250 2.0.0 queued\r\n");
        done_ = true;
      } else if (command == "QUIT") {
        say(s, "221 bye\r\n");
        return;
      } else {
        say(s, "250-sink\r\n250 ok\r\n");
      }
    }
  }

  int listener_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false}, done_{false};
  std::mutex lock_;
  std::vector<std::string> commands_;
  std::string message_;
  std::string pending_;
};

// A temporary directory of the test's own for the mail files, and the SMTP
// host, both put back when the test ends.
struct MailScratch {
  std::string directory;
  const char* savedTemporary = getenv("TMPDIR");
  std::string saved = savedTemporary ? savedTemporary : "";
  MailScratch() {
    char pattern[] = "/tmp/vlmailXXXXXX";
    directory = mkdtemp(pattern);
    setenv("TMPDIR", directory.c_str(), 1);
  }
  ~MailScratch() {
    if (savedTemporary) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
    VLApplication::class_()->setSMTPHost(nil);
    std::filesystem::remove_all(directory);
  }
  // Waits up to ten seconds for the directory to hold no mail file.
  bool emptied() {
    for (int i = 0; i < 1000; i++) {
      if (filesIn(directory).empty()) return true;
      usleep(10000);
    }
    return false;
  }
};

}  // namespace

TEST(MailDelivery, PlainMailsListTheirHeadersInOrder) {
  struct Case {
    std::initializer_list<const char*> to, cc;
    const char* subject;
    const char* mail;
  } cases[] = {
      {{"b@x", "c@x"}, {}, nullptr, "From: a@x\nTo: b@x, c@x\n\nhello"},
      {{"b@x"}, {"d@x"}, "Order", "From: a@x\nTo: b@x\nCc: d@x\nSubject: Order\n\nhello"},
      {{"b@x"}, {"d@x", "e@x"}, nullptr, "From: a@x\nTo: b@x\nCc: d@x, e@x\n\nhello"},
      {{"b@x"}, {}, "Order", "From: a@x\nTo: b@x\nSubject: Order\n\nhello"},
  };
  for (const Case& c : cases) {
    KSArray* cc = c.cc.size() ? list(c.cc) : nil;
    EXPECT_EQ(text(mail()->composeEmailFrom_to_cc_subject_plainText_send(S("a@x"), list(c.to), cc,
                                                                         c.subject ? S(c.subject) : nil, S("hello"), NO)),
              c.mail);
  }
}

TEST(MailDelivery, MissingPartsAndLineBreaksInHeadersAreRefused) {
  const std::string plain =
      "KSInvalidArgumentException: <VLMailDelivery> composeEmailFrom:to:cc:subject:plainText: requires non nil "
      "sender, destination and plain text content.";
  const std::string breaks =
      "KSInvalidArgumentException: <VLMailDelivery> a sender, recipient or subject may not hold a line break";
  struct Case {
    KSString* from;
    KSArray* to;
    KSArray* cc;
    KSString* subject;
    KSString* text;
    std::string failure;
  } cases[] = {
      {nil, list({"b@x"}), nil, nil, S("t"), plain},
      {S("a@x"), nil, nil, nil, S("t"), plain},
      {S("a@x"), list({}), nil, nil, S("t"), plain},
      {S("a@x"), list({"b@x"}), nil, nil, nil, plain},
      {S("a@x\r\nBcc: e@x"), list({"b@x"}), nil, nil, S("t"), breaks},
      {S("a@x"), list({"b@x", "c@x\nBcc: e@x"}), nil, nil, S("t"), breaks},
      {S("a@x"), list({"b@x"}), list({"d@x\r"}), nil, S("t"), breaks},
      {S("a@x"), list({"b@x"}), nil, S("Hi\nBcc: e@x"), S("t"), breaks},
  };
  for (const Case& c : cases) {
    std::string failure = raised(
        [&] { mail()->composeEmailFrom_to_cc_subject_plainText_send(c.from, c.to, c.cc, c.subject, c.text, NO); });
    EXPECT_EQ(failure.substr(0, c.failure.size()), c.failure) << failure;
  }
  EXPECT_EQ(text(mail()->composeEmailFrom_to_cc_subject_plainText_send(S("a@x"), list({"b@x"}), nil, nil,
                                                                       S("two\nlines"), NO)),
            "From: a@x\nTo: b@x\n\ntwo\nlines")
      << "the body may hold line breaks";
  EXPECT_EQ(raised([&] {
              mail()->composeEmailFrom_to_cc_subject_component_send(S("a@x"), list({"b@x"}), nil, nil, nil, NO);
            }),
            "KSInvalidArgumentException: <VLMailDelivery> composeEmailFrom:to:cc:subject:component: requires non nil "
            "sender, destination and component.");
}

TEST(MailDelivery, AComponentMailIsHTMLWithCompleteURLs) {
  vltest::ComponentWorld world;
  world.define("MailPage");
  world.define("Plain");
  VLContext* context = world.newContext();
  VLSession* session = KSAutorelease(VLSession::class_()->alloc()->init());
  context->_setSession(session);
  session->_awakeInContext(context);
  session->setStoresIDsInURLs(NO);
  VLComponent* page = world.page("MailPage", context);
  VLApplication::class_()->setCGIAdaptorURL(S("http://shop.example/cgi-bin/Velora.exe"));
  std::string composed = text(mail()->composeEmailFrom_to_cc_subject_component_send(S("shop@x"), list({"b@x"}), nil,
                                                                                    S("Your order"), page, NO));
  VLApplication::class_()->setCGIAdaptorURL(nil);
  EXPECT_EQ(composed.rfind("Content-Type: text/html\nFrom: shop@x\nTo: b@x\nSubject: Your order\n\n<p>Your order</p>", 0),
            0u)
      << composed;
  size_t href = composed.find("href=\"");
  ASSERT_NE(href, std::string::npos) << composed;
  EXPECT_EQ(composed.substr(href + 6).rfind("http://shop.example/cgi-bin/Velora.exe/Shop.vla/vc/", 0), 0u) << composed;
  EXPECT_NE(composed.find(text(session->sessionID())), std::string::npos) << "the link names the session";
  EXPECT_FALSE(session->storesIDsInURLs()) << "the session's own setting comes back";
  session->_sleepInContext(context);
}

TEST(MailDelivery, VLSendMailDeliversToEveryRecipientAndRemovesTheFileThread) {
  MailScratch scratch;
  SMTPSink sink;
  sink.start();
  VLApplication::class_()->setSMTPHost(S(("127.0.0.1:" + std::to_string(sink.port)).c_str()));
  mail()->composeEmailFrom_to_cc_subject_plainText_send(S("Shop <shop@x>"), list({"b@x", "c@x"}), list({"d@x"}),
                                                        S("Order"), S("line one\n.hidden dot\n.\nend"), YES);
  ASSERT_TRUE(sink.finished());
  EXPECT_TRUE(scratch.emptied()) << "the mail file is removed once the server took it";
  std::vector<std::string> commands = sink.commands();
  std::vector<std::string> envelope(commands.begin() + 1, commands.end() - (commands.back() == "QUIT" ? 1 : 0));
  EXPECT_EQ(commands[0].rfind("HELO ", 0), 0u);
  EXPECT_EQ(envelope, (std::vector<std::string>{"MAIL FROM:<shop@x>", "RCPT TO:<b@x>", "RCPT TO:<c@x>",
                                                 "RCPT TO:<d@x>", "DATA"}));
  EXPECT_EQ(sink.message(),
            "From: Shop <shop@x>\r\nTo: b@x, c@x\r\nCc: d@x\r\nSubject: Order\r\n\r\nline one\r\n..hidden dot\r\n"
            "..\r\nend\r\n");
}

TEST(MailDelivery, AFailedDeliveryKeepsTheFileAndSaysWhereThread) {
  struct Case {
    const char* name;
    bool refuse, hangUp;
    const char* reason;
  } cases[] = {
      {"refused recipient", true, false, "VLSendMail: the server refused the recipient c@x: 550 5.1.1 no such mailbox"},
      {"closed mid-reply", false, true, "VLSendMail: the server closed the connection after the mail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailScratch scratch;
    SMTPSink sink;
    if (c.refuse) sink.refuse = {"c@x"};
    sink.hangUp = c.hangUp;
    sink.start();
    std::string file = scratch.directory + "/mail-kept";
    {
      std::FILE* f = std::fopen(file.c_str(), "w");
      std::fputs("From: a@x\nTo: b@x, c@x\n\nhello\n", f);
      std::fclose(f);
    }
    int status = 0;
    std::string out = vltest::runProgram({VL_SENDMAIL_PROGRAM, "-mailFile", file, "-smtpHost",
                                          "127.0.0.1:" + std::to_string(sink.port), "-removeFileWhenDone"},
                                         scratch.directory + "/../" + std::filesystem::path(scratch.directory)
                                             .filename().string() + ".out",
                                         nullptr, 20000, &status);
    std::filesystem::remove(scratch.directory + ".out");
    EXPECT_EQ(status, 1) << out;
    EXPECT_EQ(out, std::string(c.reason) + "; the mail is kept in " + file + "\n");
    EXPECT_TRUE(std::filesystem::exists(file));
  }

  // Through the library: the file handed over is the owner's alone and stays.
  MailScratch scratch;
  SMTPSink sink;
  sink.refuse = {"b@x"};
  sink.start();
  VLApplication::class_()->setSMTPHost(S(("127.0.0.1:" + std::to_string(sink.port)).c_str()));
  mail()->composeEmailFrom_to_cc_subject_plainText_send(S("a@x"), list({"b@x"}), nil, nil, S("hello"), YES);
  ASSERT_TRUE(sink.finished());
  usleep(200000);
  std::vector<std::string> kept = filesIn(scratch.directory);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(std::filesystem::path(kept[0]).filename().string().rfind("mail-", 0), 0u);
  EXPECT_EQ(modeOf(kept[0]), 0600u);
  EXPECT_EQ(vltest::fileText(kept[0]), "From: a@x\nTo: b@x\n\nhello");
}

TEST(MailDelivery, NoProgramOrNoHostIsSaidBeforeAnythingIsWritten) {
  MailScratch scratch;
  const char* root = getenv("TARVO_ROOT");
  std::string savedRoot = root ? root : "";
  setenv("TARVO_ROOT", scratch.directory.c_str(), 1);
  VLApplication::class_()->setSMTPHost(S("127.0.0.1:1"));
  std::string missing = raised([] { mail()->sendEmail(S("From: a@x\nTo: b@x\n\nhello")); });
  if (root) setenv("TARVO_ROOT", savedRoot.c_str(), 1);
  else unsetenv("TARVO_ROOT");
  EXPECT_EQ(missing, "KSInvalidArgumentException: <VLMailDelivery> cannot sendMail: - unable to locate " +
                         scratch.directory + "/Velora/Executables/VLSendMail");
  VLApplication::class_()->setSMTPHost(nil);
  std::string noHost = raised([] { mail()->sendEmail(S("From: a@x\nTo: b@x\n\nhello")); });
  EXPECT_EQ(noHost, "KSInvalidArgumentException: <VLMailDelivery> cannot sendMail: - no SMTP host is set (the user "
                    "default VLSMTPHost)");
  EXPECT_TRUE(filesIn(scratch.directory).empty());
  // A temporary directory that is not there: the mail cannot be saved.
  VLApplication::class_()->setSMTPHost(S("127.0.0.1:1"));
  std::string gone = scratch.directory + "/gone";
  setenv("TMPDIR", gone.c_str(), 1);
  std::string unsaved = raised([] { mail()->sendEmail(S("From: a@x\nTo: b@x\n\nhello")); });
  std::string expected = "KSInvalidArgumentException: <VLMailDelivery> cannot sendMail: - unable to save temporary "
                         "mail at " + gone + "/mail-";
  EXPECT_EQ(unsaved.substr(0, expected.size()), expected) << unsaved;
}
