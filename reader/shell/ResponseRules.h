#pragma once

// The rules applied to every answer of the platform service, by the request it answers, and the
// conversions of answers, as plain functions that need no window.

#include "reader/data/MarkRecord.h"
#include "reader/net/ServiceRequest.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>


class DefaultShelf;

namespace ResponseRules
{

// An answer that holds "html" anywhere is an error page, even inside a JSON text.
bool isHtmlAnswer(const QByteArray &data);
// Status and message of an answer: the role information is always a success; the shelf interface
// reports with "rc".
int statusOf(const ServiceRequest &request, const QVariantMap &answer);
QString messageOf(const ServiceRequest &request, const QVariantMap &answer);
// Requests whose answers handle a failure status themselves instead of the generic error box.
bool handlesOwnFailure(const ServiceRequest &request);
// Whether an answer that parsed holds its parts in the types its request's reader takes them as: the
// shelf list's entries a list of objects. An answer of another form changes nothing and is reported.
bool hasReadableForm(const ServiceRequest &request, const QVariantMap &answer);
// The tip a successful answer asks for ("renewsuccess"); empty when none.
QString successTip(const ServiceRequest &request, const QVariantMap &answer, const QString &message);

// "2020-01-02T03:04:05" becomes "2020-01-02 03:04:05"; a time without exactly one "T" stays.
QString createTimeOf(const QString &serverTime);
// The colour the reader draws a mark with: the service's "#FFFF00" is the reader's "#F3A200".
QString markColorOf(const QString &serverColor);
// The label of a bookmark on a PDF page (0-based) when the mark has no text of its own.
QString bookmarkLabel(const QString &text, int pageIndex, int totalPages);

// Whether a mark's position has its form: "<paragraph>_<character>" in a QVBF book, a page number in a
// PDF book (digits only).
bool hasPositionForm(const QString &position, bool qvbf);
// One entry of "bookmark" in a server-marks answer as the reader keeps it. The coordinate map of a PDF
// mark comes back in the service's form (keys exchanged pairwise) and is turned into the reader's. An
// entry whose positions do not have their form gives a record with an empty position, which is not taken.
MarkRecord serverMark(const QVariantMap &entry, bool qvbf, int totalPages);

// Loan times: the i-th entry belongs to the i-th requested book, whatever it names. Writes the shelf
// records of the user (without saving); returns the book ids whose loan ran out in borrow mode.
QStringList applyExpireTimes(DefaultShelf &shelf, const QStringList &requested, const QString &userId,
                             const QVariantList &entries, bool borrowMode);

} // namespace ResponseRules
