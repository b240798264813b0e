/*
 * Copies the arguments to the heap, zeroes the originals, and can replace a marker option with a
 * line read from input.
 */
#include "reader/common/StartArguments.h"

#include <cstring>

StartArguments::StartArguments(int argc, char **argv) : m_argc(argc)
{
    for (int i = 0; i < argc; ++i)
    {
        const size_t length = std::strlen(argv[i]);
        auto copy = std::make_unique<char[]>(length + 1);
        std::memcpy(copy.get(), argv[i], length + 1);
        // Points into the heap buffer, which stays put when the vectors grow.
        m_pointers.push_back(copy.get());
        m_copies.push_back(std::move(copy));
        // The program's name stays, so that the process is still known by it.
        if (i > 0)
            std::memset(argv[i], 0, length);
    }
    // Keeps the C convention that argv[argc] is null.
    m_pointers.push_back(nullptr);
}

void StartArguments::takeParameterFromInput(QStringList &arguments, QIODevice &input)
{
    if (!arguments.removeOne(QString::fromLatin1(kParameterFromInput)))
        return;
    // The extra byte leaves room for the line feed after a parameter of full length.
    QByteArray line = input.readLine(kMostInputBytes + 1);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    arguments.insert(qMin(1, arguments.size()), QString::fromLocal8Bit(line));
}
