// rootsetup: records the installation root (TARVO_ROOT of the machine
// environment) and the user's temporary directory (TEMP of the user's
// environment), their environment variables expanded, in the product's
// configuration key, and writes the root back to the machine environment.
// Takes no arguments; exit code 0 when everything was written, else 1.
#include <cstdio>

#include "programs/rootsetup/RootConfiguration.h"

int main() {
  // Without a whole, non-empty root there is nothing to record: writing "/"
  // or a cut path would make the machine's root wrong for every program.
  char root[rootConfigurationBuffer] = "";
  bool rootRead = VLReadKeyFromLocalMachineEnvironmentConfiguration("TARVO_ROOT", root, sizeof root) == 0;
  if (rootRead) VLFindAndExpandEnvVar(root, sizeof root);
  if (!rootRead || root[0] == '\0') {
    std::fputs("Failed to read TARVO_ROOT key in registry database\n", stderr);
    return 1;
  }
  VLAddSlashAtEndIfTopLevel(root, sizeof root);

  // A missing TEMP is recorded as empty.
  char temp[rootConfigurationBuffer] = "";
  VLReadKeyFromCurrentUserEnvironmentConfiguration("TEMP", temp, sizeof temp);
  VLFindAndExpandEnvVar(temp, sizeof temp);

  bool tempFailed = false;
  if (VLWriteKeyToLocalMachineVeloraConfiguration("TEMP", temp) != 0) {
    std::fputs("Failed to write TEMP key in registry database\n", stderr);
    tempFailed = true;
  }
  if (VLWriteKeyToLocalMachineVeloraConfiguration("TARVO_ROOT", root) != 0 ||
      VLWriteKeyToLocalMachineEnvironmentConfiguration("TARVO_ROOT", root) != 0) {
    std::fputs("Failed to write TARVO_ROOT key in registry database\n", stderr);
    return 1;
  }
  return tempFailed ? 1 : 0;
}
