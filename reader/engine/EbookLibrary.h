#pragma once

// The reader's binding of the e-book library libFolvex.so from the program folder. Each object loads
// the library when it is made and lets it go when it is destroyed; every operation looks its export
// up by name when it is called, with the function type that Folvex/Folvex.h declares. A library or
// export that cannot be found is reported through the prompter (on the GUI thread, also when the call
// came from a worker), after which the object no longer uses the library and every operation gives
// its "missing" result. The object takes no lock of its own; the library locks each book.

#include "Folvex/Folvex.h"
#include "reader/engine/EbkBuffer.h"

#include <QByteArray>
#include <QMutex>
#include <QSize>
#include <QString>

#include <array>
#include <memory>

class FolvexModule;

class EbookLibrary
{
public:
    static constexpr int kPresetCount = 6;

    // Loads libFolvex.so from the program folder, or the library at the given path.
    EbookLibrary();
    explicit EbookLibrary(const QString &libraryPath);
    ~EbookLibrary();
    EbookLibrary(const EbookLibrary &) = delete;
    EbookLibrary &operator=(const EbookLibrary &) = delete;

    static QString defaultLibraryPath();
    // Whether the library is loaded and not let go after a missing export.
    bool isLoaded() const;

    // The book or container this object works on. A QVBF book's path ("qvbf" or "prev" in it) also
    // serves the bytes of its images.
    void setFilePath(const QString &path);
    QString filePath() const { return m_filePath; }

    // QVBF books.
    bool open(const QString &bookId);
    void closeBook();
    bool isOpen() const { return m_book != nullptr; }
    int paragraphCount();
    QString paragraphText(int paragraph);
    QByteArray catalog();
    // Lays the book out for the page size with the presets (all-zero presets get their defaults);
    // the page count, or -1. A layout made before is let go.
    int paginate();
    void freePageInfo();
    // Where the page begins; -1, -1 for a page outside the layout.
    void pageInfo(int page, int &paragraph, int &character);
    QString pageHtml(int page);
    QString pageText(int page);
    QByteArray imageData(int image);

    // PDF-based e-book containers (the file path is the container).
    int ebkPageCount();
    int partNumber(int pageCount, int partIndex);
    EbkBuffer ebkBuffer(int part);
    void freeBuffer(EbkBuffer &buffer) { buffer.reset(); }

    // Layout presets: six rows of Chinese width, Chinese height, Latin width, Latin height, line height
    // and two values fixed at 19. Row 0 to 4 serve heading levels 1 to 5, row 5 the other paragraphs.
    void setMetrics(int chineseWidth, int chineseHeight, int latinWidth, int latinHeight, int lineHeight, int index);
    void setDefaultMetrics(int index);
    void setLayoutPreset(int chineseWidth, int chineseHeight, int latinWidth, int latinHeight, int lineHeight,
                         int index)
    {
        setMetrics(chineseWidth, chineseHeight, latinWidth, latinHeight, lineHeight, index);
    }
    void defaultLayoutPreset(int index) { setDefaultMetrics(index); }
    const QvbfStyleEntry &metrics(int index) const { return m_presets[static_cast<size_t>(index)]; }
    void setPageSize(int width, int height);
    QSize pageSize() const { return QSize(m_pageWidth, m_pageHeight); }

private:
    template <typename Function> struct Bound
    {
        std::shared_ptr<FolvexModule> module;
        Function call = nullptr;
        explicit operator bool() const { return call != nullptr; }
    };
    template <typename Function> Bound<Function> bind(const char *name);
    std::shared_ptr<FolvexModule> module() const;
    QByteArray localPath() const;

    int m_pageWidth = 0;
    int m_pageHeight = 0;
    QString m_libraryPath;
    mutable QMutex m_moduleMutex;
    std::shared_ptr<FolvexModule> m_module;
    QVBFHandle m_book = nullptr;
    std::array<QvbfStyleEntry, kPresetCount> m_presets{};
    QVBFPageList m_pages = nullptr;
    int m_pageCount = 0;
    QString m_filePath;
    bool m_servesImages = false;
};
