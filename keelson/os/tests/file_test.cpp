// File primitives: descriptors, whole-file reads, plain and atomic writes,
// temporary names, moves, status and directory calls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <regex>
#include <mutex>
#include <set>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "keelson/os/KSDirectoryCalls.h"
#include "keelson/os/KSFileContents.h"
#include "keelson/os/KSFileDescriptor.h"
#include "keelson/os/KSFileStatus.h"
#include "keelson/os/KSMemoryPages.h"
#include "os_test_support.h"

namespace {

mode_t modeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Runs with the given umask and restores the old one.
struct ScopedUmask {
  mode_t old;
  explicit ScopedUmask(mode_t mask) : old(umask(mask)) {}
  ~ScopedUmask() { umask(old); }
};

struct CurrentDirectory {
  char old[4096];
  explicit CurrentDirectory(const std::string& path) {
    EXPECT_NE(getcwd(old, sizeof old), nullptr);
    EXPECT_EQ(chdir(path.c_str()), 0);
  }
  ~CurrentDirectory() { EXPECT_EQ(chdir(old), 0); }
};

}  // namespace

TEST(FileDescriptor, OpensFilesNotDirectoriesAndIsNotInherited) {
  ostest::ScratchDirectory dir;
  ostest::writeFile(dir / "f", "abc");
  int fd = _KSOpenFileDescriptor((dir / "f").c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  char buffer[8];
  EXPECT_EQ(_KSReadFromFileDescriptor(fd, buffer, sizeof buffer), 3);
  EXPECT_EQ(_KSReadFromFileDescriptor(fd, buffer, sizeof buffer), 0);
  EXPECT_EQ(_KSCloseFileDescriptor(fd), 0);
  EXPECT_LT(_KSReadFromFileDescriptor(fd, buffer, sizeof buffer), 0);

  errno = 0;
  EXPECT_EQ(_KSOpenFileDescriptor(dir.path.c_str(), O_RDONLY, 0), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(_KSOpenFileDescriptor((dir / "missing").c_str(), O_RDONLY, 0), -1);
  EXPECT_EQ(errno, ENOENT);
}

// A timer signal without SA_RESTART cuts a blocked pipe write short (or
// makes it fail with EINTR); the write must go on until every byte is out.
TEST(FileDescriptor, WriteGoesOnAfterShortWrites) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string bytes(1 << 20, 'w');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31);
  struct sigaction tick {}, saved{};
  tick.sa_handler = [](int) {};
  sigemptyset(&tick.sa_mask);
  ASSERT_EQ(sigaction(SIGALRM, &tick, &saved), 0);
  std::string got;
  std::thread reader([&] {
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    char buffer[4096];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) {
      got.append(buffer, static_cast<size_t>(n));
      if (got.size() % (64 * 1024) < sizeof buffer) usleep(2000);  // let the pipe fill up now and then
    }
  });
  itimerval every{{0, 300}, {0, 300}}, off{};
  setitimer(ITIMER_REAL, &every, nullptr);
  int written = _KSWriteToFileDescriptor(ends[1], bytes.data(), static_cast<uint32_t>(bytes.size()));
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &saved, nullptr);
  close(ends[1]);
  reader.join();
  close(ends[0]);
  EXPECT_EQ(written, static_cast<int>(bytes.size()));
  EXPECT_TRUE(got == bytes);
}

TEST(ReadBytesFromFile, WholeFilesAndRefusals) {
  ostest::ScratchDirectory dir;
  std::string big(300000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  ostest::writeFile(dir / "big", big);
  ostest::writeFile(dir / "empty", "");

  for (BOOL usePages : {NO, YES}) {
    void* bytes = nullptr;
    uint32_t length = 1;
    ASSERT_TRUE(_KSReadBytesFromFile((dir / "big").c_str(), &bytes, &length, nullptr, usePages));
    EXPECT_EQ(length, big.size());
    EXPECT_EQ(std::string(static_cast<char*>(bytes), length), big);
    if (usePages) {
      KSDeallocateMemoryPages(bytes, KSRoundUpToMultipleOfPageSize(length));
    } else {
      KSZoneFree(nullptr, bytes);
    }

    ASSERT_TRUE(_KSReadBytesFromFile((dir / "empty").c_str(), &bytes, &length, nullptr, usePages));
    EXPECT_EQ(length, 0u);
    ASSERT_NE(bytes, nullptr);
    memcpy(bytes, "four", 4);  // the 4-byte buffer is really there
    if (usePages) {
      KSDeallocateMemoryPages(bytes, KSPageSize());
    } else {
      KSZoneFree(nullptr, bytes);
    }
  }

  // A file of /proc reports size 0 yet holds text: it is read to its end.
  for (BOOL usePages : {NO, YES}) {
    void* bytes = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(_KSReadBytesFromFile("/proc/self/status", &bytes, &length, nullptr, usePages));
    std::string status(static_cast<char*>(bytes), length);
    EXPECT_EQ(status.rfind("Name:", 0), 0u) << status;
    EXPECT_NE(status.find("\nPid:"), std::string::npos);
    if (usePages) {
      KSDeallocateMemoryPages(bytes, KSRoundUpToMultipleOfPageSize(length));
    } else {
      KSZoneFree(nullptr, bytes);
    }
  }

  // A named pipe without a writer would block an open that waits for one.
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  struct Refusal {
    std::string path;
    int error;
  } refusals[] = {{dir.path, EACCES}, {dir / "missing", ENOENT}, {"/dev/null", EACCES}, {dir / "pipe", EACCES}};
  for (const Refusal& r : refusals) {
    void* bytes = reinterpret_cast<void*>(1);
    uint32_t length = 0;
    errno = 0;
    EXPECT_FALSE(_KSReadBytesFromFile(r.path.c_str(), &bytes, &length, nullptr, NO)) << r.path;
    EXPECT_EQ(errno, r.error) << r.path;
    EXPECT_EQ(bytes, nullptr) << r.path;
  }
}

TEST(WriteBytesToFile, PlainWritesCreateOrCutInPlace) {
  ostest::ScratchDirectory dir;
  ScopedUmask mask(022);
  std::string path = dir / "plain.txt";
  ASSERT_TRUE(_KSWriteBytesToFile(path.c_str(), "0123456789", 10, NO));
  EXPECT_EQ(ostest::readFile(path), "0123456789");
  EXPECT_EQ(modeOf(path), 0644u);
  chmod(path.c_str(), 0600);
  ASSERT_TRUE(_KSWriteBytesToFile(path.c_str(), "", 0, NO));
  EXPECT_EQ(ostest::readFile(path), "");
  EXPECT_EQ(modeOf(path), 0600u);
}

// A plain write to a named pipe: refused at once with no reader (in a child,
// which an alarm ends should the open wait), written whole with one.
TEST(WriteBytesToFile, NamedPipeWithoutReaderIsRefusedAndWithOneIsWritten) {
  ostest::ScratchDirectory dir;
  std::string pipe = dir / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(1);
    errno = 0;
    BOOL written = _KSWriteBytesToFile(pipe.c_str(), "x", 1, NO);
    _exit(!written && errno == ENXIO ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

  int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(_KSWriteBytesToFile(pipe.c_str(), "0123", 4, NO)) << strerror(errno);
  char got[8] = {0};
  EXPECT_EQ(read(reader, got, sizeof got), 4);
  EXPECT_STREQ(got, "0123");
  close(reader);
}

TEST(WriteBytesToFile, AtomicWriteReplacesAndKeepsAReadOnlyMode) {
  ostest::ScratchDirectory dir;
  std::string target = dir / "report.txt";
  ostest::writeFile(target, "old contents that are longer");
  chmod(target.c_str(), 0444);
  ASSERT_TRUE(_KSWriteBytesToFile(target.c_str(), "new", 3, YES));
  EXPECT_EQ(ostest::readFile(target), "new");
  EXPECT_EQ(modeOf(target), 0444u);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"report.txt"});
}

TEST(WriteBytesToFile, AtomicWriteOfANewFileHonoursTheUmask) {
  ostest::ScratchDirectory dir;
  ScopedUmask mask(027);
  std::string target = dir / "new.txt";
  ASSERT_TRUE(_KSWriteBytesToFile(target.c_str(), "n", 1, YES));
  EXPECT_EQ(modeOf(target), 0640u);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"new.txt"});
}

TEST(WriteBytesToFile, FailedAtomicWritesLeaveNothingBehind) {
  ostest::ScratchDirectory dir;
  // The target is a directory, so the final rename fails after the
  // temporary file was written.
  std::string target = dir / "target";
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  errno = 0;
  EXPECT_FALSE(_KSWriteBytesToFile(target.c_str(), "data", 4, YES));
  EXPECT_NE(errno, 0);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"target"});
  EXPECT_EQ(modeOf(target), 0755u);
  // A missing directory: nothing can be created at all.
  EXPECT_FALSE(_KSWriteBytesToFile((dir / "missing/file").c_str(), "data", 4, YES));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"target"});
}

TEST(WriteBytesToFile, AtomicWriteWithoutDirectoryUsesTheCurrentOne) {
  ostest::ScratchDirectory dir;
  {
    CurrentDirectory here(dir.path);
    ASSERT_TRUE(_KSWriteBytesToFile("report.txt", "here", 4, YES));
  }
  EXPECT_EQ(ostest::readFile(dir / "report.txt"), "here");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"report.txt"});
}

TEST(WriteBytesToFile, PathsLongerThan260BytesAreUsedWhole) {
  ostest::ScratchDirectory dir;
  std::string path = dir.path;
  for (int i = 0; i < 6; ++i) {
    path += "/" + std::string(60, static_cast<char>('a' + i));
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  }
  std::string target = path + "/file.txt";
  ASSERT_GT(target.size(), 260u);
  ASSERT_TRUE(_KSWriteBytesToFile(target.c_str(), "deep", 4, YES));
  void* bytes = nullptr;
  uint32_t length = 0;
  ASSERT_TRUE(_KSReadBytesFromFile(target.c_str(), &bytes, &length, nullptr, NO));
  EXPECT_EQ(std::string(static_cast<char*>(bytes), length), "deep");
  KSZoneFree(nullptr, bytes);
  EXPECT_TRUE(_KSFileAccessibleForMode(target.c_str(), R_OK));
  // The cut-off path names a directory, never the file.
  EXPECT_EQ(ostest::readFile(target.substr(0, 260)), "");
}

// Eight writers replace one target over and over while a reader watches:
// every read sees one writer's whole file, and no temporary file survives.
TEST(WriteBytesToFile, ConcurrentAtomicWritersLeaveOneWholeFile) {
  ostest::ScratchDirectory dir;
  std::string target = dir / "shared.bin";
  constexpr size_t size = 64 * 1024;
  ostest::writeFile(target, std::string(size, 'z'));
  std::atomic<bool> done{false};
  std::atomic<int> badReads{0};
  std::thread reader([&] {
    while (!done.load()) {
      std::string seen = ostest::readFile(target);
      bool whole = seen.size() == size && std::all_of(seen.begin(), seen.end(), [&](char c) { return c == seen[0]; });
      if (!whole) ++badReads;
    }
  });
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([&, t] {
      std::string bytes(size, static_cast<char>('a' + t));
      for (int i = 0; i < 20; ++i) {
        if (!_KSWriteBytesToFile(target.c_str(), bytes.data(), size, YES)) ++failures;
      }
    });
  }
  for (auto& w : writers) w.join();
  done = true;
  reader.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(badReads.load(), 0);
  std::string last = ostest::readFile(target);
  ASSERT_EQ(last.size(), size);
  EXPECT_TRUE(last[0] >= 'a' && last[0] <= 'h');
  EXPECT_EQ(std::count(last.begin(), last.end(), last[0]), static_cast<long>(size));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"shared.bin"});
}

TEST(TemporaryNames, ShortUniqueNamesInTheGivenDirectory) {
  ostest::ScratchDirectory dir;
  std::set<std::string> names;
  std::mutex namesLock;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        char buffer[512];
        snprintf(buffer, sizeof buffer, "%s", dir.path.c_str());
        int fd = -1;
        const char* prefix = t % 2 ? "data" : "abcdefg";
        ASSERT_EQ(_KSmkstemp83(buffer, sizeof buffer, prefix, &fd), 0);
        close(fd);
        std::lock_guard<std::mutex> g(namesLock);
        names.insert(buffer);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(names.size(), 400u);
  EXPECT_EQ(dir.entries().size(), 400u);
  std::regex shape(dir.path + "/(data|abcd)[0-9a-f]{4}\\.[0-9a-f]{3}");
  for (const std::string& name : names) EXPECT_TRUE(std::regex_match(name, shape)) << name;
  EXPECT_EQ(modeOf(*names.begin()), 0600u);
}

TEST(TemporaryNames, ANameThatDoesNotFitIsRefused) {
  ostest::ScratchDirectory dir;
  std::vector<char> buffer(dir.path.size() + 8);  // room for the directory, not the name
  memcpy(buffer.data(), dir.path.c_str(), dir.path.size() + 1);
  int fd = -1;
  errno = 0;
  EXPECT_EQ(_KSmkstemp83(buffer.data(), buffer.size(), "data", &fd), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_TRUE(dir.entries().empty());
}

TEST(MoveFile, ReplacesAnExistingDestination) {
  ostest::ScratchDirectory dir;
  ostest::writeFile(dir / "from", "new");
  ostest::writeFile(dir / "to", "old");
  EXPECT_EQ(_KSMoveFile((dir / "from").c_str(), (dir / "to").c_str()), 0);
  EXPECT_EQ(ostest::readFile(dir / "to"), "new");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"to"});
  errno = 0;
  EXPECT_EQ(_KSMoveFile((dir / "from").c_str(), (dir / "to").c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(FileStatus, AccessModesAndModificationTimes) {
  ostest::ScratchDirectory dir;
  ostest::writeFile(dir / "f", "12345");
  chmod((dir / "f").c_str(), 0755);
  struct Case {
    std::string path;
    BOOL exists, isDirectory;
    uint64_t size;
  } cases[] = {{dir / "f", YES, NO, 5}, {dir.path, YES, YES, 0}, {dir / "missing", NO, NO, 0}};
  for (const Case& c : cases) {
    BOOL exists = 7, readable = 7, writable = 7, executable = 7, isDirectory = 7;
    uint64_t size = 99;
    _KSFileAccessModes(c.path.c_str(), &exists, &readable, &writable, &executable, &isDirectory, &size);
    EXPECT_EQ(exists, c.exists) << c.path;
    EXPECT_EQ(readable, c.exists) << c.path;
    EXPECT_EQ(writable, c.exists) << c.path;
    EXPECT_EQ(executable, c.exists) << c.path;
    EXPECT_EQ(isDirectory, c.isDirectory) << c.path;
    if (!c.isDirectory) {
      EXPECT_EQ(size, c.size) << c.path;
    }
    EXPECT_EQ(_KSFileAccessibleForMode(c.path.c_str(), F_OK), c.exists) << c.path;
  }
  _KSFileAccessModes((dir / "f").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

  chmod((dir / "f").c_str(), 0444);
  EXPECT_TRUE(_KSSetFileModificationUNIXTime((dir / "f").c_str(), 1000000000));
  EXPECT_EQ(_KSFileModificationUNIXTime((dir / "f").c_str()), 1000000000);
  EXPECT_EQ(modeOf(dir / "f"), 0444u);
  EXPECT_FALSE(_KSSetFileModificationUNIXTime((dir / "missing").c_str(), 1000000000));
  EXPECT_EQ(_KSFileModificationUNIXTime((dir / "missing").c_str()), 0);
}

TEST(DirectoryCalls, CreateChangeReadAndRemove) {
  ostest::ScratchDirectory dir;
  std::string sub = dir / "sub";
  EXPECT_TRUE(_KSCreateDirectory2(sub.c_str()));
  EXPECT_FALSE(_KSCreateDirectory2(sub.c_str()));
  EXPECT_EQ(errno, EEXIST);
  ostest::writeFile(sub + "/f", "x");
  EXPECT_FALSE(_KSRemoveDirectory2(sub.c_str()));  // not empty
  EXPECT_FALSE(_KSDeleteFile2(sub.c_str()));       // not a file
  {
    char old[4096];
    ASSERT_TRUE(_KSGetDirectory2(old, sizeof old));
    ASSERT_TRUE(_KSSetDirectory2(sub.c_str()));
    char here[4096];
    EXPECT_TRUE(_KSGetDirectory2(here, sizeof here));
    EXPECT_EQ(std::string(here), std::filesystem::canonical(sub).string());
    char tiny[4];
    EXPECT_FALSE(_KSGetDirectory2(tiny, sizeof tiny));
    ASSERT_TRUE(_KSSetDirectory2(old));
  }
  EXPECT_TRUE(_KSDeleteFile2((sub + "/f").c_str()));
  EXPECT_TRUE(_KSRemoveDirectory2(sub.c_str()));
  EXPECT_TRUE(dir.entries().empty());
  EXPECT_FALSE(_KSCreateDirectory2(nullptr));
}

TEST(DirectoryCalls, TemporaryDirectory) {
  const char* saved = getenv("TMPDIR");
  std::string old = saved ? saved : "";
  struct Case {
    const char* value;
    const char* directory;
  } cases[] = {{"/var/tmp//", "/var/tmp"}, {"relative/dir", "/tmp"}, {nullptr, "/tmp"}, {"/", "/"}};
  for (const Case& c : cases) {
    if (c.value) {
      setenv("TMPDIR", c.value, 1);
    } else {
      unsetenv("TMPDIR");
    }
    char buffer[64];
    EXPECT_TRUE(_KSTempDirectory(buffer, sizeof buffer)) << (c.value ? c.value : "(unset)");
    EXPECT_STREQ(buffer, c.directory);
  }
  char tiny[4];
  setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_FALSE(_KSTempDirectory(tiny, sizeof tiny));
  if (saved) {
    setenv("TMPDIR", old.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}
