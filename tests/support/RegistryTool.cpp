// A second program for the registry tests: it uses the registry store of the environment it is
// started in, so a test can check what another process sees and writes.
//   registry-tool write <root> <key> <name> <text>
//   registry-tool read <root> <key> <name>          (prints the text or the dword number)
//   registry-tool write-many <root> <key> <prefix> <count>
//   registry-tool import <file>
#include "Platform/RegistryStore.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

int Usage()
{
    std::fprintf(stderr, "usage: registry-tool write|read|write-many|import ...\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    platform::RegistryStore store;
    if (command == "import")
    {
        if (!store.ImportFile(argv[2]))
        {
            std::fprintf(stderr, "%s\n", store.LastError().c_str());
            return 1;
        }
        return 0;
    }
    platform::RegistryRoot root;
    if (argc < 5 || !platform::ParseRegistryRoot(argv[2], root))
        return Usage();
    if (command == "read")
    {
        platform::RegistryValue value;
        if (!store.ReadValue(root, argv[3], argv[4], value))
            return 1;
        if (value.type == platform::kRegDword)
            std::printf("%u", value.DwordValue());
        else
            std::fwrite(value.data.data(), 1, value.data.size(), stdout);
        return 0;
    }
    if (argc < 6)
        return Usage();
    if (command == "write")
        return store.WriteValue(root, argv[3], platform::RegistryValue::Text(argv[4], argv[5])) ? 0 : 1;
    if (command == "write-many")
    {
        const int count = std::atoi(argv[5]);
        for (int i = 0; i < count; ++i)
        {
            const std::string name = std::string(argv[4]) + std::to_string(i);
            if (!store.WriteValue(root, argv[3], platform::RegistryValue::Dword(name, static_cast<uint32_t>(i))))
            {
                std::fprintf(stderr, "%s\n", store.LastError().c_str());
                return 1;
            }
        }
        return 0;
    }
    return Usage();
}
