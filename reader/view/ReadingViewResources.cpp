/*
 * Registers the shared reader resources and then the reading view's own, once, however often it is
 * called.
 */
#include "reader/view/ReadingViewResources.h"

#include "reader/common/ReaderResources.h"

#include <QtGlobal>

static void initReadingViewResourceFile()
{
    Q_INIT_RESOURCE(ReadingView);
}

void initReadingViewResources()
{
    static const bool done = [] {
        initReaderResources();
        initReadingViewResourceFile();
        return true;
    }();
    (void)done;
}
