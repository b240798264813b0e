/*
 * Checks that Qt's own texts come out in Chinese, first by asking the loaded translator directly
 * and then by reading the labels of a real file dialog. The translator is owned by the test and
 * installed on the application only around that dialog.
 */
#include "reader/common/QtTranslations.h"
#include "tests/reader/support/Screenshot.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>

#include <gtest/gtest.h>

namespace
{

TEST(QtTranslationsTest, QtsOwnFileDialogSpeaksChinese)
{
    const std::unique_ptr<QTranslator> translator = loadQtTranslations();
    ASSERT_NE(translator, nullptr) << "Qt's Chinese translations are missing (package qttranslations5-l10n)";
    // These are lookup keys and must match Qt's source texts letter for letter, the ampersand
    // included.
    for (const char *text : {"Look in:", "File &name:", "Files of type:"})
    {
        const QString translated = translator->translate("QFileDialog", text);
        // QTranslator returns an empty string for a text it does not know.
        EXPECT_FALSE(translated.isEmpty()) << text;
        EXPECT_NE(translated, QString::fromLatin1(text));
    }
    // The dialog the import opens, with the translations installed as the reader installs them.
    QApplication::installTranslator(translator.get());
    {
        QFileDialog dialog(nullptr, QStringLiteral("导入本地 PDF 文件"), QDir::homePath(), QStringLiteral("PDF (*.pdf)"));
        // A native dialog has no QLabel children to search, so Qt's own widgets are forced before
        // the dialog is shown.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.resize(700, 450);
        dialog.show();
        QApplication::processEvents();
        QStringList labels;
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            labels.append(label->text());
        EXPECT_FALSE(labels.contains(QStringLiteral("Look in:"))) << labels.join('|').toStdString();
        EXPECT_TRUE(labels.contains(translator->translate("QFileDialog", "Look in:"))) << labels.join('|').toStdString();
        EXPECT_FALSE(readertest::saveScreenshot(dialog, "import-file-dialog").isEmpty());
    }
    QApplication::removeTranslator(translator.get());
}

} // namespace
