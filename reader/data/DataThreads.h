#pragma once

// The threads that read and write the reader's data files behind the window. Before the program ends,
// every file handed to them is written whole and each thread has ended, so none of them outlives what
// it uses.
void finishDataThreads();
