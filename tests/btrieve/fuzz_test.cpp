// A bounded random run of the request decoder and of the engine behind it:
// frames of random and mutated bytes are either refused or decoded into a
// request that encodes back to the same bytes; random requests (operations,
// key numbers, lengths, position blocks) get a status, never a crash, and
// never an answer longer than the buffers they named.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <random>

#include "rmtest.h"

namespace {

using namespace rmtest;
using namespace btrieve;

// Builds the body of a request that the decoder has to accept: a null buffer gets capacity 0, and
// the data and key are never longer than the capacity named for them. The mutated frames start
// from this too.
std::string valid_frame(std::mt19937& rng) {
  Request r;
  r.operation = uint16_t(rng() % 1100);
  r.key_number = int8_t(rng());
  r.data_null = rng() % 4 == 0;
  r.data_capacity = r.data_null ? 0 : uint16_t(rng() % 600);
  // The length is drawn from 0 up to and including the capacity, so empty and completely full
  // buffers both occur.
  r.data.resize(r.data_capacity ? rng() % (r.data_capacity + 1) : 0, char(rng()));
  r.key_null = rng() % 4 == 0;
  r.key_capacity = r.key_null ? 0 : uint16_t(rng() % 256);
  r.key.resize(r.key_capacity ? rng() % (r.key_capacity + 1) : 0, char(rng()));
  r.directory = rng() % 2 ? "/tmp" : "";
  for (uint8_t& b : r.position) b = uint8_t(rng());
  std::string out;
  encode_request(r, out);
  // encode_request puts four bytes ahead of the body; decode_request is given the body alone, so
  // they are cut off here.
  return out.substr(4);
}

TEST(Fuzz, DecoderRefusesOrRoundTrips) {
  // The seed is fixed, so a failing frame number can be met again in the next run.
  std::mt19937 rng(20261221);
  int decoded = 0, refused = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string body;
    // A third of the frames is pure noise, a third is valid and a third is valid frames with
    // damage, which reach checks deep in the decoder that noise seldom gets to.
    switch (i % 3) {
      case 0:
        body.resize(rng() % 400);
        for (char& c : body) c = char(rng());
        break;
      case 1:
        body = valid_frame(rng);
        break;
      default:
        body = valid_frame(rng);
        // The bound is drawn again on each pass, so there is at least one change and at most four,
        // with the smaller numbers more likely.
        for (int m = 0; m < 1 + int(rng() % 4); ++m) {
          // A resize below can leave nothing, and the modulo by the body's size would then divide
          // by zero.
          if (body.empty()) break;
          // The new size runs from 0 to the old one plus 7, so frames are both cut short and given
          // bytes too many.
          if (rng() % 3 == 0) body.resize(rng() % (body.size() + 8), char(rng()));
          else body[rng() % body.size()] = char(rng());
        }
    }
    Request r;
    if (!decode_request(reinterpret_cast<const uint8_t*>(body.data()), body.size(), r)) {
      ++refused;
      continue;
    }
    ++decoded;
    ASSERT_LE(r.data.size(), r.data_capacity);
    ASSERT_LE(r.key.size(), r.key_capacity);
    std::string again;
    encode_request(r, again);
    // Comparing all the bytes also catches a decoder that accepts a frame but passes over
    // something in it, such as an unknown flag or bytes left at the end: these would be lost in
    // encoding.
    ASSERT_EQ(again.substr(4), body) << "frame " << i;
  }
  // Both limits lie below the 6667 frames that each of the valid and the noise group supplies. A
  // decoder that refused everything, or accepted everything, would fail one of them.
  EXPECT_GT(decoded, 5000);
  EXPECT_GT(refused, 5000);
}

// Over the socket itself: a frame that does not decode is answered with
// status 1 and its position block, and the connection goes on.
TEST(Fuzz, AFrameThatDoesNotDecodeIsAnsweredWithStatus1) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = socket_path();
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Before any frame, one byte is sent and the same byte has to come back.
  char hello = kHelloSocket, answer = 0;
  ASSERT_TRUE(write_all(fd, &hello, 1));
  ASSERT_TRUE(read_all(fd, &answer, 1));
  ASSERT_EQ(answer, kHelloSocket);
  // Sends one frame and reads one answer: a four-byte length, then that many bytes. The request
  // goes along because decode_reply needs it to read the answer.
  auto exchange = [&](const std::string& frame, Reply& rep, const Request& sent) {
    EXPECT_TRUE(write_all(fd, frame.data(), frame.size()));
    uint32_t length = 0;
    EXPECT_TRUE(read_all(fd, &length, 4));
    std::string body(length, '\0');
    EXPECT_TRUE(read_all(fd, body.data(), length));
    return decode_reply(reinterpret_cast<const uint8_t*>(body.data()), length, sent, rep);
  };
  Request version;
  version.operation = kVersion;
  version.data_null = false;
  version.data_capacity = 5;
  // A pattern that is easy to recognise, so that the refusal can be seen to return the block that
  // was sent.
  std::memset(version.position, 0x42, sizeof version.position);
  std::string frame;
  encode_request(version, frame);
  // The 4 steps over the length in front; the flags are byte 3 of the body.
  frame[4 + 3] = char(0x80);  // a flag that does not exist
  Reply rep;
  ASSERT_TRUE(exchange(frame, rep, version));
  EXPECT_EQ(rep.status, kInvalidOperation);
  EXPECT_EQ(rep.position[0], 0x42);
  EXPECT_TRUE(rep.data.empty());
  frame.clear();
  encode_request(version, frame);
  // The intact frame goes over the same connection. It only gets a proper answer if the refused
  // frame was consumed whole and the stream is still in step.
  ASSERT_TRUE(exchange(frame, rep, version));
  EXPECT_EQ(rep.status, 0);
  EXPECT_EQ(rep.data.size(), 5u);
  close(fd);
}

TEST(Fuzz, EngineAnswersEveryRequestWithinItsBuffers) {
  std::string dir = fresh_dir("fuzz");
  Engine engine;
  std::mt19937 rng(4);
  auto base_request = [&](int op, int key_number) {
    Request r;
    r.operation = uint16_t(op);
    r.key_number = int8_t(key_number);
    r.directory = dir;
    return r;
  };
  // A file with a segmented key and a duplicates key to work on.
  Request create = base_request(kCreate, 0);
  create.data = spec(24, kVariableLength, 2,
                     {{1, 4, kExtendedType | kSegmented, kZstring}, {5, 2, kExtendedType, kInteger},
                      {7, 4, kExtendedType | kDuplicates | kModifiable | kNullKey, kUnsignedBinary}});
  create.data_null = false;
  create.data_capacity = uint16_t(create.data.size());
  create.key = zname("fuzz.dat");
  create.key_null = false;
  create.key_capacity = uint16_t(create.key.size());
  Reply rep;
  engine.execute(1, create, rep);
  ASSERT_EQ(rep.status, 0);
  // Holds the position block of the latest good open of fuzz.dat. The requests below start from a
  // copy of it, so damage done to one does not carry over to the next.
  uint8_t open_block[128] = {};
  // Opens the file under its name in capitals, which must find the fuzz.dat created above, and
  // with key number 0 or -1, both of which must succeed.
  auto reopen = [&] {
    Request open = base_request(kOpen, rng() % 2 ? 0 : -1);
    open.key = zname("FUZZ.DAT");
    open.key_null = false;
    open.key_capacity = uint16_t(open.key.size());
    engine.execute(1, open, rep);
    ASSERT_EQ(rep.status, 0);
    std::memcpy(open_block, rep.position, 128);
  };
  reopen();
  // Operation 2 stands here three times and is drawn that much more often. One request in ten
  // takes any number below 1200 instead, known or not.
  const int ops[] = {0, 1, 2, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 19, 20, 21, 22, 23, 24, 26, 27,
                     33, 34, 35, 55, 56, 57, 59, 62, 63, 105, 205, 312, 412, 1019, 16, 99, 300, 17, 40};
  std::set<int> statuses;
  for (int i = 0; i < 30000; ++i) {
    int op = rng() % 10 == 0 ? int(rng() % 1200) : ops[rng() % (sizeof ops / sizeof *ops)];
    if (op % 100 == kStop) op = kVersion;  // stop is the server's business, see the end-to-end test
    // Mostly -1 to 2: the file has keys 0 and 1, so 2 is just past the last one. One in eight is
    // any signed byte.
    int key_number = rng() % 8 == 0 ? int(int8_t(rng())) : int(rng() % 4) - 1;
    Request r = base_request(op, key_number);
    r.data_null = rng() % 10 == 0;
    if (!r.data_null) {
      r.data_capacity = uint16_t(rng() % 5 == 0 ? rng() % 4096 : rng() % 40);
      r.data.resize(rng() % 10 ? r.data_capacity : rng() % (r.data_capacity + 1));  // now and then cut short
      // Only five byte values are used, so that short random keys often meet one already stored.
      // With all 256 values, duplicates and found keys would hardly ever occur.
      for (char& c : r.data) c = char("ab\0\1\xff"[rng() % 5]);
    }
    r.key_null = rng() % 10 == 0;
    if (!r.key_null) {
      r.key_capacity = uint16_t(rng() % 12);
      r.key.resize(rng() % 10 ? r.key_capacity : rng() % (r.key_capacity + 1));
      for (char& c : r.key) c = char("ab\0\1\xff"[rng() % 5]);
    }
    if (op == kCreate || op == kOpen) {
      // Few names, so that creates and opens keep meeting files that already exist.
      std::string name = rng() % 2 ? "fuzz.dat" : "f" + std::to_string(rng() % 3) + ".dat";
      r.key = zname(name);
      r.key_null = false;
      r.key_capacity = uint16_t(r.key.size());
    }
    int which = int(rng() % 8);
    std::memcpy(r.position, open_block, 128);
    if (which == 0) for (uint8_t& b : r.position) b = uint8_t(rng());
    // The exclusive or is with 1 to 255, never 0, so the chosen byte really changes. Six requests
    // in eight keep the good block, one gets noise and one this single wrong byte.
    if (which == 1) r.position[rng() % 16] ^= uint8_t(1 + rng() % 255);
    engine.execute(1, r, rep);
    ASSERT_NE(rep.status, kWouldWait);
    ASSERT_GE(rep.status, 0);
    ASSERT_LE(rep.data.size(), r.data_capacity) << "op " << op;
    ASSERT_LE(rep.key.size(), r.key_capacity) << "op " << op;
    statuses.insert(rep.status);
    // After a close or reset the saved block may no longer stand for an open file, and without a
    // new open the rest of the run could see little but refusals. The modulo also catches these
    // operations with hundreds added.
    if (op % 100 == kClose || op % 100 == kReset || (op % 100 == kOpen && rep.status == 0)) reopen();
  }
  // The run reached successes and the main refusals, not just one answer.
  for (int s : {0, 1, 3, 4, 5, 6, 8, 9, 22}) EXPECT_TRUE(statuses.count(s)) << "status " << s << " never seen";
}

}  // namespace
