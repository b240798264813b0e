// The grid's column set-up as the forms host shows it: opened from the header's menu, the dialog's parser
// lists the grid's columns; the user moves one up and hides another, confirms, and the grid follows at once
// and keeps the choice as the user's setting.

#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "Platform/StandardFolders.h"
#include "forms-host/FormsHostWindow.h"
#include "tests/FormsHost/HostJourney.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

namespace
{
using journey::HostJourney;

constexpr int kColumnSection = 72401;
const QString kList = QStringLiteral("document.getElementById('drop2006110809474528100089')");

// "id:shown" of the configured columns below the section (ClientSection's children), in order.
std::string Configured(CExtendData *client)
{
    std::string text;
    CExtendDataArray entries;
    if (client != nullptr)
        client->CollectByPath(entries, kColumnSection, kColumnSection, -1);
    for (const RefPtr<CExtendData> &entry : entries)
    {
        char shown = '1';
        entry->GetChar(DataItem::statusFlag, shown, '1');
        text += (text.empty() ? "" : ",") + entry->GetString(DataItem::ctrlID) + ":" + shown;
    }
    return text;
}

class ColumnSetupJourneyTest : public HostJourney
{
protected:
    void SetUp() override
    {
        HostJourney::SetUp();
        QFile::remove(Kept());
    }
    void TearDown() override
    {
        QFile::remove(Kept());
        HostJourney::TearDown();
    }
    // The list's rows as "id:shown:caption".
    static QString Listed(CHtmlWnd &dialog)
    {
        return RunIn(dialog, QStringLiteral("(function(){var r=%1.rows,t=[];for(var i=1;i<r.length;i++)"
                                            "t.push(r[i].cells[0].getAttribute('itemValue')+':'+"
                                            "r[i].cells[1].getAttribute('itemValue')+':'+r[i].cells[0].innerText);"
                                            "return t.join(',');})()")
                                 .arg(kList))
            .toString();
    }
    static QString Cell(int row, int column)
    {
        return QStringLiteral("%1.rows[%2].cells[%3]").arg(kList).arg(row).arg(column);
    }

    // The user's settings of the grid, kept for the server the grid came from.
    QString Kept() const
    {
        return QString::fromStdString(platform::DataHome()) + "/CustomForm/" +
               QString(hostOptions.systemURL).replace(':', '_').replace('/', '_') + "/F_BOOKS/grid1.xml";
    }
};

TEST_F(ColumnSetupJourneyTest, TheHeaderMenusColumnSetupMovesAndHidesColumnsAndTheChoiceIsKept)
{
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    ASSERT_EQ(Column(*window, 2).split(',').value(0), QStringLiteral("曹雪芹"));

    // The user picks 列设置 in the header's menu; in the dialog, selects 类别 and moves it above 作者, then
    // clicks away 作者's tick and confirms.
    QString listedFirst;
    QString listedLast;
    bool confirmed = false;
    int emptyLooks = 0;
    Every20ms([&] {
        CHtmlWnd *dialog = ShownPage(QStringLiteral("SYSTEM_DDCOLUMNSETUP_WND.htm"), true);
        if (dialog == nullptr)
        {
            PickMenuEntry(QStringLiteral("列设置"), QStringLiteral("journey-grid-menu-columns"));
            return false;
        }
        listedFirst = Listed(*dialog);
        if (listedFirst.isEmpty())
        {
            // A list that never fills ends the dialog rather than the test's patience.
            if (++emptyLooks > 500)
            {
                dialog->EndModalLoop(2);
                return true;
            }
            return false;
        }
        ClickIn(*dialog, Cell(4, 0));
        ClickIn(*dialog, QStringLiteral("document.getElementById('btnUp')"));
        ClickIn(*dialog, Cell(4, 1));
        listedLast = Listed(*dialog);
        dialog->grab().save(QCoreApplication::applicationDirPath() + "/journey-column-setup.png");
        confirmed = ClickIn(*dialog, QStringLiteral("document.getElementById('btnOK')"));
        return true;
    });
    QSignalSpy shown(window.get(), &FormsHostWindow::signal_gridPageShown);
    OpenContextMenu(*window, QStringLiteral("document.getElementById('colTitle')"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirmed; }, 30000))
        << "the column set-up did not come or did not list the columns: " << Requests().join('\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownPage(QStringLiteral("SYSTEM_DDCOLUMNSETUP_WND"), true) == nullptr; },
                                10000))
        << "the dialog did not end";
    ASSERT_TRUE(shown.count() > 0 || shown.wait(30000)) << "the grid did not show its page again";

    EXPECT_EQ(listedFirst, QStringLiteral("colNo:1:序号,colTitle:1:书名,colAuthor:1:作者,colCategory:1:类别,"
                                          "colPublished:1:出版日期,colAvailable:1:在架,colStatus:1:状态"))
        << "every header column, shown, in header order";
    EXPECT_TRUE(listedLast.startsWith(QStringLiteral("colNo:1:序号,colTitle:1:书名,colCategory:1:类别,colAuthor:0:作者")))
        << listedLast.toStdString();

    // The grid: 类别 before 作者, whose header and cells are no longer shown.
    EXPECT_EQ(Js(*window, QStringLiteral("(function(){var c=document.getElementById('_ctrlPart_grid1_DetailsHeader_1')"
                                         ".cells,a=[];for(var i=0;i<c.length;i++)if(c[i].offsetWidth>0)a.push(c[i].id);"
                                         "return a.join(',');})()")),
              QStringLiteral("colNo,colTitle,colCategory,colPublished,colAvailable,colStatus"));
    EXPECT_EQ(Js(*window, QStringLiteral("document.getElementById('details').rows[1].cells[3].offsetWidth+''")),
              QStringLiteral("0"))
        << "the author's cells are hidden";
    EXPECT_EQ(Column(*window, 2).split(',').value(0), QStringLiteral("古典小说"));
    Shoot(*window, "journey-grid-columns-set");

    // Kept in the grid's format and in the user's settings of the grid, and applied when it opens again.
    const std::string expected = "colNo:1,colTitle:1,colCategory:1,colAuthor:0,colPublished:1,colAvailable:1,colStatus:1";
    CHtmlCtrl *grid = window->Parser()->FindHtmlCtrl("grid1", 1);
    ASSERT_NE(grid, nullptr);
    const RefPtr<CExtendData> client = AdoptRef(grid->GetCtrlFormat()->FindChild(DataItem::ClientSection));
    EXPECT_EQ(Configured(client.Get()), expected);
    ASSERT_TRUE(QFileInfo::exists(Kept()));
    RefPtr<CExtendData> stored = NewExtendDataSection(DataItem::ClientSection);
    CExtendDataArray items;
    LoadFromFile(Kept().toStdString(), items);
    stored->AdoptChildren(items);
    EXPECT_EQ(Configured(stored.Get()), expected);
    window.reset();
    window = OpenGrid();
    ASSERT_TRUE(window);
    EXPECT_EQ(Js(*window, QStringLiteral("document.getElementById('colAuthor').offsetWidth+''")), QStringLiteral("0"));
    EXPECT_EQ(Column(*window, 2).split(',').value(0), QStringLiteral("古典小说"));
}
} // namespace
