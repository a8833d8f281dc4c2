// from_chars_bound FILE: reads FILE whole on one core and converts every
// token (bytes of code 32 or less separate them) as a float with
// std::from_chars: no structure, no checks, no storage. What a reader of the
// same file cannot beat on one core; bench/time_batch.sh times it beside the
// batch run.

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: from_chars_bound FILE\n");
        return 2;
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(argv[1], "rb"), &std::fclose);
    if (!file) {
        std::fprintf(stderr, "from_chars_bound: cannot open %s\n", argv[1]);
        return 1;
    }
    std::error_code ignored;
    std::string text(static_cast<std::size_t>(std::filesystem::file_size(argv[1], ignored) + 1), '\0');
    std::size_t size = 0;
    for (std::size_t n; (n = std::fread(text.data() + size, 1, text.size() - size, file.get())) > 0;) {
        size += n;
        if (size == text.size())
            text.resize(text.size() * 2);
    }
    text.resize(size);
    const char* p = text.data();
    const char* const end = p + text.size();
    long long tokens = 0;
    double sum = 0;
    while (p < end) {
        while (p < end && static_cast<unsigned char>(*p) <= 32)
            ++p;
        if (p == end)
            break;
        float value = 0;
        const auto [next, ec] = std::from_chars(p, end, value);
        if (ec == std::errc() && next != p) {
            sum += value;
            p = next;
        }
        while (p < end && static_cast<unsigned char>(*p) > 32)
            ++p;
        ++tokens;
    }
    std::printf("%lld tokens, sum %.3f\n", tokens, sum);
    return 0;
}
