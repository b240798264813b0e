#pragma once

#include "reader/data/ShelfFileReader.h"

#include <memory>

// Reading the shelf file before anyone asks for it: started as the program starts, it runs on its own
// thread while the window is made, and the shelf's first load takes its result.

// Starts reading the file on a worker thread; a read already started for another file is dropped.
void readShelfAhead(const QString &path, const QString &unclassified);

// True when a read of the file was started and its content is not taken yet, whether or not it ended.
bool hasShelfReadAhead(const QString &path);

// Takes the content read ahead for the file, waiting for the read to end. False when no read was started
// for the file, it did not parse, or the file changed since it was read; stamp is the file's stamp then.
bool takeShelfReadAhead(const QString &path, ShelfContent &content, QString &stamp);

// Waits only for the first books of that read, given with the file's version and categories while the
// rest may still be read (of a file read in one pass: all its books). Null when no read of the file is
// waiting to be taken, or its first books did not read. They are the same books the read's content
// holds, and only to be looked at: the first load takes them.
std::shared_ptr<const ShelfContent> shelfReadAheadFirstBooks(const QString &path);

// Waits until a read started ahead has ended (its content stays to be taken).
void finishShelfReadAhead();
