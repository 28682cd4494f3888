// The lock the project reader's process-wide tables share: the project
// table, the local framework projects and the model groups made for
// projects. Recursive, because reading a project tree (sub-projects,
// frameworks, their groups) asks for more projects while holding it.
#pragma once

#include <mutex>

namespace ov {
std::recursive_mutex& devProjectLock();
}
