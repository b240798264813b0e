#pragma once

// The reader's command line, taken before anything else runs. Its start parameter may carry a session
// token, and a process's own argument memory is open to every local user (ps, /proc/PID/cmdline): the
// arguments are copied for the program and blanked there at once. QApplication keeps using what it is
// given, so the copy lives as long as the program.

#include <QIODevice>
#include <QStringList>

#include <memory>
#include <vector>

class StartArguments
{
public:
    // The option that hands the start parameter over on standard input instead of the command line.
    static constexpr const char *kParameterFromInput = "--start-parameter-stdin";
    // The longest start parameter read from standard input.
    static constexpr qint64 kMostInputBytes = 64 * 1024;

    // Copies the arguments and blanks every one after the program's name in the process's own memory.
    StartArguments(int argc, char **argv);
    StartArguments(const StartArguments &) = delete;
    StartArguments &operator=(const StartArguments &) = delete;

    // The copy, for QApplication.
    int &argc() { return m_argc; }
    char **argv() { return m_pointers.data(); }

    // Takes kParameterFromInput out of the arguments; when it was there, the first line read from input
    // (up to kMostInputBytes, without its line end) becomes the first argument after the program's name.
    static void takeParameterFromInput(QStringList &arguments, QIODevice &input);

private:
    std::vector<std::unique_ptr<char[]>> m_copies;
    std::vector<char *> m_pointers;
    int m_argc = 0;
};
