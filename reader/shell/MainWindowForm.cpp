/*
 * Builds the main window's widget tree and actions and then sets their texts. The window starts at
 * its minimum size, with one central layout around a stack whose first page is the bookshelf.
 * Setup creates everything before it calls the text step, which uses the actions without checking
 * them.
 */
#include "reader/shell/MainWindowForm.h"

#include "reader/shell/WindowChrome.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <iterator>

void Ui_mainWindowClass::setupUi(QMainWindow *window)
{
    // A name the caller has already given is kept.
    if (window->objectName().isEmpty())
        window->setObjectName("mainWindowClass");
    window->resize(WindowChrome::kWindowWidth, WindowChrome::kWindowHeight);
    window->setMinimumSize(WindowChrome::kWindowWidth, WindowChrome::kWindowHeight);
    // The two arrays are paired by index: position 9 holds action_H in both. A new action must go
    // to the same place in each, since the loop takes its length from this array alone and would
    // read past a shorter list of names.
    QAction **actions[] = {&action_2,  &action_3,  &action_4, &action_6,  &action_8,  &action_10, &action_11,
                           &action_12, &action_14, &action_H, &action_15, &action_16, &action_18};
    const char *names[] = {"action_2",  "action_3",  "action_4", "action_6",  "action_8",  "action_10", "action_11",
                           "action_12", "action_14", "action_H", "action_15", "action_16", "action_18"};
    for (size_t i = 0; i < std::size(actions); ++i)
    {
        *actions[i] = new QAction(window);
        (*actions[i])->setObjectName(names[i]);
    }
    centralWidget = new QWidget(window);
    centralWidget->setObjectName("centralWidget");
    verticalLayout_2 = new QVBoxLayout(centralWidget);
    verticalLayout_2->setSpacing(6);
    verticalLayout_2->setContentsMargins(11, 11, 11, 11);
    verticalLayout_2->setObjectName("verticalLayout_2");
    stackedWidget = new QStackedWidget(centralWidget);
    stackedWidget->setObjectName("stackedWidget");
    stackedWidget->setStyleSheet("*{padding:0px;margin:0px;border:0px}");
    // Created without a parent; adding it to the stack below makes the stack its owner.
    shelfpage = new QWidget();
    shelfpage->setObjectName("shelfpage");
    horizontalLayout = new QHBoxLayout(shelfpage);
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout->setObjectName("horizontalLayout");
    classifylist = new QWidget(shelfpage);
    classifylist->setObjectName("classifylist");
    horizontalLayout->addWidget(classifylist);
    stackedWidget->addWidget(shelfpage);
    verticalLayout_2->addWidget(stackedWidget);
    window->setCentralWidget(centralWidget);
    retranslateUi(window);
    stackedWidget->setCurrentIndex(0);
}

// Sets texts only, so it can be called again later to renew them, but not before setupUi has
// created the actions. The letter after & in a text is its mnemonic key.
void Ui_mainWindowClass::retranslateUi(QMainWindow *window)
{
    window->setWindowTitle("mainWindow");
    action_2->setText("导入文件");
    action_3->setText("导入文件夹");
    action_4->setText("添加自定义列表");
    action_6->setText("新增列表");
    action_8->setText("详细信息(&D)");
    action_8->setShortcut(QKeySequence("Ctrl+D"));
    action_10->setText("删除");
    action_11->setText("最近打开文档");
    action_12->setText("退出(&X)");
    action_14->setText("选项(&O)...");
    action_H->setText("帮助(&H)");
    action_15->setText("意见反馈");
    action_16->setText("检查更新");
    action_18->setText("关于(&A)");
}
