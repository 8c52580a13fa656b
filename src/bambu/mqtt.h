// The MQTT 3.1.1 packets a client of a printer sends and reads, as bytes: no sockets, no clock.
// Reading is incremental and bounded: a packet's size is known from its fixed header before any of
// its body is kept, and one larger than the cap is refused there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "result.h"

namespace bambu::mqtt {

// The largest packet kept: 1 MiB of remaining length.
inline constexpr std::size_t most_packet_bytes = std::size_t{1} << 20;
// The largest remaining length the protocol can write in its four bytes.
inline constexpr std::size_t most_remaining_length = 268'435'455;

enum class Type : std::uint8_t {
  connect = 1,
  connack = 2,
  publish = 3,
  puback = 4,
  subscribe = 8,
  suback = 9,
  pingreq = 12,
  pingresp = 13,
  disconnect = 14,
};

struct Connect {
  std::string client_id;
  std::string user;
  std::string password;
  std::uint16_t keep_alive_seconds = 60;
};

// The remaining length as the fixed header writes it: one to four bytes.
Bytes remaining_length(std::size_t length);

Bytes encode(const Connect& connect);  // with a clean session
Bytes encode_subscribe(std::uint16_t packet_id, std::string_view topic);  // one topic, QoS 0
Bytes encode_publish(std::string_view topic, std::string_view payload);   // QoS 0
Bytes encode_puback(std::uint16_t packet_id);
Bytes encode_pingreq();
Bytes encode_disconnect();

// One packet as read: its type, the low four bits of its first byte, and its body.
struct Packet {
  Type type;
  std::uint8_t flags = 0;
  Bytes body;
};

struct ConnAck {
  std::uint8_t code = 0;  // 0: accepted
};
struct Publish {
  std::string topic;
  std::optional<std::uint16_t> packet_id;  // QoS 1 and 2 only
  std::string payload;
};
struct Other {};  // SUBACK, PUBACK, PINGRESP: nothing the client acts on

using Incoming = std::variant<ConnAck, Publish, Other>;

// What went wrong with the peer's bytes: too large (over the cap) or malformed.
struct ReadFailure {
  std::string text;
  enum class Kind { too_large, malformed } kind = Kind::malformed;
};

// What a packet from the server means; malformed when a length inside it runs past its end.
Result<Incoming, ReadFailure> interpret(const Packet& packet);

// Cuts the bytes of a connection into packets.
class Reader {
 public:
  // Takes bytes as they arrive; fails once they cannot be packets of at most the cap (a type a
  // server never sends, a fifth length byte, a length over the cap), and then stays failed.
  Result<Done, ReadFailure> feed(std::span<const std::uint8_t> bytes);
  // The next whole packet, if one has arrived.
  std::optional<Packet> next();
  // Bytes kept for the packet not yet whole: its header and the body received so far.
  std::size_t held() const { return header_.size() + body_.capacity(); }

 private:
  Result<Done, ReadFailure> header_byte(std::uint8_t byte);

  Bytes header_;  // the fixed header read so far
  std::size_t length_ = 0;
  bool in_body_ = false;
  Bytes body_;
  std::deque<Packet> ready_;
  std::optional<ReadFailure> failure_;
};

}  // namespace bambu::mqtt
