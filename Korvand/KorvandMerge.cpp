// korvand-merge LOCAL.xml SERVER.xml FUNCTION [MERGED.xml]: merges what the function's module needs of the
// server configuration into the local one and prints the pending lists; with a fourth argument the merged
// local configuration is written there, as it would be saved once every queued download has arrived.
// A configuration that cannot be read or merged ends with 1 and a message.

#include "Korvand/ConfigDocument.h"
#include "Korvand/LoaderConfig.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 4 || argc > 5)
    {
        std::fprintf(stderr, "usage: korvand-merge LOCAL.xml SERVER.xml FUNCTION [MERGED.xml]\n");
        return 2;
    }
    CConfigDocument local;
    CConfigDocument server;
    std::string error;
    if (!local.LoadFile(argv[1], error) || !server.LoadFile(argv[2], error))
    {
        std::fprintf(stderr, "korvand-merge: %s\n", error.c_str());
        return 1;
    }
    CPendingLists lists;
    CLoaderConfig config(local.Doc(), server.Doc(), lists);
    std::string module;
    if (!MergeFunction(config, server.Doc(), argv[3], module))
    {
        std::fprintf(stderr, "korvand-merge: no function or module named %s\n", argv[3]);
        return 1;
    }
    std::printf("module %s\n", module.c_str());
    std::fputs(DescribeLists(lists).c_str(), stdout);
    if (argc == 5)
    {
        config.CommitVersions(QueuedItems(lists));
        if (!local.SaveFile(argv[4], error))
        {
            std::fprintf(stderr, "korvand-merge: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
