#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QNetworkReply;

// The body of one answer as the bytes it stands for, never more than a given size. Every request asks for
// its body as it is (SecureRequest); a server that compresses it anyway (gzip, deflate) has it unpacked
// here, a piece at a time, and the limit counts the unpacked bytes, so a small compressed answer can never
// grow past it.
class BoundedBody
{
public:
    enum class State
    {
        Reading,
        TooLarge,
        Unreadable, // an encoding the reader does not know, or compressed data that is broken
    };

    explicit BoundedBody(qint64 limit);
    ~BoundedBody();
    BoundedBody(const BoundedBody &) = delete;
    BoundedBody &operator=(const BoundedBody &) = delete;

    // Takes what the reply holds now; false once the body is refused (see state()).
    bool take(QNetworkReply *reply);
    // Takes bytes as they came over the wire, encoded as the answer's Content-Encoding names.
    bool take(const QByteArray &encoding, const QByteArray &wireBytes);
    // The answer is over: a compressed body that stopped before its end is unreadable.
    bool finish();

    State state() const { return m_state; }
    const QByteArray &bytes() const { return m_bytes; }
    // What a refused body is reported with; empty while it is not refused.
    QString refusalText() const;

    static QString tooLargeText();

private:
    bool append(const char *data, qint64 size);
    bool inflate(const QByteArray &wireBytes);

    struct Inflater;
    qint64 m_limit;
    State m_state = State::Reading;
    bool m_started = false;
    std::unique_ptr<Inflater> m_inflater;
    QByteArray m_bytes;
};
