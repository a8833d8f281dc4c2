#pragma once
// The small example every test that needs a well-formed map data file uses:
// 3 x 2 cells, Depth (value 2) and Temperature (value 1), in tests/data.

#include <fstream>
#include <sstream>
#include <string>

#include <QByteArray>

namespace tv {

inline std::string ExampleMapText()
{
    std::ifstream file(TV_TEST_DATA "/map_example.txt", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline QByteArray ExampleMapData()
{
    return QByteArray::fromStdString(ExampleMapText());
}

} // namespace tv
