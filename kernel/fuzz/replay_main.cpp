// Feeds every file of the given corpus directories (or single files) to the fuzz target
// once, so that the test run replays each input that ever found a fault.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size);

int main(int argc, char** argv)
{
    std::vector<std::filesystem::path> dateien;
    for (int i = 1; i < argc; ++i)
    {
        std::filesystem::path const p(argv[i]);
        if (std::filesystem::is_directory(p))
        {
            for (auto const& e : std::filesystem::recursive_directory_iterator(p))
                if (e.is_regular_file())
                    dateien.push_back(e.path());
        }
        else if (std::filesystem::is_regular_file(p))
            dateien.push_back(p);
        else
        {
            std::fprintf(stderr, "no such file or directory: %s\n", argv[i]);
            return 2;
        }
    }
    std::sort(dateien.begin(), dateien.end());
    if (dateien.empty())
    {
        std::fprintf(stderr, "no inputs\n");
        return 2;
    }
    for (auto const& d : dateien)
    {
        std::ifstream in(d, std::ios::binary);
        std::string const daten{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::fprintf(stderr, "%s\n", d.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<std::uint8_t const*>(daten.data()), daten.size());
    }
    std::printf("%zu inputs replayed\n", dateien.size());
    return 0;
}
