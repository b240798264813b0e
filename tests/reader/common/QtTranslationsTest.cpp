#include "reader/common/QtTranslations.h"

#include <gtest/gtest.h>

namespace
{

TEST(QtTranslationsTest, QtsOwnDialogTextsComeInChinese)
{
    const std::unique_ptr<QTranslator> translator = loadQtTranslations();
    ASSERT_NE(translator, nullptr) << "Qt's Chinese translations are missing (package qttranslations5-l10n)";
    for (const char *text : {"Look in:", "File &name:", "Files of type:"})
    {
        const QString translated = translator->translate("QFileDialog", text);
        EXPECT_FALSE(translated.isEmpty()) << text;
        EXPECT_NE(translated, QString::fromLatin1(text));
    }
}

} // namespace
