/*
 * Registers the updater's and the reader's resources once, however often it is called.
 */
#include "update/UpdateResources.h"

#include "reader/common/ReaderResources.h"

#include <QtGlobal>

// Kept outside any namespace, because Q_INIT_RESOURCE declares a global function and would not
// link from inside one.
static void initUpdateQrc()
{
    Q_INIT_RESOURCE(update);
}

void initUpdateResources()
{
    static const bool done = [] {
        initUpdateQrc();
        initReaderResources();
        return true;
    }();
    (void)done;
}
