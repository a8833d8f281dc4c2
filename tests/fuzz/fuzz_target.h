#pragma once
// What every fuzz target shares: the libFuzzer entry point, a check that
// stops the run with the input's fault spelled out, a scratch folder, and a
// reader that carves small structured values out of the input bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// An invariant that does not hold is a finding: say which, then abort so that
// libFuzzer keeps the input and the replay fails.
#define FUZZ_CHECK(condition, detail)                                                     \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n  %s\n", __FILE__, __LINE__, \
                         #condition, std::string(detail).c_str());                        \
            std::fflush(stderr);                                                          \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

namespace tv::fuzz {

// A folder of this process's own, removed at exit.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessaview-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Targets set the C locale before anything asks Qt for the system locale,
// so a finding replays the same whatever the caller's environment.
inline void UseCLocale()
{
    ::setenv("LC_ALL", "C", 1);
    ::setenv("LANG", "C", 1);
}

// Fields separated by NUL bytes, the last one taking the rest: a structured
// input stays readable in a text editor and easy to write by hand.
class FieldReader {
public:
    FieldReader(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size)
    {
    }
    // The next field; empty once the input is used up.
    std::string_view Next()
    {
        const std::size_t nul = rest_.find('\0');
        const std::string_view field = rest_.substr(0, nul);
        rest_ = nul == std::string_view::npos ? std::string_view() : rest_.substr(nul + 1);
        return field;
    }
    std::string_view Rest()
    {
        const std::string_view rest = rest_;
        rest_ = {};
        return rest;
    }
    bool AtEnd() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

// Bytes taken one by one from the front; zeros once the input is used up.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t Word()
    {
        std::uint32_t word = 0;
        for (int i = 0; i < 4; ++i)
            word = word << 8 | Byte();
        return word;
    }
    // low..high inclusive, a span of at most 256.
    int Between(int low, int high) { return low + Byte() % (high - low + 1); }
    bool Flag() { return Byte() & 1; }
    std::string_view Text(std::size_t maxLength)
    {
        const std::size_t length = std::min<std::size_t>({Byte(), maxLength, size_ - at_});
        const std::string_view text(reinterpret_cast<const char*>(data_) + at_, length);
        at_ += length;
        return text;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace tv::fuzz
