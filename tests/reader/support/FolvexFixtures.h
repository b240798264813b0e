#pragma once

// Fixtures made by the real library's tools: QVBF books by qvbf-make, containers by the library's own
// DBF2EBK, PDFs by the tests' PDF writer, and the paths of the stand-in libraries of the binding tests.

#include "Folvex/Folvex.h"
#include "tests/support/PdfBookWriter.h"

#include <QFile>
#include <QProcess>
#include <QString>

#include <dlfcn.h>

namespace readertest
{

inline QString realFolvexPath()
{
    return QString::fromUtf8(PROGRAM_FOLDER) + "/libFolvex.so";
}

// "complete" (container exports only) or "lacking" (the same without GetEBKBuffer).
inline QString fakeFolvexPath(const char *variant)
{
    return QString::fromUtf8(FAKE_FOLVEX_FOLDER) + "/" + variant + "/libFolvex.so";
}

// Writes the test PDF writer's example book of pageCount illustrated pages (text, Chinese text,
// pictures, an outline) to path; path, or empty when it could not be written.
inline QString writeExamplePdf(const QString &path, int pageCount)
{
    std::string error;
    return pdfbook::WriteBook(pdfbook::ExampleBook(pageCount), QFile::encodeName(path).toStdString(), error)
               ? path
               : QString();
}

// A QVBF book of synthetic paragraphs; false when qvbf-make failed.
inline bool makeSyntheticBook(const QString &path, int paragraphs, int seed = 7)
{
    QProcess make;
    make.start(QString::fromUtf8(PROGRAM_FOLDER) + "/qvbf-make",
               {"--out", path, "--synthetic", QString::number(paragraphs), "--seed", QString::number(seed)});
    return make.waitForFinished(60000) && make.exitStatus() == QProcess::NormalExit && make.exitCode() == 0;
}

// A container of one part converted from a PDF by the real library; its result (1 when done).
inline int convertPdfToContainer(const QString &pdfPath, const QString &containerPath)
{
    void *library = dlopen(realFolvexPath().toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return -100;
    auto convert = reinterpret_cast<decltype(&DBF2EBK)>(dlsym(library, "DBF2EBK"));
    int result = convert ? convert(pdfPath.toUtf8().constData(), containerPath.toUtf8().constData(), "",
                                   "title=sample")
                         : -101;
    dlclose(library);
    return result;
}

} // namespace readertest
