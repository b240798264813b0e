#pragma once

#include "update/UpdateAnswer.h"

#include <QString>

class UpdateSettings;

// What is checked of an update answer before anything is fetched: every file name stays inside the
// program folder, every SHA-256 given is well formed, and with a configured public key every file has a
// SHA-256 and the answer a valid signature over them.
namespace UpdateCheck
{

bool beforeDownload(const UpdateInfo &info, const UpdateSettings &settings, QString *reason);

} // namespace UpdateCheck
