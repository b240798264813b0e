#pragma once

// The file pages of the forms service over its application folder (the virtual directory root, whose
// files are also fetched by address): a file's size and information, its bytes from an offset, and a
// folder's tree; a form list's item (its HTML and control format from the format files); and, below its
// "files" folder only (form pages and formats stay as the service wrote them), resumable uploads in pieces
// and deletions of files and folders. Virtual paths use '/' or '\'; a path with empty, "." or ".." parts
// names nothing.

#include "service/forms/FormsPages.h"

class CExtendDataSection;

#include <QString>

#include <mutex>

namespace formsservice
{
// The answers of the file pages: a reply block (with bytes after it), or an error reply.
PageAnswer FileAnswer(RefPtr<CExtendDataSection> block, std::string note, std::string tail = {});
PageAnswer FileError(const char *utf8Message);

class FormsFilePages
{
public:
    explicit FormsFilePages(QString filesFolder) : m_folder(std::move(filesFolder)) {}

    // page: the path below the application folder, compared without case.
    bool Serves(const std::string &page) const;
    PageAnswer Answer(const std::string &page, const std::string &body);

    // The file a path names below the folder; empty when the path is refused.
    static QString FileBelow(const QString &folder, QString path);

private:
    static bool IsWritePage(const std::string &key);
    // A form list's item: its HTML and control format (FormsItemFormatPage.cpp).
    PageAnswer ItemFormat(CExtendDataSection *request);
    PageAnswer Write(const std::string &key, CExtendDataSection *request, const std::string &piece);
    PageAnswer PrepareUpload(const QString &path, CExtendDataSection *request);
    PageAnswer Upload(const QString &path, CExtendDataSection *request, const std::string &piece);
    PageAnswer Delete(const std::string &key, const QString &path);

    QString m_folder;
    std::mutex m_writeLock;
};
} // namespace formsservice
