#include "platform/sqlstandin/LockWait.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace sqlstandin {

int execWithinLockWait(sqlite3* db, const std::string& sql, int waitMilliseconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  for (;;) {
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if ((rc & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) return rc;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace sqlstandin
