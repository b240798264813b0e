#pragma once

#include <QString>

// Makes the demonstration library of the stand-in service: users, an institution, QVBF books written by
// qvbf-make, containers converted from sample PDF files, covers (page 1 of each PDF, a drawn cover for
// each QVBF book) and a shelf for the demonstration reader.
struct DemoLibraryOptions
{
    QString outputFolder;
    QString pdfFolder;     // the sample PDF files
    QString programFolder; // where qvbf-make lies
};

bool MakeDemoLibrary(const DemoLibraryOptions &options, QString *error);
