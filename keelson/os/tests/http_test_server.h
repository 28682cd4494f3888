// A scripted HTTP server for the client tests: a thread that listens on
// 127.0.0.1 (a port of the system's choice), reads each request's head and
// answers with the bytes the test scripted for its target, then closes.
// An answer may also keep the connection silent or never read at all, for
// the time-out tests. It touches no objects, so the tests that use it need
// nothing of the library's threads.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httptest {

struct Answer {
  enum Kind { reply, silent, neverRead } kind = reply;
  std::string bytes;  // what a reply writes before it closes
};

inline Answer reply(std::string bytes) { return Answer{Answer::reply, std::move(bytes)}; }

class Server {
 public:
  Server() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 64);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~Server() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }

  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The answer for a request target ("/a?x"); an unscripted target gets a 404.
  void script(const std::string& target, Answer answer) {
    std::lock_guard<std::mutex> held(lock_);
    answers_[target] = std::move(answer);
  }
  // Computes the answer from the whole request head.
  void scriptAll(std::function<Answer(const std::string& head)> f) {
    std::lock_guard<std::mutex> held(lock_);
    dynamic_ = std::move(f);
  }
  // The heads of the requests read so far, in order.
  std::vector<std::string> heads() {
    std::lock_guard<std::mutex> held(lock_);
    return heads_;
  }

 private:
  void serve() {
    std::vector<std::thread> held;
    while (!stop_) {
      pollfd entry{listener_, POLLIN, 0};
      if (poll(&entry, 1, 50) <= 0) continue;
      int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      // Each connection on its own thread, so that a silent one holds no other.
      held.emplace_back([this, connection] { answer(connection); });
    }
    for (auto& t : held) t.join();
  }

  // Waits for stop_, at most the given time.
  void idle(std::chrono::milliseconds most) {
    auto until = std::chrono::steady_clock::now() + most;
    while (!stop_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  void answer(int connection) {
    Answer answer;
    bool peeked = false;
    {
      std::lock_guard<std::mutex> held(lock_);
      auto it = answers_.find("*");
      if (it != answers_.end() && it->second.kind == Answer::neverRead) {
        answer = it->second;
        peeked = true;
      }
    }
    if (peeked) {
      idle(std::chrono::seconds(30));
      close(connection);
      return;
    }
    std::string head;
    char piece[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      pollfd entry{connection, POLLIN, 0};
      if (poll(&entry, 1, 50) <= 0) {
        if (stop_) break;
        continue;
      }
      ssize_t n = recv(connection, piece, sizeof piece, 0);
      if (n <= 0) break;
      head.append(piece, size_t(n));
    }
    {
      std::lock_guard<std::mutex> held(lock_);
      heads_.push_back(head);
      std::string target;
      size_t first = head.find(' ');
      if (first != std::string::npos) target = head.substr(first + 1, head.find(' ', first + 1) - first - 1);
      auto it = answers_.find(target);
      if (dynamic_)
        answer = dynamic_(head);
      else if (it != answers_.end())
        answer = it->second;
      else
        answer = reply("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    }
    if (answer.kind == Answer::silent) {
      idle(std::chrono::seconds(30));
    } else {
      size_t sent = 0;
      while (sent < answer.bytes.size()) {
        ssize_t n = send(connection, answer.bytes.data() + sent, answer.bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
      }
    }
    shutdown(connection, SHUT_WR);
    close(connection);
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;
  std::map<std::string, Answer> answers_;
  std::function<Answer(const std::string&)> dynamic_;
  std::vector<std::string> heads_;
};

}  // namespace httptest
