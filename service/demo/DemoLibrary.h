#pragma once

#include <QString>

// Makes the demonstration library of the stand-in service: users, an institution, QVBF books written by
// qvbf-make, containers converted from PDFs the library writes itself (kept in "pdf/" for importing),
// covers (page 1 of each PDF, a drawn cover for each QVBF book) and a shelf for the demonstration reader.
// Real-world sample PDFs join as further containers when their folder is given.
struct DemoLibraryOptions
{
    QString outputFolder;
    QString pdfFolder;     // real-world sample PDF files; empty for none
    QString programFolder; // where qvbf-make lies
};

bool MakeDemoLibrary(const DemoLibraryOptions &options, QString *error);
