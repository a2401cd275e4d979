// The room service's message table and codec, names, clock and the server's settings.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

#include "platform/net/ServerClock.h"
#include "platform/net/wire/Messages.h"
#include "platform/net/wire/Names.h"
#include "rooms/ServerConfig.h"
#include "rooms/fuzz/RoundTrip.h"

using namespace eng::net;

namespace {

// The array mixes scalars, text, bytes, vectors and a nested array whose last element is itself an
// empty array, so it nests three deep. The null and the empty array matter because a codec can
// easily confuse either with nothing at all.
Value RichValue() {
  return Value(Value::Array{Value(), Value(true), Value(int32_t{-123456}), Value(1.5f), Value(2.25),
                            Value("text"), Value(Bytes{{0, 1, 255}}), Value(eng::Vec2{1, 2}),
                            Value(eng::Vec3{-1.741f, 2, 0}), Value(Vec4{0, 0, 1, 0}),
                            Value(Value::Array{Value(int32_t{7}), Value(Value::Array{})})});
}

// Encodes a message, decodes it for the direction the caller names through Variant, then encodes
// the result again and compares bytes. Comparing bytes means M needs no equality operator, but a
// field that Encode never wrote would go unnoticed, so callers also check fields of the returned
// copy.
template <class Variant, class M>
M RoundTrip(const M& m) {
  auto bytes = msg::Encode(m);
  std::string error;
  std::optional<Variant> back;
  if constexpr (std::is_same_v<Variant, msg::ClientMessage>)
    back = msg::DecodeClient(bytes.data(), bytes.size(), error);
  else
    back = msg::DecodeServer(bytes.data(), bytes.size(), error);
  EXPECT_TRUE(back.has_value()) << error;
  EXPECT_TRUE(back && std::holds_alternative<M>(*back));
  // EXPECT lets the function run on after a failure, so this guard keeps the code below from
  // reading an empty optional or the wrong alternative. The default M{} then lets the calling test
  // finish.
  if (!back || !std::holds_alternative<M>(*back)) return M{};
  EXPECT_EQ(msg::Encode(std::get<M>(*back)), bytes);
  return std::get<M>(*back);
}

}  // namespace

TEST(RoomsCodec, EveryValueTypeSurvivesTheWire) {
  // The view number 65537 is 65536 + 1, so cutting it to 16 bits would leave 1. The smallest int32
  // has no positive counterpart in that type, which catches an encoding that simply negates.
  msg::Rpc rpc{
      65537, "MoveStriker", msg::Target::One, 2, {RichValue(), Value(std::numeric_limits<int32_t>::min())}};
  msg::Rpc back = RoundTrip<msg::ClientMessage>(rpc);
  EXPECT_EQ(back.view, 65537u);
  EXPECT_EQ(back.method, "MoveStriker");
  EXPECT_EQ(back.target, msg::Target::One);
  EXPECT_EQ(back.actor, 2);
  EXPECT_EQ(back.args, rpc.args);
}

TEST(RoomsCodec, MessagesOfBothDirectionsRoundTrip) {
  // The null under "gone" is a property that is present with an empty value. It has to come back
  // as an entry, which the comparison of roomProps below confirms.
  Properties props{{"nickName", Value("Ann")}, {"striker", Value(int32_t{3})}, {"gone", Value()}};
  RoundTrip<msg::ClientMessage>(msg::Hello{"carrom_v1"});
  RoundTrip<msg::ClientMessage>(msg::CreateRoom{"1234", {2, false, true, 120000, -1}, true});
  // This number has its top bit set, so it does not fit a signed 64-bit integer, and no two of its
  // hex digits are alike, so lost or swapped bytes change it.
  RoundTrip<msg::ClientMessage>(msg::Rejoin{"1234", 0xfedcba9876543210ull});
  RoundTrip<msg::ClientMessage>(msg::SetActorProps{props});
  RoundTrip<msg::ClientMessage>(msg::RaiseEvent{101, RichValue()});
  RoundTrip<msg::ClientMessage>(msg::Create{131073, "Ball", {0, -1.741f, 0}, 180});
  RoundTrip<msg::ClientMessage>(msg::Stream{65536 * 3 + 9, {Value(int32_t{1}), Value(false)}});
  msg::Joined j{"1234",
                2,
                1,
                true,
                42,
                {2, false, false, 0, 5000},
                props,
                {{1, true, props}, {2, false, {}}},
                {{65537, 1, 2, "Puck", {1, 2, 3}, 90}}};
  msg::Joined jb = RoundTrip<msg::ServerMessage>(j);
  // ASSERT ends the test here on a wrong size, since indexing past the end of the vector below
  // would be undefined.
  ASSERT_EQ(jb.actors.size(), 2u);
  EXPECT_FALSE(jb.actors[1].active);
  ASSERT_EQ(jb.views.size(), 1u);
  EXPECT_EQ(jb.views[0].resource, "Puck");
  // The field before the owner holds 1, so reading the two in the wrong order would fail here.
  EXPECT_EQ(jb.views[0].owner, 2);
  EXPECT_EQ(jb.roomProps, props);
  RoundTrip<msg::ServerMessage>(msg::JoinFailed{msg::JoinOp::Join, 3, "The room is closed"});
  RoundTrip<msg::ServerMessage>(msg::StreamFrom{2, 65538, {RichValue()}});
  msg::Redirect to = RoundTrip<msg::ServerMessage>(msg::Redirect{"rooms-2.example", 7711});
  EXPECT_EQ(to.host, "rooms-2.example");
  EXPECT_EQ(to.port, 7711);
}

// Cuts one valid message at each possible length, from zero bytes to one short of the whole, and
// expects a refusal with a reason each time. No proper prefix of a message may pass as a message.
TEST(RoomsCodec, EveryTruncationIsRejected) {
  // Properties, actors and views are all filled, so cuts also land inside lists and nested values
  // and not just between top-level fields.
  msg::Joined j{
      "1234", 2, 1, false, 42, {}, {{"k", RichValue()}}, {{1, true, {}}}, {{65537, 1, 1, "Puck", {}, 0}}};
  auto bytes = msg::Encode(j);
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::string error;
    EXPECT_FALSE(msg::DecodeServer(bytes.data(), n, error)) << "accepted " << n << " of " << bytes.size();
    EXPECT_FALSE(error.empty());
  }
}

// Most bad inputs come from Encode, so these cases rely on it writing values that break the limits
// just as given. What Encode cannot produce is patched in afterwards or written byte by byte.
TEST(RoomsCodec, MalformedInputIsRejectedWithAReason) {
  auto rpc = [](std::string method, Value::Array args) {
    return msg::Encode(msg::Rpc{1, method, {}, 0, args});
  };
  Value deep = Value(Value::Array{});
  // Six wraps around the empty array make seven nested arrays, against the three levels of
  // RichValue, which must be accepted.
  for (int i = 0; i < 6; ++i) deep = Value(Value::Array{deep});
  auto withTail = msg::Encode(msg::Ping{1});
  withTail.push_back(0);
  // Byte 0 is the kind and byte 1 the flag. A C++ bool encodes as 0 or 1, so the 2 has to be
  // patched in.
  auto badBool = msg::Encode(msg::LeaveRoom{true});
  badBool[1] = 2;
  auto nan = msg::Encode(msg::Ping{std::nan("")});
  // The low seven bits of 0x81 give 1 and its high bit says more follows, but 0x00 adds nothing.
  // Accepting this would give the number 1 two encodings, and encoding it again would not return
  // the same bytes.
  auto overlong = std::vector<uint8_t>{msg::Destroy::kKind, 0x81, 0x00};
  // After view 1, the five count bytes carry 7+7+7+7+4 set bits, which is 4294967295 elements,
  // with none following. A decoder that reserved room before checking the count would ask for a
  // huge allocation.
  auto hugeCount = std::vector<uint8_t>{msg::Stream::kKind, 1, 0xff, 0xff, 0xff, 0xff, 0x0f};
  auto badType = std::vector<uint8_t>{msg::RaiseEvent::kKind, 101, 99};
  // Two properties, each a key length of 1, the letter 'a' and type 0, which has no payload. Only
  // the repeated key is wrong.
  auto dupKey = std::vector<uint8_t>{msg::SetRoomProps::kKind, 2, 1, 'a', 0, 1, 'a', 0};
  auto emptyKey = std::vector<uint8_t>{msg::SetRoomProps::kKind, 1, 0, 0};
  std::vector<uint8_t> oversize(Limits::kMaxMessageBytes + 1, 0);
  // A known kind keeps this from being refused merely as an unknown one.
  oversize[0] = msg::Ping::kKind;
  // The cases about length go exactly one over their limit, so an off-by-one in the decoder's
  // check shows up.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"unknown kind", {200}},
      {"server kind to the server", msg::Encode(msg::Welcome{1})},
      {"trailing byte", withTail},
      {"bool of 2", badBool},
      {"name too long", rpc(std::string(Limits::kMaxName + 1, 'a'), {})},
      {"text too long", rpc("X", {Value(std::string(Limits::kMaxText + 1, 'a'))})},
      {"array too long", rpc("X", Value::Array(Limits::kMaxArray + 1, Value(true)))},
      {"arrays too deep", rpc("X", {deep})},
      {"version too long", msg::Encode(msg::Hello{std::string(Limits::kMaxVersion + 1, 'v')})},
      {"room name too long", msg::Encode(msg::JoinRoom{std::string(Limits::kMaxRoomName + 1, 'r')})},
      {"not a number", nan},
      {"overlong number", overlong},
      {"count beyond the message", hugeCount},
      {"unknown value type", badType},
      {"property named twice", dupKey},
      {"empty property name", emptyKey},
      {"oversize", oversize},
  };
  // The loop asks for some reason, not a particular text, so a new entry should be malformed in
  // one way only, or it may be refused for something other than what its label says. For the empty
  // case data() may be null.
  for (auto& c : cases) {
    std::string error;
    EXPECT_FALSE(msg::DecodeClient(c.bytes.data(), c.bytes.size(), error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // Offset 4 holds only while the view fits in one byte and the name is a single letter. View
  // 65537 would take three bytes and move the target to offset 6.
  std::vector<uint8_t> target = msg::Encode(msg::Rpc{1, "X", msg::Target::All, 0, {}});
  target[4] = 7;  // kind, view, name length, 'X', then the target
  std::string error;
  EXPECT_FALSE(msg::DecodeClient(target.data(), target.size(), error));
  auto clientKind = msg::Encode(msg::Hello{"v"});
  EXPECT_FALSE(msg::DecodeServer(clientKind.data(), clientKind.size(), error)) << "direction";
  // A redirect that names nowhere to go, or too long a host, is no redirect.
  for (const msg::Redirect& bad : {msg::Redirect{"", 7710}, msg::Redirect{"rooms", 0},
                                   msg::Redirect{std::string(Limits::kMaxHost + 1, 'h'), 7710}}) {
    auto bytes = msg::Encode(bad);
    // The string is shared by the passes of this loop, so without clearing it an old reason could
    // satisfy the check below.
    error.clear();
    EXPECT_FALSE(msg::DecodeServer(bytes.data(), bytes.size(), error)) << bad.host.size() << ":" << bad.port;
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(msg::DecodeClient(bytes.data(), bytes.size(), error))
        << "a redirect goes to the client only";
  }
}

// Hands RoundTripFault pairs of a decoded message and the bytes it supposedly came from, and
// expects a description of the fault. An empty string means that none was found.
TEST(RoomsCodec, TheFuzzCheckCatchesWhatDoesNotSurviveTheTrip) {
  // What a faulty decoder could make of well-formed bytes: each is a fault to the check.
  msg::Rpc badTarget{1, "X", static_cast<msg::Target>(7), 0, {}};
  // This message, like badTarget and emptyKey, is paired with its own encoding below, so comparing
  // encoded bytes alone would find nothing wrong. The fault has to be found in the content.
  msg::Create notANumber{65537, "Puck", {std::nanf(""), 0, 0}, 0};
  msg::SetRoomProps emptyKey{{{"", Value(true)}}};
  msg::Joined joined{"1234", 2, 1, false, 42, {}, {}, {{1, true, {}}, {2, true, {}}}, {}};
  msg::Joined otherActors = joined;
  // Only the second actor's number changes, from 2 to 3, so comparing lengths would miss it.
  otherActors.actors[1].actor = 3;
  struct Case {
    const char* what;
    std::variant<msg::ClientMessage, msg::ServerMessage> decoded;
    std::vector<uint8_t> from;
  } cases[] = {
      {"another number of the same length", msg::ClientMessage{msg::Ping{2}}, msg::Encode(msg::Ping{1})},
      {"another participant of the same length", msg::ServerMessage{otherActors}, msg::Encode(joined)},
      {"a call target the decoder must refuse", msg::ClientMessage{badTarget}, msg::Encode(badTarget)},
      {"a position that is not a number", msg::ClientMessage{notANumber}, msg::Encode(notANumber)},
      {"an empty property name", msg::ClientMessage{emptyKey}, msg::Encode(emptyKey)},
      {"a redirect to another port", msg::ServerMessage{msg::Redirect{"rooms", 7712}},
       msg::Encode(msg::Redirect{"rooms", 7711})},
  };
  for (auto& c : cases) {
    // The visit unwraps the outer variant only, so m is still a whole ClientMessage or
    // ServerMessage and its type tells the check the direction.
    std::string fault = std::visit(
        [&](const auto& m) { return rooms::fuzz::RoundTripFault(m, c.from.data(), c.from.size()); },
        c.decoded);
    EXPECT_FALSE(fault.empty()) << c.what;
  }

  // What the real decoder makes of well-formed bytes passes, property keys out of order included
  // (they come back sorted); bytes that decode as nothing pass too.
  std::vector<std::vector<uint8_t>> fine = {
      {msg::SetRoomProps::kKind, 2, 1, 'b', 1, 1, 1, 'a', 0},
      msg::Encode(msg::Rpc{65537, "MoveStriker", msg::Target::One, 2, {RichValue()}}),
      msg::Encode(msg::Joined{"1234",
                              2,
                              1,
                              true,
                              42,
                              {2, false, false, 0, 5000},
                              {{"k", RichValue()}},
                              {{1, true, {{"nickName", Value("Ann")}}}},
                              {{65537, 1, 2, "Puck", {1, 2, 3}, 90}}}),
      msg::Encode(msg::Ping{-0.0}),
      msg::Encode(msg::Redirect{"10.0.0.7", 7711}),
      {200, 1, 2},
  };
  // Since 'b' comes before 'a' in the first entry and keys come back sorted, the check cannot
  // simply demand the input bytes back. The cast prints the kind as a number instead of a
  // character.
  for (auto& bytes : fine)
    EXPECT_EQ(rooms::fuzz::CheckBytes(bytes.data(), bytes.size()), "") << int(bytes[0]);
}

TEST(RoomsNames, RoomNamesAndVersions) {
  for (const char* ok : {"1234", "a", "room_name-2", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"})
    EXPECT_TRUE(ValidRoomName(ok)) << ok;
  // The long name has 33 characters, one more than the 32 accepted above. The first letter of
  // "ümlaut" lies outside ASCII.
  for (const char* bad : {"", "with space", "ümlaut", "a/b", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", "x\n"})
    EXPECT_FALSE(ValidRoomName(bad)) << bad;
  EXPECT_TRUE(ValidVersion("carrom_v1"));
  EXPECT_TRUE(ValidVersion("1.6"));
  for (const char* bad : {"", "carrom v1", "tab\t", "0123456789012345678901234567890123"})
    EXPECT_FALSE(ValidVersion(bad)) << bad;
}

// The arguments are the local send time, the server's stamp and the local receive time. The offset
// is the stamp minus the midpoint of the local times, and the sample with the shortest round trip
// decides it.
TEST(RoomsClock, TrustsTheShortestRoundTrip) {
  ServerClock c;
  EXPECT_FALSE(c.known());
  // Server runs 100 s ahead. A slow, lopsided reply (stamped late) and a quick symmetric one.
  c.AddSample(10.0, 110.9, 11.0);
  // Round trip 0.02 and midpoint 20.01 give 120.01 - 20.01 = 100.0. Averaging both samples would
  // give 100.2 and fail below.
  c.AddSample(20.0, 120.01, 20.02);
  EXPECT_NEAR(c.offset(), 100.0, 1e-9);
  EXPECT_NEAR(c.roundTrip(), 0.02, 1e-9);
  EXPECT_NEAR(c.ServerTime(30), 130.0, 1e-9);
  // Its round trip would be 4 - 5 = -1, shorter than any real one, so if it were kept it would
  // displace the good sample.
  c.AddSample(5, 0, 4);  // a reply before its request: ignored
  EXPECT_NEAR(c.offset(), 100.0, 1e-9);
}

TEST(RoomsConfig, ReadsSettingsAndRefusesBadOnes) {
  rooms::ServerConfig c;
  std::string error;
  ASSERT_TRUE(rooms::ParseServerConfigJson(R"({"port": 9000, "listen": "0.0.0.0", "defaultPlayerTtlMs": 1000,
                                             "messagesPerSecond": 50, "maxClientsPerAddress": 8})",
                                           c, error))
      << error;
  EXPECT_EQ(c.port, 9000);
  EXPECT_EQ(c.listen, "0.0.0.0");
  EXPECT_EQ(c.defaultPlayerTtlMs, 1000);
  EXPECT_EQ(c.messagesPerSecond, 50);
  EXPECT_EQ(c.maxClientsPerAddress, 8);
  // A setting the text leaves out keeps its default.
  EXPECT_EQ(c.maxClients, rooms::ServerConfig{}.maxClients);
  // Covers a root that is not an object, broken syntax, a misspelled key, wrong types and values
  // out of range. Each is refused outright, not clamped or replaced by a default.
  const char* bad[] = {
      "[1, 2]",
      "{",
      R"({"prot": 7710})",
      R"({"port": "7710"})",
      R"({"port": 70000})",
      R"({"port": 1.5})",
      R"({"maxClients": 0})",
      R"({"maxClients": 5000})",
      R"({"maxClientsPerAddress": 0})",
      R"({"maxClientsPerAddress": 5000})",
      R"({"defaultPlayerTtlMs": 900000})",
      R"({"logLevel": "loud"})",
      R"({"messagesPerSecond": 0})",
      R"({"listen": 127})",
  };
  for (const char* text : bad) {
    rooms::ServerConfig untouched;
    std::string why;
    EXPECT_FALSE(rooms::ParseServerConfigJson(text, untouched, why)) << text;
    EXPECT_FALSE(why.empty()) << text;
    // Parsing must not leave a half-applied result. For example, 70000 squeezed into 16 bits would
    // show up here as 4464.
    EXPECT_EQ(untouched.port, rooms::ServerConfig{}.port) << "a refused file changed the settings: " << text;
  }
}

// Reads the config from the source tree, so an edit there that the parser refuses fails this test.
TEST(RoomsConfig, ShippedConfigLoads) {
  rooms::ServerConfig c;
  std::string error;
  EXPECT_TRUE(
      rooms::LoadServerConfig(std::string(KELVARA_SOURCE_DIR) + "/config/kelvara-rooms.json", c, error))
      << error;
  EXPECT_FALSE(rooms::LoadServerConfig("/nonexistent/kelvara-rooms.json", c, error));
  // The reason has to name the path, so that whoever starts the server can tell which file was not
  // loaded.
  EXPECT_NE(error.find("/nonexistent/kelvara-rooms.json"), std::string::npos);
}

TEST(RoomsConfig, CommandLineOverridesTheConfigFile) {
  // The process id keeps test processes running side by side from sharing a file.
  std::string path = testing::TempDir() + "/rooms_cfg_" + std::to_string(::getpid()) + ".json";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before ParseCommandLine reads it.
  std::ofstream(path) << R"({"port": 9100, "listen": "127.0.0.1", "maxClients": 10})";
  auto cl = rooms::ParseCommandLine({"--config", path, "--port", "9200", "--listen", "0.0.0.0"});
  ASSERT_TRUE(cl.error.empty()) << cl.error;
  EXPECT_EQ(cl.config.port, 9200);
  EXPECT_EQ(cl.config.listen, "0.0.0.0");
  // Set only in the file, so its survival shows that the flags replace single settings and not the
  // whole config.
  EXPECT_EQ(cl.config.maxClients, 10);
  EXPECT_TRUE(rooms::ParseCommandLine({"--help"}).help);
  // Covers a port that is no number, one just past 65535, a flag without its value, an unknown
  // flag and a config file that does not exist.
  for (std::vector<std::string> bad :
       std::vector<std::vector<std::string>>{{"--port", "x"},
                                             {"--port", "65536"},
                                             {"--port"},
                                             {"--frobnicate"},
                                             {"--config", "/nonexistent.json"}})
    EXPECT_FALSE(rooms::ParseCommandLine(bad).error.empty()) << bad[0];
  std::remove(path.c_str());
}

// Runs the built server binary to show that a refused config ends the process with a failure
// status and a message, beyond what the parser tests cover.
TEST(RoomsConfig, ServerRefusesToStartOnABadConfig) {
  std::string path = testing::TempDir() + "/rooms_badcfg_" + std::to_string(::getpid()) + ".json";
  std::ofstream(path) << R"({"port": "seven"})";
  // popen passes the command to a shell, so the quotes keep paths with spaces whole. In read mode
  // it captures standard output only, hence the redirection of standard error.
  std::string cmd = std::string("'") + KELVARA_ROOMS_BINARY + "' --config '" + path + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  // The loop above reads until the server closes its output, and pclose then waits for it to exit
  // and returns its status.
  int status = pclose(p);
  EXPECT_NE(status, 0);
  // A shell that could not run the binary would also give a nonzero status, so the quoted key in
  // the output shows that the config was the cause.
  EXPECT_NE(out.find("\"port\""), std::string::npos) << out;
  std::remove(path.c_str());
}
