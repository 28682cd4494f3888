// The socket functions: listening, ports, reading bytes, lines and blocks,
// and writing, each over a real loopback connection.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <string>
#include <thread>

#include "velora/server/VLSocket.h"
#include "velora/server/tests/socket_test_support.h"

namespace {

TEST(VLSocket, ListenSocketOnPortZeroAnswersTheChosenPortAndIsCloseOnExec) {
  int s = VLCreateListenSocket(0, 5);
  ASSERT_GE(s, 0);
  int port = VLPortFromSocket(s);
  EXPECT_GT(port, 0);
  EXPECT_TRUE(fcntl(s, F_GETFD) & FD_CLOEXEC);
  int client = vltest::connectTo(port);
  EXPECT_GE(client, 0);
  int accepted = VLAcceptSocket(s);
  EXPECT_GE(accepted, 0);
  EXPECT_TRUE(fcntl(accepted, F_GETFD) & FD_CLOEXEC);
  close(client);
  VLCloseSocket(accepted);
  VLCloseSocket(s);
}

TEST(VLSocket, APendingConnectionIsTakenWithoutWaitingAndNoneAnswersMinusOne) {
  int s = VLCreateListenSocket(0, 5);
  ASSERT_GE(s, 0);
  fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
  EXPECT_EQ(VLAcceptPendingSocket(s), -1);
  int client = vltest::connectTo(VLPortFromSocket(s));
  int accepted = VLAcceptPendingSocket(s);
  EXPECT_GE(accepted, 0);
  EXPECT_TRUE(fcntl(accepted, F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(VLAcceptPendingSocket(s), -1);
  close(client);
  VLCloseSocket(accepted);
  VLCloseSocket(s);
}

TEST(VLSocket, APortAnotherSocketListensOnAnswersMinusThree) {
  int s = VLCreateListenSocket(0, 5);
  ASSERT_GE(s, 0);
  EXPECT_EQ(VLCreateListenSocket(VLPortFromSocket(s), 5), -3);
  VLCloseSocket(s);
}

TEST(VLSocket, APortJustClosedCanBeListenedOnAgain) {
  int s = VLCreateListenSocket(0, 5);
  int port = VLPortFromSocket(s);
  int client = vltest::connectTo(port);
  int accepted = VLAcceptSocket(s);
  // The server side closes first, which leaves its end in TIME_WAIT.
  VLCloseSocket(accepted);
  close(client);
  VLCloseSocket(s);
  int again = VLCreateListenSocket(port, 5);
  EXPECT_GE(again, 0);
  if (again >= 0) VLCloseSocket(again);
}

TEST(VLSocket, ListensOnTheAddressGivenOnly) {
  int s = VLCreateListenSocketOnAddress("127.0.0.1", 0, 5);
  ASSERT_GE(s, 0);
  EXPECT_LT(vltest::connectTo(VLPortFromSocket(s), "127.0.0.2"), 0);
  VLCloseSocket(s);
  EXPECT_EQ(VLCreateListenSocketOnAddress("not an address", 0, 5), -3);
}

TEST(VLSocket, GetServerSocketListensOnLoopback) {
  int s = VLGetServerSocket(0, 0, 5);
  ASSERT_GE(s, 0);
  int client = vltest::connectTo(VLPortFromSocket(s));
  EXPECT_GE(client, 0);
  close(client);
  VLCloseSocket(s);
}

TEST(VLSocket, ReadByteAnswers255ForFFAndMinusOneOnlyAtTheEnd) {
  vltest::LoopbackPair pair;
  vltest::sendAll(pair.client, std::string("\xff\x00", 2));
  shutdown(pair.client, SHUT_WR);
  EXPECT_EQ(VLReadByteFromSocket(pair.server), 255);
  EXPECT_EQ(VLReadByteFromSocket(pair.server), 0);
  EXPECT_EQ(VLReadByteFromSocket(pair.server), -1);
}

TEST(VLSocket, ReadLineCutsAtTheMaximumAndEndsAtEitherBreak) {
  vltest::LoopbackPair pair;
  vltest::sendAll(pair.client, "abcdef\nxy\r\nz");
  shutdown(pair.client, SHUT_WR);
  char buffer[5];
  struct Case {
    int result;
    const char* line;
  } cases[] = {{5, "abcd"}, {3, "ef"}, {3, "xy"}, {1, ""}, {0, nullptr}};
  for (const Case& c : cases) {
    int n = VLReadLineFromSocket(pair.server, buffer, 4);
    EXPECT_EQ(n, c.result);
    if (c.line) {
      EXPECT_STREQ(buffer, c.line);
    }
  }
}

TEST(VLSocket, ReadBlockWaitsForAllBytesAndFailsAtAnEarlyEnd) {
  vltest::LoopbackPair pair;
  char buffer[16];
  EXPECT_EQ(VLReadFromSocket(pair.server, buffer, 0), 0);
  EXPECT_EQ(VLReadFromSocket(pair.server, buffer, -2), -2);
  vltest::sendAll(pair.client, "hello");
  vltest::sendAll(pair.client, " world");
  EXPECT_EQ(VLReadFromSocket(pair.server, buffer, 11), 11);
  EXPECT_EQ(std::string(buffer, 11), "hello world");
  vltest::sendAll(pair.client, "abc");
  shutdown(pair.client, SHUT_WR);
  EXPECT_EQ(VLReadFromSocket(pair.server, buffer, 5), 0);
  EXPECT_EQ(VLReadAvailableFromSocket(pair.server, buffer, 5), 0);
}

TEST(VLSocket, WriteAnswersItsCountAndZeroForNothingOrAClosedPeer) {
  vltest::LoopbackPair pair;
  EXPECT_EQ(VLWriteToSocket(pair.server, "x", 0), 0);
  EXPECT_EQ(VLWriteToSocket(pair.server, "hello", 5), 5);
  EXPECT_EQ(vltest::receive(pair.client, "hello"), "hello");
  std::string head = "head:", body(300000, 'b');
  iovec pieces[2] = {{head.data(), head.size()}, {body.data(), body.size()}};
  std::string got;
  // The reader drains while the writer is blocked on a full buffer.
  int client = pair.client;
  std::thread reader([&] { got = vltest::receive(client, std::string(300000, 'b'), 5000); });
  EXPECT_EQ(VLWriteVectorToSocket(pair.server, pieces, 2), long(head.size() + body.size()));
  reader.join();
  EXPECT_EQ(got, head + body);
  close(pair.client);
  pair.client = -1;
  // Without MSG_NOSIGNAL the second write would kill the process with SIGPIPE.
  std::string big(1 << 20, 'x');
  VLWriteToSocket(pair.server, big.data(), static_cast<int>(big.size()));
  int second = VLWriteToSocket(pair.server, big.data(), static_cast<int>(big.size()));
  EXPECT_EQ(second, 0);
}

}  // namespace
