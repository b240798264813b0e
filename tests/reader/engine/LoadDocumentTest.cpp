#include "reader/engine/LoadDocument.h"

#include "reader/engine/EbookLibrary.h"
#include "tests/reader/support/FolvexFixtures.h"
#include "tests/reader/support/ReaderTest.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{

class LoadDocumentTest : public readertest::ReaderTest
{
protected:
    QString workFile(const QString &name) const { return QString::fromStdString(WorkPath(name.toStdString())); }

    // A container for the stand-in library: the file itself is part 0, "<file>.part<k>" part k.
    QString writeParts(const QList<int> &parts)
    {
        const QString container = workFile("book.ebk");
        for (int part : parts)
        {
            QFile file(part == 0 ? container : container + ".part" + QString::number(part));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("%PDF part ") + QByteArray::number(part));
        }
        return container;
    }

    // Starts the loader and waits for its one report.
    QList<QVariant> load(CLoadDocument &loader)
    {
        // The spy is attached before start(), as a loader quick enough to finish first would
        // otherwise go unrecorded.
        QSignalSpy finished(&loader, &CLoadDocument::signal_finished);
        loader.start();
        EXPECT_TRUE(finished.wait(30000));
        loader.wait();
        EXPECT_EQ(finished.count(), 1);
        // On a timeout the empty list makes the caller's check for two values stop the test, where
        // first() would have nothing to return.
        return finished.isEmpty() ? QList<QVariant>() : finished.first();
    }
};

struct PartsCase
{
    QList<int> files;
    int expected;
};

TEST_F(LoadDocumentTest, PartsAreLoadedInOrderUpToTheFirstMissingOne)
{
    // Twelve parts still give 10, the most the loader takes; {0, 2, 3} ends at the missing part 1
    // and gives 1; without part 0 the count is 0, yet the report is still a success.
    const PartsCase cases[] = {
        {{0, 1, 2}, 3},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 10},
        {{0, 2, 3}, 1},
        {{1, 2}, 0},
    };
    for (const PartsCase &c : cases)
    {
        // Files left over from the twelve-part case would fill the gap in {0, 2, 3}, and the
        // loader would report 10 instead of 1.
        QDir(QString::fromStdString(WorkPath(""))).removeRecursively();
        QDir().mkpath(QString::fromStdString(WorkPath("")));
        EbookLibrary library(readertest::fakeFolvexPath("complete"));
        library.setFilePath(writeParts(c.files));
        CLoadDocument loader;
        loader.setLibrary(&library);
        QList<QVariant> report = load(loader);
        ASSERT_EQ(report.size(), 2);
        EXPECT_EQ(report[0].toBool(), true);
        EXPECT_EQ(report[1].toInt(), c.expected);
        LoadedParts parts = loader.parts();
        ASSERT_EQ(parts.count, c.expected);
        for (int i = 0; i < parts.count; ++i)
        {
            QByteArray bytes(parts.buffers[i], static_cast<int>(parts.lengths[i]));
            EXPECT_EQ(bytes, QByteArray("%PDF part ") + QByteArray::number(i));
        }
        loader.clear();
        EXPECT_EQ(loader.parts().count, 0);
    }
    EXPECT_TRUE(prompter().prompts().isEmpty());
}

TEST_F(LoadDocumentTest, ALibraryWithoutThePartFunctionReportsFailure)
{
    EbookLibrary library(readertest::fakeFolvexPath("lacking"));
    library.setFilePath(writeParts({0, 1}));
    CLoadDocument loader;
    loader.setDocument(&library);
    QList<QVariant> report = load(loader);
    ASSERT_EQ(report.size(), 2);
    EXPECT_EQ(report[0].toBool(), false);
    EXPECT_EQ(report[1].toInt(), 0);
    EXPECT_EQ(loader.parts().count, 0);
    // Lets a message posted to this thread's event loop arrive before the prompts are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(prompter().texts(), QStringList{"函数GetEBKBuffer无法打开"});
}

TEST_F(LoadDocumentTest, AContainerMadeFromAnIllustratedPdfLoadsItsPart)
{
    const QString container = workFile("outline.ebk");
    ASSERT_EQ(readertest::convertPdfToContainer(
                  readertest::writeExamplePdf(workFile("outline.pdf"), 6), container),
              1);
    EbookLibrary library;
    library.setFilePath(container);
    {
        CLoadDocument loader;
        loader.setLibrary(&library);
        QList<QVariant> report = load(loader);
        ASSERT_EQ(report.size(), 2);
        EXPECT_TRUE(report[0].toBool());
        EXPECT_EQ(report[1].toInt(), 1);
        LoadedParts parts = loader.parts();
        ASSERT_EQ(parts.count, 1);
        EXPECT_EQ(QByteArray(parts.buffers[0], 5), "%PDF-");
        // The loader goes away without clear(): its buffers are given back all the same (the leak
        // check of the sanitised build would report them otherwise).
    }
    EXPECT_TRUE(prompter().prompts().isEmpty());
}

} // namespace
