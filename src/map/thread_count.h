#pragma once
// How many threads the reader and the drawing use: every core, unless the
// environment variable TESSAVIEW_THREADS holds a count 1..kMaxThreads
// (1 does the work on the calling thread alone). Plain C++.

namespace tv {

inline constexpr int kMaxThreads = 256;

int DefaultThreadCount();

} // namespace tv
