/*
 * Builds the whole text of a synthetic grid in memory, and writes it to disk in one call when a
 * file is wanted. The text opens with the counts, the value names, a line of zeros and a line of
 * thousands; one line per cell follows. The numbers go through to_chars, so the locale cannot
 * change them.
 */
#include "grid_file.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace tv::bench {
namespace {

void Append(std::string& out, long long n)
{
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
    out.append(buffer, end);
}

// Fixed notation needs room for every digit, so the value must stay small; here it is at most
// 1000.000.
void AppendReal(std::string& out, float value)
{
    char buffer[32];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3).ptr;
    out.append(buffer, end);
}

} // namespace

std::string GridText(int columns, int rows, int values)
{
    std::string text;
    const long long cells = static_cast<long long>(columns) * rows;
    // For 3 values this reserves 39 bytes a cell, which spares repeated copying as the text grows.
    text.reserve(static_cast<std::size_t>(cells) * (12 + 9 * values) + 4096);
    Append(text, cells);
    text += ' ';
    Append(text, values);
    text += ' ';
    Append(text, columns);
    text += ' ';
    Append(text, rows);
    text += '\n';
    for (int p = 1; p <= values; ++p) {
        Append(text, p);
        text += " Value " + std::to_string(p) + '\n';
    }
    for (int p = 1; p <= values; ++p)
        text += p == values ? "0\n" : "0 ";
    for (int p = 1; p <= values; ++p)
        text += p == values ? "1000\n" : "1000 ";

    // A fixed linear congruential sequence: the same file on every run.
    std::uint32_t state = 12345;
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            Append(text, c);
            text += ' ';
            Append(text, r);
            for (int p = 0; p < values; ++p) {
                state = state * 1664525u + 1013904223u;
                text += ' ';
                // The top 24 bits fit a float exactly and are scaled to below 1000. The first
                // state, 87628868, gives 342300 and so "20.403".
                AppendReal(text, static_cast<float>(state >> 8) * (1000.0f / 16777216.0f));
            }
            text += '\n';
        }
    }
    return text;
}

bool WriteGridFile(const std::string& path, int columns, int rows, int values)
{
    const std::string text = GridText(columns, rows, values);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                               &std::fclose);
    if (!file)
        return false;
    // The flush brings out write errors still held in the buffer, because the result of fclose is
    // dropped.
    return std::fwrite(text.data(), 1, text.size(), file.get()) == text.size() &&
           std::fflush(file.get()) == 0;
}

} // namespace tv::bench
