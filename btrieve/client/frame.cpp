// encode_request / decode_request / encode_reply / decode_reply: the frames of
// the record manager's protocol (layout in btrieve/protocol.h). Decoders hold
// every length to what the frame and the named buffers allow, so a frame from
// a confused or hostile peer is refused, never trusted.
#include <cstring>

#include "btrieve/protocol.h"

namespace btrieve {

// Turns requests and replies into flat byte bodies and back: a fixed head carrying the lengths,
// then the variable parts end to end. A size function tells how much room a body needs, the body
// encoder fills it, and the framed encoders put a 4-byte length in front for the socket. Decoding
// a reply first gives a view that points into the received bytes; take_reply copies those out, so
// the result outlives a buffer that the next call overwrites.
void take_reply(const ReplyView& view, Reply& r) {
  r.status = view.status;
  r.data_length = view.data_length;
  std::memcpy(r.position, view.position, kPositionSize);
  r.data.assign(reinterpret_cast<const char*>(view.data), view.data_bytes);
  r.key.assign(reinterpret_cast<const char*>(view.key), view.key_bytes);
}

namespace {
inline uint8_t* put(uint8_t* p, uint16_t v) {
  std::memcpy(p, &v, 2);
  return p + 2;
}
inline uint8_t* put(uint8_t* p, const void* bytes, size_t n) {
  // memcpy must not get a null pointer even for zero bytes, so an empty part skips it.
  if (n) std::memcpy(p, bytes, n);
  return p + n;
}
}  // namespace

size_t request_body_size(const Request& r) {
  return kRequestHead + r.data.size() + r.key.size() + r.directory.size();
}

// Checks no bounds: `p` needs request_body_size(r) bytes, and each part must fit its 16-bit
// length.
void encode_request_body(const Request& r, uint8_t* p) {
  p = put(p, r.operation);
  *p++ = static_cast<uint8_t>(r.key_number);
  *p++ = static_cast<uint8_t>((r.data_null ? kDataNull : 0) | (r.key_null ? kKeyNull : 0));
  p = put(p, r.data_capacity);
  p = put(p, static_cast<uint16_t>(r.data.size()));
  p = put(p, r.key_capacity);
  p = put(p, static_cast<uint16_t>(r.key.size()));
  p = put(p, static_cast<uint16_t>(r.directory.size()));
  p = put(p, uint16_t(0));  // reserved
  p = put(p, r.position, kPositionSize);
  p = put(p, r.data.data(), r.data.size());
  p = put(p, r.key.data(), r.key.size());
  put(p, r.directory.data(), r.directory.size());
}

void encode_request(const Request& r, std::string& out) {
  size_t body = request_body_size(r);
  // Appends behind what `out` already holds, so a caller reusing the string clears it first, as
  // call_socket does.
  size_t at = out.size();
  out.resize(at + 4 + body);
  uint8_t* p = reinterpret_cast<uint8_t*>(out.data()) + at;
  // Counts the body alone, not these 4 bytes: the reader takes 4, then exactly this many.
  uint32_t length = static_cast<uint32_t>(body);
  std::memcpy(p, &length, 4);
  encode_request_body(r, p + 4);
}

// On false `r` may be half filled and must not be used.
bool decode_request(const uint8_t* body, size_t length, Request& r) {
  if (length < kRequestHead || length > kMaxRequestBody) return false;
  r.operation = get16(body);
  // Signed: a byte of 0xFF comes back as key number -1.
  r.key_number = static_cast<int8_t>(body[2]);
  r.data_null = (body[3] & kDataNull) != 0;
  r.key_null = (body[3] & kKeyNull) != 0;
  r.data_capacity = get16(body + 4);
  size_t data_sent = get16(body + 6);
  r.key_capacity = get16(body + 8);
  size_t key_sent = get16(body + 10);
  size_t dir_length = get16(body + 12);
  if (body[3] & ~(kDataNull | kKeyNull)) return false;
  if (body[14] || body[15]) return false;
  if (data_sent > r.data_capacity || key_sent > r.key_capacity) return false;
  if (r.key_capacity > kMaxKeyBuffer || dir_length > kMaxDirectory) return false;
  // A null buffer has capacity 0, and so, by the check on sent bytes above, carries none.
  if ((r.data_null && r.data_capacity) || (r.key_null && r.key_capacity)) return false;
  // Exact, so the copies below stay inside the body: parts of 100, 10 and 20 bytes need a length
  // of kRequestHead + 130, and one byte more or less is refused.
  if (kRequestHead + data_sent + key_sent + dir_length != length) return false;
  std::memcpy(r.position, body + 16, kPositionSize);
  const char* p = reinterpret_cast<const char*>(body + kRequestHead);
  r.data.assign(p, data_sent);
  r.key.assign(p + data_sent, key_sent);
  r.directory.assign(p + data_sent + key_sent, dir_length);
  return true;
}

size_t reply_body_size(const Reply& r) { return kReplyHead + r.data.size() + r.key.size(); }

void encode_reply_body(const Reply& r, uint8_t* p) {
  p = put(p, static_cast<uint16_t>(r.status));
  p = put(p, r.data_length);
  p = put(p, static_cast<uint16_t>(r.data.size()));
  p = put(p, static_cast<uint16_t>(r.key.size()));
  p = put(p, r.position, kPositionSize);
  p = put(p, r.data.data(), r.data.size());
  put(p, r.key.data(), r.key.size());
}

void encode_reply(const Reply& r, std::string& out) {
  size_t body = reply_body_size(r);
  size_t at = out.size();
  out.resize(at + 4 + body);
  uint8_t* p = reinterpret_cast<uint8_t*>(out.data()) + at;
  uint32_t length = static_cast<uint32_t>(body);
  std::memcpy(p, &length, 4);
  encode_reply_body(r, p + 4);
}

// The view borrows `body` and is good only while those bytes stay unchanged.
bool decode_reply(const uint8_t* body, size_t length, const Request& sent, ReplyView& r) {
  if (length < kReplyHead || length > kMaxReplyBody) return false;
  r.status = static_cast<int16_t>(get16(body));
  r.data_length = get16(body + 2);
  r.data_bytes = get16(body + 4);
  r.key_bytes = get16(body + 6);
  // The request's own capacities are the limit: one sent with key capacity 0 accepts no key bytes
  // back.
  if (r.data_bytes > sent.data_capacity || r.key_bytes > sent.key_capacity) return false;
  if (kReplyHead + r.data_bytes + r.key_bytes != length) return false;
  r.position = body + 8;
  r.data = body + kReplyHead;
  r.key = r.data + r.data_bytes;
  return true;
}

bool decode_reply(const uint8_t* body, size_t length, const Request& sent, Reply& r) {
  ReplyView view;
  // Decoding into a view first leaves `r` untouched when the frame is refused.
  if (!decode_reply(body, length, sent, view)) return false;
  take_reply(view, r);
  return true;
}

}  // namespace btrieve
