#pragma once

// The file pages of the forms service over the files folder of its data folder (the virtual directory
// root): a file's size and information, and its bytes from an offset. Virtual paths use '/' or '\';
// a path with empty, "." or ".." parts names nothing.

#include "service/forms/FormsPages.h"

#include <QString>

namespace formsservice
{
class FormsFilePages
{
public:
    explicit FormsFilePages(QString filesFolder) : m_folder(std::move(filesFolder)) {}

    // page: the path below the application folder, compared without case.
    bool Serves(const std::string &page) const;
    PageAnswer Answer(const std::string &page, const std::string &body) const;

    // The file a path names below the folder; empty when the path is refused.
    static QString FileBelow(const QString &folder, QString path);

private:
    QString m_folder;
};
} // namespace formsservice
