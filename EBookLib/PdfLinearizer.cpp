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

// Collects the written file in memory. qpdf writes the first pass of a linearized file to a pipeline of
// its own and only the final pass here, so the bytes arrive once, front to back.
class VectorSink : public Pipeline
{
public:
    explicit VectorSink(std::vector<unsigned char> &bytes) : Pipeline("linearized PDF", nullptr), m_bytes(bytes) {}
    void write(unsigned char const *data, size_t length) override
    {
        m_bytes.insert(m_bytes.end(), data, data + length);
    }
    void finish() override {}

private:
    std::vector<unsigned char> &m_bytes;
};

} // namespace

std::vector<unsigned char> Linearize(const unsigned char *data, size_t length)
{
    std::vector<unsigned char> bytes;
    try
    {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("PDF document", reinterpret_cast<const char *>(data), length);
        // The linearized file is a little larger than the plain one: hint stream and first-page xref.
        bytes.reserve(length + length / 32 + 16384);
        VectorSink sink(bytes);
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&sink);
        writer.setLinearization(true);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        writer.write();
    }
    catch (const std::bad_alloc &)
    {
        throw CPdfError(CPdfError::kMemory, "out of memory while linearizing the PDF document");
    }
    catch (const std::exception &error)
    {
        throw CPdfError(CPdfError::kGeneric, std::string("cannot linearize the PDF document: ") + error.what());
    }
    return bytes;
}

} // namespace pdfengine
