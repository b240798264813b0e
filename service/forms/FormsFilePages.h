#pragma once

// The file pages of the forms service over its application folder (the virtual directory root, whose
// files are also fetched by address): a file's size and information, its bytes from an offset, and a
// folder's tree. Virtual paths use '/' or '\'; a path with empty, "." or ".." parts names nothing.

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
