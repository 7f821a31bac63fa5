// Runs a fuzz target over saved inputs without libFuzzer: every argument is a
// file or a folder of files, each fed once to LLVMFuzzerTestOneInput.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Replays saved inputs through the fuzz target without libFuzzer: main takes each argument either
// as a folder, whose regular files are collected recursively, or as one file, and Replay reads
// each file whole and hands its bytes to LLVMFuzzerTestOneInput once.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool Replay(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.string().c_str());
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    int count = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(arg)) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(arg))
                if (e.is_regular_file())
                    files.push_back(e.path());
        } else {
            files.push_back(arg);
        }
        for (const auto& f : files) {
            // Replay comes first so that a failed read never short-circuits the later files; ok
            // only remembers that one failed, and count includes unreadable files too.
            ok = Replay(f) && ok;
            ++count;
        }
    }
    std::printf("%d inputs replayed\n", count);
    // Exit status is 1 when any read failed or nothing was replayed, as with no arguments or an
    // empty folder.
    return ok && count > 0 ? 0 : 1;
}
