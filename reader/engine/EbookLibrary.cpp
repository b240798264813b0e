/*
 * Drives QVBF books and PDF containers through functions looked up by name in a shared library.
 * Each call binds its export first and holds a reference to the module while it runs. A QVBF book
 * goes through a fixed order: set the path, open, set page size and presets, paginate, then ask
 * for pages; those requests reuse the stored book, layout, presets and size. Container calls need
 * only the path.
 */
#include "reader/engine/EbookLibrary.h"

#include "reader/common/ErrorText.h"
#include "reader/common/ReaderPrompter.h"
#include "reader/data/DataFolder.h"
#include "reader/engine/FolvexModule.h"

#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTextCodec>

// Takes the type and the lookup string from one token, so a call always has the signature declared
// for that export.
#define FOLVEX_BIND(name) bind<decltype(&::name)>(#name)

namespace
{

constexpr short kFixedPresetValue = 19;

// Default rows: Chinese width, Chinese height, Latin width, Latin height, line height.
constexpr short kDefaultPresets[EbookLibrary::kPresetCount][5] = {
    {31, 40, 24, 40, 46}, {27, 34, 21, 34, 40}, {15, 19, 12, 19, 40},
    {15, 19, 12, 19, 40}, {13, 17, 10, 17, 28}, {21, 32, 15, 32, 32},
};

void showError(const QString &text)
{
    Prompt prompt;
    prompt.icon = QMessageBox::Critical;
    prompt.title = QStringLiteral("错误");
    prompt.text = text;
    ReaderPrompter::notify(prompt);
}

// The text is copied into the QString, so the result does not depend on the library's memory.
QString fromUtf16(const char16_t *text)
{
    return text ? QString::fromUtf16(text) : QString();
}

} // namespace

EbookLibrary::EbookLibrary() : EbookLibrary(defaultLibraryPath())
{
}

EbookLibrary::EbookLibrary(const QString &libraryPath) : m_libraryPath(libraryPath)
{
    // The widths, heights and line height stay zero, which is how paginate recognises a preset
    // nobody has set.
    for (QvbfStyleEntry &preset : m_presets)
    {
        preset = QvbfStyleEntry{};
        preset.remarkWidth = kFixedPresetValue;
        preset.remarkHeight = kFixedPresetValue;
    }
    QString error;
    m_module = FolvexModule::load(libraryPath, error);
    if (!m_module)
        showError(libraryPath + QStringLiteral("\n无法打开\n") + lastLoadErrorText(error));
}

EbookLibrary::~EbookLibrary()
{
    // A library let go after a missing export is not asked again, nor reported again.
    if (!isLoaded())
        return;
    if (m_pages)
        freePageInfo();
    if (m_book)
        closeBook();
}

QString EbookLibrary::defaultLibraryPath()
{
    return DataFolder::current().programFile("libFolvex.so");
}

bool EbookLibrary::isLoaded() const
{
    return module() != nullptr;
}

// The lock covers only the copying of the pointer; the copy then keeps the module loaded without
// it.
std::shared_ptr<FolvexModule> EbookLibrary::module() const
{
    QMutexLocker lock(&m_moduleMutex);
    return m_module;
}

// Looks the export up on its own reference to the module, so another thread dropping m_module
// cannot unload the code during the call. A failed lookup drops the member for the whole object.
// The inner scope ends the lock before the message is shown, so the mutex is not held meanwhile.
template <typename Function> EbookLibrary::Bound<Function> EbookLibrary::bind(const char *name)
{
    Bound<Function> bound;
    bound.module = module();
    if (bound.module)
        bound.call = bound.module->template function<Function>(name);
    if (!bound.call)
    {
        // A library that lacks one of our functions is not trusted with the others.
        {
            QMutexLocker lock(&m_moduleMutex);
            m_module.reset();
        }
        bound.module.reset();
        showError(QStringLiteral("函数%1无法打开").arg(QLatin1String(name)));
    }
    return bound;
}

QByteArray EbookLibrary::localPath() const
{
    // The library reads narrow paths as GB18030, which carries every character of a file name.
    static QTextCodec *codec = QTextCodec::codecForName("GB18030");
    return codec->fromUnicode(m_filePath);
}

void EbookLibrary::setFilePath(const QString &path)
{
    m_filePath = path;
    static const QRegularExpression qvbfPath("qvbf|prev");
    // The pattern is case-sensitive and matches anywhere in the path, folder names included.
    // Without a match imageData returns nothing.
    m_servesImages = qvbfPath.match(path).hasMatch();
}

bool EbookLibrary::open(const QString &bookId)
{
    auto openQvbf = FOLVEX_BIND(OpenQVBF);
    if (!openQvbf)
        return false;
    // Both byte arrays are temporaries that live until the end of this statement, so the pointers
    // are good for this call only.
    QVBFHandle book = openQvbf.call(localPath().constData(), bookId.toLatin1().constData(), nullptr);
    if (!book)
        return false;
    // The old book is released only once the new one is open, so a failed open leaves the current
    // book in use.
    if (m_book)
        closeBook();
    m_book = book;
    return true;
}

void EbookLibrary::closeBook()
{
    if (!m_book)
        return;
    auto freeQvbf = FOLVEX_BIND(FreeQVBF);
    if (!freeQvbf)
        return;
    freeQvbf.call(m_book);
    m_book = nullptr;
}

int EbookLibrary::paragraphCount()
{
    // Returning -1 tells "no book" apart from a book with zero paragraphs.
    if (!m_book)
        return -1;
    auto count = FOLVEX_BIND(ParagraphCount);
    return count ? count.call(m_book) : -1;
}

QString EbookLibrary::paragraphText(int paragraph)
{
    auto text = FOLVEX_BIND(ParagraphText);
    return text ? fromUtf16(text.call(m_book, paragraph)) : QString("");
}

QByteArray EbookLibrary::catalog()
{
    auto catalogue = FOLVEX_BIND(Catalog);
    if (!catalogue)
        return QByteArray();
    const char *text = catalogue.call(m_book);
    return text ? QByteArray(text) : QByteArray();
}

int EbookLibrary::paginate()
{
    for (int i = 0; i < kPresetCount; ++i)
    {
        const QvbfStyleEntry &preset = m_presets[static_cast<size_t>(i)];
        // unused1 and unused3 carry the two heights. Line height is not tested, so a preset with
        // only that set is overwritten too; an untouched row 5 becomes 21, 32, 15, 32, 32.
        if (preset.fullWidth == 0 && preset.unused1 == 0 && preset.halfWidth == 0 && preset.unused3 == 0)
            setDefaultMetrics(i);
    }
    auto page = FOLVEX_BIND(Page);
    if (!page)
        return -1;
    int pageCount = 0;
    QVBFPageList pages = page.call(m_book, m_presets.data(), m_pageWidth, m_pageHeight, &pageCount);
    // The earlier layout goes even when the new one failed; m_pages is then null, the stored count
    // 0 and the result -1.
    if (m_pages)
        freePageInfo();
    m_pages = pages;
    m_pageCount = pages ? pageCount : 0;
    return pages ? pageCount : -1;
}

void EbookLibrary::freePageInfo()
{
    if (!m_pages)
        return;
    auto freePages = FOLVEX_BIND(FreePageInfo);
    if (!freePages)
        return;
    freePages.call(m_pages);
    // m_pageCount keeps its old value here, so it means something only while m_pages is set, as
    // pageHtml checks.
    m_pages = nullptr;
}

void EbookLibrary::pageInfo(int page, int &paragraph, int &character)
{
    auto info = FOLVEX_BIND(PageInfo);
    // With the export missing, both outputs keep whatever the caller put in them.
    if (info)
        info.call(m_pages, page, &paragraph, &character);
}

QString EbookLibrary::pageHtml(int page)
{
    auto html = FOLVEX_BIND(PageHtml);
    if (!html)
        return QString("");
    // Presets and page size are passed again as they are now, so a change made after paginate
    // arrives here together with a layout built from the old values.
    const char16_t *text = html.call(m_book, m_pages, m_presets.data(), m_pageWidth, m_pageHeight, page);
    // A page of the layout that the library cannot give any more (its file was cut short or rewritten)
    // is a failed call.
    if (text == nullptr && m_pages && page >= 0 && page < m_pageCount)
        return QStringLiteral("ERROR");
    return fromUtf16(text);
}

QString EbookLibrary::pageText(int page)
{
    auto text = FOLVEX_BIND(PageText);
    if (!text)
        return QString("");
    return fromUtf16(text.call(m_book, m_pages, m_presets.data(), m_pageWidth, m_pageHeight, page));
}

QByteArray EbookLibrary::imageData(int image)
{
    auto position = FOLVEX_BIND(ImagePosition);
    if (!position)
        return QByteArray();
    int64_t offset = 0;
    int length = 0;
    position.call(m_book, image, &offset, &length);
    // Offset and length start at zero, so a call that writes nothing ends here as well.
    if (!m_servesImages || offset <= 0 || length <= 0)
        return QByteArray();
    // Read from the book file at the image's place, instead of keeping the whole book in memory.
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return QByteArray();
    // May return fewer than length bytes if the file ends early.
    return file.read(length);
}

int EbookLibrary::ebkPageCount()
{
    auto count = FOLVEX_BIND(GetEBKPageCount);
    return count ? count.call(localPath().constData(), 0, 0) : -1;
}

int EbookLibrary::partNumber(int pageCount, int partIndex)
{
    auto number = FOLVEX_BIND(GetPartNO);
    return number ? number.call(localPath().constData(), 0, 0, pageCount, partIndex) : -1;
}

EbkBuffer EbookLibrary::ebkBuffer(int part)
{
    auto buffer = FOLVEX_BIND(GetEBKBuffer);
    if (!buffer)
        return EbkBuffer(EbkBuffer::Status::Failed);
    int length = 0;
    char *data = buffer.call(localPath().constData(), part, &length);
    // The buffer takes the module reference along and can still be freed after this object has let
    // the library go. Null data becomes NoPart, distinct from Failed above.
    return EbkBuffer(buffer.module, data, length);
}

void EbookLibrary::setMetrics(int chineseWidth, int chineseHeight, int latinWidth, int latinHeight, int lineHeight,
                              int index)
{
    if (index < 0 || index >= kPresetCount)
        return;
    // The heights go into unused1 and unused3, the widths into fullWidth and halfWidth; each value
    // is narrowed to short.
    QvbfStyleEntry &preset = m_presets[static_cast<size_t>(index)];
    preset.fullWidth = static_cast<short>(chineseWidth);
    preset.unused1 = static_cast<short>(chineseHeight);
    preset.halfWidth = static_cast<short>(latinWidth);
    preset.unused3 = static_cast<short>(latinHeight);
    preset.lineHeight = static_cast<short>(lineHeight);
}

void EbookLibrary::setDefaultMetrics(int index)
{
    if (index < 0 || index >= kPresetCount)
        return;
    const short *row = kDefaultPresets[index];
    setMetrics(row[0], row[1], row[2], row[3], row[4], index);
}

void EbookLibrary::setPageSize(int width, int height)
{
    // Only stored: an existing layout keeps its pages until paginate runs again.
    m_pageWidth = width;
    m_pageHeight = height;
}
