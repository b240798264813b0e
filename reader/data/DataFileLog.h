#pragma once

#include <QString>

// Records a problem with one of the reader's data files (a save that failed, a file that does not
// parse) in the reader's log.
void reportDataFileFault(const QString &text);

// Makes what a report needs before a writer thread starts, so that it outlives the thread at the end.
void prepareDataFileFaultReports();
