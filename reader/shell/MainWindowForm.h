#pragma once

class QAction;
class QHBoxLayout;
class QMainWindow;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

// The generated form of the main window: its actions (placed in no menu), the central widget with its
// layout and the stacked pages, of which page 0 is the bookshelf.
struct Ui_mainWindowClass
{
    QAction *action_2 = nullptr;
    QAction *action_3 = nullptr;
    QAction *action_4 = nullptr;
    QAction *action_6 = nullptr;
    QAction *action_8 = nullptr;
    QAction *action_10 = nullptr;
    QAction *action_11 = nullptr;
    QAction *action_12 = nullptr;
    QAction *action_14 = nullptr;
    QAction *action_H = nullptr;
    QAction *action_15 = nullptr;
    QAction *action_16 = nullptr;
    QAction *action_18 = nullptr;
    QWidget *centralWidget = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QStackedWidget *stackedWidget = nullptr;
    QWidget *shelfpage = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QWidget *classifylist = nullptr;

    void setupUi(QMainWindow *window);
    void retranslateUi(QMainWindow *window);
};
