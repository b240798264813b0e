/*
 * Registers the static library's Qt resources on the first call only.
 */
#include "reader/common/ReaderResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initOrliskResources()
{
    Q_INIT_RESOURCE(Orlisk);
}

void initReaderResources()
{
    static const bool done = [] {
        initOrliskResources();
        return true;
    }();
    (void)done;
}
