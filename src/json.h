// JSON values keep their members in insertion order, so records go out with their keys in the
// order of their type.
#pragma once

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;
