#pragma once

#include <string>

// A path as the render tool's messages show it: in double quotes, as given.
inline std::string quoted (const std::string& path) { return "\"" + path + "\""; }
