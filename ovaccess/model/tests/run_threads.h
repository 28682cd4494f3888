// Runs a body on runtime threads (which trip the multithreaded switch
// before they start) and waits until every one has returned.
#pragma once

#include <functional>

// Runs body(0) to body(count - 1) at the same time, each on a thread of its
// own with an autorelease pool.
void runOnThreads(int count, const std::function<void(int)>& body);
