// Fuzz target of the loader's configuration merge. The input is the local configuration, a zero byte,
// the server's configuration, a zero byte and the function to start (without zero bytes the whole input
// is the server's copy, merged into an empty local one for each of its functions). Whatever the texts,
// the merge ends, every path it queues stays inside the program folder, and the merged local
// configuration reads back.
#include "Korvand/ConfigDocument.h"
#include "Korvand/LoaderConfig.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const char *const kEmptyLocal = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Root/>";

std::vector<std::string> Split(const std::string &input)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; parts.size() < 2 && (at = input.find('\0', start)) != std::string::npos; start = at + 1)
        parts.push_back(input.substr(start, at - start));
    parts.push_back(input.substr(start));
    return parts;
}

// What a queued item writes to: the part after the first ':', which must be a path inside the folder.
void CheckQueued(const CPendingLists &lists)
{
    for (const std::string &item : QueuedItems(lists))
    {
        std::string server;
        std::string local;
        if (SplitTransferItem(item, server, local) && SafeLocalPath(local).empty())
            std::abort();
    }
}

void Merge(const std::string &localText, const std::string &serverText, const std::string &function)
{
    CConfigDocument local;
    CConfigDocument server;
    std::string error;
    if (!local.LoadBytes(localText, error) || !server.LoadBytes(serverText, error))
        return;
    CPendingLists lists;
    CLoaderConfig config(local.Doc(), server.Doc(), lists);
    std::string module;
    if (!MergeFunction(config, server.Doc(), function, module))
        return;
    DescribeLists(lists);
    CheckQueued(lists);
    config.CommitVersions(QueuedItems(lists));
    CConfigDocument saved;
    if (!saved.LoadBytes(local.Bytes(), error))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    const std::vector<std::string> parts = Split(std::string(reinterpret_cast<const char *>(data), size));
    if (parts.size() == 3)
    {
        Merge(parts[0], parts[1], parts[2]);
        return 0;
    }
    // Each function the server names, from an empty local configuration.
    CConfigDocument server;
    std::string error;
    if (!server.LoadBytes(parts[0], error))
        return 0;
    int count = 0;
    for (pugi::xml_node function = server.Doc().document_element().child("Func"); function && count < 8;
         function = function.next_sibling("Func"), ++count)
        Merge(kEmptyLocal, parts[0], function.attribute("name").value());
    return 0;
}
