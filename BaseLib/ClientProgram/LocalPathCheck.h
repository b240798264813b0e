#pragma once

// Where program flows may read and write local files: inside the allowed folders of the local machine
// policy (CLocalMachinePolicy), unless the embedding program named the folders itself. Paths are
// resolved (links, "..") first.

#include <string>
#include <vector>

// Whether the path lies inside an allowed folder; otherwise false with the reason.
bool IsLocalPathAllowed(const std::string &path, std::string &reason);

// Folders in the system code page, in place of the policy's; an empty list goes back to the policy.
void SetLocalPathRoots(const std::vector<std::string> &roots);
// The folders in force, as file-system paths.
std::vector<std::string> GetLocalPathRoots();
