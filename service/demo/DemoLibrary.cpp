/*
 * Fills an output folder with a complete demonstration library: book files, covers, the PDFs
 * written on the way, and the two JSON files that describe them. MakeDemoLibrary walks the three
 * book lists in turn, and the first failure ends the run. A book's file has to be finished before
 * its entry is built, because the entry records the file's size and, for samples, the page count
 * read back from the container. The JSON files come last, so a run that fails on a book does not
 * touch an earlier library.json or state.json.
 */
#include "service/demo/DemoLibrary.h"

#include "service/demo/DemoBooks.h"

#include "EBookLib/PageImageRenderer.h"
#include "Folvex/Folvex.h"

#include <QColor>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QSaveFile>
#include <QTextCodec>

namespace
{

constexpr int kCoverWidth = 300;
constexpr int kCoverHeight = 400;
constexpr int kCustomerCode = 100;

// QSaveFile writes to a temporary file and puts it in place only on commit. A failed open or a
// short write skips the commit, and a file already at that path keeps its content.
bool WriteJson(const QString &path, const QJsonObject &object)
{
    QSaveFile file(path);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QJsonObject User(const QString &account, const QString &name, const QString &userId, const QString &password,
                 const QString &mode)
{
    // The salt is derived from the account name instead of drawn at random, so the same account
    // gets the same salt and digest on each run.
    const QString salt = QString::fromLatin1(QCryptographicHash::hash(account.toUtf8(), QCryptographicHash::Md5).toHex());
    // The digest covers the salt's hex text followed by the password, both as UTF-8. A login check
    // has to join them in the same order and compare lower-case hex.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash((salt + password).toUtf8(), QCryptographicHash::Sha256).toHex());
    // The customer code is stored twice, as text in "cusid" and as a number in "ccode".
    return QJsonObject{{"uid", account}, {"nm", name},       {"uruid", userId}, {"cusid", QString::number(kCustomerCode)},
                       {"ccode", kCustomerCode}, {"tel", "13800000000"}, {"salt", salt}, {"passwordSha256", digest},
                       {"mode", mode}, {"usertype", 1}, {"type", 1}};
}

QImage DrawnCover(const DemoQvbfBook &book)
{
    QImage image(kCoverWidth, kCoverHeight, QImage::Format_RGB32);
    // fromRgb ignores the alpha byte, so a colour given as 0xRRGGBB still comes out opaque.
    image.fill(QColor::fromRgb(book.coverColour));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(QColor(255, 255, 255, 60));
    // An outline drawn with a one-pixel pen covers one pixel more than the width given. From 16
    // with width 267 it reaches pixel 283 of 0 to 299, which leaves 16 pixels free on either side;
    // the height works out the same way.
    painter.drawRect(16, 16, kCoverWidth - 33, kCoverHeight - 33);
    painter.setPen(Qt::white);
    QFont title("WenQuanYi Micro Hei", 26, QFont::Bold);
    painter.setFont(title);
    // The title wraps inside a box that ends at y = 270, above the author's line at 300.
    painter.drawText(QRect(30, 70, kCoverWidth - 60, 200), Qt::AlignHCenter | Qt::TextWordWrap,
                     QString::fromUtf8(book.title));
    painter.setFont(QFont("WenQuanYi Micro Hei", 14));
    painter.drawText(QRect(30, 300, kCoverWidth - 60, 60), Qt::AlignHCenter, QString::fromUtf8(book.author));
    return image;
}

// Draws the first page (index 0) at scale 0.5 and stretches it to 300 by 400 whatever its own
// proportions are. Opening and rendering share one reason text, which goes into the error behind
// the path.
bool RenderedCover(const QString &pdfPath, QImage *cover, QString *error)
{
    CPageImageRenderer renderer;
    std::string reason;
    PageImage page;
    if (!renderer.Open(QFile::encodeName(pdfPath).toStdString(), reason) || !renderer.RenderPage(0, 0.5, page, reason))
    {
        *error = pdfPath + ": " + QString::fromStdString(reason);
        return false;
    }
    // The image uses the renderer's buffer without copying it, so page must stay alive while it is
    // scaled. The row length is passed because QImage would otherwise expect rows padded to four
    // bytes: 101 pixels take 303 bytes here, not 304.
    const QImage image(page.rgb.data(), page.width, page.height, page.width * 3, QImage::Format_RGB888);
    *cover = image.scaled(kCoverWidth, kCoverHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return true;
}

// Writes the paragraphs to a JSON file in the output folder, lets the separate program qvbf-make
// turn it into the target, and removes the JSON file whether or not that worked.
bool MakeQvbf(const DemoLibraryOptions &options, const DemoQvbfBook &book, const QString &target, QString *error)
{
    QJsonArray paragraphs;
    for (const QString &text : book.paragraphs)
        paragraphs.append(QJsonObject{{"text", text}});
    const QString description = options.outputFolder + "/" + book.bookId + ".json";
    if (!WriteJson(description, QJsonObject{{"paragraphs", paragraphs}}))
    {
        *error = "cannot write " + description;
        return false;
    }
    QProcess maker;
    // Merging the channels puts the program's error output into the readAll() of the message
    // below.
    maker.setProcessChannelMode(QProcess::MergedChannels);
    maker.start(options.programFolder + "/qvbf-make", {"--out", target, "--from", description});
    // waitForFinished gives false when the program cannot be started or runs longer than 60
    // seconds. The exit code means something only after a normal exit, so that is tested first.
    const bool made = maker.waitForFinished(60000) && maker.exitStatus() == QProcess::NormalExit && maker.exitCode() == 0;
    if (!made)
        *error = "qvbf-make failed for " + QString(book.bookId) + ": " + QString::fromUtf8(maker.readAll());
    QFile::remove(description);
    return made;
}

bool MakeContainer(const QString &pdfPath, const DemoContainerBook &book, const QString &target, QString *error)
{
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    // The metadata goes over as one string of GBK bytes, not UTF-8. The values are inserted
    // without escaping, so a title, author or press must not contain "&".
    const QByteArray metadata =
        gbk->fromUnicode(QString("title=%1&author=%2&publisher=%3").arg(book.title, book.author, book.press));
    // Only a result of 1 counts as success; any other number is put into the error text.
    const int result = DBF2EBK(QFile::encodeName(pdfPath).constData(), QFile::encodeName(target).constData(), "",
                               metadata.constData());
    if (result != 1)
        *error = QString("the container of %1 could not be made (%2)").arg(pdfPath).arg(result);
    return result == 1;
}

QJsonObject BookEntry(const QString &bookId, const char *title, const char *author, const char *press,
                      const char *date, int fileType, const QString &file, qint64 size, const QString &pages,
                      bool free, QJsonArray catalog = {})
{
    // Books that come without a catalog, the paragraph books and the samples, get a single entry
    // leading to page 1, so the list is not empty.
    if (catalog.isEmpty())
        catalog.append(QJsonObject{{"title", QString::fromUtf8(title)}, {"page", 1}});
    // Size and page count are stored as text. The cover name is built from the id and has to match
    // the name under which the callers save the picture in "covers". fileType is 1 for the .qvbf
    // files and 0 for the .ebk containers.
    return QJsonObject{{"bookid", bookId},
                       {"bookname", QString::fromUtf8(title)},
                       {"author", QString::fromUtf8(author)},
                       {"press", QString::fromUtf8(press)},
                       {"publishdate", date},
                       {"isbn", ""},
                       {"introduce", "演示书库中的图书。A book of the demonstration library."},
                       {"fileType", fileType},
                       {"file", file},
                       {"filesize", QString::number(size)},
                       {"totalpage", pages},
                       {"cover", bookId + ".jpg"},
                       {"free", free},
                       {"lendable", true},
                       {"catalog", catalog}};
}

// The top level of a written book's outline, pages counted from 1.
QJsonArray CatalogOf(const pdfbook::Book &book)
{
    QJsonArray catalog;
    // In the outline example the chapters have indexes 1, 3 and 5 and become pages 2, 4 and 6,
    // after the cover entry on page 1. Its sections are level 1 and are left out.
    for (const testsupport::PdfOutlineEntry &entry : book.outline)
        if (entry.level == 0)
            catalog.append(QJsonObject{{"title", QString::fromStdString(entry.title)}, {"page", entry.page + 1}});
    return catalog;
}

// A container and its cover (page 1) made from a PDF.
bool MakeContainerBook(const QString &pdf, const QString &bookId, const DemoContainerBook &book,
                       const QString &folder, QString *error)
{
    // The steps run in this order and the first failure stops the rest, so a cover is made only
    // for a finished container. Of book only the title, author and press are used; the pages come
    // from the PDF on disk.
    QImage cover;
    return MakeContainer(pdf, book, folder + "/files/" + bookId + ".ebk", error) && RenderedCover(pdf, &cover, error) &&
           cover.save(folder + "/covers/" + bookId + ".jpg", "JPG", 90);
}

} // namespace

bool MakeDemoLibrary(const DemoLibraryOptions &options, QString *error)
{
    // An empty pdfFolder is allowed and means no samples. A folder that is named but does not
    // exist is refused before anything is written.
    if (!options.pdfFolder.isEmpty() && !QFileInfo(options.pdfFolder).isDir())
    {
        *error = "no folder " + options.pdfFolder;
        return false;
    }
    const QString files = options.outputFolder + "/files";
    const QString covers = options.outputFolder + "/covers";
    if (!QDir().mkpath(files) || !QDir().mkpath(covers))
    {
        *error = "cannot create " + options.outputFolder;
        return false;
    }
    QJsonArray books;
    QJsonArray shelf;
    const QString now = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss");
    // Counts the entries of one list, so index++ < 3 is true for the first three: q1001 to q1003
    // are free, q1004 and q1005 are not.
    int index = 0;
    for (const DemoQvbfBook &book : DemoQvbfBooks())
    {
        const QString file = QString(book.bookId) + ".qvbf";
        if (!MakeQvbf(options, book, files + "/" + file, error) ||
            !DrawnCover(book).save(covers + "/" + book.bookId + ".jpg", "JPG", 90))
            return false;
        // The first books are open to every reader; the others must be borrowed.
        books.append(BookEntry(book.bookId, book.title, book.author, book.press, book.publishDate, 1, file,
                               QFileInfo(files + "/" + file).size(), QString::number(book.paragraphs.size()),
                               index++ < 3));
        // The class name given here is the one category that the state below declares for the
        // reader.
        shelf.append(QJsonObject{{"bookId", book.bookId}, {"time", now}, {"className", "文学"}});
    }
    const QString pdfs = options.outputFolder + "/pdf";
    if (!QDir().mkpath(pdfs))
    {
        *error = "cannot create " + pdfs;
        return false;
    }
    // Starts again for the second list, so c2001 to c2003 are free as well.
    index = 0;
    for (const DemoContainerBook &book : DemoContainerBooks())
    {
        const QString pdf = pdfs + "/" + book.bookId + ".pdf";
        std::string reason;
        // The PDF has to be on disk first, because the container and the cover are both made from
        // that file. It stays in the "pdf" folder afterwards.
        if (!pdfbook::WriteBook(book.pdf, QFile::encodeName(pdf).toStdString(), reason))
        {
            *error = QString::fromStdString(reason);
            return false;
        }
        if (!MakeContainerBook(pdf, book.bookId, book, options.outputFolder, error))
            return false;
        const QString file = QString(book.bookId) + ".ebk";
        // The page count includes the title page: 4 for c2001 and 25 for c2005.
        books.append(BookEntry(book.bookId, book.title, book.author, book.press, book.publishDate, 0, file,
                               QFileInfo(files + "/" + file).size(), QString::number(book.pdf.pages.size()),
                               index++ < 3, CatalogOf(book.pdf)));
        shelf.append(QJsonObject{{"bookId", book.bookId}, {"time", now}, {"className", ""}});
    }
    // Real-world samples join the library when their folder is given; a sample missing from it is left out.
    for (const DemoSampleBook &sample : options.pdfFolder.isEmpty() ? QList<DemoSampleBook>() : DemoSampleBooks())
    {
        const QString pdf = options.pdfFolder + "/" + sample.pdfFile;
        if (!QFileInfo::exists(pdf))
            continue;
        // Wraps the sample in the type MakeContainerBook takes, with fixed author, press and date.
        // The page description stays empty, because the sample's PDF already exists.
        const DemoContainerBook book{sample.bookId, sample.title, "Sample", "Sample Press", "2020.01", {}};
        if (!MakeContainerBook(pdf, book.bookId, book, options.outputFolder, error))
            return false;
        const QString file = QString(book.bookId) + ".ebk";
        const QByteArray container = QFile::encodeName(files + "/" + file);
        // A sample has no page list to count, so the number is read from the container just made.
        // Samples are free without exception, and they get the one-entry catalog from BookEntry.
        books.append(BookEntry(book.bookId, book.title, book.author, book.press, book.publishDate, 0, file,
                               QFileInfo(files + "/" + file).size(),
                               QString::number(GetEBKPageCount(container.constData(), 0, 0)), true));
        shelf.append(QJsonObject{{"bookId", book.bookId}, {"time", now}, {"className", ""}});
    }

    const QJsonObject library{
        {"institutions", QJsonArray{QJsonObject{{"libName", "Lumora演示图书馆"},
                                                {"libID", "demo"},
                                                {"customerCode", kCustomerCode},
                                                {"serverUrl", ""},
                                                {"uniauthurl", ""},
                                                {"m_url", ""},
                                                {"app_url", ""},
                                                {"loginType", 0},
                                                {"webUrl", ""},
                                                {"carsiIdp", ""}}}},
        {"users", QJsonArray{User("reader", "演示读者", "u1001", "reader123", "borrow"),
                             User("student", "Demo Student", "u1002", "student123", "borrow"),
                             QJsonObject{{"uid", "IPUSER"}, {"nm", "访客"}, {"uruid", "guest"},
                                         {"cusid", QString::number(kCustomerCode)}, {"guest", true},
                                         {"mode", "free"}}}},
        {"books", books},
        {"client", QJsonObject{{"version", "1.0.0"}, {"force", false}}}};
    // State is kept under the user id, so "u1001" must match the id given to the account "reader"
    // above. That user starts with every book made in this run on the shelf; the other users have
    // no entry.
    const QJsonObject state{
        {"users", QJsonObject{{"u1001", QJsonObject{{"shelf", shelf}, {"categories", QJsonArray{"文学"}}}}}}};
    // state.json is tried only after library.json has been written. The two are not replaced as
    // one step, so a failure on the second leaves the new library beside the state that was there
    // before.
    if (!WriteJson(options.outputFolder + "/library.json", library) ||
        !WriteJson(options.outputFolder + "/state.json", state))
    {
        *error = "cannot write the library files in " + options.outputFolder;
        return false;
    }
    return true;
}
