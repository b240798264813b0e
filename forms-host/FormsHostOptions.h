#pragma once

// What the forms host is started with: the system address of the forms server (with "https://" before it
// when the server speaks TLS), the form page and its control format, and for a run without a display the
// file the window's picture goes to. Options come as
// "--name value" pairs, or as one "name=value&name=value" text (the start parameters the loader passes).

#include <QString>
#include <QStringList>

struct FormsHostOptions
{
    QString systemURL;        // "127.0.0.1:<port>/app"
    QString scheme = "http";  // "https" when the address was given so
    QString authority;        // PEM of the authorities trusted for HTTPS; empty for the system's
    QString page = "format/release/format1/books.htm";
    QString format = "F_BOOKS";
    QString screenshot;       // saved once the grid's first page is on screen
    QString editTitle;        // typed over the first row's title and saved before the picture
    QString record;           // the key of the book the record form shows; empty: the grid page
    QString desktopID = "1";  // the desktop the pages run in: transfers of stored contents name it
    bool quitAfterScreenshot = false;
    int width = 820;
    int height = 520;

    QString SystemAddress() const { return scheme + "://" + systemURL; }
    QString PageURL() const { return SystemAddress() + "/" + page; }
    QString FormatURL() const { return SystemAddress() + "/format/release/format2/" + format + ".xml"; }

    // False with the reason when an option is unknown or a value is missing or malformed.
    static bool Parse(const QStringList &arguments, FormsHostOptions &options, QString &error);
};
