#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QUrl>

#include <optional>

class QNetworkReply;

// The request of one book file and the limits its answer is held to: every redirect is a request of its
// own, counted and kept to the origin as every request of the reader; a file is asked for as it is, and
// one sent compressed is refused; a transfer without a byte for the stall time is given up.
namespace DownloadRequest
{

// The text a file sent compressed is refused with.
inline constexpr const char *kEncodedText = "服务器压缩了文件，已拒绝";

// The request of the file at the address; from byte resumeFrom on (above 0) only while the server still
// has the edition the validator names.
QNetworkRequest make(const QUrl &url, qint64 resumeFrom, const QByteArray &validator);
// The status the answer came with; 0 when none arrived.
int statusOf(const QNetworkReply &reply);
// Where a redirect answer sends the request; none when the answer is no redirect.
std::optional<QUrl> redirectTarget(const QNetworkReply &reply);
// Whether one more hop to the address may be followed, hops already followed and the first address given.
bool mayFollow(const QUrl &next, int hopsBefore, const QUrl &origin);
// The file comes as it is: no encoding, or "identity".
bool isPlainEncoding(const QByteArray &encoding);
// How long a transfer may go without a byte (milliseconds): the time given, else the request time-out.
int stallTimeout(int given);

} // namespace DownloadRequest
