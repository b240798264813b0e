/*
 * Turns the command line into checked options. Both argument styles, "--name value" pairs and
 * query strings, go through Apply, where a later value overwrites an earlier one. Parse then
 * settles what depends on several options and checks the finished strings, so a failure can leave
 * the options partly filled with only the error text to rely on.
 */
#include "forms-host/FormsHostOptions.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace
{
bool Apply(const QString &name, const QString &value, FormsHostOptions &options, QString &error)
{
    const QString key = name.toLower();
    bool valid = true;
    if (key == "system-url" || key == "systemurl")
        options.systemURL = value;
    else if (key == "page")
        options.page = value;
    else if (key == "format")
        options.format = value;
    else if (key == "screenshot")
        options.screenshot = value;
    else if (key == "edit-title" || key == "edittitle")
        options.editTitle = value;
    else if (key == "authority")
        options.authority = value;
    else if (key == "record")
        options.record = value;
    else if (key == "desktop" || key == "desktopid")
    {
        options.desktopID = value;
        valid = QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{1,40}$")).match(value).hasMatch();
    }
    else if (key == "quit")
        options.quitAfterScreenshot = value == "1" || value.compare("yes", Qt::CaseInsensitive) == 0;
    else if (key == "width")
        options.width = value.toInt(&valid);
    else if (key == "height")
        options.height = value.toInt(&valid);
    else if (key == "func")
        return true; // the loader's function name
    else
    {
        error = "unknown option " + name;
        return false;
    }
    // The sizes are checked after other options too, so the defaults must also be at least 100, or
    // even --page would be refused. "width=abc" fails through toInt, "width=99" through the limit.
    if (!valid || options.width < 100 || options.height < 100)
    {
        error = "bad value for " + name;
        return false;
    }
    return true;
}
} // namespace

bool FormsHostOptions::Parse(const QStringList &arguments, FormsHostOptions &options, QString &error)
{
    for (int i = 1; i < arguments.size(); ++i)
    {
        const QString &argument = arguments[i];
        if (argument.startsWith("--"))
        {
            if (i + 1 >= arguments.size())
            {
                error = "no value for " + argument;
                return false;
            }
            // The next argument is taken as the value even if it starts with "--".
            if (!Apply(argument.mid(2), arguments[++i], options, error))
                return false;
            continue;
        }
        // "&page=a/b.htm&width=800" gives two Apply calls. A bare word arrives as a name with an
        // empty value.
        const QUrlQuery query(argument.startsWith('&') ? argument.mid(1) : argument);
        for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded))
            if (!Apply(name, value, options, error))
                return false;
    }
    // The record form unless another page was asked for.
    const FormsHostOptions defaults;
    // Waits until all arguments are read, since the record may come before the page. Naming the
    // default page explicitly counts as not asking.
    if (!options.record.isEmpty() && options.page == defaults.page && options.format == defaults.format)
    {
        options.page = "format/release/format1/book.htm";
        options.format = "F_BOOK";
    }
    static const QRegularExpression key(QStringLiteral("^[A-Za-z0-9_\\-]*$"));
    if (!key.match(options.record).hasMatch())
    {
        error = "the record key is malformed";
        return false;
    }
    for (const QString &scheme : {QStringLiteral("https"), QStringLiteral("http")})
        if (options.systemURL.startsWith(scheme + "://", Qt::CaseInsensitive))
        {
            options.scheme = scheme;
            options.systemURL = options.systemURL.mid(scheme.size() + 3);
        }
    // The address names a host, a port and the application folder; the page and format are paths below it.
    static const QRegularExpression address(QStringLiteral("^[A-Za-z0-9.\\-]+(:[0-9]+)?(/[A-Za-z0-9_\\-]+)*$"));
    static const QRegularExpression path(QStringLiteral("^[A-Za-z0-9_\\-]+(/[A-Za-z0-9_.\\-]+)*$"));
    if (options.systemURL.isEmpty() || !address.match(options.systemURL).hasMatch())
    {
        error = "the forms server's address (--system-url [https://]host:port/app) is missing or malformed";
        return false;
    }
    // The pattern allows dots after the first folder, so "a/../b" would match without the ".."
    // test. A format is a single name, so slashes are refused.
    if (!path.match(options.page).hasMatch() || options.page.contains("..") ||
        !path.match(options.format).hasMatch() || options.format.contains('/'))
    {
        error = "the page or format name is malformed";
        return false;
    }
    return true;
}
