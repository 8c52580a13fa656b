// Raw-byte answers of commands, handed to the page over a loopback HTTP server: a custom-scheme
// answer reaches the page at only about 40 MB/s, loopback HTTP at about 300 MB/s. Each answer
// waits under a one-time random ticket that only the program and its page learn; any other
// address is refused.
#pragma once

#include <libsoup/soup.h>

#include <map>
#include <optional>
#include <string>

#include "result.h"
#include "shell/bridge.h"
#include "shell/gtk/glib_ptr.h"

namespace shell::gtk {

class RawAnswers : public RawAnswerHolder {
 public:
  // Listens on 127.0.0.1 at `port` (0: a free one); answers are readable by `page_origin` only.
  explicit RawAnswers(std::string page_origin, unsigned port = 0);
  RawAnswers(const RawAnswers&) = delete;
  RawAnswers& operator=(const RawAnswers&) = delete;

  // "http://127.0.0.1:PORT", or none when the server could not listen.
  const std::optional<std::string>& origin() const { return origin_; }

  // Takes `bytes` for one fetch and gives its address; when the server is not listening, leaves
  // them with the caller and gives none.
  std::optional<std::string> hold(Bytes& bytes) override;

  // Forgets every answer not fetched yet (a new document will never ask for them).
  void drop_all() { waiting_.clear(); }

 private:
  void serve(SoupServerMessage* message, const char* path);

  std::string page_origin_;
  ObjectPtr<SoupServer> server_;
  std::optional<std::string> origin_;
  std::map<std::string, Bytes, std::less<>> waiting_;  // by ticket
};

}  // namespace shell::gtk
