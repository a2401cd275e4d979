/*
 * Checks how command-line arguments turn into options without starting the program. Parse passes a
 * list to ParseOptions, and each test reads either the filled options or the error text, which
 * names the refused argument.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/Options.h"
#include "platform/time/LocalClock.h"

using kel::ParseOptions;

namespace {

// Adds a program name in front, because ParseOptions takes a list shaped like the one main gets.
kel::ParseResult Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "kelvara");
  return ParseOptions(int(args.size()), args.data());
}

TEST(Options, ReadsEveryFlag) {
  // A value may be the next argument or follow an equals sign, as with --config. The link keeps
  // the equals sign inside it.
  auto r = Parse({"--headless", "--scene", "CarromOffline", "--script", "s.jsonl", "--seed", "7", "--now",
                  "2026-12-22T10:00:00", "--prefs", "/tmp/p.db", "--config=c.json", "--size", "800x600",
                  "--app-link", "https://kelvara.example/?request_ids=12"});
  ASSERT_TRUE(r.options) << r.error;
  const auto& o = *r.options;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.scene, "CarromOffline");
  EXPECT_EQ(o.script, "s.jsonl");
  EXPECT_EQ(o.seed, 7u);
  EXPECT_EQ(o.nowTicks, eng::TicksFromCivil(2026, 12, 22, 10, 0, 0));
  EXPECT_EQ(o.prefsPath, "/tmp/p.db");
  EXPECT_EQ(o.configPath, "c.json");
  EXPECT_EQ(o.appLink, "https://kelvara.example/?request_ids=12");
  EXPECT_EQ(o.width, 800);
  EXPECT_EQ(o.height, 600);
}

TEST(Options, DefaultsOpenTheMenuInAPortraitWindow) {
  auto r = Parse({});
  ASSERT_TRUE(r.options);
  EXPECT_FALSE(r.options->headless);
  EXPECT_EQ(r.options->scene, "");
  EXPECT_EQ(r.options->script, "-");
  EXPECT_EQ(r.options->width, 540);
  EXPECT_EQ(r.options->height, 960);
}

TEST(Options, RejectsBadInputWithAMessage) {
  struct Case {
    std::vector<const char*> args;
    const char* mentions;
  };
  // A size of 10x10 is well formed but still refused, and an empty value after --app-link= is
  // refused like a missing one.
  const Case cases[] = {
      {{"--fullscreen"}, "unknown option --fullscreen"},
      {{"--scene"}, "--scene"},
      {{"--seed", "-1"}, "--seed"},
      {{"--seed", "12x"}, "--seed"},
      {{"--now", "2026-13-01T00:00:00"}, "--now"},
      {{"--size", "100"}, "--size"},
      {{"--size", "10x10"}, "--size"},
      {{"scene"}, "unknown option scene"},
      {{"--app-link"}, "--app-link"},
      {{"--app-link="}, "--app-link"},
  };
  for (const auto& c : cases) {
    auto r = Parse(c.args);
    EXPECT_FALSE(r.options) << c.args[0];
    EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
  }
}

}  // namespace
