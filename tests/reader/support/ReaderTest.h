#pragma once

// Base fixture of the reader's tests: an isolated home, the reader's data folder in the test's work
// folder (data/, state/) with the program folder build/bin, a scripted prompter that records every
// prompt, and default settings. Everything is put back after the test.

#include "reader/common/ReaderPrompter.h"
#include "reader/common/ReaderSettings.h"
#include "reader/data/DataFileWriter.h"
#include "reader/data/DataFolder.h"
#include "reader/data/ShelfFileWriter.h"
#include "reader/data/ShelfBook.h"
#include "reader/shell/ScriptedPrompter.h"
#include "tests/support/IsolatedEnvironment.h"

#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace readertest
{

inline QString programFolder()
{
    return QString::fromUtf8(PROGRAM_FOLDER);
}

// A book record with the given attributes, named as the shelf file names them.
inline ShelfBook bookRecord(const QList<QPair<QString, QString>> &attributes)
{
    ShelfBook book;
    for (const auto &attribute : attributes)
        book.setAttribute(attribute.first, attribute.second);
    return book;
}

class ReaderTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        testsupport::IsolatedTest::SetUp();
        DataFolder::install(DataFolder(dataRoot(), stateRoot(), programFolder()));
        ReaderSettings::install(ReaderSettings());
        m_prompterScope = std::make_unique<ReaderPrompterScope>(m_prompter);
    }
    void TearDown() override
    {
        // Prompts queued to the GUI thread by workers reach the scripted prompter, not a real box.
        QCoreApplication::processEvents();
        // Data files written behind the window land before the test's folders go.
        datafilewriter::flush();
        ShelfFileWriter::instance().flushAll();
        m_prompterScope.reset();
        DataFolder::install(DataFolder::standard());
        testsupport::IsolatedTest::TearDown();
    }

    QString dataRoot() const { return QString::fromStdString(WorkPath("data")); }
    QString stateRoot() const { return QString::fromStdString(WorkPath("state")); }
    ScriptedPrompter &prompter() { return m_prompter; }

private:
    ScriptedPrompter m_prompter;
    std::unique_ptr<ReaderPrompterScope> m_prompterScope;
};

} // namespace readertest
