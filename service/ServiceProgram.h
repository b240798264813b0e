#pragma once

// What the stand-in service programs share around their server: stop signals that end the Qt event loop
// cleanly, and the "--name value" option pairs of their command lines.

#include <QStringList>

#include <functional>

namespace serviceprogram
{
// Blocks SIGTERM and SIGINT in every thread (call before any thread starts) and ignores SIGPIPE.
void BlockStopSignals();
// Hands each "--name value" pair to take; false when a value is missing or take refuses a pair.
bool ReadOptionPairs(const QStringList &arguments, const std::function<bool(const QString &, const QString &)> &take);
// Runs the event loop until a stop signal arrives; the signal comes as readable data, so the loop (which
// runs the TLS front) ends between events.
int RunUntilStopSignal();
} // namespace serviceprogram
