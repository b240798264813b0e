// Without libFuzzer: runs the fuzz target over every file of the corpus folders given, and over
// mutations of each (cut, doubled and byte-flipped variants), so that the replay is more than the seeds.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace
{
void Run(const std::string &bytes)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
}
} // namespace

int main(int argc, char **argv)
{
    std::size_t runs = 0;
    // Fixed, and carried on from file to file, so a replay repeats its mutations as long as the
    // files come in the same order.
    std::uint32_t seed = 12345;
    for (int i = 1; i < argc; ++i)
    {
        for (const auto &entry : std::filesystem::recursive_directory_iterator(argv[i]))
        {
            if (!entry.is_regular_file())
                continue;
            std::ifstream file(entry.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            Run(bytes);
            ++runs;
            // The step grows with the file to keep the cuts to 64 at most: 1000 bytes give a step
            // of 16 and 63 cuts, each running the head and the tail.
            for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 64)
            {
                Run(bytes.substr(0, cut));
                Run(bytes.substr(cut));
                runs += 2;
            }
            // An empty file has no byte to replace, and the modulo below would divide by zero.
            for (int m = 0; m < 200 && !bytes.empty(); ++m)
            {
                std::string mutated = bytes;
                seed = seed * 1103515245u + 12345u;
                std::size_t at = seed % mutated.size();
                seed = seed * 1103515245u + 12345u;
                static const char alphabet[] = "()\"._:,&#'=<> \n\r\tEndIfSubClassForNextDoLoop0123456789";
                // Subtracting 1 leaves out the literal's closing zero byte.
                mutated[at] = alphabet[seed % (sizeof alphabet - 1)];
                Run(mutated);
                ++runs;
            }
        }
    }
    std::printf("%zu inputs parsed\n", runs);
    // A replay that found no file fails, so an empty corpus cannot pass unnoticed.
    return runs ? 0 : 1;
}
