#pragma once

#include <QString>

// Keeps a copy of a data file that no longer parses, "<name>.damaged-<yyyyMMdd-hhmmss>", before the
// program starts a fresh document that would overwrite it. Nothing is copied for a missing or empty
// file, nor when an earlier copy already holds the same bytes. Returns the copy's path, or "" when no
// copy was made.
QString keepDamagedCopy(const QString &path);
