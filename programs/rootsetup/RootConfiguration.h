// The registry reads and writes of rootsetup, and the two edits it makes to
// the texts between them. Texts live in fixed buffers of the caller's, of
// rootConfigurationBuffer bytes as rootsetup uses them, always holding a
// terminating zero.
#pragma once

#include <cstdint>

constexpr uint32_t rootConfigurationBuffer = 260;

// Reads the value name of the machine environment key
// ("SYSTEM\CurrentControlSet\Control\Session Manager\Environment" under HKEY_LOCAL_MACHINE) into buffer, of size bytes. Answers 0 with the text
// in buffer. When the key cannot be opened, buffer becomes empty and the store's code is answered;
// when the value is missing, or its text with a terminating zero does not fit in size bytes
// (moreData), buffer is left unchanged and that code answered.
uint32_t VLReadKeyFromLocalMachineEnvironmentConfiguration(const char* valueName, char* buffer, uint32_t size);
// The same from the user's environment, the key "Environment" under HKEY_CURRENT_USER.
uint32_t VLReadKeyFromCurrentUserEnvironmentConfiguration(const char* valueName, char* buffer, uint32_t size);

// Writes text, with its terminating zero, as REG_EXPAND_SZ under value name in
// "SOFTWARE\Tarvo\Velora\Configuration" of HKEY_LOCAL_MACHINE. "SOFTWARE\Tarvo" must exist; "Velora" and "Configuration" are
// created when missing. Answers 0 or the store's code of the first step that failed.
uint32_t VLWriteKeyToLocalMachineVeloraConfiguration(const char* valueName, const char* text);
// Writes text, with its terminating zero, as REG_SZ under value name in the machine environment key;
// "SYSTEM\CurrentControlSet\Control\Session Manager" must exist, its "Environment" is created when
// missing. Answers 0 or the store's code of the first step that failed.
uint32_t VLWriteKeyToLocalMachineEnvironmentConfiguration(const char* valueName, const char* text);

// Replaces each %NAME% in buffer by the value of the environment variable NAME, from the start again
// after each replacement, so that a value holding %NAME% pairs is expanded in turn. A pair whose
// variable is not set is kept as written and the search goes on after it. A replacement that would
// make the text longer than 259 characters is not made and ends the expansion. The result is cut to
// size - 1 characters.
void VLFindAndExpandEnvVar(char* buffer, uint32_t size);
// Makes a top-level path end in a slash: an empty text becomes "/", one ending in a colon (a bare
// drive, "C:") gets "/" appended when it fits; any other text is kept.
void VLAddSlashAtEndIfTopLevel(char* buffer, uint32_t size);
