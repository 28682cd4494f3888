// Loopback helpers of the engine's tests: a client connection to a port on
// 127.0.0.1, reads bounded by a time limit so a server that never answers
// fails the test instead of hanging it, and a listening socket's accepted
// peer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace vltest {

// A connection to 127.0.0.1 (or address); from is the local address it comes from.
inline int connectTo(int port, const char* address = "127.0.0.1", const char* from = nullptr) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (from) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address, &sa.sin_addr);
  if (connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// YES once a program started on port accepts a connection, within limitMs.
inline bool acceptsWithin(int port, int limitMs) {
  for (int waited = 0; waited <= limitMs; waited += 20) {
    int probe = connectTo(port);
    if (probe >= 0) {
      close(probe);
      return true;
    }
    usleep(20000);
  }
  return false;
}

inline void sendAll(int s, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(s, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// Everything until the peer closes or, with until set, until the text
// holds it; gives up after the limit.
inline std::string receive(int s, const std::string& until = "", int limitMs = 5000) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < end) {
    if (!until.empty() && got.find(until) != std::string::npos) break;
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buffer[4096];
    ssize_t n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// Whether the peer closed the connection within the limit.
inline bool closedByPeer(int s, int limitMs = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buffer[4096];
    ssize_t n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) return true;
  }
  return false;
}

// A connected pair over loopback: first the client end, then the server end.
struct LoopbackPair {
  int client = -1, server = -1;
  LoopbackPair() {
    int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    bind(l, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    listen(l, 1);
    socklen_t length = sizeof sa;
    getsockname(l, reinterpret_cast<sockaddr*>(&sa), &length);
    client = connectTo(ntohs(sa.sin_port));
    server = accept(l, nullptr, nullptr);
    close(l);
  }
  ~LoopbackPair() {
    if (client >= 0) close(client);
    if (server >= 0) close(server);
  }
  LoopbackPair(const LoopbackPair&) = delete;
  LoopbackPair& operator=(const LoopbackPair&) = delete;
};

// What a server answered to one request: the status (0 when nothing
// readable came), the status line and headers, and the body.
struct HTTPAnswer {
  int status = 0;
  std::string head, body;
};

// One GET of path to 127.0.0.1:port over a connection of its own, as
// HTTP/1.0, read until the server closes it (at most 10 s).
inline HTTPAnswer httpGet(int port, const std::string& path) {
  HTTPAnswer answer;
  int s = connectTo(port);
  if (s < 0) return answer;
  sendAll(s, "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
  std::string got = receive(s, "", 10000);
  close(s);
  size_t split = got.find("\r\n\r\n");
  if (got.size() < 12 || split == std::string::npos) return answer;
  answer.status = std::atoi(got.c_str() + 9);
  answer.head = got.substr(0, split + 2);
  answer.body = got.substr(split + 4);
  return answer;
}

}  // namespace vltest
