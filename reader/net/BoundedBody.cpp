/*
 * Collects an answer's body in memory, unpacking it if needed, and gives up once it passes the
 * limit or cannot be decoded. The caller feeds the pieces to take in the order they arrive and
 * calls finish after the last. Both the plain and the compressed path end in append, the one place
 * where the limit is checked. The state leaves Reading at most once and never returns to it, and a
 * refused body keeps no bytes.
 */
#include "reader/net/BoundedBody.h"

#include <QNetworkReply>

#include <zlib.h>

struct BoundedBody::Inflater
{
    z_stream stream{};
    bool open = false;
    bool ended = false;
    // inflateEnd may only run on a stream that inflateInit2 has set up, hence the flag.
    ~Inflater()
    {
        if (open)
            inflateEnd(&stream);
    }
};

BoundedBody::BoundedBody(qint64 limit) : m_limit(limit) {}

BoundedBody::~BoundedBody() = default;

QString BoundedBody::tooLargeText()
{
    return QStringLiteral("服务器的应答超过了允许的大小，已停止接收");
}

QString BoundedBody::refusalText() const
{
    switch (m_state)
    {
    case State::TooLarge:
        return tooLargeText();
    case State::Unreadable:
        return QStringLiteral("服务器的应答无法解读，已停止接收");
    case State::Reading:
        break;
    }
    return QString();
}

bool BoundedBody::take(QNetworkReply *reply)
{
    return take(reply->rawHeader("Content-Encoding"), reply->readAll());
}

bool BoundedBody::take(const QByteArray &encoding, const QByteArray &wireBytes)
{
    if (m_state != State::Reading)
        return false;
    // The encoding is settled by the first call, even one without bytes; the encoding passed in
    // later calls is ignored.
    if (!m_started)
    {
        m_started = true;
        const QByteArray name = encoding.trimmed().toLower();
        if (name == "gzip" || name == "x-gzip" || name == "deflate")
        {
            m_inflater = std::make_unique<Inflater>();
            // gzip, or for "deflate" either zlib's wrapping or gzip's, told apart by their headers.
            const int windowBits = name == "deflate" ? MAX_WBITS + 32 : MAX_WBITS + 16;
            m_inflater->open = inflateInit2(&m_inflater->stream, windowBits) == Z_OK;
            if (!m_inflater->open)
                m_state = State::Unreadable;
        }
        else if (!name.isEmpty() && name != "identity")
        {
            m_state = State::Unreadable;
        }
        if (m_state != State::Reading)
            return false;
    }
    if (wireBytes.isEmpty())
        return true;
    return m_inflater ? inflate(wireBytes) : append(wireBytes.constData(), wireBytes.size());
}

bool BoundedBody::append(const char *data, qint64 size)
{
    // Checked before the bytes are added: a body of exactly the limit is accepted, while one byte
    // more drops everything collected, so no truncated body is left to be mistaken for a whole
    // one.
    if (m_bytes.size() + size > m_limit)
    {
        m_state = State::TooLarge;
        m_bytes.clear();
        return false;
    }
    m_bytes.append(data, static_cast<int>(size));
    return true;
}

bool BoundedBody::inflate(const QByteArray &wireBytes)
{
    if (m_inflater->ended)
        return true; // bytes after the end of the compressed data are no part of the body
    z_stream &stream = m_inflater->stream;
    // zlib declares its input pointer without const, though inflate only reads from it; hence the
    // cast.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(wireBytes.constData()));
    stream.avail_in = static_cast<uInt>(wireBytes.size());
    // A piece at a time: what a piece unpacks to is counted before the next is unpacked.
    char piece[64 * 1024];
    while (stream.avail_in > 0)
    {
        stream.next_out = reinterpret_cast<Bytef *>(piece);
        stream.avail_out = sizeof piece;
        const int result = ::inflate(&stream, Z_NO_FLUSH);
        // Z_BUF_ERROR means only that no progress was possible with the present input and space.
        // It is no sign of damage, so the body stays readable and the next piece can continue.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
        {
            m_state = State::Unreadable;
            m_bytes.clear();
            return false;
        }
        // What is no longer free in the piece was written by this call. With a limit of 100000, a
        // first full piece of 65536 fits and a second is refused at 131072, so at most one piece
        // is unpacked beyond the limit.
        if (!append(piece, static_cast<qint64>(sizeof piece - stream.avail_out)))
            return false;
        if (result == Z_STREAM_END)
        {
            m_inflater->ended = true;
            break;
        }
        if (result == Z_BUF_ERROR)
            break;
    }
    return true;
}

bool BoundedBody::finish()
{
    // A compressed body of which no byte was consumed passes as an empty one; once some were, the
    // end of the stream must have been seen.
    if (m_state == State::Reading && m_inflater && !m_inflater->ended && m_inflater->stream.total_in > 0)
    {
        m_state = State::Unreadable;
        m_bytes.clear();
    }
    return m_state == State::Reading;
}
