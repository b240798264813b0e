#include "EBookLib/PdfLinearizer.h"

#include "EBookLib/PdfDocument.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <new>
#include <string>

namespace pdfengine
{

namespace
{

// Hands the written file on as it comes, in pieces of 64 KiB (qpdf writes it a few bytes at a time). qpdf
// writes the first pass of a linearized file to a pipeline of its own and only the final pass here, so the
// bytes arrive once, front to back.
class ForwardingSink : public Pipeline
{
public:
    explicit ForwardingSink(const std::function<void(const unsigned char *, size_t)> &write)
        : Pipeline("linearized PDF", nullptr), m_write(write)
    {
        m_piece.reserve(kPiece);
    }
    void write(unsigned char const *data, size_t length) override
    {
        if (m_piece.size() + length > kPiece)
            finish();
        if (length >= kPiece)
            m_write(data, length);
        else
            m_piece.insert(m_piece.end(), data, data + length);
    }
    void finish() override
    {
        if (!m_piece.empty())
            m_write(m_piece.data(), m_piece.size());
        m_piece.clear();
    }

private:
    static constexpr size_t kPiece = 64 * 1024;
    const std::function<void(const unsigned char *, size_t)> &m_write;
    std::vector<unsigned char> m_piece;
};

} // namespace

void LinearizeTo(const unsigned char *data, size_t length,
                 const std::function<void(const unsigned char *, size_t)> &write)
{
    try
    {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("PDF document", reinterpret_cast<const char *>(data), length);
        ForwardingSink sink(write);
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&sink);
        writer.setLinearization(true);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        writer.write();
        sink.finish();
    }
    catch (const CPdfError &)
    {
        throw;
    }
    catch (const std::bad_alloc &)
    {
        throw CPdfError(CPdfError::kMemory, "out of memory while linearizing the PDF document");
    }
    catch (const std::exception &error)
    {
        throw CPdfError(CPdfError::kGeneric, std::string("cannot linearize the PDF document: ") + error.what());
    }
}

std::vector<unsigned char> Linearize(const unsigned char *data, size_t length)
{
    std::vector<unsigned char> bytes;
    LinearizeTo(data, length, [&bytes, length](const unsigned char *piece, size_t size) {
        // The linearized file is a little larger than the plain one: hint stream and first-page xref.
        if (bytes.empty())
            bytes.reserve(length + length / 32 + 16384);
        bytes.insert(bytes.end(), piece, piece + size);
    });
    return bytes;
}

} // namespace pdfengine
