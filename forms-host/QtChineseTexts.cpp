/*
 * Loads the first usable Chinese catalogue from Qt's own translations folder and installs it.
 */
#include "forms-host/QtChineseTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>

std::unique_ptr<QTranslator> InstallQtChineseTexts()
{
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    // "qt_zh_CN" gathers every module's texts; "qtbase_zh_CN" alone holds the widgets' ones.
    for (const char *name : {"qt_zh_CN", "qtbase_zh_CN"})
    {
        auto translator = std::make_unique<QTranslator>();
        // A catalogue that loads but holds no texts is passed over, so the next name is tried.
        if (translator->load(QString::fromLatin1(name), folder) && !translator->isEmpty())
        {
            QCoreApplication::installTranslator(translator.get());
            return translator;
        }
    }
    return nullptr;
}
