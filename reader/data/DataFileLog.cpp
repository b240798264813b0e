#include "reader/data/DataFileLog.h"

#include "reader/data/FileLog.h"

#include <QTextCodec>

void reportDataFileFault(const QString &text)
{
    // The daily log is GBK text throughout.
    FileLog::write(QStringLiteral("DataFile"), QTextCodec::codecForName("GBK")->fromUnicode(text));
}
