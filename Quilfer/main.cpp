// Quilfer: started with a book request ("...bookid=...&...") as its argument. When a reader runs, the
// request goes into the reader's hand-off segment (exit 1); otherwise the reader is started with it
// (exit 0). Exit 0 also when a reader runs but its segment cannot be reached in time; -1 without argument.

#include "Quilfer/Handoff.h"

#include "reader/net/HandoffSegment.h"
#include "reader/common/SingleInstanceLock.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2)
        return -1;
    // Passed on byte for byte, as the caller's encoding gave it.
    const QByteArray request = HandoffSegment::requestOf(QByteArray(argv[1]));

    if (SingleInstanceLock::heldByAnotherProcess())
        return Handoff::writeToRunningReader(request) ? 1 : 0;

    Handoff::startReader(QCoreApplication::applicationDirPath() + "/Orlisk", request);
    return 0;
}
