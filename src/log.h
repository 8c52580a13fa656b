// The logging layer: targets "corvantile_lib" and "corvantile_lib::<module>", warnings and errors to
// standard error.
#pragma once

#include <spdlog/logger.h>

#include <memory>
#include <string_view>

namespace logs {

// The logger of one module's target ("" gives "corvantile_lib").
std::shared_ptr<spdlog::logger> target(std::string_view module = {});

}  // namespace logs
