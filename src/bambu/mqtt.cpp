/*
 * Builds the client's packets as bytes and turns the server's bytes back into packets and their
 * meaning. An encoder fills the body first and hands it to packet(), since the length in front can
 * only be written once the body is whole. The other way, Reader::feed cuts a stream into packets
 * wherever its pieces were split, next() gives them out in order of arrival, and interpret() reads
 * one body through Fields. Broken input comes back as a ReadFailure.
 */
#include "bambu/mqtt.h"

#include <algorithm>

#include "edition.h"

namespace bambu::mqtt {
namespace {

void put_u16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// The length is written in two bytes, so the text may be at most 65,535 bytes long.
void put_text(Bytes& out, std::string_view text) {
  put_u16(out, static_cast<std::uint16_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

Bytes packet(std::uint8_t first, const Bytes& body) {
  Bytes out{first};
  Bytes length = remaining_length(body.size());
  out.insert(out.end(), length.begin(), length.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

ReadFailure malformed() { return {edition::bambu_malformed, ReadFailure::Kind::malformed}; }

// Reads a body's fields front to back; a length past the end gives none.
class Fields {
 public:
  explicit Fields(const Bytes& body) : body_(body) {}
  std::optional<std::uint16_t> u16() {
    // at_ never passes the body's end, so this unsigned subtraction cannot wrap.
    if (body_.size() - at_ < 2) return std::nullopt;
    auto value = static_cast<std::uint16_t>((body_[at_] << 8) | body_[at_ + 1]);
    at_ += 2;
    return value;
  }
  std::optional<std::string> text() {
    auto length = u16();
    if (!length || body_.size() - at_ < *length) return std::nullopt;
    std::string value(reinterpret_cast<const char*>(body_.data() + at_), *length);
    at_ += *length;
    return value;
  }
  std::string rest() {
    std::string value(reinterpret_cast<const char*>(body_.data() + at_), body_.size() - at_);
    at_ = body_.size();
    return value;
  }

 private:
  const Bytes& body_;
  std::size_t at_ = 0;
};

Result<Incoming, ReadFailure> read_publish(const Packet& packet) {
  // Bits 1 and 2 hold the QoS: a first byte of 0x32 has flags 2, which is QoS 1. The protocol
  // reserves 3.
  unsigned qos = (packet.flags >> 1) & 3;
  if (qos == 3) return malformed();
  Fields fields(packet.body);
  auto topic = fields.text();
  if (!topic) return malformed();
  Publish publish{std::move(*topic), std::nullopt, {}};
  // At QoS 0 no packet id is sent, and reading one would eat the payload's first two bytes.
  if (qos > 0) {
    publish.packet_id = fields.u16();
    if (!publish.packet_id) return malformed();
  }
  publish.payload = fields.rest();
  return Incoming(std::move(publish));
}

// The packet types a server sends to a client.
bool is_from_server(unsigned type) { return type == 2 || type == 3 || type == 4 || type == 9 || type == 11 || type == 13; }

}  // namespace

// Seven bits a byte, lowest first, the top bit set while more follow: 321 is 65 + 2 * 128, written
// C1 02. The test comes after the step, so a length of 0 still gives one byte.
Bytes remaining_length(std::size_t length) {
  Bytes out;
  do {
    auto digit = static_cast<std::uint8_t>(length % 128);
    length /= 128;
    if (length > 0) digit |= 0x80;
    out.push_back(digit);
  } while (length > 0);
  return out;
}

// The flags byte promises a user name and a password, so both are written even when empty, in this
// order after the client id.
Bytes encode(const Connect& connect) {
  Bytes body;
  put_text(body, "MQTT");
  body.push_back(4);     // protocol level: 3.1.1
  body.push_back(0xC2);  // a user name, a password, a clean session
  put_u16(body, connect.keep_alive_seconds);
  put_text(body, connect.client_id);
  put_text(body, connect.user);
  put_text(body, connect.password);
  return packet(0x10, body);
}

Bytes encode_subscribe(std::uint16_t packet_id, std::string_view topic) {
  Bytes body;
  put_u16(body, packet_id);
  put_text(body, topic);
  body.push_back(0);  // QoS 0
  return packet(0x82, body);
}

Bytes encode_publish(std::string_view topic, std::string_view payload) {
  Bytes body;
  put_text(body, topic);
  body.insert(body.end(), payload.begin(), payload.end());
  return packet(0x30, body);
}

Bytes encode_puback(std::uint16_t packet_id) {
  Bytes body;
  put_u16(body, packet_id);
  return packet(0x40, body);
}

Bytes encode_pingreq() { return {0xC0, 0x00}; }
Bytes encode_disconnect() { return {0xE0, 0x00}; }

Result<Incoming, ReadFailure> interpret(const Packet& packet) {
  switch (packet.type) {
    case Type::connack:
      if (packet.body.size() != 2) return malformed();
      return Incoming(ConnAck{packet.body[1]});
    case Type::publish: return read_publish(packet);
    default: return Incoming(Other{});
  }
}

Result<Done, ReadFailure> Reader::header_byte(std::uint8_t byte) {
  header_.push_back(byte);
  if (header_.size() == 1) return is_from_server(byte >> 4) ? Result<Done, ReadFailure>(Done{}) : malformed();
  // The first length byte is the header's second, so its shift is 0 and the next one's is 7: C1 02
  // gives 65 | 256 = 321.
  length_ |= static_cast<std::size_t>(byte & 0x7F) << (7 * (header_.size() - 2));
  if (byte & 0x80) {
    if (header_.size() == 5) return malformed();  // a fifth length byte
    return Done{};
  }
  if (length_ > most_packet_bytes) return ReadFailure{edition::bambu_message_too_large, ReadFailure::Kind::too_large};
  in_body_ = true;
  return Done{};
}

Result<Done, ReadFailure> Reader::feed(std::span<const std::uint8_t> bytes) {
  // After a failure the packet boundaries are lost, so later bytes are not looked at. Packets that
  // were already whole can still be taken with next().
  if (failure_) return *failure_;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (!in_body_) {
      auto taken = header_byte(bytes[at++]);
      if (!taken) {
        failure_ = taken.failure();
        return *failure_;
      }
      // Once the header is complete, control goes on to the body step even when no bytes are left,
      // so a packet of length 0, such as D0 00, is finished at once.
      if (!in_body_) continue;
    }
    std::size_t wanted = std::min(length_ - body_.size(), bytes.size() - at);
    body_.insert(body_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                 bytes.begin() + static_cast<std::ptrdiff_t>(at + wanted));
    at += wanted;
    if (body_.size() < length_) break;
    ready_.push_back(Packet{static_cast<Type>(header_[0] >> 4), static_cast<std::uint8_t>(header_[0] & 0x0F),
                            std::move(body_)});
    body_ = Bytes();
    header_.clear();
    length_ = 0;
    in_body_ = false;
  }
  return Done{};
}

std::optional<Packet> Reader::next() {
  if (ready_.empty()) return std::nullopt;
  Packet packet = std::move(ready_.front());
  ready_.pop_front();
  return packet;
}

}  // namespace bambu::mqtt
