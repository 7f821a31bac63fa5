// The comma-separated fields of a record line, unquoted texts as they stand.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> f;
    std::size_t pos = 0;
    for (std::size_t comma; (comma = line.find(',', pos)) != std::string::npos; pos = comma + 1)
        f.push_back(line.substr(pos, comma - pos));
    f.push_back(line.substr(pos));
    return f;
}
