// A session bus of the test process's own with an unlocked keyring on it (gnome-keyring), started
// at first use and stopped when the process ends; the keyring's files live in a fresh folder.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "scratch_folder.h"

class KeyringSession {
 public:
  KeyringSession() : home_(fresh_folder("keyring")) {
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
    std::filesystem::create_directories(home_ / "cache");
    std::string started = run("dbus-daemon --session --fork --print-address=1 --print-pid=1");
    auto line_end = started.find('\n');
    address_ = started.substr(0, line_end);
    bus_pid_ = static_cast<pid_t>(std::atoi(started.c_str() + line_end + 1));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    // The keyring ends by itself when its bus goes away.
    run("printf %s PASS | gnome-keyring-daemon --unlock --components=secrets");
    // It answers once its login collection is written.
    auto login = home_ / "data" / "keyrings" / "login.keyring";
    std::error_code error;
    for (int tries = 0; tries < 200; ++tries) {
      auto size = std::filesystem::file_size(login, error);
      if (!error && size > 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~KeyringSession() {
    if (bus_pid_ > 0) ::kill(bus_pid_, SIGTERM);
  }
  KeyringSession(const KeyringSession&) = delete;
  KeyringSession& operator=(const KeyringSession&) = delete;

  const std::filesystem::path& home() const { return home_; }

  // What a shell command writes to its standard output, on this session's bus.
  static std::string run(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[4096];
      while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, read);
      ::pclose(pipe);
    }
    return output;
  }

 private:
  std::filesystem::path home_;
  std::string address_;
  pid_t bus_pid_ = 0;
};

// The process's one keyring session.
inline KeyringSession& keyring_session() {
  static KeyringSession session;
  return session;
}
