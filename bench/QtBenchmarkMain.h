#pragma once

// The body of main for a benchmark program that needs Qt's event loop objects (timers, processes,
// threads of Qt): the core application first, then every benchmark asked for.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace bench
{
inline int RunQtBenchmarks(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
} // namespace bench
