/*
 * Gathers system-level helpers: cover thumbnails rendered through MuPDF, a message to the running
 * instance, Windows version texts, memory use and trimming, and a connection state text.
 * makeCoverThumbnail owns the engine context and writes the file, while renderThumbnail does the
 * drawing and turns engine errors into a null result. The memory functions build on each other,
 * from workingSetSize through workingSetExceeds to trimWorkingSet.
 */
#include "reader/shell/SystemHelpers.h"

#include "reader/engine/EngineContext.h"
#include "reader/shell/InstanceChannel.h"
#include "reader/common/ReaderSettings.h"

#include "Platform/PdfDrawLimits.h"

#include <QFile>
#include <QNetworkInterface>
#include <QSaveFile>

#include <malloc.h>
#include <mupdf/fitz.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{

constexpr float kThumbnailWidth = 110;
constexpr float kThumbnailHeight = 140;

void ignoreEngineMessage(void *, const char *)
{
}

// MuPDF leaves by longjmp: no objects with destructors in the engine's frame, only the cookie and the
// draw limits made before it. The page gives up at the page deadline, and when it needs more memory than
// the context's ceiling leaves.
fz_buffer *renderThumbnail(fz_context *context, const char *path, int pageIndex)
{
    pdfdraw::PageCookie cookie;
    const pdfdraw::DrawLimits limits(
        fz_irect{0, 0, static_cast<int>(kThumbnailWidth) + 1, static_cast<int>(kThumbnailHeight) + 1}, cookie);
    fz_document *document = nullptr;
    fz_page *page = nullptr;
    fz_pixmap *pixmap = nullptr;
    fz_device *device = nullptr;
    fz_buffer *png = nullptr;
    // fz_var keeps these pointers reliable after a longjmp; without it the cleanup could see stale
    // values and leak or drop the wrong thing.
    fz_var(document);
    fz_var(page);
    fz_var(pixmap);
    fz_var(device);
    fz_var(png);
    // Enter is paired with Leave in the fz_always block, so the previous ceiling returns on
    // success and on error alike. The failure count is taken beforehand to tell new failures from
    // old ones.
    pdfdraw::MemoryCeiling *const outer = pdfdraw::MemoryCeiling::Enter(context);
    const unsigned failedBefore = pdfdraw::MemoryCeiling::FailedOnThisThread();
    fz_try(context)
    {
        document = fz_open_document(context, path);
        page = fz_load_page(context, document, pageIndex);
        fz_rect bounds = fz_bound_page(context, page);
        // Both edges are divisors below, so a zero would break the scale.
        if (bounds.x1 <= 0 || bounds.y1 <= 0)
            fz_throw(context, FZ_ERROR_GENERIC, "empty page");
        // Each axis is scaled on its own, so the page fills the thumbnail without keeping its
        // proportions: 550 by 700 gives 0.2 both ways, but 220 by 140 gives 0.5 and 1.
        fz_matrix transform = fz_scale(kThumbnailWidth / bounds.x1, kThumbnailHeight / bounds.y1);
        fz_irect box = fz_round_rect(fz_transform_rect(bounds, transform));
        pixmap = fz_new_pixmap_with_bbox(context, fz_device_rgb(context), box, nullptr, 0);
        // Pages usually paint no background of their own, so the pixmap starts out white.
        fz_clear_pixmap_with_value(context, pixmap, 255);
        device = fz_new_draw_device(context, fz_identity, pixmap);
        limits.Apply(device);
        fz_run_page(context, page, device, transform, cookie.get());
        // A run stopped by its cookie can return without throwing. Throwing here keeps a
        // half-drawn page from being encoded as a cover.
        if (cookie.Aborted() || pdfdraw::MemoryCeiling::FailedOnThisThread() != failedBefore)
            fz_throw(context, FZ_ERROR_ABORT, "%s", pdfdraw::kStoppedMessage);
        fz_close_device(context, device);
        png = fz_new_buffer_from_pixmap_as_png(context, pixmap, fz_default_color_params);
    }
    fz_always(context)
    {
        // MuPDF's drop functions accept null, so this cleanup works however far the block above
        // got.
        fz_drop_device(context, device);
        fz_drop_pixmap(context, pixmap);
        fz_drop_page(context, page);
        fz_drop_document(context, document);
        pdfdraw::MemoryCeiling::Leave(outer);
    }
    fz_catch(context)
    {
        fz_drop_buffer(context, png);
        png = nullptr;
    }
    return png;
}

bool readText(const QString &path, QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // readAll reads to the end rather than relying on the file size, which /proc reports as 0.
    text = file.readAll();
    return true;
}

} // namespace

bool makeCoverThumbnail(const QByteArray &documentPath, const QByteArray &pngPath, int pageIndex)
{
    // Declared before the context and destroyed after it is dropped, since the context allocates
    // under this ceiling.
    pdfdraw::MemoryCeiling memory;
    fz_context *context = newEngineContext(memory);
    if (!context)
        return false;
    fz_set_warning_callback(context, ignoreEngineMessage, nullptr);
    fz_set_error_callback(context, ignoreEngineMessage, nullptr);
    QByteArray png;
    if (fz_buffer *buffer = renderThumbnail(context, documentPath.constData(), pageIndex))
    {
        unsigned char *data = nullptr;
        size_t length = fz_buffer_storage(context, buffer, &data);
        // Copies the bytes, because the data belongs to the buffer dropped on the next line.
        png = QByteArray(reinterpret_cast<const char *>(data), static_cast<int>(length));
        fz_drop_buffer(context, buffer);
    }
    fz_drop_context(context);
    if (png.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing thumbnail intact.
    QSaveFile file(QString::fromUtf8(pngPath));
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size())
        return false;
    return file.commit();
}

void activateRunningInstance()
{
    InstanceChannel::send(InstanceChannel::kActivate);
}

QString windowsVersionText(int version)
{
    switch (static_cast<WindowsVersion>(version))
    {
    case WindowsVersion::Windows2000:
        return "5.0";
    case WindowsVersion::WindowsXP:
        return "5.1";
    case WindowsVersion::Windows2003:
        return "5.2";
    case WindowsVersion::WindowsVista:
        return "6.0";
    case WindowsVersion::Windows7:
        return "6.1";
    case WindowsVersion::Windows8:
        return "6.2";
    case WindowsVersion::Windows8_1:
        return "6.3";
    case WindowsVersion::Windows10:
        return "10.0";
    }
    return QString();
}

QString windowsVersionText()
{
    return ReaderSettings::current().windowsVersion();
}

uint64_t workingSetSize()
{
    QByteArray statm;
    if (!readText("/proc/self/statm", statm))
        return 0;
    // The second field of statm is the resident size in pages: 1200 pages of 4096 bytes give
    // 4915200. Unreadable or short input counts as 0.
    QList<QByteArray> fields = statm.simplified().split(' ');
    if (fields.size() < 2)
        return 0;
    return fields[1].toULongLong() * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

bool workingSetExceeds(uint64_t threshold)
{
    // A threshold of 4 GiB or more is never exceeded, whatever the process uses.
    return threshold < (uint64_t(1) << 32) && workingSetSize() > threshold;
}

void trimWorkingSet(uint64_t threshold)
{
    // UINT64_MAX asks for a trim regardless of use. It needs its own test, as workingSetExceeds
    // answers false for it.
    if (threshold == UINT64_MAX || workingSetExceeds(threshold))
        ::malloc_trim(0);
}

QString connectionStateText(bool connected, bool modem, bool lan, bool proxy)
{
    // The first match wins, so a modem hides a LAN and a LAN hides a proxy. Connected with none of
    // the three gives an empty string.
    if (!connected)
        return "OFFLINE";
    if (modem)
        return "MODEM";
    if (lan)
        return "LAN";
    if (proxy)
        return "PROXY";
    return QString();
}

QString connectionStateText()
{
    bool lan = false;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces())
    {
        QNetworkInterface::InterfaceFlags flags = interface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack))
            lan = true;
    }
    // One running interface other than loopback counts as both connected and LAN, so this overload
    // yields only "LAN" or "OFFLINE".
    return connectionStateText(lan, false, lan, false);
}

