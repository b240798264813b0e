#pragma once

// Turns the parts of a PDF-based e-book container back into PDF bytes on a thread of its own: parts 0
// to 9 in order, through the library object it is given, stopping at the first part that is missing.
// It reports once with signal_finished. The part buffers stay with this object until clear() or its
// destruction, so documents opened on them can read them in place.

#include "reader/engine/EbkBuffer.h"

#include <QList>
#include <QThread>

#include <vector>

class EbookLibrary;

// What the loading found: the parts' buffers and lengths, in part order. The buffers stay owned by the
// loader.
struct LoadedParts
{
    int count = 0;
    QList<qint64> lengths;
    QList<const char *> buffers;
};

class CLoadDocument : public QThread
{
    Q_OBJECT

public:
    static constexpr int kMaximumParts = 10;

    explicit CLoadDocument(QObject *parent = nullptr);
    // Waits for a running load, then gives every buffer back.
    ~CLoadDocument() override;

    // The library object the parts are fetched through; not owned, and left alone by its owner until
    // the report.
    void setLibrary(EbookLibrary *library) { m_library = library; }
    void setDocument(EbookLibrary *library) { setLibrary(library); }

    // After the report, on the thread that started the load.
    LoadedParts parts() const;
    // Gives every buffer back to the library; the count becomes 0.
    void clear();

signals:
    // loaded false: the library lacks a function (nothing is kept). Otherwise count consecutive parts
    // from part 0 were loaded.
    void signal_finished(bool loaded, int count);

protected:
    void run() override;

private:
    EbookLibrary *m_library = nullptr;
    std::vector<EbkBuffer> m_buffers;
};
