// VLSendMail, the sending program of the web library's mail delivery: it
// reads a mail file (header lines, an empty line, the body; "\n" or
// "\r\n" line ends), takes the envelope from its From, To and Cc lines and
// hands the mail to an SMTP server over a plain socket:
//
//   VLSendMail -mailFile /tmp/mail-X -smtpHost mail.example.org[:port] [-removeFileWhenDone]
//
// It exits 0 only once the server accepted the mail after its final dot,
// and removes the file then when asked. Any other outcome (bad arguments,
// an unreadable file, no sender or recipient, a refused connection, a
// refused command, a closed connection, a reply that did not come within
// the time-out) exits 1 with one line on standard error naming the file,
// which is kept, so no mail is lost unseen.
#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each connect, send and reply may take this long.
constexpr int kTimeoutSeconds = 30;

struct Failure {
  std::string reason;
};

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") + 1 - b);
}

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}

// The addresses of a header value: "a@x, Name <b@y>" gives a@x and b@y.
void addresses(const std::string& value, std::vector<std::string>& into) {
  std::stringstream list(value);
  for (std::string item; std::getline(list, item, ',');) {
    item = trim(item);
    size_t open = item.find('<'), close = item.rfind('>');
    if (open != std::string::npos && close != std::string::npos && close > open)
      item = item.substr(open + 1, close - open - 1);
    if (!item.empty()) into.push_back(item);
  }
}

struct Mail {
  std::string from;
  std::vector<std::string> recipients;
  std::vector<std::string> lines;  // the whole mail, line ends removed
};

Mail readMail(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{"cannot read the mail file"};
  Mail mail;
  bool inHead = true;
  std::vector<std::string> from;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    mail.lines.push_back(line);
    if (!inHead) continue;
    if (line.empty()) {
      inHead = false;
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = lowered(trim(line.substr(0, colon))), value = line.substr(colon + 1);
    if (name == "from") addresses(value, from);
    if (name == "to" || name == "cc") addresses(value, mail.recipients);
  }
  if (from.empty()) throw Failure{"the mail has no From line"};
  if (mail.recipients.empty()) throw Failure{"the mail has no recipient"};
  mail.from = from.front();
  // An address holding a line break or an angle bracket would break the command it goes into.
  if (mail.from.find_first_of("\r\n<>") != std::string::npos) throw Failure{"the sender address is malformed"};
  for (const std::string& r : mail.recipients)
    if (r.find_first_of("\r\n<>") != std::string::npos) throw Failure{"a recipient address is malformed"};
  return mail;
}

class Connection {
 public:
  Connection(const std::string& host, const std::string& port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
      throw Failure{"cannot resolve the SMTP host " + host};
    std::string last = "no address";
    for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
      int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
      if (fd < 0) continue;
      timeval limit{kTimeoutSeconds, 0};
      // On this platform connect too gives up after the send time-out.
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
      if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
        fd_ = fd;
      } else {
        last = std::strerror(errno);
        close(fd);
      }
    }
    freeaddrinfo(found);
    if (fd_ < 0) throw Failure{"cannot connect to " + host + ":" + port + " (" + last + ")"};
  }
  ~Connection() {
    if (fd_ >= 0) close(fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) throw Failure{"the connection failed while sending"};
      done += static_cast<size_t>(n);
    }
  }

  // The code of the server's reply, its continuation lines read as well.
  int reply(const std::string& after) {
    for (;;) {
      std::string line = readLine(after);
      if (line.size() < 3 || !isdigit(line[0]) || !isdigit(line[1]) || !isdigit(line[2]))
        throw Failure{"a malformed reply after " + after + ": " + line};
      last_ = line;
      if (line.size() == 3 || line[3] == ' ') return std::atoi(line.substr(0, 3).c_str());
      if (line[3] != '-') throw Failure{"a malformed reply after " + after + ": " + line};
    }
  }

  // Sends command and requires a reply of class 2 (or the code wanted).
  void expect(const std::string& command, const std::string& name, int wanted = 0) {
    if (!command.empty()) send(command + "\r\n");
    int code = reply(name);
    if (wanted ? code != wanted : code / 100 != 2) throw Failure{"the server refused " + name + ": " + last_};
  }

 private:
  std::string readLine(const std::string& after) {
    for (;;) {
      size_t end = buffer_.find("\r\n");
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        return line;
      }
      if (buffer_.size() > 4096) throw Failure{"an over-long reply after " + after};
      char chunk[512];
      ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      if (n == 0) throw Failure{"the server closed the connection after " + after};
      if (n < 0)
        throw Failure{errno == EAGAIN || errno == EWOULDBLOCK ? "no reply within " + std::to_string(kTimeoutSeconds) +
                                                                     " seconds after " + after
                                                               : "the connection failed after " + after};
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  int fd_ = -1;
  std::string buffer_;
  std::string last_;
};

void deliver(const Mail& mail, const std::string& host, const std::string& port) {
  Connection smtp(host, port);
  smtp.expect("", "the greeting", 220);
  char name[256] = "localhost";
  gethostname(name, sizeof name - 1);
  smtp.expect(std::string("HELO ") + name, "HELO");
  smtp.expect("MAIL FROM:<" + mail.from + ">", "the sender " + mail.from);
  for (const std::string& r : mail.recipients) smtp.expect("RCPT TO:<" + r + ">", "the recipient " + r);
  smtp.expect("DATA", "DATA", 354);
  std::string data;
  for (const std::string& line : mail.lines) {
    // A line that begins with a dot gets another, so only the final dot ends the mail.
    if (!line.empty() && line[0] == '.') data += '.';
    data += line + "\r\n";
  }
  smtp.send(data + ".\r\n");
  smtp.expect("", "the mail", 250);
  // The mail is taken; the end of the conversation no longer matters.
  try {
    smtp.send("QUIT\r\n");
    smtp.reply("QUIT");
  } catch (const Failure&) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string file, host;
  bool remove = false;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "-mailFile" && i + 1 < argc) file = argv[++i];
    else if (arg == "-smtpHost" && i + 1 < argc) host = argv[++i];
    else if (arg == "-removeFileWhenDone") remove = true;
    else {
      std::fprintf(stderr, "VLSendMail: unknown argument %s; usage: VLSendMail -mailFile FILE -smtpHost HOST[:PORT] "
                   "[-removeFileWhenDone]\n", arg.c_str());
      return 2;
    }
  }
  if (file.empty() || host.empty()) {
    std::fprintf(stderr, "VLSendMail: usage: VLSendMail -mailFile FILE -smtpHost HOST[:PORT] [-removeFileWhenDone]\n");
    return 2;
  }
  std::string port = "25";
  size_t colon = host.rfind(':');
  if (colon != std::string::npos && host.find(':') == colon) {
    port = host.substr(colon + 1);
    host.resize(colon);
  }
  try {
    deliver(readMail(file), host, port);
  } catch (const Failure& failure) {
    std::fprintf(stderr, "VLSendMail: %s; the mail is kept in %s\n", failure.reason.c_str(), file.c_str());
    return 1;
  }
  if (remove && unlink(file.c_str()) != 0) {
    std::fprintf(stderr, "VLSendMail: the mail was sent but its file %s could not be removed\n", file.c_str());
    return 1;
  }
  return 0;
}
