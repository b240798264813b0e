// The window's side of the shelf and the loans: making them on the window's shelf page.
#include "reader/shell/MainWindow.h"

#include "reader/data/DefaultShelf.h"
#include "reader/shell/BookLending.h"
#include "reader/shell/MainWindowForm.h"
#include "reader/shell/MainWindowRoles.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfScreen.h"

#include <QHBoxLayout>

void MainWindow::createShelf()
{
    MainWindowRoles &roles = *m_roles;
    m_lending->attach({roles, roles, roles, roles, roles, m_book});
    m_shelfController->setPages(m_stackedWidget);
    m_shelfScreen =
        new ShelfScreen(*m_shelfController, *m_lending, {roles, roles, roles, roles, roles, roles, m_book}, this);
    m_shelfScreen->build(ui->shelfpage, ui->horizontalLayout, ui->classifylist);
}

DefaultShelf &MainWindow::shelf() const
{
    return m_shelfController->shelf();
}
