#pragma once

// One operating-system or library service each: cover thumbnails, raising the running reader, the
// reported operating-system version, memory trimming, the connection state and error texts.

#include "reader/common/ErrorText.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Renders the page (0-based) of the document to a 110 x 140 PNG file; paths are UTF-8 and may be of
// any length. A document or page that cannot be rendered, or a file that cannot be written, makes no
// file. True when the file was written.
bool makeCoverThumbnail(const QByteArray &documentPath, const QByteArray &pngPath, int pageIndex);

// Asks the running reader, over the single-instance channel, to bring its window forward. Nothing
// happens when no reader runs.
void activateRunningInstance();

// Windows versions by the numbers the reader's version value used.
enum class WindowsVersion
{
    Windows2000 = 0x0030,
    WindowsXP = 0x0040,
    Windows2003 = 0x0050,
    WindowsVista = 0x0080,
    Windows7 = 0x0090,
    Windows8 = 0x00a0,
    Windows8_1 = 0x00b0,
    Windows10 = 0x00c0,
};
// "5.0", "5.1", "5.2", "6.0", "6.1", "6.2", "6.3", "10.0"; empty for any other value.
QString windowsVersionText(int version);
// The version reported to the service: the WindowsVersion setting ("10.0" unless set).
QString windowsVersionText();

// The resident size of the process from /proc/self/statm, in bytes.
uint64_t workingSetSize();
// True when the threshold is below 2^32 and the resident size is larger.
bool workingSetExceeds(uint64_t threshold);
// Gives unused heap memory back to the system when the threshold has all bits set or is exceeded.
void trimWorkingSet(uint64_t threshold);

// "OFFLINE" without a connection, else by the first kind present: "MODEM", "LAN", "PROXY"; empty when
// none is present.
QString connectionStateText(bool connected, bool modem, bool lan, bool proxy);
// "LAN" while a network interface other than loopback is up, "OFFLINE" otherwise.
QString connectionStateText();

