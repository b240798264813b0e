// Opening and paginating synthetic books of 250,000 to 4,000,000 paragraphs beside a plain streamed read
// of the same file, and rendering pages as HTML, through the exports of libFolvex.so. The books are
// written once per run by qvbf-make into a temporary folder. Run from a Release build:
//   build-rel/bench/QvbfBenchmark --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// Targets: opening and paginating takes at most 1.5 times the streamed read at every size and grows
// linearly (counters "ratio", "ratioFastest" and, steadiest on a busy machine, "ratioCpu"; complexity
// "BigO"); one page's HTML has a 99th percentile below 500 us
// (counter "p99_us"); opening and paginating takes at most twice the streamed read's processor time
// ("ratioCpu"); no page of the 4,000,000-paragraph book takes 5 ms to render as HTML ("worstPage_ms";
// the slowest single call, "worstPageHtml_ms", also holds whatever stop the machine made during it).
//
// Figures, Release build on a shared 8-processor virtual machine (load 13 to 29 from other work), the
// same benchmark binary run with the library before and after the paragraph table was read in place
// through a view of the file and the text arena's file writes moved to a thread of its own; each the
// fastest of three repetitions (--benchmark_repetitions=3), before -> after:
//   OpenAndPaginate/4000000  ratioCpu 3.92 -> 3.12, ratioFastest 2.12 -> 1.79, ratio 2.24 -> 1.72;
//                            nsPerParagraph 49 -> 31. Processor time per open and layout about
//                            250-300 ms -> 190-200 ms, with no more spikes of 100-300 ms of system time
//                            (the kernel clearing and compacting memory for a 96 MB table).
//   OpenAndPaginate/1000000  ratioCpu 4.90 -> 2.74; 2000000: 4.65 -> 3.33; 250000: 4.17 -> 3.10.
//   The streamed read of a book qvbf-make has just written is served from large page-cache folios and
//   costs half the processor time of a read of the same book cached in small pages (55 against 105 ms
//   at 4,000,000 paragraphs), while opening and paginating costs the same in both: against a book in
//   small pages ratioCpu is 1.8-1.9 after (2.3-2.9 before; a separate driver, 4 runs each, fastest).
//   Most of what remains is the reads of 4 million entries scattered over 112 MB by the stored order.
//   RenderEveryPageThenFree/4000000  worstPageHtmlCpu_ms 1.3-12.4 -> 1.1-5.2, worstUnswitched_ms
//                            9.6-12.6 -> 9.7-12.3 (ranges over the three runs),
//                            residentOverFile 0.43 -> 0.65 (the entries' pages of the mapped book file),
//                            ownResidentOverFile 0.39 -> 0.40. Before, every spilled page's text was
//                            written with a system call inside PageHtml; now no PageHtml call makes one.
//                            The wall-time worst (9.6-20 ms before and after) is set by this machine:
//                            the slow calls use 0.1-1.5 ms of processor time and were switched out, or
//                            stopped for a multiple of 9.6 ms by the host without a switch.
//   PageHtmlOfOnePage        p50 13.4 -> 12.7 us, p99 53 -> 50 us (records are decoded for a page in
//                            runs of 256 paragraphs the first time one of them is asked for).
//
// Figures after books of a million paragraphs and more were laid out in lanes whose entries the file
// stores side by side (QvbfLanePagination.cpp), same machine at load 4 to 7:
//   This benchmark before and after, runs alternating (two each, three repetitions):
//   OpenAndPaginate/4000000  ratioCpu 2.76-3.31 -> 2.53-2.86, process time per iteration (book and
//                            streamed read) 321-387 -> 272-313 ms; the book's wall time is about the same
//                            on a quiet machine (41-57 against 51-58 ms: the lanes are joined on one
//                            thread). Where the streamed read is served from small page-cache folios
//                            (readMs 120-130) ratioCpu is 1.76-1.94.
//   OpenAndPaginate/1000000  ratioCpu 2.50-3.25 -> 2.59-2.88; books under a million paragraphs are cut
//                            at page breaks as before.
//   A separate driver alternating the library before and after on one book (small folios), processor
//   time of open, layout and free, the fastest two of five: 4,000,000 paragraphs 297-363 -> 194-242 ms;
//   1,000,000: 60-72 -> 47-59 ms; the page lists of both are the same at five page sizes.
//   Per paragraph what remains is the layout itself (about 25 ns: it branches on paragraph kinds, which
//   the synthetic book draws at random), decoding the entry (about 10 ns) and the lanes' bookkeeping
//   (about 7 ns), besides mapping the entries' pages (10-25 ms) and unmapping the file (about 9 ms).
//   RenderEveryPageThenFree/4000000 (three runs)  worstPageHtmlCpu_ms 1.5-4.6, worstPageHtml_ms 1.5-11.6
//                            (pagesOver5ms 0-3), worstUnswitched_ms 1.5-9.6; the 9.6 ms call used 0.3 ms
//                            of processor time. In a driver the slowest calls by processor time take
//                            1.0-1.7 ms at no particular pages; the few above that waited in the system.
//   PageHtmlOfOnePage        p50 13.9 us, p99 75.6 us.
//
// Figures after block lines were counted, place texts read with vector steps, the lanes' walk trimmed
// and offsets whose texts surely lie inside the file no longer read (QvbfLayout.h,
// QvbfParagraphTable.cpp, QvbfLanePagination.cpp), same machine, library before and after alternating,
// three repetitions each:
//   OpenAndPaginate/4000000  ratioCpu 2.52-2.83 -> 1.88-2.01 (load 8.1-8.7), 2.34-2.47 -> 1.83-1.96
//                            (load 7.4-9.2), 2.62-2.95 -> 1.97-2.51 (load 3.5-4.4: the book's threads run
//                            side by side and each is slower; the wall time falls to 41-52 ms); process
//                            time per iteration (book and streamed read) 292-310 -> 232-245 ms.
//   OpenAndPaginate/1000000  ratioCpu 2.40-2.58 -> 2.02-2.13 (load 8.1-8.7), 2.59-2.80 -> 2.07-2.31
//                            (load 7.4-9.2), 2.66-3.28 -> 2.25-2.58 (load 3.5-4.4).
//   The same work on one processor (taskset, a separate driver) takes 15-30% less processor time than
//   on eight: ratio 1.7-1.9 at 4,000,000 paragraphs. Per paragraph the lane walk with the layout runs
//   138 instructions and decoding an entry 66 (valgrind --tool=cachegrind; 182 and 90 before); waiting
//   for the entries of the steps to come is still one of the costliest parts of the walk (without the
//   fetches ahead it takes a fifth more).
//   RenderEveryPageThenFree/4000000 (three runs, load 6.5 to 9)  worstPageHtmlCpu_ms 1.2-2.9,
//                            worstPageHtml_ms 8.2-16.2 (pagesOver5ms 3-15; worstUnswitched_ms 2.9-10.0,
//                            the long ones stops of the whole virtual processor), residentOverFile
//                            0.65-0.67.
//
// Where the processor time of opening and paginating goes besides the library's own instructions
// (perf record with the kernel's symbols, perf stat, getrusage; a separate driver, same machine):
//   A book this benchmark has just written lies in large page-cache folios and its entries are mapped
//   with 2 MiB pages: mapping them takes 0.25 ms and unmapping at close 0.07 ms. The kernel then takes
//   4% of the process time at 4,000,000 paragraphs and 7% at 1,000,000 (page faults of the page lists
//   about half of it), with no major fault, 2-5 context switches and at most one migration per book;
//   88-93% is the lanes' walk and the decoding of entries. A copy of the book cached in small folios
//   (also this book once the kernel has reclaimed and read back part of it: later only 20 of its 112 MB
//   of entries were mapped with 2 MiB pages) costs 10-14% in the kernel: 4.7-6.7 ms to map the entries,
//   1.7-4.7 ms to unmap them at close and about 7 ms of anonymous page faults. Reading the entries into
//   a buffer instead costs 42-70 ms, and faulting them in as the walk reaches them (no mapping ahead)
//   the same 7-9 ms; the kernel maps the file with large pages only where the page cache already holds
//   large folios (MADV_HUGEPAGE changes nothing, MADV_COLLAPSE is refused for such a file).
//   The joined page list taken in one allocation, this benchmark with the library before and after
//   alternating, two runs of three repetitions each (load 7.9-10.4; the new counters):
//   OpenAndPaginate/4000000  bookMinorFaults 2400-2500 -> 1065-1135, bookSystemMs 3.1-9.0 -> 3.7-5.2,
//                            bookUserMs 134-159 -> 129-153, ratioCpu 1.88-2.16 -> 1.93-2.06 (an earlier
//                            pair of runs at load 8.5-9.3: 2.02-2.12 -> 1.79-2.01); the streamed read is
//                            all system time (readSystemMs 64-83).
//   OpenAndPaginate/1000000  bookMinorFaults 610-653 -> 298-312, bookSystemMs 2.9-8.5 -> 3.2-6.5,
//                            ratioCpu 2.10-2.18 -> 2.07-2.30 (within the noise), readSystemMs 16-19.
//   In a driver on the copy in small folios: minor faults 4004 -> 2783, system time 14.4 -> 12.7 ms.
//   Cache lines of their own for each lane's layout and page list (no lanes of two threads sharing
//   one), four threads instead of eight, and lane lists given the room their first 256 steps foretell
//   (more faults at 1,000,000 paragraphs, 436 -> 558) gave nothing and were not kept. Thread stacks,
//   freed lists given back and TLB shootdowns (about 60 flushes) take under 1 ms per book each. On two
//   processors (taskset) the same work takes 128-138 ms against 156-172 ms on eight (load 4); under the
//   load of other work the spread of single runs (20-30%) is larger than that difference.
//
// Threads of the lanes' layout, 1, 2, 4 and 8 compared (now at most four: QvbfLanePagination.cpp). A
// separate driver set the count through SetMostParallelParts and ran the settings in turn in one
// process, the order rotated each round (40 rounds at 1,000,000 paragraphs, 20 at 4,000,000; each round
// a streamed read, then open, paginate and free); this benchmark ran in processes alternating between
// the settings, each seeing as many processors as its thread count (get_nprocs answered by a preloaded
// library; five repetitions a process). Fastest of each run, ranges over the runs; processor time /
// wall time in ms, the streamed read's in brackets:
//   Driver, load 4.9-7.3 (three runs at 1,000,000, two at 4,000,000):
//     threads  1,000,000 paragraphs (read 15-17 / 15-17)       4,000,000 (read 58-65 / 58-65)
//        1     28.8-29.8 / 28.8-29.8, ratioCpu 1.82-1.92        119-122 / 119-122, ratioCpu 1.96
//        2     29.6-31.1 / 17.0-17.5, 1.86-1.92                 123-124 / 69-70, 1.87-2.09
//        4     28.8-32.5 / 10.5-11.9, 1.85-1.97                 115-119 / 47-48, 1.86-1.94
//        8     30.7-33.6 /  7.3-10.5, 1.93-2.04                 113-118 / 37-38, 1.78-2.02
//   Driver, load 1.5 (one run; the book read back in small folios, read 20-21 and 71-72 ms):
//        1     32.2 / 32.2, 1.57                                 123 / 123, 1.71
//        4     37.4 / 12.2, 1.76                                 125 / 40, 1.76
//        8     39.1 / 10.3, 1.92                                 138 / 33, 1.94
//   Driver, load 1.0-1.1, books just written (large folios: read 13.3 and 55-57 ms):
//        1     28.3 / 28.3, 2.13                                 121 / 121, 2.11
//        2     29.6 / 16.1, 2.25                                 124 / 70, 2.24
//        4     31.3 / 10.5, 2.36                                 123 / 38, 2.19
//        8     36.7 /  8.3, 2.78                                 132 / 30, 2.36
//   This benchmark, load 7.4 falling to 1.7, the four settings alternating, three runs each:
//        1     28.5-32.0 / 28.5-32.0 (13-16), ratioCpu 2.02-2.06  118-127 / 118-127 (54-61), 1.91-2.12
//        2     29.2-36.8 / 16.2-21.0 (13-16), 2.02-2.24           138-151 / 75-95 (59-66), 2.04-2.29
//        4     31.3-37.5 / 10.6-13.0 (14-16), 2.09-2.31           127-149 / 41-49 (58-66), 2.06-2.21
//        8     36.9-42.7 /  9.6-10.7 (15-18), 2.26-2.43           146-155 / 32-35 (60-64), 2.11-2.29
//   This benchmark, load 1.1-1.6, four and eight alternating, three runs each:
//        4     32.5-42.6 / 11.1-14.4 (14-18), 2.18-2.24           146-155 / 46-50 (59-72), 1.97-2.24
//        8     41.0-43.1 / 10.1-10.6 (17-18), 2.22-2.54           148-169 / 33-37 (65-76), 2.02-2.31
//   One and two threads take longer than the read (1.05-2.2 times its wall time); four stay at 0.56-0.80
//   of it and took 5-20% less processor time than eight in every comparison on a quiet machine, the same
//   within the noise at load 5-7. The benchmark's ratioCpu at 1,000,000 paragraphs stays above 2 at every
//   count, and so does the driver's against a book in large folios, even on one thread; the page lists
//   of every count are the same (also a test). With four threads, load 0.5-1.2, three runs:
//   OpenAndPaginate/1000000  ratioCpu 2.24-2.47 (medians 2.51-2.56), book 32-37 ms of processor time,
//                            ratioFastest 0.75-0.76; 4000000: ratioCpu 2.02-2.22 (medians 2.33-2.51),
//                            131-147 ms, ratioFastest 0.66-0.67.
//
// Figures after the lanes' common paragraphs were laid out by vector steps (QvbfLaneSteps: blocks, runs,
// remarks, illustrations and page breaks, each opening at most one page, 16 lanes at a time with AVX-512,
// 8 with AVX2), entries decoded without gathers, lanes read only up to their first page break and laid
// out from the page after it, 256 lanes a thread on two threads, the joined page list mapped in one call,
// and a freed book's memory kept unless much of it is free. Another machine (8 processors of a newer
// kind, no other load; its streamed read is faster: 6.1-8.2 ms at 1,000,000 paragraphs, 24-33 ms at
// 4,000,000), medians of three repetitions:
//   Before, with four threads and the heap trimmed at every FreeQVBF:
//   OpenAndPaginate/1000000  ratioCpu 6.43, bookUserMs 35.7, bookSystemMs 4.2, 343 faults;
//   4000000: ratioCpu 6.49, 150 + 9.6 ms. The trim alone cost 3-4 ms per 1,000,000-paragraph book:
//   each next book faulted its page lists in again (about 10 us a fault on this virtual machine).
//   After, the library of the first of these steps and the final one alternating, two runs each:
//   OpenAndPaginate/1000000  ratioCpu 2.00-2.03 -> 1.92-1.93 (book 11.8-14.0 ms user, 1.1-1.5 ms system,
//                            22 faults); 4000000: 1.69-1.92 -> 1.40-1.43 (39-40 ms user, 1.4-1.7 ms
//                            system, 62 faults); ratioFastest 0.96-1.07 at 1,000,000, 0.75-0.76 at
//                            4,000,000. Other runs of the final library that day: 1.81-2.08 at 1,000,000
//                            and 1.38-1.54 at 4,000,000, the machine's speed changing from hour to hour
//                            (its streamed read too, by a third).
//   One thread takes 2.5-2.9 (its page lists, all in the main heap, are given back to the system at each
//   free and faulted in again: 740 faults); four threads spend about a third more processor time than
//   two. What remains at 1,000,000 paragraphs is waiting for the entries' blocks (a streamed read leaves
//   none of the 28 MB of entries in the caches), the steps themselves and the join's setup for 512 lanes.
//   RenderEveryPageThenFree/4000000  worstPageHtmlCpu_ms 2.98, pagesOver5ms 0, residentFreedMiB 15.9 (the
//   freed book's memory goes back to the system: 85 MB were free).
//
// Figures after books of 200,000 paragraphs and more were laid out in lanes (one thread below a million
// paragraphs), books of few page breaks left to the layout in parts, each thread's lane page lists kept
// for its next layout, and the vector steps taking blocks whose last character moves on with an inline
// paragraph and illustrations that open two pages. Same machine, medians of three repetitions:
//   Before (the library of the figures above), this benchmark's smaller books:
//   OpenAndPaginate/250000   ratioCpu 8.13 (12.0 ms user, 3.9 system: eight threads, each reading its
//                            part's entries in paragraph order), 500000: 6.40 (20.9 + 4.3 ms).
//   After, four runs:        ratioCpu        ratio (wall)    book processor time
//     250000                 1.67-2.17       1.67-2.17       2.8-3.7 ms
//     500000                 1.42-1.78       1.42-1.78       5.0-6.4 ms
//     1000000                1.57-1.76       0.93-1.07       12.0-13.2 ms
//     2000000                1.55-1.63       0.91-0.98       21.3-23.8 ms
//     4000000                1.34-1.43       0.76-0.85       39.3-40.8 ms
//   At 250,000 paragraphs the streamed read takes only 1.5-1.7 ms (the file, 29 MB, comes from large
//   page-cache folios), and a third of the entries lie in small pages, whose first touch after mapping
//   costs about 1 us each on this virtual machine.
//   Two threads below a million paragraphs spent nearly twice the processor time of one (3.4 against
//   1.9 times the read at 250,000) for about the same wall time. One thread without kept page lists
//   faulted them in again after the heap gave them back (about 300 faults and 2.5 times the read at
//   500,000 in some runs). A driver alternating the libraries on one book of 1,000,000 paragraphs
//   measured the vector steps' new cases and the three-digit glance at 5% less processor time; the
//   lanes' scalar layouts now place about 2,000 paragraphs of such a book instead of 20,000-40,000.
//   Books of 400,000 paragraphs with a page break every 3,000 paragraphs or none: in lanes (the layout
//   before the sample of page breaks) 37-65 ms of processor time and 38-65 ms wall, left to the parts
//   17.5-21 ms and 4.5-5 ms wall (19 ms wall without breaks), as before the change.
//
// Figures after the paragraph entries of books whose entries take 2 to 16 MiB were read into huge pages
// kept for the next book (QvbfReading.cpp, HugePageBlock.cpp) and the joined page list took room for the
// pages laid out again (it was grown once, a copy and fresh memory, in every layout). On this virtual
// machine the first touch of each 4 KiB page of the file's view costs about 1 us even after the pages
// were mapped in one call (7 ms of processor time for a 30 MB file), while reading 7 MB into huge pages
// already in place takes 0.3 ms and leaves the entries in the caches; into fresh huge pages (cleared by
// the system) 0.8 ms, into fresh small pages 4-25 ms (so nothing is copied where the system gives no
// huge pages on request). Same machine, medians of three repetitions, the two ways alternating in one
// library (load 0.6-2):
//   OpenAndPaginate/250000   ratioCpu, the file's view 1.71-1.97, copied 1.63-1.79 (bookUserMs 1.4-2.7
//                            -> 1.6-1.9, bookSystemMs 0.8-1.4 -> 1.3-1.4)
//   OpenAndPaginate/500000   the view 1.44-1.67, copied 1.54-1.57
//   Larger books are read from the view as before: copied, their entries no longer fit the caches and
//   the copy and the clearing of fresh pages cost more than they save (1,000,000 paragraphs 1.97-2.12
//   against 1.60-1.80, 4,000,000 1.80-1.96 against 1.36-1.43).
//   After, all sizes, five runs at load 0.6-2.2:
//                            ratioCpu        ratio (wall)    book processor time
//     250000                 1.44-1.85       1.45-1.85       2.2-3.5 ms
//     500000                 1.34-1.79       1.34-1.79       4.5-6.8 ms
//     1000000                1.64-1.79       0.96-1.08       10.2-13.4 ms
//     2000000                1.46-1.58       0.86-0.92       18.7-23.0 ms
//     4000000                1.28-1.40       0.71-0.78       32.9-40.9 ms
//
// One run of scripts/bench.sh (medians of three repetitions, load 8-14, the streamed read served from
// small page-cache folios: readMs 4, 19 and 100): OpenAndPaginate ratio 0.91 / 0.50 / 0.36 and ratioCpu
// 0.91 / 0.86 / 0.58 at 250,000 / 1,000,000 / 4,000,000 paragraphs; PageHtmlOfOnePage p50 15 us, p99
// 93 us; RenderEveryPageThenFree/4000000 worstPageHtml_ms 19.5 (worstPageHtmlCpu_ms 9.6, pagesOver5ms
// 32, residentOverFile 0.66).
//
// Figures after the text arena's blocks after the first were made ready with their pages in place by the
// arena's own thread, and spilled texts were dropped from the system's cache once out of view
// (TextArena.cpp). Before, the thread that renders pages faulted in every 4 MiB block itself, a page at a
// time, and most samples (perf) of the slowest calls fell in the system's page allocator, taking free
// pages under a lock that the other processes' builds contend for; a book whose every page was shown
// filled the cache with 2.2 GB of its own texts, pushing out the book file's pages (a driver read back
// 296 MB of the 491 MB book from the disk in one such pass). Same machine at load 6-16 from other work,
// this benchmark with the library before and after alternating, four runs of three repetitions each
// (medians):
//                                            before                     after
//   PageHtmlOfOnePage    p50_us              14.6-18.7                  12.7-14.1
//                        p99_us              66-129 (ratio to the goal  59-80 (0.12-0.16)
//                                            of 500 us: 0.13-0.26)
//   RenderEveryPageThenFree/1000000
//                        process time        2.19-2.52 s                1.87-2.11 s
//                        worstPageHtmlCpu_ms 2.8-5.3                    0.6-7.1
//                        residentOverFile    1.21-1.47                  1.26-1.42
//   RenderEveryPageThenFree/4000000
//                        process time        10.3-10.8 s                7.8-9.8 s
//                        worstPageHtmlCpu_ms 4.5-6.5                    3.8-6.5
//                        pagesOver5ms        3-18                       1-18
//                        residentOverFile    0.645-0.678                0.662-0.695
//   The process spends 15-25% less processor time on a whole book (no faults on the rendering thread, no
//   cache grown by the spill); the single slowest call is set by this machine as much as by the
//   library: a loop of fixed work in chunks of the median page's length (23 us), timed the same way in
//   the same hour, had a 99th percentile of 60 us and a slowest chunk of 3.3 ms of processor time over
//   400,000 chunks (a virtual processor stopped by the host counts to the thread that was running). The
//   calls of a driver over the 4,000,000-paragraph book that took over 1.5 ms of processor time made 0-7
//   page faults each; 1% of the calls (pages of 15-16 paragraphs against 5 in the median) take 3-4 times
//   the median, close to half of it one read per paragraph's text (the stored order scatters a page's
//   texts over the file, so they cannot be read together).
//   OpenAndPaginate in the same runs (goal: ratio 1.5, ratioCpu 2): before/after alike within the noise,
//   ratio 0.45-1.04 and ratioCpu 0.61-1.03 at every size (250,000: ratio 0.87-1.01, ratioCpu 0.86-1.01;
//   1,000,000: 0.52-0.58 and 0.66-0.80). The streamed read was slower than in the runs above (readMs
//   20-23 at 1,000,000 paragraphs against 6-17), and so was the book (14-17 ms of processor time at
//   1,000,000 against 10-13): the ratios move with the machine's load and the state of its page cache
//   far more than with either library.
//
// Figures after a page's paragraph texts were read in runs of texts lying close together in the file,
// into one buffer kept from page to page, without a string of their own, and the paragraph a page goes
// on with was taken from the page before (QvbfPageTexts.cpp, QvbfReading.cpp). Same machine, load 3-22
// from other work all the while (builds of eight processors' worth).
//   Where a page's time went before (perf, a driver rendering pages 100,000 to 130,000 of the
//   4,000,000-paragraph book): reading the texts 60% of PageHtml's samples, one pread per paragraph;
//   the kernel's copy out of the page cache alone 30% and finding the page in the cache 11%, the HTML
//   itself and its copy into the text arena the rest. The writer stores the texts in the entries' stored
//   order, so the 9 or 10 texts of a page lie about 116 MB apart in the 491 MB file (strace): no two of
//   them share a read, and no read of a bounded buffer would bring the next ones. A random 100-byte
//   pread costs 0.55 us on this machine when it is quiet against 0.17 us for the same bytes read again
//   (the rest is cache misses on the page cache and its index, which a read from the mapped file would
//   pay as well, besides a fault), 1.0-1.4 us under the load of these runs. Books whose texts lie in
//   paragraph order, as other writers may store them, are now read with one pread a page.
//   After, a driver over all 405,135 pages with the library before and after alternating (three runs
//   each): preads per page 9.15 -> 8.83, processor time in PageHtml 7.9-8.6 -> 7.5-8.5 s (user time of
//   the rendering thread 3.3-3.8 -> 2.9-3.1 s; system time 4.6-5.7 s both, nearly all of it the reads),
//   median call 16.9-18.0 -> 16.0-17.7 us.
//   This benchmark, before and after alternating, two runs of three repetitions each (load 15-22):
//   PageHtmlOfOnePage        p99_us medians 36-54 -> 40-57, p50_us 12-13 both (within the noise).
//   OpenAndPaginate          unchanged (the change does not touch it): ratioCpu 0.90-1.14 / 0.71-0.75 /
//                            0.63-0.68 at 250,000 / 1,000,000 / 4,000,000 paragraphs, both libraries.
//   RenderEveryPageThenFree/4000000  worstPageHtmlCpu_ms per repetition, before 6.0, 2.1, 0.5, 5.3,
//                            5.3, 5.6; after 13.9, 4.0, 8.6, 4.6, 6.2, 3.6 (pagesOver5ms 7-32 both).
//   The same, one run every three minutes for 35 minutes with the library after (load 10-21): 7.4, 27.0,
//   4.2, 7.6, 3.0, 5.7, 5.2, 13.1, 4.1, 6.5, 3.1, 3.9, 9.6 ms; then the two libraries alternating for
//   15 minutes (load 3.4-9.8), after: 4.4, 8.5, 8.2, 6.1, 2.3, 3.2, 7.7, 6.0, 6.5, 7.1, 5.0, 13.9, 3.6,
//   9.0, 2.4, 7.9, 1.7; before: 24.9, 3.3, 5.4, 5.3, 7.8, 3.7, 5.2, 7.0, 3.7, 7.2, 5.2, 8.1, 5.5, 4.0,
//   4.0, 4.1, 7.7. Under 5 ms in 14 of 36 runs after and in 8 of 23 before: the goal is not met on
//   this machine, with either library.
//   The slowest call is the machine's, not the page's: the heaviest pages take 0.2-0.3 ms (99.9th
//   percentile 0.17-0.21 ms), and the calls over 0.8 ms (15-45 a run) show no page fault and no switch,
//   wall time equal to processor time, all of it in user or all in system mode. A loop of fixed work in
//   chunks of the median call's length, touching 8 MB, timed the same way for the same 7 s of processor
//   time right after each of the 13 runs above: 0-21 chunks over 0.8 ms, the slowest 0.6-19.0 ms (over
//   5 ms after 7 of the 13 runs); beside a thread mapping, filling and dropping 4 MiB blocks as the text
//   arena's does, no different (2.9-7.9 ms); a loop of random 100-byte preads: 2.9-5.3 ms. A call's
//   chance of meeting such a stop grows with its length; the calls' processor time all told fell by 5%,
//   too little to show in the slowest one.
//
// The slowest page by its own cost ("worstPage_ms"): the pages of the 256 slowest calls rendered four
// more times each, in rounds, each page costing the fastest of its timings (SlowestPageCost). Release,
// quiet machine (load 0.1-1), three runs with the rounds on the book as it stood after the first pass:
//   RenderEveryPageThenFree/1000000  worstPage_ms 0.15, 0.16, 0.20 (processor time the same to 0.01 ms);
//                            the slowest single call of the same runs 4.3, 11.5, 7.9 ms.
//   RenderEveryPageThenFree/4000000  worstPage_ms 0.26, 0.41, 0.45; the slowest single call 5.1, 6.3,
//                            10.2 ms (pagesOver5ms 1-5). In scripts/bench.sh (three repetitions, median)
//                            0.28 ms against a slowest call of 5.4 ms.
//   A page whose first call took 5-11 ms renders again in well under half a millisecond every time: the
//   stop was the machine's, and it fell on one timing of one page. The timings are made after the book
//   is freed and its sizes read, each round on the book opened anew so that no timing finds the page's
//   data in the processor's caches: three runs, worstPage_ms 0.21, 0.21, 0.24 at 1,000,000 paragraphs
//   and 0.39, 0.51, 0.59 at 4,000,000 (slowest single calls 3.7-6.6 and 9.1-11.9 ms).

#include "BenchSupport.h"
#include "Folvex/Folvex.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kParagraphs = 1000000;
constexpr int kPageWidth = 600;
constexpr int kPageHeight = 800;

class SyntheticBook
{
public:
    explicit SyntheticBook(int paragraphs)
    {
        m_folder = bench::TemporaryFolder().Path() / (std::to_string(paragraphs) + "-paragraphs");
        std::filesystem::create_directories(m_folder);
        m_path = (m_folder / "book.qvbf").string();
        const std::string maker = (bench::ProgramFolder() / "qvbf-make").string();
        // Whole texts: the paragraph mix every figure above was measured with.
        const std::string command = "'" + maker + "' --out '" + m_path + "' --synthetic " + std::to_string(paragraphs) +
                                    " --seed 7 --texts whole";
        if (std::system(command.c_str()) != 0)
        {
            std::fprintf(stderr, "qvbf-make failed: %s\n", command.c_str());
            m_path.clear();
        }
    }
    ~SyntheticBook()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    SyntheticBook(const SyntheticBook &) = delete;
    SyntheticBook &operator=(const SyntheticBook &) = delete;

    const std::string &Path() const { return m_path; }

private:
    std::filesystem::path m_folder;
    std::string m_path;
};

// One book per size, made when first asked for and removed at the end of the run.
const SyntheticBook &BookOf(int paragraphs)
{
    static std::map<int, std::unique_ptr<SyntheticBook>> books;
    std::unique_ptr<SyntheticBook> &book = books[paragraphs];
    if (!book)
        book = std::make_unique<SyntheticBook>(paragraphs);
    return *book;
}

const SyntheticBook &Book()
{
    return BookOf(kParagraphs);
}

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time of the process: the book's calls may use threads of their own.
double ProcessorSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Processor time of the calling thread so far: what a call itself costs, without the time the
// scheduler gave other work meanwhile.
double ThreadProcessorSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Times the calling thread was switched out so far, by choice (waiting) or by the scheduler.
long ThreadSwitches()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// The process's user and system time in seconds and its page faults so far, to tell the library's own
// work from what the kernel does for it (mapping the file, faulting in fresh memory, starting threads).
struct ProcessUsage
{
    double user = 0;
    double system = 0;
    long minorFaults = 0;
    long majorFaults = 0;

    static ProcessUsage Now()
    {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        return {seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_minflt, usage.ru_majflt};
    }
    ProcessUsage &operator+=(const ProcessUsage &other)
    {
        user += other.user;
        system += other.system;
        minorFaults += other.minorFaults;
        majorFaults += other.majorFaults;
        return *this;
    }
    ProcessUsage operator-(const ProcessUsage &other) const
    {
        return {user - other.user, system - other.system, minorFaults - other.minorFaults,
                majorFaults - other.majorFaults};
    }
};

// Reads the whole file front to back in blocks of 1 MiB, as a plain copy would; the bytes read.
size_t StreamFile(const std::string &path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    static std::vector<char> block(size_t{1} << 20);
    size_t total = 0;
    for (;;)
    {
        const ssize_t got = ::read(descriptor, block.data(), block.size());
        if (got <= 0)
            break;
        total += static_cast<size_t>(got);
    }
    ::close(descriptor);
    return total;
}

// The machine may be shared: the fastest of several runs is the figure least disturbed by other work.
double Fastest(const std::vector<double> &times)
{
    return times.empty() ? 0 : *std::min_element(times.begin(), times.end());
}

const QvbfStyleEntry *Styles()
{
    static const std::vector<QvbfStyleEntry> styles = {
        {32, 0, 16, 0, 48, 19, 19}, {28, 0, 14, 0, 42, 19, 19}, {24, 0, 12, 0, 36, 19, 19},
        {22, 0, 11, 0, 33, 19, 19}, {20, 0, 10, 0, 30, 19, 19}, {18, 0, 9, 0, 27, 19, 19},
    };
    return styles.data();
}

void ReportPageList(benchmark::State &state, int pageCount)
{
    state.counters["paragraphs"] = kParagraphs;
    state.counters["pages"] = pageCount;
    // The page list is one (paragraph, character) pair per page.
    state.counters["pageListBytes"] = static_cast<double>(pageCount) * 2 * sizeof(int32_t);
}

// The whole path the reader takes before it shows the first page: open the book and paginate it. Each
// iteration also reads the same file front to back; the iteration's time is the book's alone, and
// "ratio" is the book's time over the streamed read's (means), "ratioFastest" the same of the fastest.
// The book's user and system time and page faults per iteration ("bookUserMs", "bookSystemMs",
// "bookMinorFaults", "bookMajorFaults") and the read's system time ("readSystemMs") show how much of
// the book's processor time the kernel spends for it.
void OpenAndPaginate(benchmark::State &state)
{
    const int paragraphs = static_cast<int>(state.range(0));
    const SyntheticBook &book = BookOf(paragraphs);
    if (book.Path().empty())
    {
        state.SkipWithError("no book");
        return;
    }
    int pageCount = 0;
    std::vector<double> bookTimes;
    std::vector<double> readTimes;
    double bookProcessor = 0;
    double readProcessor = 0;
    ProcessUsage bookUsage;
    ProcessUsage readUsage;
    for (auto _ : state)
    {
        const ProcessUsage readUsageStart = ProcessUsage::Now();
        const double readProcessorStart = ProcessorSeconds();
        const Clock::time_point readStart = Clock::now();
        benchmark::DoNotOptimize(StreamFile(book.Path()));
        readTimes.push_back(SecondsSince(readStart));
        readProcessor += ProcessorSeconds() - readProcessorStart;
        const ProcessUsage bookUsageStart = ProcessUsage::Now();
        readUsage += bookUsageStart - readUsageStart;

        const double bookProcessorStart = ProcessorSeconds();
        const Clock::time_point bookStart = Clock::now();
        QVBFHandle handle = OpenQVBF(book.Path().c_str(), "bench", nullptr);
        QVBFPageList pages = Page(handle, Styles(), kPageWidth, kPageHeight, &pageCount);
        benchmark::DoNotOptimize(pages);
        FreePageInfo(pages);
        FreeQVBF(handle);
        bookTimes.push_back(SecondsSince(bookStart));
        bookProcessor += ProcessorSeconds() - bookProcessorStart;
        bookUsage += ProcessUsage::Now() - bookUsageStart;
        state.SetIterationTime(bookTimes.back());
    }
    double bookTotal = 0;
    double readTotal = 0;
    for (size_t k = 0; k < bookTimes.size(); ++k)
    {
        bookTotal += bookTimes[k];
        readTotal += readTimes[k];
    }
    state.SetComplexityN(paragraphs);
    state.counters["paragraphs"] = paragraphs;
    state.counters["pages"] = pageCount;
    state.counters["fileMiB"] = static_cast<double>(std::filesystem::file_size(book.Path())) / (1024.0 * 1024.0);
    state.counters["readMs"] = readTotal * 1000 / static_cast<double>(readTimes.size());
    state.counters["nsPerParagraph"] = bookTotal * 1e9 / static_cast<double>(bookTimes.size()) / paragraphs;
    state.counters["ratio"] = readTotal > 0 ? bookTotal / readTotal : 0;
    state.counters["ratioFastest"] = Fastest(readTimes) > 0 ? Fastest(bookTimes) / Fastest(readTimes) : 0;
    state.counters["ratioCpu"] = readProcessor > 0 ? bookProcessor / readProcessor : 0;
    const auto iterations = static_cast<double>(std::max<size_t>(bookTimes.size(), 1));
    state.counters["bookUserMs"] = bookUsage.user * 1000 / iterations;
    state.counters["bookSystemMs"] = bookUsage.system * 1000 / iterations;
    state.counters["bookMinorFaults"] = static_cast<double>(bookUsage.minorFaults) / iterations;
    state.counters["bookMajorFaults"] = static_cast<double>(bookUsage.majorFaults) / iterations;
    state.counters["readSystemMs"] = readUsage.system * 1000 / iterations;
}
BENCHMARK(OpenAndPaginate)
    ->Arg(250000)
    ->Arg(500000)
    ->Arg(1000000)
    ->Arg(2000000)
    ->Arg(4000000)
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Pagination alone, on a book whose paragraph table is already loaded.
void PaginateOpenBook(benchmark::State &state)
{
    if (Book().Path().empty())
    {
        state.SkipWithError("no book");
        return;
    }
    QVBFHandle book = OpenQVBF(Book().Path().c_str(), "bench", nullptr);
    int pageCount = 0;
    FreePageInfo(Page(book, Styles(), kPageWidth, kPageHeight, &pageCount));
    for (auto _ : state)
    {
        QVBFPageList pages = Page(book, Styles(), kPageWidth, kPageHeight, &pageCount);
        benchmark::DoNotOptimize(pages);
        FreePageInfo(pages);
    }
    ReportPageList(state, pageCount);
    FreeQVBF(book);
}
BENCHMARK(PaginateOpenBook)->Unit(benchmark::kMillisecond);

// One page's HTML, rendered for the first time (each iteration takes the next page, so none comes from
// the cache). The iteration time is the call's own; "p50_us", "p99_us" and "max_us" are the percentiles
// of the calls of the run.
void PageHtmlOfOnePage(benchmark::State &state)
{
    if (Book().Path().empty())
    {
        state.SkipWithError("no book");
        return;
    }
    QVBFHandle book = OpenQVBF(Book().Path().c_str(), "bench", nullptr);
    int pageCount = 0;
    QVBFPageList pages = Page(book, Styles(), kPageWidth, kPageHeight, &pageCount);
    int pageNo = pageCount / 2;
    std::vector<double> times;
    for (auto _ : state)
    {
        if (pageNo >= pageCount)
        {
            // Every page was rendered once and a book keeps its pages: a new book has none cached.
            FreePageInfo(pages);
            FreeQVBF(book);
            book = OpenQVBF(Book().Path().c_str(), "bench", nullptr);
            pages = Page(book, Styles(), kPageWidth, kPageHeight, &pageCount);
            pageNo = 0;
        }
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(PageHtml(book, pages, Styles(), kPageWidth, kPageHeight, pageNo++));
        times.push_back(SecondsSince(start));
        state.SetIterationTime(times.back());
    }
    FreePageInfo(pages);
    FreeQVBF(book);
    std::sort(times.begin(), times.end());
    const auto percentile = [&times](double share) {
        const auto at = static_cast<size_t>(share * static_cast<double>(times.size() - 1));
        return times[at] * 1e6;
    };
    state.counters["p50_us"] = percentile(0.50);
    state.counters["p99_us"] = percentile(0.99);
    state.counters["max_us"] = times.back() * 1e6;
}
BENCHMARK(PageHtmlOfOnePage)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Resident size of the process in MiB, and the part of it that is the process's own (not pages of
// files mapped into it, which the system can drop and read again).
struct Resident
{
    double all = 0;
    double own = 0;
};
Resident ResidentMiB()
{
    long pages = 0;
    long resident = 0;
    long shared = 0;
    if (std::FILE *statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld %ld %ld", &pages, &resident, &shared) != 3)
            resident = shared = 0;
        std::fclose(statm);
    }
    const double pageMiB = static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    return {static_cast<double>(resident) * pageMiB, static_cast<double>(resident - shared) * pageMiB};
}

// One timing of a PageHtml call: wall time and processor time of the calling thread.
struct CallTime
{
    double wall = 0;
    double processor = 0;
};

CallTime TimePageHtml(QVBFHandle book, QVBFPageList pages, int pageNo, const char16_t **html = nullptr)
{
    const Clock::time_point start = Clock::now();
    const double processorStart = ThreadProcessorSeconds();
    const char16_t *rendered = PageHtml(book, pages, Styles(), kPageWidth, kPageHeight, pageNo);
    CallTime time{SecondsSince(start), ThreadProcessorSeconds() - processorStart};
    if (html != nullptr)
        *html = rendered;
    return time;
}

// The longer of a call's two times: a stop of the machine between reading the two clocks can fall in
// either.
double Longer(const CallTime &time)
{
    return std::max(time.wall, time.processor);
}

// The cost of the slowest page of the book at path, from the first call of every page (firstCalls): the
// pages of the kRetimed slowest calls are rendered kTimings more times, in rounds over all of them so that
// one stop of the machine meets one timing of one page only, and each such page costs the fastest of its
// timings; every other page costs its first call, which is no more than the slowest call left out. Each
// round opens and paginates the book anew, so the pages are rendered as cold as the first time (opening
// sweeps the processor's caches, and no page comes right after the page before it).
CallTime SlowestPageCost(const std::string &path, const std::vector<CallTime> &firstCalls)
{
    constexpr size_t kRetimed = 256;
    constexpr int kTimings = 4;
    std::vector<int> order(firstCalls.size());
    for (size_t n = 0; n < order.size(); ++n)
        order[n] = static_cast<int>(n);
    const size_t retimed = std::min(kRetimed, order.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(retimed), order.end(),
                      [&](int a, int b) { return Longer(firstCalls[a]) > Longer(firstCalls[b]); });
    std::vector<CallTime> fastest(retimed);
    for (size_t n = 0; n < retimed; ++n)
        fastest[n] = firstCalls[order[n]];
    for (int round = 0; round < kTimings; ++round)
    {
        QVBFHandle book = OpenQVBF(path.c_str(), "bench", nullptr);
        int pageCount = 0;
        QVBFPageList pages = Page(book, Styles(), kPageWidth, kPageHeight, &pageCount);
        if (pageCount == static_cast<int>(firstCalls.size()))
        {
            for (size_t n = 0; n < retimed; ++n)
            {
                const CallTime again = TimePageHtml(book, pages, order[n]);
                fastest[n].wall = std::min(fastest[n].wall, again.wall);
                fastest[n].processor = std::min(fastest[n].processor, again.processor);
            }
        }
        FreePageInfo(pages);
        FreeQVBF(book);
    }
    CallTime slowest;
    for (size_t n = 0; n < order.size(); ++n)
    {
        const CallTime &cost = n < retimed ? fastest[n] : firstCalls[order[n]];
        slowest.wall = std::max(slowest.wall, cost.wall);
        slowest.processor = std::max(slowest.processor, cost.processor);
    }
    return slowest;
}

// Every page of a book of range(0) paragraphs as HTML, each read through once as a reader copies it,
// then the book freed: the texts a book hands out live until it is freed, so the resident size grows
// with the pages rendered and goes back when the book goes. "htmlOverFile" is the size of all the HTML
// handed out over the book file's size, "residentOverFile" the resident size with every page rendered
// over the file's size (goal: at most 2; it counts the pages of the book file the book reads through
// its view), "ownResidentOverFile" the same without pages of mapped files, "worstPageHtml_ms" the
// slowest single PageHtml call of the run (goal: under 5 ms) and "pagesOver5ms" how many calls took
// longer than that (on a busy machine many are the scheduler's); "worstPageHtmlCpu_ms" is the slowest
// call in processor time of its own thread, "worstUnswitched_ms" the slowest call during which its
// thread was never switched out (what the book itself costs, without the time the scheduler gave other
// processes; on a virtual machine the host can still stop the whole processor unseen, which the
// processor time leaves out), and "callsSwitchedOut" how many calls were. "worstPage_ms" (goal: under
// 5 ms) is what the slowest page itself costs: the pages of the slowest calls are timed again (see
// SlowestPageCost), so a stop of the machine during one call is not taken for the page's cost.
void RenderEveryPageThenFree(benchmark::State &state)
{
    const SyntheticBook &synthetic = BookOf(static_cast<int>(state.range(0)));
    if (synthetic.Path().empty())
    {
        state.SkipWithError("no book");
        return;
    }
    Resident before;
    Resident rendered;
    Resident freed;
    double worst = 0;
    double worstProcessor = 0;
    double worstUnswitched = 0;
    int switchedOut = 0;
    int over5ms = 0;
    CallTime worstPage;
    int pageCount = 0;
    double htmlBytes = 0;
    for (auto _ : state)
    {
        before = ResidentMiB();
        QVBFHandle book = OpenQVBF(synthetic.Path().c_str(), "bench", nullptr);
        QVBFPageList pages = Page(book, Styles(), kPageWidth, kPageHeight, &pageCount);
        std::vector<CallTime> firstCalls(static_cast<size_t>(std::max(pageCount, 0)));
        for (int n = 0; n < pageCount; ++n)
        {
            const long switchesBefore = ThreadSwitches();
            const char16_t *html = nullptr;
            const CallTime call = TimePageHtml(book, pages, n, &html);
            firstCalls[static_cast<size_t>(n)] = call;
            worst = std::max(worst, call.wall);
            worstProcessor = std::max(worstProcessor, call.processor);
            if (ThreadSwitches() == switchesBefore)
                worstUnswitched = std::max(worstUnswitched, call.wall);
            else
                ++switchedOut;
            over5ms += call.wall > 0.005 ? 1 : 0;
            if (html != nullptr)
                htmlBytes += static_cast<double>(std::char_traits<char16_t>::length(html) * sizeof(char16_t));
        }
        rendered = ResidentMiB();
        FreePageInfo(pages);
        FreeQVBF(book);
        freed = ResidentMiB();
        worstPage = SlowestPageCost(synthetic.Path(), firstCalls);
    }
    const double fileMiB = static_cast<double>(std::filesystem::file_size(synthetic.Path())) / (1024.0 * 1024.0);
    state.counters["pages"] = pageCount;
    state.counters["fileMiB"] = fileMiB;
    state.counters["residentBeforeMiB"] = before.all;
    state.counters["residentRenderedMiB"] = rendered.all;
    state.counters["residentFreedMiB"] = freed.all;
    state.counters["residentOverFile"] = fileMiB > 0 ? rendered.all / fileMiB : 0;
    state.counters["ownResidentOverFile"] = fileMiB > 0 ? rendered.own / fileMiB : 0;
    state.counters["htmlOverFile"] = fileMiB > 0 ? htmlBytes / (1024.0 * 1024.0) / fileMiB : 0;
    state.counters["worstPageHtml_ms"] = worst * 1000;
    state.counters["pagesOver5ms"] = over5ms;
    state.counters["worstPageHtmlCpu_ms"] = worstProcessor * 1000;
    state.counters["worstUnswitched_ms"] = worstUnswitched * 1000;
    state.counters["callsSwitchedOut"] = switchedOut;
    state.counters["worstPage_ms"] = worstPage.wall * 1000;
    state.counters["worstPageCpu_ms"] = worstPage.processor * 1000;
}
BENCHMARK(RenderEveryPageThenFree)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return bench::RunBenchmarks(argc, argv);
}
