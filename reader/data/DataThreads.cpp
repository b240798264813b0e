/*
 * Stops the data threads in order: read-ahead, then shelf writer, then file writer.
 */
#include "reader/data/DataThreads.h"

#include "reader/data/DataFileWriter.h"
#include "reader/data/ShelfFileWriter.h"
#include "reader/data/ShelfReadAhead.h"

void finishDataThreads()
{
    finishShelfReadAhead();
    ShelfFileWriter::instance().stop();
    datafilewriter::stop();
}
