/*
 * Hands out one spdlog logger per name, made on first request, kept in spdlog's own registry and
 * writing through a sink they all share.
 */
#include "log.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <mutex>
#include <string>

namespace logs {

std::shared_ptr<spdlog::logger> target(std::string_view module) {
  static const auto sink = [] {
    auto stderr_sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    stderr_sink->set_pattern("[%l] %n: %v");
    return stderr_sink;
  }();
  static std::mutex registry;
  // Lookup and registration stay under one lock, since registering a name twice throws.
  std::lock_guard guard(registry);
  std::string name = "corvantile_lib";
  if (!module.empty()) name += "::" + std::string(module);
  if (auto existing = spdlog::get(name)) return existing;
  auto logger = std::make_shared<spdlog::logger>(name, sink);
  logger->set_level(spdlog::level::warn);
  spdlog::register_logger(logger);
  return spdlog::get(name);
}

}  // namespace logs
