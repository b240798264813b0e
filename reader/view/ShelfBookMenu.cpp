/*
 * Builds the menu for a shelf entry and puts the question that comes before a deletion. The menu
 * does no work itself: each entry calls a function handed in by the caller, and an empty function
 * makes the entry do nothing.
 */
#include "reader/view/ShelfBookMenu.h"

#include "reader/common/ReaderPrompter.h"
#include "reader/common/UiText.h"
#include "reader/data/DefaultShelf.h"
#include "reader/view/ShelfText.h"

#include <QFile>
#include <QMenu>

QMenu *shelfBookMenu(QWidget *parent, const QStringList &classifyNames, const ShelfBookMenuActions &actions)
{
    auto *menu = new QMenu(parent);
    QFile style(QStringLiteral(":/qss/menu.qss"));
    if (style.open(QIODevice::ReadOnly))
        menu->setStyleSheet(QString::fromUtf8(style.readAll()));
    // The actions are captured by value, since the entries are triggered after this function has
    // returned. No question has been asked at this point, so false is passed; askDeleteShelfBook
    // is what settles the file choice.
    menu->addAction(QStringLiteral("删除图书"), menu, [actions] {
        if (actions.deleteBook)
            actions.deleteBook(false);
    });
    menu->addSeparator();
    QMenu *move = menu->addMenu(QStringLiteral("移动到分类"));
    move->addAction(DefaultShelf::kUnclassified, menu, [actions] {
        if (actions.moveBook)
            actions.moveBook(kUnclassifiedIndex);
    });
    // The position in classifyNames is what gets reported, so a shortened or repeated name still
    // leads to the right category.
    for (int index = 0; index < classifyNames.size(); ++index)
        move->addAction(elideText(18, classifyNames[index], 140), menu, [actions, index] {
            if (actions.moveBook)
                actions.moveBook(index);
        });
    return menu;
}

bool askDeleteShelfBook(QWidget *parent, const ShelfBook &book, bool &deleteFiles)
{
    Prompt prompt;
    prompt.parent = parent;
    prompt.icon = QMessageBox::Information;
    prompt.title = QStringLiteral("删除");
    prompt.text = QStringLiteral("确定要删除该书籍？");
    prompt.buttons = QStringList{QStringLiteral("确定"), QStringLiteral("取消")};
    prompt.escapeButton = 1;
    prompt.checkBoxText = QStringLiteral("同时删除源文件");
    const bool pdf =
        formatText(tileKind(book.local, book.filePath, book.qvbfFlag, book.fileType)) == QLatin1String("PDF");
    prompt.checkBoxChecked = !pdf;
    prompt.checkBoxEnabled = pdf;
    const PromptAnswer answer = ReaderPrompter::current().ask(prompt);
    // Set even when the user cancels, so the return value has to be looked at first.
    deleteFiles = pdf ? answer.checked : true;
    return answer.button == 0;
}
