// Replays fuzz inputs without libFuzzer, so any compiler can check the
// checked-in corpus and the fixed reproducers: each argument is a file or a
// folder of files (names starting with "." are skipped), fed in name order.
// A folder that is missing or holds no input is an error, so a wrong path
// can never pass as an empty success.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_target.h"

namespace fs = std::filesystem;

namespace {

bool Replay(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Named before the run: an invariant that fails aborts the process.
    std::fprintf(stderr, "replaying %s (%zu bytes)\n", file.c_str(), bytes.size());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE-OR-FOLDER...\n", argv[0]);
        return 2;
    }
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path place = argv[i];
        std::vector<fs::path> files;
        std::error_code error;
        if (fs::is_directory(place, error)) {
            for (const fs::directory_entry& entry : fs::directory_iterator(place, error)) {
                if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                    files.push_back(entry.path());
            }
            if (files.empty()) {
                std::fprintf(stderr, "%s holds no input\n", place.c_str());
                return 1;
            }
            std::sort(files.begin(), files.end());
        } else if (fs::is_regular_file(place, error)) {
            files.push_back(place);
        } else {
            std::fprintf(stderr, "%s is neither a file nor a folder\n", place.c_str());
            return 1;
        }
        for (const fs::path& file : files) {
            if (!Replay(file))
                return 1;
            ++replayed;
        }
    }
    std::fprintf(stderr, "%d inputs replayed, every invariant held\n", replayed);
    return 0;
}
