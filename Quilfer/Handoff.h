#pragma once

#include <QByteArray>
#include <QString>

// What the hand-off program does with a request.
namespace Handoff
{

// Writes the request into the running reader's segment: true when written; false when the segment
// could not be attached within waitMs.
bool writeToRunningReader(const QByteArray &request, int waitMs = 2000);
// Starts the reader program (without a shell) with the request as its one argument, or without
// arguments for an empty request. The start is not waited for.
bool startReader(const QString &program, const QByteArray &request);

} // namespace Handoff
