// Runs a fuzz target over the files of seed folders (or single files), for compilers without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace
{
// Reads in binary mode so that the target gets the bytes unchanged, and returns 1 for the caller
// to add to its count.
int RunFile(const std::filesystem::path &path)
{
    std::ifstream stream(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    return 1;
}
} // namespace

int main(int argc, char **argv)
{
    int count = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path))
        {
            // Takes only the files directly in the folder; subfolders are not entered.
            for (const auto &entry : std::filesystem::directory_iterator(path))
            {
                if (entry.is_regular_file())
                    count += RunFile(entry.path());
            }
        }
        else
            count += RunFile(path);
    }
    std::printf("%d inputs ran\n", count);
    // Fails when nothing ran, so a call without arguments or with empty seed folders does not
    // count as a pass.
    return count > 0 ? 0 : 1;
}
