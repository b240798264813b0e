#pragma once

// The reading view shown over the test book, the real library and the real page template, with a wait
// for the page views to show their pages.

#include "reader/view/ReadWidget.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/reader/view/ReadingBook.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QString>

#include <memory>

#include <gtest/gtest.h>

namespace readertest
{

class ReadingViewTest : public ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        m_book = makeReadingBook(QString::fromStdString(WorkPath("book")));
        ASSERT_FALSE(m_book.path.isEmpty());
        m_view = std::make_unique<ReadWidget>(QString(), QStringLiteral("reading-book"));
        m_view->resize(1400, 860);
        m_view->setBookName(QStringLiteral("山中夜读"));
        m_view->setAuthor(QStringLiteral("林 远"));
        m_view->setPublisher(QStringLiteral("青石出版社"));
        if (!readerId().isEmpty())
            m_view->setUserId(readerId());
        m_view->show();
        m_shown = std::make_unique<QSignalSpy>(m_view.get(), &ReadWidget::signal_pageShown);
        m_view->setPaging(BookDocumentFactory::pagingOf(m_book.path));
        ASSERT_TRUE(m_view->reflows());
        ASSERT_TRUE(m_view->openBook(m_book.path, nullptr));
        ASSERT_TRUE(waitForPages(1));
    }
    void TearDown() override
    {
        m_shown.reset();
        m_view.reset();
        ReaderTest::TearDown();
    }

    // The reader the view keeps marks for; none by default.
    virtual QString readerId() const { return {}; }

    // Waits until the given number of page views have shown their page since the last wait.
    bool waitForPages(int columns)
    {
        for (int round = 0; round < 200 && m_shown->count() < columns; ++round)
            m_shown->wait(100);
        const bool done = m_shown->count() >= columns;
        QCoreApplication::processEvents();
        m_shown->clear();
        return done;
    }

    ReadingBook m_book;
    std::unique_ptr<ReadWidget> m_view;
    std::unique_ptr<QSignalSpy> m_shown;
};

} // namespace readertest
