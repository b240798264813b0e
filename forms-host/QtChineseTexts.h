#pragma once

// Qt's own texts (the buttons of message boxes, file dialogs, context menus) in Chinese, from the
// translations the system's Qt ships; installed on the application while the returned object lives.
// Null when the system has none.

#include <QTranslator>

#include <memory>

std::unique_ptr<QTranslator> InstallQtChineseTexts();
