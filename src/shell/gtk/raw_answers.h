// Raw-byte answers of commands, handed to the page over a loopback HTTP server: a custom-scheme
// answer reaches the page at only about 40 MB/s, loopback HTTP at about 300 MB/s. Each answer
// waits under a one-time random ticket that only the program and its page learn; any other
// address is refused. A fetch of "<address>?part=N" answers only the Nth run of `part_bytes`, with
// the whole answer's size in "X-Corvantile-Size": each part once, in any order, and the answer
// waits until every part is fetched. So the page takes in a large answer a few MiB per task, and
// no frame waits for all of it. A fetch without a part answers it whole.
#pragma once

#include <libsoup/soup.h>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "result.h"
#include "shell/bridge.h"
#include "shell/gtk/glib_ptr.h"

namespace shell::gtk {

class RawAnswers : public RawAnswerHolder {
 public:
  static constexpr std::size_t part_bytes = std::size_t{4} << 20;

  // Listens on 127.0.0.1 at `port` (0: a free one); answers are readable by `page_origin` only.
  explicit RawAnswers(std::string page_origin, unsigned port = 0);
  RawAnswers(const RawAnswers&) = delete;
  RawAnswers& operator=(const RawAnswers&) = delete;

  // "http://127.0.0.1:PORT", or none when the server could not listen.
  const std::optional<std::string>& origin() const { return origin_; }

  // Takes `bytes` for one fetch (whole, or each part once) and gives its address; when the server
  // is not listening, leaves them with the caller and gives none.
  std::optional<std::string> hold(Bytes& bytes) override;

  // Forgets every answer not fetched yet (a new document will never ask for them).
  void drop_all() { waiting_.clear(); }

 private:
  void serve(SoupServerMessage* message, const char* path, GHashTable* query);

  std::string page_origin_;
  ObjectPtr<SoupServer> server_;
  std::optional<std::string> origin_;
  struct BytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
  };
  struct Waiting {
    std::unique_ptr<GBytes, BytesUnref> bytes;
    std::vector<bool> served;  // by part, in any order
  };
  std::map<std::string, Waiting, std::less<>> waiting_;  // by ticket
};

}  // namespace shell::gtk
