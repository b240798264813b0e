#pragma once

#include "reader/data/ShelfFileReader.h"

// Reading the shelf file before anyone asks for it: started as the program starts, it runs on its own
// thread while the window is made, and the shelf's first load takes its result.

// Starts reading the file on a worker thread; a read already started for another file is dropped.
void readShelfAhead(const QString &path, const QString &unclassified);

// True while a read of the file started and has not ended.
bool isShelfBeingReadAhead(const QString &path);

// Takes the content read ahead for the file, waiting for the read to end. False when no read was started
// for the file, it did not parse, or the file changed since it was read; stamp is the file's stamp then.
bool takeShelfReadAhead(const QString &path, ShelfContent &content, QString &stamp);
