#include "framework/data/Compression.h"

#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <vector>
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

// The stream does not say how long its output is. Growing one buffer would copy the output
// again at every step (and a document's XML is often twenty times its compressed size), so
// the output goes into pieces, each as large as all before it, joined once at the end. No
// piece reaches past the limit by more than one byte, which is how an overlong stream shows.
std::optional<QByteArray> zlibDecompressed(const QByteArray& bytes, qsizetype limit, ZlibFailure* failure)
{
    auto fail = [failure](ZlibFailure why) {
        if (failure)
            *failure = why;
        return std::nullopt;
    };
    if (bytes.isEmpty())
        return fail(ZlibFailure::Damaged);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        qFatal("inflateInit failed");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    constexpr qsizetype largestPiece = qsizetype(1) << 30; // what one inflate call can fill
    std::vector<QByteArray> pieces;
    qsizetype total = 0;
    qsizetype next = std::max<qsizetype>(bytes.size() * 3, 4096);
    int status = Z_OK;
    bool full = false;
    do {
        const qsizetype room = std::min({next, largestPiece, limit + 1 - total});
        QByteArray piece(room, Qt::Uninitialized);
        stream.next_out = reinterpret_cast<Bytef*>(piece.data());
        stream.avail_out = uInt(piece.size());
        status = inflate(&stream, Z_FINISH);
        full = stream.avail_out == 0;
        piece.truncate(piece.size() - qsizetype(stream.avail_out));
        total += piece.size();
        pieces.push_back(std::move(piece));
        next = total;
        // With Z_FINISH a stream that only lacks room reports Z_BUF_ERROR with no room left;
        // the same code with room left means the input ended before the stream did.
    } while (status == Z_BUF_ERROR && full && total <= limit);
    inflateEnd(&stream);
    if (total > limit)
        return fail(ZlibFailure::TooLarge);
    if (status != Z_STREAM_END)
        return fail(ZlibFailure::Damaged);
    if (pieces.size() == 1)
        return std::move(pieces.front());
    QByteArray out(total, Qt::Uninitialized);
    char* to = out.data();
    for (const QByteArray& piece : pieces) {
        std::memcpy(to, piece.constData(), size_t(piece.size()));
        to += piece.size();
    }
    return out;
}
