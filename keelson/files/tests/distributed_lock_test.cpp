// The distributed lock between two processes: the child holds the lock
// while the parent tries, unlocks where it does not hold, breaks it; the
// two talk over pipes, one byte per step.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files_fixtures.h"
#include "keelson/collections/KSDate.h"
#include "keelson/files/KSDistributedLock.h"
#include "keelson/objects/tests/objects_fixtures.h"

namespace distributed_lock_test {

namespace {

class DistributedLock : public filetest::Files {};

char receive(int fd) {
  char c = 0;
  return read(fd, &c, 1) == 1 ? c : 0;
}
void send(int fd, char c) { ASSERT_EQ(write(fd, &c, 1), 1); }

TEST_F(DistributedLock, TwoProcesses) {
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  KSString* path = P("lock");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child takes the lock, tells the parent, and waits to be told to
    // report whether its lock is still there.
    KSDistributedLock* lock = KSDistributedLock::class_()->lockWithPath(path);
    char answer = lock && lock->tryLock() ? 'Y' : 'N';
    answer = answer == 'Y' && !lock->tryLock() ? 'Y' : 'N';  // a second try by the holder fails
    if (write(toParent[1], &answer, 1) != 1) _exit(2);
    char step = 0;
    if (read(toChild[0], &step, 1) != 1) _exit(2);
    _exit(0);
  }
  close(toChild[0]);
  close(toParent[1]);
  ASSERT_EQ(receive(toParent[0]), 'Y');
  KSDistributedLock* mine = KSDistributedLock::class_()->lockWithPath(path);
  ASSERT_NE(mine, nil);
  EXPECT_FALSE(mine->tryLock());
  mine->unlock();  // not held here: the other process's lock stays
  EXPECT_EQ(access(at("lock").c_str(), F_OK), 0);
  EXPECT_FALSE(mine->tryLock());
  EXPECT_GT(mine->lockDate()->timeIntervalSince1970(), 0);
  mine->breakLock();
  EXPECT_TRUE(mine->tryLock());
  send(toChild[1], 'x');
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  mine->unlock();
  EXPECT_NE(access(at("lock").c_str(), F_OK), 0);
  EXPECT_EQ(mine->lockDate()->timeIntervalSince1970(), 0);
  close(toChild[1]);
  close(toParent[0]);
}

TEST_F(DistributedLock, RefusedPathsAndInit) {
  EXPECT_EQ(KSDistributedLock::class_()->lockWithPath(P("missing/lock")), nil);
  Raised r = raisedBy([] { KSDistributedLock::class_()->alloc()->init(); });
  EXPECT_EQ(r.name, "KSGenericException");
  EXPECT_EQ(r.reason, "_i_KSDistributedLock__init should not be used.");
}

}  // namespace

}  // namespace distributed_lock_test
