#pragma once

// Where the reader keeps its files. Data (book.xml, bookmark.xml, booknote.xml, info.dat, books/,
// content/) lies under one root, $XDG_DATA_HOME/Orlisk; the daily log under $XDG_STATE_HOME/Orlisk/log;
// shipped read-only files (web/qvbf.html, libFolvex.so) in the program folder. Folders are created with
// mode 0700 when a path in them is first asked for. The roots are injectable, so tests use a temporary
// folder. Names that come from outside (book ids, user ids, file names) are checked before they become
// paths: a name that could leave its folder gives an empty path.

#include <QString>

class DataFolder
{
public:
    DataFolder(const QString &dataRoot, const QString &stateRoot, const QString &programFolder);

    // $XDG_DATA_HOME/Orlisk, $XDG_STATE_HOME/Orlisk and the folder of the running program.
    static DataFolder standard();
    // The folders of this run: those installed by the start-up or a test, or the standard ones.
    static const DataFolder &current();
    static void install(const DataFolder &folder);

    // A name that can be one path component below a folder: not empty, not "." or "..", no "/", no
    // "\\", no NUL, at most 255 bytes in UTF-8.
    static bool isSafeName(const QString &name);

    // The data root, created when missing.
    QString root() const;
    QString programFolder() const { return m_programFolder; }

    QString bookShelfFile() const { return file("book.xml"); }
    QString bookmarkFile() const { return file("bookmark.xml"); }
    QString bookNoteFile() const { return file("booknote.xml"); }
    QString userInfoFile() const { return file("info.dat"); }
    // "books" and "content", created when missing.
    QString booksFolder() const;
    QString contentFolder() const;
    // books/<user id>, created when missing; empty for an unsafe id.
    QString userFolder(const QString &userId) const;
    // books/<user id>/<book id>, created when missing; empty for an unsafe id.
    QString bookFolder(const QString &userId, const QString &bookId) const;
    // content/<book id>.jpg, the cached cover; empty for an unsafe id.
    QString coverFile(const QString &bookId) const;
    // The daily log's folder, created when missing.
    QString logFolder() const;
    // A file shipped beside the program ("libFolvex.so", "web/qvbf.html").
    QString programFile(const QString &relativePath) const { return m_programFolder + "/" + relativePath; }

    // folder/name when the name is safe, else empty. The folder is not created.
    static QString child(const QString &folder, const QString &name);
    // Creates the folder with its parents, new folders with mode 0700. False when it cannot be made.
    static bool ensureFolder(const QString &folder);

private:
    QString file(const QString &name) const;
    QString subFolder(const QString &name) const;

    QString m_dataRoot;
    QString m_stateRoot;
    QString m_programFolder;
};
