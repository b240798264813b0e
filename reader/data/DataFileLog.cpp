/*
 * Converts a fault text to GBK bytes and hands them to FileLog; the codec is looked up once, on
 * first use, and then reused.
 */
#include "reader/data/DataFileLog.h"

#include "reader/data/FileLog.h"

#include <QTextCodec>

namespace
{

QTextCodec *gbk()
{
    static QTextCodec *const codec = QTextCodec::codecForName("GBK");
    return codec;
}

} // namespace

void reportDataFileFault(const QString &text)
{
    // The daily log is GBK text throughout.
    FileLog::write(QStringLiteral("DataFile"), gbk()->fromUnicode(text));
}

void prepareDataFileFaultReports()
{
    gbk();
    FileLog::prepare();
}
