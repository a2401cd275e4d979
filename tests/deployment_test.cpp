#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/config/DeploymentSettings.h"
#include "profile/FacebookLogin.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

class DeploymentFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "kelvara-deploy-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/kelvara.json";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  DeploymentLoadResult LoadText(const std::string& text) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
    return LoadDeploymentSettings(path_);
  }
  std::string dir_;
  std::string path_;
};

TEST_F(DeploymentFile, ShippedFileEqualsTheDefaults) {
  const std::string shipped = DefaultDeploymentSettingsPath();
  ASSERT_TRUE(fs::exists(shipped)) << shipped;
  const DeploymentLoadResult r = LoadDeploymentSettings(shipped);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.warnings.empty());
  // The shipped file holds the backend's keys, which the code does not know.
  EXPECT_EQ(r.settings.backendPublicKey, "7c19d0e45b2af6830d9e1c47a5b2f608");
  EXPECT_EQ(r.settings.backendPrivateKey, "e3a8b6f1092d4c75b8e0f2a9c6d14e37");
  DeploymentSettings defaults;
  EXPECT_TRUE(defaults.backendPublicKey.empty());
  EXPECT_TRUE(defaults.backendPrivateKey.empty());
  defaults.backendPublicKey = r.settings.backendPublicKey;
  defaults.backendPrivateKey = r.settings.backendPrivateKey;
  EXPECT_EQ(r.settings, defaults);
  // Every key is spelled out in the file, in the order the game writes it.
  std::ifstream in(shipped, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), DeploymentSettingsToJson(defaults));
}

TEST(DeploymentDefaults, AreAWorkingSetupWithoutTheBackendKeys) {
  const DeploymentSettings d;
  EXPECT_TRUE(d.backendPublicKey.empty());
  EXPECT_TRUE(d.backendPrivateKey.empty());
  EXPECT_EQ(d.version, "1.6");
  EXPECT_DOUBLE_EQ(d.AppVersionNumber(), 1.6);
  EXPECT_LT(d.MarketAndroidVersion, d.AppVersionNumber());  // the shipped game is not forced to update
  EXPECT_EQ(d.roomsHost, "127.0.0.1");
  EXPECT_EQ(d.backendEndpoint.rfind("http://127.0.0.1:", 0), 0u);
  EXPECT_FALSE(d.SHARE_URL.empty());
  EXPECT_FALSE(d.packagname.empty());
  EXPECT_EQ(kel::FacebookLogin::SHARE_URL(), Deployment().SHARE_URL);
  EXPECT_EQ(d.StoreLink(), d.StoreLinkFor(d.packagname));
  EXPECT_NE(d.StoreLink().find(d.packagname), std::string::npos);
}

TEST_F(DeploymentFile, MissingFileGivesTheDefaults) {
  const DeploymentLoadResult r = LoadDeploymentSettings(dir_ + "/nothing-here.json");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.settings, DeploymentSettings());
}

TEST_F(DeploymentFile, PartialFileKeepsTheOtherDefaults) {
  const DeploymentLoadResult r =
      LoadText("{\n  \"roomsPort\": 9100,\n  \"SHARE_URL\": \"https://x.example/\"\n}\n");
  ASSERT_TRUE(r.ok) << r.error;
  DeploymentSettings want;
  want.roomsPort = 9100;
  want.SHARE_URL = "https://x.example/";
  EXPECT_EQ(r.settings, want);
}

TEST_F(DeploymentFile, MalformedFileNamesTheFileAndTheLine) {
  struct Case {
    const char* text;
    const char* where;
  };
  const Case cases[] = {
      {"{\n  \"version\": \"1.6\",\n  \"roomsPort\": 77x10\n}\n", "line 3, column"},
      {"{\n  \"version\": \"1.6\",\n  \"SHARE_URL\": nope,\n}\n",
       "line 3, column 17"},  // where "null" stops matching
      {"{\n  \"version\": \"1.6\",\n  \"roomsPort\": 7710,\n}\n", "line 4, column 1"},  // trailing comma
      {"{\n  \"version\": \"1.6\"\n", "line 3"},                                        // cut short
      {"", "line 1"},
  };
  for (const Case& c : cases) {
    const DeploymentLoadResult r = LoadText(c.text);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_NE(r.error.find(path_), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(c.where), std::string::npos) << r.error;
    EXPECT_EQ(r.settings, DeploymentSettings());  // nothing half-loaded
  }
}

TEST_F(DeploymentFile, WrongTypeNamesTheKey) {
  struct Case {
    const char* json;
    const char* key;
  };
  const Case cases[] = {
      {R"({"roomsPort": "7710"})", "\"roomsPort\""},
      {R"({"roomsPort": 7710.5})", "\"roomsPort\""},
      {R"({"version": 1.6})", "\"version\""},
      {R"({"MarketAndroidVersion": "0.9"})", "\"MarketAndroidVersion\""},
      {R"({"moreGames": ["com.a", 2]})", "\"moreGames\""},
      {R"({"SHARE_URL": null})", "\"SHARE_URL\""},
  };
  for (const Case& c : cases) {
    const DeploymentLoadResult r = LoadText(c.json);
    EXPECT_FALSE(r.ok) << c.json;
    EXPECT_NE(r.error.find(c.key), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(path_), std::string::npos) << r.error;
  }
  EXPECT_FALSE(LoadText("[1, 2]").ok);  // not an object of settings
}

TEST_F(DeploymentFile, UnknownKeysWarnAndAreIgnored) {
  const DeploymentLoadResult r = LoadText(R"({"roomsPortt": 1, "roomsPort": 9000})");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_NE(r.warnings[0].find("roomsPortt"), std::string::npos);
  EXPECT_EQ(r.settings.roomsPort, 9000);
}

TEST_F(DeploymentFile, VersionMustReadAsADecimalNumber) {
  struct Case {
    const char* version;
    bool ok;
    double number;
  };
  const Case cases[] = {
      {"1.6", true, 1.6}, {"2", true, 2.0}, {"10.25", true, 10.25}, {"1.6.2", false, 0},
      {"v1.6", false, 0}, {"", false, 0},   {"1.", false, 0},       {".5", false, 0},
      {"1,6", false, 0},  {"-1", false, 0}, {" 1.6", false, 0},
  };
  for (const Case& c : cases) {
    const DeploymentLoadResult r = LoadText(std::string(R"({"version": ")") + c.version + "\"}");
    EXPECT_EQ(r.ok, c.ok) << c.version << ": " << r.error;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(r.settings.AppVersionNumber(), c.number) << c.version;
    } else {
      EXPECT_NE(r.error.find("\"version\""), std::string::npos) << r.error;
    }
    DeploymentSettings s;
    s.version = c.version;
    EXPECT_DOUBLE_EQ(s.AppVersionNumber(), c.number) << c.version;
  }
}

TEST_F(DeploymentFile, ValuesWhoseFormMattersAreChecked) {
  struct Case {
    const char* json;
    const char* key;
  };
  const Case cases[] = {
      {R"({"roomsPort": 0})", "roomsPort"},
      {R"({"roomsPort": 70000})", "roomsPort"},
      {R"({"backendPublicKey": "7C19D0E45B2AF6830D9E1C47A5B2F608"})", "backendPublicKey"},
      {R"({"backendPrivateKey": "e3a8b6f1092d4c75b8e0f2a9c6d14e3"})", "backendPrivateKey"},
      {R"({"backendEndpoint": "127.0.0.1:7711"})", "backendEndpoint"},
      {R"({"socialEndpoint": "ftp://127.0.0.1:7712"})", "socialEndpoint"},
      {R"({"socialEndpoint": " "})", "socialEndpoint"},
  };
  for (const Case& c : cases) {
    const DeploymentLoadResult r = LoadText(c.json);
    EXPECT_FALSE(r.ok) << c.json;
    EXPECT_NE(r.error.find(c.key), std::string::npos) << r.error;
  }
  // An empty endpoint is a deployment without that service, not a mistake.
  const DeploymentLoadResult none = LoadText(R"({"backendEndpoint": "", "socialEndpoint": ""})");
  ASSERT_TRUE(none.ok) << none.error;
  EXPECT_EQ(none.settings.backendEndpoint, "");
  EXPECT_EQ(none.settings.socialEndpoint, "");
}

TEST_F(DeploymentFile, ThePrivateKeyIsNeverPrinted) {
  const std::string secret = "0123456789abcdef0123456789abcdef";
  const std::string bad = "0123456789ABCDEF0123456789abcdef";
  DeploymentLoadResult r = LoadText(R"({"backendPrivateKey": ")" + secret + "\"}");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.settings.backendPrivateKey, secret);
  const std::string line = DeploymentSettingsForLog(r.settings);
  EXPECT_EQ(line.find(secret), std::string::npos);
  EXPECT_NE(line.find(r.settings.backendPublicKey), std::string::npos);  // the rest is there
  // An error about a bad key doesn't echo it either.
  r = LoadText(R"({"backendPrivateKey": ")" + bad + "\"}");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.find(bad), std::string::npos) << r.error;
}

TEST(DeploymentSettingsRoundTrip, WrittenTextLoadsBackEqual) {
  DeploymentSettings s;
  s.roomsPort = 12000;
  s.moreGames = {};
  s.MarketAndroidVersion = 1.25;
  s.packagname = "com.other.game";
  const std::string dir = ::testing::TempDir();
  const std::string path = dir + "kelvara-roundtrip.json";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << DeploymentSettingsToJson(s);
  const DeploymentLoadResult r = LoadDeploymentSettings(path);
  std::remove(path.c_str());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.settings, s);
  EXPECT_EQ(r.settings.StoreLink(), "https://store.example/details?id=com.other.game");
}

TEST(DeploymentInstall, TheInstalledSettingsAreTheOnesInForce) {
  const DeploymentSettings before = Deployment();
  DeploymentSettings s;
  s.SHARE_URL = "https://elsewhere.example/";
  InstallDeploymentSettings(s);
  EXPECT_EQ(kel::FacebookLogin::SHARE_URL(), "https://elsewhere.example/");
  InstallDeploymentSettings(before);
}

}  // namespace
