#pragma once

// Qt's own Chinese texts (file dialogs, standard buttons), from Qt's translations folder.

#include <QTranslator>

#include <memory>

// The loaded translations, to be installed for the program's lifetime; null when none were found.
std::unique_ptr<QTranslator> loadQtTranslations();
