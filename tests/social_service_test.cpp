// kelvara-social on loopback: sign-in, the token check, the graph, pictures, app requests, shares,
// bad input and the config.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <sys/stat.h>

#include <fstream>

#include "platform/engine/Log.h"
#include "social/PngWriter.h"
#include "social/SocialConfig.h"
#include "support/LiveSocial.h"

using nlohmann::json;
using social_test::LiveSocial;

namespace {

// An empty token still yields an Authorization header, "Bearer " with nothing after it. The "no
// token" rows in the tables below go out this way, while requests made without this helper carry
// no header at all.
httplib::Headers Bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

// Gives a null json when no answer came, and a discarded one when the body does not parse, because
// exceptions are switched off in the parse call. A broken answer therefore fails the expectation
// that reads it, with no parse exception thrown here.
json Body(const httplib::Result& res) { return res ? json::parse(res->body, nullptr, false) : json(); }

// An empty string is not a number here, so an id that is missing from an answer cannot pass as
// valid.
bool AllDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// Width and height of a PNG as an independent decoder reads it; -1 when it cannot.
std::pair<int, int> DecodedSize(const std::string& png) {
  // The stream reads straight from the string's memory without copying it, so png must stay alive
  // until the load returns. The final 1 makes the loader close the stream itself, whether or not
  // decoding succeeds.
  SDL_Surface* s = IMG_Load_RW(SDL_RWFromConstMem(png.data(), static_cast<int>(png.size())), 1);
  if (!s) return {-1, -1};
  std::pair<int, int> size{s->w, s->h};
  SDL_FreeSurface(s);
  return size;
}

TEST(SocialService, SignInIssuesAnIdAndATokenPerName) {
  LiveSocial live;
  // The blanks around the name are deliberate: the answer must carry it trimmed, and first_name
  // must be the part before the inner space.
  auto res = live.client().Post("/login", R"({"name": "  Ada Lovelace "})", "application/json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  json j = Body(res);
  // Converting a json value to a string throws when the field is missing or not text, which ends
  // the test here instead of comparing empty values further down.
  const std::string id = j["user_id"], token = j["access_token"];
  EXPECT_EQ(id.size(), 15u);
  EXPECT_TRUE(AllDigits(id));
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(j["name"], "Ada Lovelace");
  EXPECT_EQ(j["first_name"], "Ada");

  // The same name on another device is the same player, with a token of its own.
  auto again = live.SignIn("ada lovelace");
  // Names are matched without regard to case or outer blanks, so "ada lovelace" finds the player
  // created from "  Ada Lovelace ". A second sign-in adds a token and leaves the first one
  // working, as the Owner checks below show.
  EXPECT_EQ(again.id, id);
  EXPECT_NE(again.token, token);
  auto other = live.SignIn("Grace");
  EXPECT_NE(other.id, id);
  EXPECT_EQ(live.Owner(token), id);
  EXPECT_EQ(live.Owner(again.token), id);
  EXPECT_EQ(live.Owner(other.token), other.id);
  // Three sign-ins took place, but only two distinct names.
  EXPECT_EQ(live.server.store().UserCount(), 2);
}

TEST(SocialService, BadSignInsAreRefusedAndStoreNothing) {
  LiveSocial live;
  const std::string cases[] = {"",
                               "not json",
                               "[]",
                               "{}",
                               R"({"name": null})",
                               R"({"name": 7})",
                               R"({"name": ""})",
                               R"({"name": "   "})",
                               R"({"name": "a\u0001b"})",
                               R"({"name": "two\nlines"})",
                               "{\"name\": \"\xff\xfe\"}",
                               R"({"name": ")" + std::string(65, 'x') + "\"}",
                               R"({"name": ")" + std::string(70 * 1024, 'x') + "\"}"};
  for (const std::string& body : cases) {
    auto res = live.client().Post("/login", body, "application/json");
    ASSERT_TRUE(res) << body.substr(0, 40);
    // Any 4xx will do, since the bodies fail for different reasons. What matters is that bad input
    // never turns into a 5xx and that the answer still explains itself with an error object.
    EXPECT_GE(res->status, 400) << body.substr(0, 40);
    EXPECT_LT(res->status, 500) << body.substr(0, 40);
    EXPECT_TRUE(Body(res).contains("error")) << body.substr(0, 40);
  }
  EXPECT_EQ(live.server.store().UserCount(), 0);
  // A name of 64 bytes in several-byte letters is still a name.
  std::string name;
  // The letter takes two bytes in UTF-8, so 32 of them make exactly 64 bytes. Together with the
  // refused 65-byte name above, this pins the limit as inclusive.
  for (int i = 0; i < 32; ++i) name += "\xc3\xa9";
  EXPECT_FALSE(live.SignIn(name).id.empty());
}

TEST(SocialService, TokenCheckAnswersTheOwnerOr401) {
  LiveSocial live;
  auto ada = live.SignIn("Ada");
  auto http = live.client();
  auto byHeader = http.Get("/token", Bearer(ada.token));
  ASSERT_TRUE(byHeader);
  EXPECT_EQ(byHeader->status, 200);
  EXPECT_EQ(Body(byHeader), json({{"user_id", ada.id}}));
  EXPECT_EQ(live.Owner(ada.token), ada.id);
  // The last value is Ada's real token with one character added, so a lookup that compared only
  // the beginning would wrongly accept it.
  for (const std::string& bad : {std::string(), std::string("abc"), std::string(64, '0'), ada.token + "0"}) {
    auto res = http.Get(("/token?access_token=" + bad).c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401) << bad;
    EXPECT_EQ(Body(res)["error"]["type"], "invalid_token");
  }
  // Logging out needs a valid token and ends it. The token then has no owner, and repeating the
  // same logout gets 401 because it no longer identifies anyone.
  auto out = http.Post("/logout", Bearer(ada.token), "", "application/json");
  ASSERT_TRUE(out);
  EXPECT_EQ(out->status, 200);
  EXPECT_EQ(live.Owner(ada.token), "");
  auto twice = http.Post("/logout", Bearer(ada.token), "", "application/json");
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->status, 401);
}

TEST(SocialService, GraphMeAnswersTheFieldsAsked) {
  LiveSocial live;
  auto ada = live.SignIn("Ada Lovelace");
  auto http = live.client();
  // A null body means that only the status is compared. The rows also fix the defaults: id is
  // returned even when only first_name is asked for, and no fields parameter gives id and name. A
  // well-formed id that nobody has gets 404, while one with letters in it gets 400.
  struct Case {
    std::string query;
    int status;
    json body;
  } cases[] = {
      {"/graph/me?fields=first_name", 200, {{"id", ada.id}, {"first_name", "Ada"}}},
      {"/graph/me", 200, {{"id", ada.id}, {"name", "Ada Lovelace"}}},
      {"/graph/me?fields=id,name,first_name",
       200,
       {{"id", ada.id}, {"name", "Ada Lovelace"}, {"first_name", "Ada"}}},
      {"/graph/" + ada.id + "?fields=first_name", 200, {{"id", ada.id}, {"first_name", "Ada"}}},
      {"/graph/me?fields=email", 400, nullptr},
      {"/graph/me/nothing", 404, nullptr},
      {"/graph/999999999999999", 404, nullptr},
      {"/graph/12ab", 400, nullptr},
  };
  for (const Case& c : cases) {
    auto res = http.Get(c.query.c_str(), Bearer(ada.token));
    ASSERT_TRUE(res) << c.query;
    EXPECT_EQ(res->status, c.status) << c.query << " " << res->body;
    if (!c.body.is_null()) {
      EXPECT_EQ(Body(res), c.body) << c.query;
    }
  }
  // "me" is resolved through the token, so without one there is no player to answer for.
  auto anonymous = http.Get("/graph/me?fields=first_name");
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(anonymous->status, 401);
}

TEST(SocialService, PicturesAreGeneratedPngsAtTheLinkTheGraphGives) {
  LiveSocial live;
  auto ada = live.SignIn("Ada");
  auto bob = live.SignIn("Bob");
  auto http = live.client();
  // redirect=false asks for a JSON answer with the picture's address in data.url, where the
  // default is a redirect to it.
  auto me = http.Get("/graph/me/picture?type=square&width=100&height=100&redirect=false", Bearer(ada.token));
  ASSERT_TRUE(me);
  ASSERT_EQ(me->status, 200) << me->body;
  const std::string url = Body(me)["data"]["url"];
  const std::string prefix = live.url() + "/pictures/" + ada.id + ".png";
  // rfind with position 0 can match only at the very start, so this is a "starts with" test. It
  // must hold before the next step, which cuts live.url() off the front by length alone.
  ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
  // The client is already bound to the server and takes only a path. What is left after the cut
  // includes the query, so the link itself has to carry the requested size, and it must work
  // without a token.
  auto png = http.Get(url.substr(live.url().size()).c_str());
  ASSERT_TRUE(png);
  EXPECT_EQ(png->status, 200);
  EXPECT_EQ(png->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(DecodedSize(png->body), std::make_pair(100, 100));

  // Another player's picture needs no token (leaderboard rows); each player has his own.
  auto theirs =
      http.Get(("/graph/" + bob.id + "/picture?type=square&width=64&height=32&redirect=false").c_str());
  ASSERT_TRUE(theirs);
  ASSERT_EQ(theirs->status, 200);
  const std::string bobUrl = Body(theirs)["data"]["url"];
  auto bobPng = http.Get(bobUrl.substr(live.url().size()).c_str());
  ASSERT_TRUE(bobPng);
  EXPECT_EQ(DecodedSize(bobPng->body), std::make_pair(64, 32));
  // Ada's picture is fetched at Bob's size so that the comparison below shows a different image
  // and not merely different dimensions. Asking again must give identical bytes, so generation
  // depends only on the player and the size.
  auto adaAgain = http.Get(("/pictures/" + ada.id + ".png?width=64&height=32").c_str());
  ASSERT_TRUE(adaAgain);
  EXPECT_NE(adaAgain->body, bobPng->body);
  EXPECT_EQ(http.Get(("/pictures/" + ada.id + ".png?width=64&height=32").c_str())->body, adaAgain->body);

  // Without redirect=false the graph sends the picture's address instead.
  auto redirect = http.Get(("/graph/" + bob.id + "/picture").c_str());
  ASSERT_TRUE(redirect);
  EXPECT_EQ(redirect->status, 302);
  EXPECT_EQ(redirect->get_header_value("Location").rfind(live.url() + "/pictures/" + bob.id, 0), 0u);

  // Unknown but well-formed ids get 404, malformed ids and out-of-range sizes get 400. Width 0 and
  // 513 lie outside the accepted range. In the last row %2F is an encoded slash, so the name would
  // point at something one folder up; it is answered like any picture that does not exist.
  struct Bad {
    std::string path;
    int status;
  } bad[] = {{"/graph/999999999999999/picture?redirect=false", 404},
             {"/graph/abc/picture?redirect=false", 400},
             {"/graph/me/picture?width=0&redirect=false", 400},
             {"/graph/me/picture?width=513&redirect=false", 400},
             {"/graph/me/picture?height=-4&redirect=false", 400},
             {"/graph/me/picture?type=huge&redirect=false", 400},
             {"/pictures/999999999999999.png", 404},
             {"/pictures/" + ada.id + ".png?width=99999", 400},
             {"/pictures/..%2Fsocial.db.png", 404}};
  for (const Bad& b : bad) {
    auto res = http.Get(b.path.c_str(), Bearer(ada.token));
    ASSERT_TRUE(res) << b.path;
    EXPECT_EQ(res->status, b.status) << b.path;
  }
}

TEST(SocialService, PngWriterMatchesTheFormatsChecksums) {
  // CRC-32 of "IEND" is fixed by the format.
  EXPECT_EQ(social::Crc32(reinterpret_cast<const uint8_t*>("IEND"), 4), 0xae426082u);
  // Big enough for several stored deflate blocks.
  std::vector<uint8_t> rgb(300 * 300 * 3);
  // The cast wraps at 256. A row is 900 bytes, so each row starts 6300 mod 256 = 156 above the
  // previous one, and rows that were swapped or shifted by one would show up in the comparison.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);
  const std::string png = social::EncodePng(300, 300, rgb);
  SDL_Surface* s = IMG_Load_RW(SDL_RWFromConstMem(png.data(), static_cast<int>(png.size())), 1);
  ASSERT_NE(s, nullptr) << IMG_GetError();
  // The decoder may choose its own pixel layout, so the surface is brought to plain R, G, B bytes
  // before being compared with the input.
  SDL_Surface* rgb24 = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB24, 0);
  ASSERT_NE(rgb24, nullptr);
  bool same = true;
  // Compared row by row because a surface's pitch may include padding beyond the 900 bytes of
  // pixels. The loop stops at the first row that differs.
  for (int y = 0; y < 300 && same; ++y)
    same = std::memcmp(static_cast<uint8_t*>(rgb24->pixels) + y * rgb24->pitch, &rgb[y * 900], 900) == 0;
  EXPECT_TRUE(same) << "the decoded pixels differ from the encoded ones";
  SDL_FreeSurface(rgb24);
  SDL_FreeSurface(s);
}

// A server with four signed-in players, made anew for each test. Members are initialised in the
// order they are declared, so live has to come first: the sessions and the client are all obtained
// from it. The sign-in order Ann, Bob, Cid, Dan is also what the friends test expects back.
struct SocialAppRequests : ::testing::Test {
  LiveSocial live;
  LiveSocial::Session ann = live.SignIn("Ann"), bob = live.SignIn("Bob"), cid = live.SignIn("Cid"),
                      dan = live.SignIn("Dan");
  httplib::Client http = live.client();

  httplib::Result Send(const json& body, const std::string& token) {
    return http.Post("/apprequests", Bearer(token), body.dump(), "application/json");
  }
  // The node is whatever follows /graph/. For an app request it is the request id, an underscore
  // and the recipient's id, which names that one recipient's copy.
  httplib::Result Read(const std::string& node, const std::string& token) {
    return http.Get(("/graph/" + node).c_str(), Bearer(token));
  }
};

TEST_F(SocialAppRequests, RecipientsReadTheirCopyOnceAndDeleteIt) {
  // Bob is listed twice while max_recipients is 2. The request is accepted because repeated
  // recipients are merged before they are counted, and the answer names Bob and Cid once each in
  // the order given.
  auto sent = Send({{"message", "Lets play Carrom private match"},
                    {"to", {bob.id, cid.id, bob.id}},
                    {"max_recipients", 2},
                    {"data", "ROOM42"},
                    {"title", "Private Match"}},
                   ann.token);
  ASSERT_TRUE(sent);
  ASSERT_EQ(sent->status, 200) << sent->body;
  const std::string request = Body(sent)["request"];
  EXPECT_TRUE(AllDigits(request));
  EXPECT_EQ(Body(sent)["to"], bob.id + "," + cid.id);

  auto copy = Read(request + "_" + bob.id, bob.token);
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->status, 200) << copy->body;
  json j = Body(copy);
  EXPECT_EQ(j["id"], request + "_" + bob.id);
  EXPECT_EQ(j["data"], "ROOM42");
  EXPECT_EQ(j["message"], "Lets play Carrom private match");
  EXPECT_EQ(j["title"], "Private Match");
  EXPECT_EQ(j["from"]["id"], ann.id);
  EXPECT_EQ(j["to"]["id"], bob.id);

  // The incoming list gives the address a notification opens the game with.
  auto incoming = http.Get("/graph/me/apprequests", Bearer(bob.token));
  ASSERT_TRUE(incoming);
  ASSERT_EQ(Body(incoming)["data"].size(), 1u);
  EXPECT_EQ(Body(incoming)["data"][0]["app_link"],
            live.url() + "/applink?request_ids=" + request + "&ref=notif");

  // Only the sender and that recipient see a copy.
  EXPECT_EQ(Read(request + "_" + bob.id, dan.token)->status, 404);
  EXPECT_EQ(Read(request + "_" + bob.id, cid.token)->status, 404);
  EXPECT_EQ(Read(request + "_" + dan.id, dan.token)->status, 404);
  EXPECT_EQ(Read(request + "_" + bob.id, ann.token)->status, 200);
  EXPECT_EQ(Read(request + "_" + bob.id, "")->status, 401);
  EXPECT_EQ(Read(request + "_x", bob.token)->status, 400);

  // Dan's refused attempt must leave the copy in place, which Bob's successful delete right after
  // it proves. Deleting again gives 404, and only Bob's copy goes. The last check aims at a
  // player's node, which cannot be deleted at all: 405.
  EXPECT_EQ(http.Delete(("/graph/" + request + "_" + bob.id).c_str(), Bearer(dan.token))->status, 404);
  auto gone = http.Delete(("/graph/" + request + "_" + bob.id).c_str(), Bearer(bob.token));
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 200);
  EXPECT_EQ(Body(gone), json({{"success", true}}));
  EXPECT_EQ(Read(request + "_" + bob.id, bob.token)->status, 404);
  EXPECT_EQ(http.Delete(("/graph/" + request + "_" + bob.id).c_str(), Bearer(bob.token))->status, 404);
  EXPECT_EQ(Read(request + "_" + cid.id, cid.token)->status, 200) << "another recipient's copy stays";
  EXPECT_EQ(http.Delete(("/graph/" + bob.id).c_str(), Bearer(bob.token))->status, 405);
}

TEST_F(SocialAppRequests, AnInvitationWithoutDataCarriesNone) {
  auto sent = Send({{"message", "Download Quillfen"}, {"to", {bob.id}}}, ann.token);
  ASSERT_TRUE(sent);
  ASSERT_EQ(sent->status, 200) << sent->body;
  // Optional fields that were not sent must be absent from the copy, not present as empty or null
  // values.
  json copy = Body(Read(std::string(Body(sent)["request"]) + "_" + bob.id, bob.token));
  EXPECT_FALSE(copy.contains("data")) << copy;
  EXPECT_FALSE(copy.contains("title")) << copy;
}

TEST_F(SocialAppRequests, BadRequestsAreRefusedAndStoreNothing) {
  // A valid request that each row below spoils in one way. It is sent unchanged only with tokens
  // that must be refused, so the store has to stay empty throughout.
  const json good = {
      {"message", "Download Quillfen"}, {"to", {bob.id}}, {"max_recipients", 2}, {"data", "invite"}};
  // Copies the valid request and changes one key; a null value removes the key instead of setting
  // it to null.
  auto with = [&](const char* key, json value) {
    json b = good;
    if (value.is_null())
      b.erase(key);
    else
      b[key] = value;
    return b;
  };
  // Recipient ids must be JSON strings, so the number 42 is refused as well as "../x". The rows
  // for 51 recipients, 1001 message letters and 101 title letters each step past a limit. Where
  // one of two recipients is unknown the whole request fails, with no copy for the known one.
  struct Case {
    const char* what;
    json body;
    std::string token;
    int status;
  } cases[] = {
      {"no token", good, "", 401},
      {"unknown token", good, std::string(64, 'a'), 401},
      {"no recipients", with("to", nullptr), ann.token, 400},
      {"empty recipients", with("to", json::array()), ann.token, 400},
      {"recipients not a list", with("to", bob.id), ann.token, 400},
      {"a recipient not an id", with("to", {bob.id, "../x"}), ann.token, 400},
      {"a recipient a number", with("to", {42}), ann.token, 400},
      {"an unknown recipient", with("to", {bob.id, "123456789012345"}), ann.token, 400},
      {"the sender among them", with("to", {ann.id}), ann.token, 400},
      {"more than the maximum", with("to", {bob.id, cid.id, dan.id}), ann.token, 400},
      {"maximum zero", with("max_recipients", 0), ann.token, 400},
      {"maximum above the service's", with("max_recipients", 51), ann.token, 400},
      {"maximum not a number", with("max_recipients", "2"), ann.token, 400},
      {"no message", with("message", nullptr), ann.token, 400},
      {"empty message", with("message", ""), ann.token, 400},
      {"message not text", with("message", 5), ann.token, 400},
      {"message too long", with("message", std::string(1001, 'm')), ann.token, 400},
      {"data not text", with("data", json::object()), ann.token, 400},
      {"title too long", with("title", std::string(101, 't')), ann.token, 400},
  };
  for (const Case& c : cases) {
    auto res = Send(c.body, c.token);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what << ": " << res->body;
  }
  auto notJson = http.Post("/apprequests", Bearer(ann.token), "{", "application/json");
  ASSERT_TRUE(notJson);
  EXPECT_EQ(notJson->status, 400);
  // Both ends are checked: no request was recorded, and Bob, who is named in most of the rows,
  // finds nothing in his incoming list.
  EXPECT_EQ(live.server.store().RequestCount(), 0);
  EXPECT_EQ(Body(http.Get("/graph/me/apprequests", Bearer(bob.token)))["data"].size(), 0u);
}

TEST_F(SocialAppRequests, FriendsAreTheOtherUsers) {
  auto res = http.Get("/graph/me/friends", Bearer(bob.token));
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  std::vector<std::string> ids;
  // The parsed answer is kept in a variable because the loop walks a part of it. Looping over
  // Body(res)["data"] directly would leave that part dangling once the temporary is destroyed.
  const json friends = Body(res);
  for (const json& f : friends["data"]) ids.push_back(f["id"]);
  // Everyone except the caller, in the order they signed in. With offset=1 Ann is skipped, so
  // limit=1 returns Cid alone.
  EXPECT_EQ(ids, (std::vector<std::string>{ann.id, cid.id, dan.id}));
  EXPECT_EQ(Body(http.Get("/graph/me/friends?limit=1&offset=1", Bearer(bob.token)))["data"][0]["id"], cid.id);
  EXPECT_EQ(http.Get("/graph/me/friends?limit=x", Bearer(bob.token))->status, 400);
  EXPECT_EQ(http.Get("/graph/me/friends")->status, 401);
}

TEST(SocialService, SharesArePostedOrRefused) {
  LiveSocial live;
  auto ada = live.SignIn("Ada");
  auto http = live.client();
  const json good = {{"link", "https://kelvara.example/play"},
                     {"title", "Quillfen"},
                     {"description", "Download Now!"},
                     {"picture", "https://kelvara.example/share.png"}};
  auto res = http.Post("/share", Bearer(ada.token), good.dump(), "application/json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(Body(res)["posted"], true);
  EXPECT_EQ(live.server.store().PostCount(), 1);
  // The rows with a second field keep an acceptable link, so it is the picture or the title that
  // causes the refusal. Only http-style links count: a file: address is refused.
  struct Case {
    const char* what;
    json body;
    std::string token;
    int status;
  } cases[] = {
      {"no token", good, "", 401},
      {"no link", json{{"title", "x"}}, ada.token, 400},
      {"not a web link", json{{"link", "file:///etc/passwd"}}, ada.token, 400},
      {"a link with a space", json{{"link", "https://a b"}}, ada.token, 400},
      {"a picture that is no link", json{{"link", "https://a.example"}, {"picture", "x"}}, ada.token, 400},
      {"a title not text", json{{"link", "https://a.example"}, {"title", 1}}, ada.token, 400},
  };
  for (const Case& c : cases) {
    auto bad = http.Post("/share", Bearer(c.token), c.body.dump(), "application/json");
    ASSERT_TRUE(bad) << c.what;
    EXPECT_EQ(bad->status, c.status) << c.what;
  }
  // Still the one share posted before the table, so no refused share was stored.
  EXPECT_EQ(live.server.store().PostCount(), 1);
}

TEST(SocialService, StorageIsPrivateAndOutlivesARestart) {
  const std::string dir = social_test::MakeTempDir("social-restart");
  LiveSocial::Session ada;
  {
    LiveSocial live(dir);
    ada = live.SignIn("Ada");
    struct stat st {};
    ASSERT_EQ(::stat((dir + "/social.db").c_str(), &st), 0);
    // The mask keeps only the permission bits. 0600 lets the owner read and write and shuts out
    // group and others, which matters because the database holds the sessions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    live.dir.clear();  // keep the folder for the second run
  }
  LiveSocial again(dir);
  // The token was issued by the first run, so the second can recognise it only from what is on
  // disk.
  EXPECT_EQ(again.Owner(ada.token), ada.id);
  EXPECT_EQ(again.SignIn("Ada").id, ada.id);
}

TEST(SocialService, LogsOneLinePerRequestWithoutTokens) {
  LiveSocial live;
  // Called for its side effect: it empties the list of recent lines, so that the count below
  // starts with this test's own requests.
  eng::Log::TakeRecent();
  auto ada = live.SignIn("Ada");
  live.Owner(ada.token);
  live.client().Get("/graph/me?fields=first_name", Bearer(ada.token));
  // The server writes its line on its own thread, possibly just after the answer has arrived.
  std::vector<std::string> lines;
  int requests = 0;
  // Three requests were made: sign-in, token check and graph. The loop polls every 5 ms until
  // three lines starting with "social " have been seen, and gives up after five seconds so that a
  // missing line fails the test instead of hanging it.
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       requests < 3 && std::chrono::steady_clock::now() < deadline;) {
    for (const std::string& l : eng::Log::TakeRecent()) {
      requests += l.rfind("social ", 0) == 0;
      lines.push_back(l);
    }
    if (requests < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (const std::string& l : lines) EXPECT_EQ(l.find(ada.token), std::string::npos) << l;
  EXPECT_EQ(requests, 3);
  // The whole line must match: method, path and status, with no query string after the path.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "social GET /token 200"), lines.end());
}

TEST(SocialConfig, ParsesTheFileAndRefusesBadOnes) {
  social::SocialConfig c;
  std::string error;
  ASSERT_TRUE(
      social::LoadSocialConfig(std::string(KELVARA_SOURCE_DIR) + "/config/kelvara-social.json", c, error))
      << error;
  EXPECT_EQ(c.port, 7712);
  // Port 0 is accepted here, and the trailing slash of publicUrl is dropped, so paths such as
  // "/pictures/" can be appended without doubling it.
  ASSERT_TRUE(social::ParseSocialConfigJson(
      R"({"port": 0, "publicUrl": "http://social.example/", "maxRecipients": 5, "database": "/tmp/x.db"})", c,
      error));
  EXPECT_EQ(c.publicUrl, "http://social.example");
  EXPECT_EQ(c.maxRecipients, 5);
  // Besides wrong types and out-of-range numbers, an unknown key is an error: "prot" is reported
  // instead of leaving the default port silently in force.
  const char* bad[] = {"",
                       "[]",
                       R"({"port": "seven"})",
                       R"({"port": 70000})",
                       R"({"prot": 7712})",
                       R"({"database": ""})",
                       R"({"publicUrl": "social.example"})",
                       R"({"maxRecipients": 0})",
                       R"({"threads": 0})",
                       R"({"logLevel": "loud"})"};
  for (const char* text : bad) {
    // A fresh config per text, so that the last check can compare with the defaults. A refused
    // file must not leave its port behind, which matters most for 70000, a proper number that
    // fails only on its range.
    social::SocialConfig untouched;
    std::string why;
    EXPECT_FALSE(social::ParseSocialConfigJson(text, untouched, why)) << text;
    EXPECT_FALSE(why.empty()) << text;
    EXPECT_EQ(untouched.port, social::SocialConfig{}.port) << text;
  }
}

TEST(SocialConfig, CommandLineOverridesTheFile) {
  const std::string dir = social_test::MakeTempDir("social-cfg");
  const std::string path = dir + "/c.json";
  // The file and the command line disagree on the port, 9100 against 9200, and the command line
  // wins. maxRecipients is set only in the file and must survive the override.
  std::ofstream(path) << R"({"port": 9100, "maxRecipients": 3})";
  auto cl = social::ParseCommandLine({"--config", path, "--port", "9200", "--listen", "0.0.0.0"});
  ASSERT_TRUE(cl.error.empty()) << cl.error;
  EXPECT_EQ(cl.config.port, 9200);
  EXPECT_EQ(cl.config.listen, "0.0.0.0");
  EXPECT_EQ(cl.config.maxRecipients, 3);
  EXPECT_TRUE(social::ParseCommandLine({"--help"}).help);
  // 65536 is one above the highest port. An option without its value, an unknown option and a
  // config path that does not exist are all errors; none of them falls back to a default.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--port", "x"},
                                             {"--port", "65536"},
                                             {"--port"},
                                             {"--listen", ""},
                                             {"--what"},
                                             {"--config", dir + "/none"}})
    EXPECT_FALSE(social::ParseCommandLine(args).error.empty()) << args[0];
  std::filesystem::remove_all(dir);
}

TEST(SocialConfig, TheProgramExitsNonZeroOnABadConfig) {
  const std::string dir = social_test::MakeTempDir("social-badcfg");
  const std::string path = dir + "/c.json";
  std::ofstream(path) << R"({"port": "seven"})";
  // says is text the program must print, so that whoever starts it learns which setting or file is
  // at fault.
  struct Case {
    std::string args;
    std::string says;
  } cases[] = {{"--config '" + path + "'", "\"port\""},
               {"--port nine", "--port"},
               {"--config '" + dir + "/none.json'", "cannot be read"}};
  for (const Case& c : cases) {
    // popen captures standard output only, so 2>&1 adds the error stream to it. Reading continues
    // until the program closes its output, which means it has to exit on the bad config and not
    // start serving.
    FILE* p = popen((std::string("'") + KELVARA_SOCIAL_BINARY + "' " + c.args + " 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    // pclose returns the wait status, which is 0 only after a normal exit with code 0.
    EXPECT_NE(pclose(p), 0) << c.args;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
