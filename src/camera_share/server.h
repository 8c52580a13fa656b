// The camera share's HTTP server: listeners on exactly the given addresses at one port, an accept
// thread that polls every 100 ms, and a thread per connection, at most 16. A request head of at
// most 8 KiB must arrive within 10 seconds; GET only; the key is compared in constant time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "result.h"

namespace camera_share {

inline constexpr int first_port = 47800;
inline constexpr int last_port = 47809;
inline constexpr int most_connections = 16;

// The latest picture, shared by the server's connections and the page's frames.
struct Pictures {
  std::mutex mutex;
  std::condition_variable changed;
  std::shared_ptr<const Bytes> latest;
  std::uint64_t sequence = 0;
  bool stopping = false;
};

class Server {
 public:
  // Listens on every address at the first port of 47800–47809 free on all of them.
  static Result<std::unique_ptr<Server>> start(const std::vector<std::string>& addresses, const std::string& key);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int port() const { return port_; }
  void take_picture(Bytes picture);

 private:
  struct State;
  Server(std::shared_ptr<State> state, int port);
  void accept_loop();

  std::shared_ptr<State> state_;
  int port_;
  std::thread accepting_;
};

}  // namespace camera_share
