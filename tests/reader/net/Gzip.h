#pragma once

#include <QByteArray>

#include <zlib.h>

namespace readertest
{

// The bytes as a gzip stream, followed by a number of zeros that squeeze to almost nothing: a small body
// that unpacks to a large one. Each mebibyte of zeros is compressed once, after a full flush, so its
// compressed block stands alone and is repeated as often as needed.
inline QByteArray GzipOf(const QByteArray &bytes, qint64 zeros = 0)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 9, Z_DEFAULT_STRATEGY);
    char piece[64 * 1024];
    const auto feed = [&](const QByteArray &in, int flush) {
        QByteArray out;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        stream.avail_in = static_cast<uInt>(in.size());
        do
        {
            stream.next_out = reinterpret_cast<Bytef *>(piece);
            stream.avail_out = sizeof piece;
            deflate(&stream, flush);
            out.append(piece, static_cast<int>(sizeof piece - stream.avail_out));
        } while (stream.avail_out == 0);
        return out;
    };
    constexpr qint64 kBlock = 1 << 20;
    const QByteArray block(kBlock, '\0');
    QByteArray out = feed(bytes, Z_FULL_FLUSH);
    uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(bytes.constData()), static_cast<uInt>(bytes.size()));
    const uLong blockCrc = crc32(0L, reinterpret_cast<const Bytef *>(block.constData()), kBlock);
    const qint64 blocks = zeros / kBlock;
    if (blocks > 0)
    {
        const QByteArray packedBlock = feed(block, Z_FULL_FLUSH);
        for (qint64 i = 0; i < blocks; ++i)
        {
            out += packedBlock;
            crc = crc32_combine(crc, blockCrc, kBlock);
        }
    }
    const QByteArray rest = block.left(static_cast<int>(zeros % kBlock));
    crc = crc32_combine(
        crc, crc32(0L, reinterpret_cast<const Bytef *>(rest.constData()), static_cast<uInt>(rest.size())), rest.size());
    out += feed(rest, Z_FINISH);
    deflateEnd(&stream);
    // The trailer names what the stream unpacks to, not only what was fed to the compressor.
    const quint32 size = static_cast<quint32>(bytes.size() + zeros);
    for (int i = 0; i < 4; ++i)
    {
        out[out.size() - 8 + i] = static_cast<char>((crc >> (8 * i)) & 0xff);
        out[out.size() - 4 + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    }
    return out;
}

} // namespace readertest
