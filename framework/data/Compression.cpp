#include "framework/data/Compression.h"

#include <QtGlobal>
#include <zlib.h>

namespace {

qsizetype grown(qsizetype size)
{
    return std::max<qsizetype>(size + size / 2, size + 64);
}

} // namespace

QByteArray zlibCompressed(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QByteArray();
    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK)
        qFatal("deflateInit failed");
    // Left unzeroed: the bound is far above what text compresses to, and zeroing it would
    // touch every page of it.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    int status = deflate(&stream, Z_FINISH);
    while (status != Z_STREAM_END) {
        const qsizetype produced = qsizetype(stream.total_out);
        out.resize(grown(out.size()));
        stream.next_out = reinterpret_cast<Bytef*>(out.data()) + produced;
        stream.avail_out = uInt(out.size() - produced);
        status = deflate(&stream, Z_FINISH);
    }
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

std::optional<QByteArray> zlibDecompressed(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        qFatal("inflateInit failed");
    QByteArray out(bytes.size() * 3, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    int status = inflate(&stream, Z_FINISH);
    // With Z_FINISH a stream that only lacks room reports Z_BUF_ERROR with no room left;
    // the same code with room left means the input ended before the stream did.
    while (status == Z_BUF_ERROR && stream.avail_out == 0) {
        const qsizetype produced = qsizetype(stream.total_out);
        out.resize(grown(out.size()));
        stream.next_out = reinterpret_cast<Bytef*>(out.data()) + produced;
        stream.avail_out = uInt(out.size() - produced);
        status = inflate(&stream, Z_FINISH);
    }
    const qsizetype produced = qsizetype(stream.total_out);
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    out.truncate(produced);
    return out;
}
