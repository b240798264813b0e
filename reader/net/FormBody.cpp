/*
 * Joins the pairs in list order; repeated keys are kept, and an empty list gives an empty body.
 */
#include "reader/net/FormBody.h"

#include <QUrl>

QByteArray formBody(const QList<QPair<QString, QString>> &fields)
{
    QByteArray body;
    for (const auto &[key, value] : fields)
    {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}
