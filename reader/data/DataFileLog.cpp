#include "reader/data/DataFileLog.h"

#include <QDebug>

void reportDataFileFault(const QString &text)
{
    qWarning().noquote() << "data file:" << text;
}
