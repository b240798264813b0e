// Quilfer: started with a book request ("...bookid=...&...") as its argument. When a reader runs, the
// request goes into the reader's hand-off segment; otherwise the reader is started with it. Both end
// with 0, as link handlers report success to the desktop's opener; so does a running reader whose
// segment cannot be reached in time. -1 without argument.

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
    {
        Handoff::writeToRunningReader(request);
        return 0;
    }

    Handoff::startReader(QCoreApplication::applicationDirPath() + "/Orlisk", request);
    return 0;
}
