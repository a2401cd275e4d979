// The computer opponent, side by side in one run:
//   think       each level's think time on one thread over a fixed set of boards (the break,
//               mid-game boards played out with seeded shots, the queen open, endgames), median
//               and worst; the target is Hard within a second on one core:
//               "computer_think ratio <Hard worst / 1000 ms>"; and Hard on four threads;
//   sims        the search's simulated shots a second against what bare physics allows: its shots'
//               steps to rest times Box2D's cost per step of the same bodies, both counted and
//               timed at Box2D's step while the search runs: "computer_sims ratio <bare bound /
//               search>", how many times slower than bare physics the search is, 1 being no
//               overhead; beside it the bare Box2D world of bench/board_sim (BareBoard.h) on the
//               shots the levels chose;
//   tournament  seeded headless matches of the real game, computer against computer, seats
//               swapped in half of them: Hard against Easy (target: 9 wins of 10), Hard against
//               Medium, Medium against Easy, and each level's share of turns that pocket at least
//               one of its own pieces: "computer_tournament ratio <Hard's wins against Easy / 9>".
// Options: --matches N (matches per pairing, default 10; 0 skips the tournament), --jobs N (games
// at once), --cap S (seconds of wall clock a match may take).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BareBoard.h"
#include "ai/ShotSearch.h"
#include "sim/BoardLayout.h"
#include "sim/BoardSim.h"
#include "sim/BoardTunables.h"

extern char** environ;

namespace {

using namespace kel;
using ai::Side;
using Clock = std::chrono::steady_clock;
namespace kb = kel::board;
namespace fs = std::filesystem;

constexpr int B = PieceColors::BLACK, W = PieceColors::WHITE, Q = PieceColors::RED;
constexpr int kWinscore = 9;  // nine pieces each

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Box2D steps taken by this program's worlds, the search's own boards among them, and the time
// spent in them, while `g_countSteps` is on (counted below).
std::atomic<bool> g_countSteps{false};
std::atomic<long> g_worldSteps{0};
std::atomic<long long> g_stepNanos{0};

// ---- The boards ----

// A board of these pieces with both strikers waiting on their baselines' centres.
sim::Snapshot BoardOf(const std::vector<PieceSpot>& pieces) {
  sim::Layout l;
  l.pieces = pieces;
  l.strikers = {{{0, -kb::kBaselineY}, -kb::kBaselineY}, {{0, kb::kBaselineY}, kb::kBaselineY}};
  return sim::BoardSim(l).TakeSnapshot();
}

std::vector<PieceSpot> PiecesOf(const sim::BoardSim& board) {
  std::vector<PieceSpot> out;
  for (int id = 0; id < board.bodyCount(); ++id) {
    const sim::BodyState& b = board.body(id);
    if (b.present && b.inPlay && b.kind == sim::Kind::Piece)
      out.push_back({b.pos, static_cast<int>(b.color)});
  }
  return out;
}

int CountOf(const std::vector<PieceSpot>& pieces, int suit) {
  return static_cast<int>(
      std::count_if(pieces.begin(), pieces.end(), [&](const PieceSpot& p) { return p.suit == suit; }));
}

struct Position {
  std::string name;
  ai::SearchInput input;
};

// White plays from the bottom and black from the top, as in the match; the scores are the pieces
// each has pocketed, and the queen, once gone, is covered.
ai::SearchInput InputFor(const std::vector<PieceSpot>& pieces, Side side) {
  ai::SearchInput in;
  in.board = BoardOf(pieces);
  in.side = side;
  const bool bottom = side == Side::Bottom;
  const PieceColors::Color own = bottom ? PieceColors::WHITE : PieceColors::BLACK;
  const PieceColors::Color theirs = bottom ? PieceColors::BLACK : PieceColors::WHITE;
  in.striker = {own, kWinscore - CountOf(pieces, own), false};
  in.other = {theirs, kWinscore - CountOf(pieces, theirs), false};
  in.queenAcquired = CountOf(pieces, Q) == 0;
  in.winscore = kWinscore;
  in.strikerTestedFirst = bottom;
  return in;
}

// The break, then a game played out from it by Medium's seeded shots, the sides taking turns; the
// board is kept after some of the shots. What the pockets took stays out (no fouls are paid back).
std::vector<Position> MidGames() {
  const int keep[] = {1, 2, 4, 6, 9, 13};
  std::vector<Position> out;
  std::vector<PieceSpot> pieces = TournamentLayout();
  for (int shot = 0; shot < keep[std::size(keep) - 1]; ++shot) {
    const Side side = shot % 2 == 0 ? Side::Bottom : Side::Top;
    const ai::SearchInput in = InputFor(pieces, side);
    const ai::SearchResult r = ai::FindShot(in, ai::MediumLevel(), 1000 + shot);
    sim::BoardSim board(in.board);
    board.Shoot(ai::ToShot(r.shot, ai::StrikerOf(in.board, side)));
    board.StepUntilRest();
    std::vector<PieceSpot> next = PiecesOf(board);
    if (CountOf(next, W) == 0 || CountOf(next, B) == 0) break;  // that would be the end
    pieces = next;
    if (std::find(std::begin(keep), std::end(keep), shot + 1) != std::end(keep)) {
      const Side onTurn = (shot + 1) % 2 == 0 ? Side::Bottom : Side::Top;
      out.push_back(
          {"after " + std::to_string(shot + 1) + " shots (" + std::to_string(pieces.size()) + " pieces)",
           InputFor(pieces, onTurn)});
    }
  }
  return out;
}

std::vector<Position> Positions() {
  std::vector<Position> out;
  out.push_back({"the break", InputFor(TournamentLayout(), Side::Bottom)});
  for (Position& p : MidGames()) out.push_back(std::move(p));
  // The queen alone in the open before the top right pocket, white's pieces in a clump.
  out.push_back({"queen open", InputFor({{{1.3f, 1.4f}, Q},
                                         {{-0.3f, 0.2f}, W},
                                         {{-0.07f, 0.2f}, W},
                                         {{-0.185f, 0.4f}, W},
                                         {{0.4f, -0.6f}, W},
                                         {{-1.2f, 0.9f}, B},
                                         {{0.7f, 0.3f}, B},
                                         {{0.1f, 1.2f}, B},
                                         {{-0.9f, -0.4f}, B},
                                         {{1.6f, -0.2f}, B}},
                                        Side::Bottom)});
  out.push_back({"endgame, one own piece",
                 InputFor({{{-0.8f, 0.9f}, W}, {{0.5f, 0.4f}, B}, {{-0.3f, -0.5f}, B}, {{1.4f, 1.1f}, B}},
                          Side::Bottom)});
  out.push_back({"endgame, two own pieces", InputFor({{{0.6f, -1.0f}, B},
                                                      {{-1.5f, -0.3f}, B},
                                                      {{0.2f, 0.3f}, W},
                                                      {{-0.6f, 0.8f}, W},
                                                      {{1.1f, -1.6f}, W}},
                                                     Side::Top)});
  // The last own piece and the queen: the queen must go first.
  out.push_back({"endgame, own piece and queen",
                 InputFor({{{0.9f, 1.0f}, W}, {{-0.4f, 0.6f}, Q}, {{0.3f, -0.2f}, B}, {{-1.1f, -0.9f}, B}},
                          Side::Bottom)});
  out.push_back({"endgame, two own pieces and queen", InputFor({{{-1.8f, 1.2f}, W},
                                                                {{1.0f, -0.4f}, W},
                                                                {{0.0f, 0.5f}, Q},
                                                                {{0.7f, 1.5f}, B},
                                                                {{-0.5f, -1.0f}, B},
                                                                {{1.9f, 0.6f}, B}},
                                                               Side::Bottom)});
  return out;
}

// Every piece on the playing surface and none on another.
bool Sound(const sim::Snapshot& board) {
  std::vector<eng::Vec2> at;
  for (const sim::BodyState& b : board.bodies)
    if (b.present && b.inPlay && b.kind == sim::Kind::Piece) at.push_back(b.pos);
  const float edge = kb::kHalfWidth - kb::kPieceRadius, apart = 2 * kb::kPieceRadius;
  for (size_t i = 0; i < at.size(); ++i) {
    if (std::fabs(at[i].x) > edge || std::fabs(at[i].y) > edge) return false;
    for (size_t j = i + 1; j < at.size(); ++j)
      if ((at[i] - at[j]).SqrLength() < apart * apart * 0.999f) return false;
  }
  return true;
}

// ---- Think time and simulated shots ----

struct Think {
  std::vector<double> seconds;  // per position
  std::vector<ai::SearchResult> results;
  long simulations = 0;
  long steps = 0;      // physics steps of those simulations
  double physics = 0;  // seconds of them inside Box2D's step (one thread only)
  double total = 0;
  double Median() const {
    std::vector<double> s = seconds;
    std::sort(s.begin(), s.end());
    return s.empty() ? 0 : s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
  }
  double Worst() const { return seconds.empty() ? 0 : *std::max_element(seconds.begin(), seconds.end()); }
};

// Each board's think timed in rounds, the best kept: the search is the same every time, so the
// slower rounds are the machine's other work. Then, on one thread, rounds with the steps counted
// and timed inside Box2D (kept apart: the clock's reads would slow the think a little).
Think TimeLevel(const std::vector<Position>& positions, const ai::SearchLevel& level, int threads) {
  constexpr int kRounds = 3, kCountedRounds = 2;
  Think t;
  for (size_t i = 0; i < positions.size(); ++i) {
    ai::SearchResult r;
    double s = 1e30;
    for (int round = 0; round < kRounds; ++round) {
      const auto t0 = Clock::now();
      r = ai::FindShot(positions[i].input, level, 1 + i, threads);
      s = std::min(s, Seconds(Clock::now() - t0));
    }
    double physics = 1e30;
    long steps = 0;
    for (int round = 0; round < (threads == 1 ? kCountedRounds : 0); ++round) {
      g_worldSteps = 0;
      g_stepNanos = 0;
      g_countSteps = true;
      ai::FindShot(positions[i].input, level, 1 + i, threads);
      g_countSteps = false;
      steps = g_worldSteps.load();
      physics = std::min(physics, static_cast<double>(g_stepNanos.load()) * 1e-9);
    }
    t.steps += steps;
    t.physics += threads == 1 ? physics : 0;
    t.seconds.push_back(s);
    t.total += s;
    t.simulations += r.simulations;
    t.results.push_back(r);
  }
  return t;
}

struct StepCost {
  double board, bare;  // seconds per step
};

// The cost per step of the search's bodies, on the board and in a bare Box2D world: each board at
// the moment of the shot each level chose on it, played to rest on the board, and in the bare world
// stepped as many steps (best of three rounds each).
StepCost StepCosts(const std::vector<Position>& positions, const std::vector<const Think*>& levels) {
  struct Case {
    sim::BoardSim atShot;
    int steps;
  };
  std::vector<Case> cases;
  long steps = 0;
  for (const Think* t : levels)
    for (size_t i = 0; i < positions.size(); ++i) {
      const ai::SearchInput& in = positions[i].input;
      sim::BoardSim board(in.board);
      board.Shoot(ai::ToShot(t->results[i].aimed, ai::StrikerOf(in.board, in.side)));
      sim::BoardSim atShot = board;
      const int n = board.StepUntilRest();
      steps += n;
      cases.push_back({std::move(atShot), n});
    }
  double board = 1e30, bare = 1e30;
  for (int round = 0; round < 3; ++round) {
    auto t0 = Clock::now();
    for (const Case& c : cases) {
      sim::BoardSim b = c.atShot;
      b.StepUntilRest();
      benchmark::DoNotOptimize(b.body(0).pos);
    }
    board = std::min(board, Seconds(Clock::now() - t0));
    t0 = Clock::now();
    for (const Case& c : cases) {
      bench_board::BareWorld w(c.atShot);
      for (int i = 0; i < c.steps; ++i) w.Step();
      benchmark::DoNotOptimize(w.first());
    }
    bare = std::min(bare, Seconds(Clock::now() - t0));
  }
  const double n = static_cast<double>(std::max(steps, 1L));
  return {board / n, bare / n};
}

// ---- The tournament ----

// The game as a child process on a script: commands down its standard input, answers read back a
// line at a time; its standard error goes to a file.
class Child {
 public:
  ~Child() { Stop(); }

  bool Start(const std::vector<std::string>& argv, const fs::path& stderrFile, std::string* why) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return *why = std::string("pipe: ") + std::strerror(errno), false;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]), close(in[1]);
      return *why = std::string("pipe: ") + std::strerror(errno), false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = argv;
    std::vector<char*> cargs;
    for (std::string& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    const int rc = posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, cargs.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
      close(in[1]), close(out[0]);
      pid_ = -1;
      return *why = "cannot start " + args[0] + ": " + std::strerror(rc), false;
    }
    in_ = in[1];
    out_ = out[0];
    return true;
  }

  bool Write(const std::string& text) {
    size_t done = 0;
    while (in_ >= 0 && done < text.size()) {
      const ssize_t n = write(in_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return in_ >= 0;
  }

  // The next line it writes, or nothing when it wrote none in time or has ended.
  std::optional<std::string> ReadLine(double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
      if (size_t nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (out_ < 0 || left <= 0) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      const int r = poll(&p, 1, static_cast<int>(left));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return std::nullopt;
      char chunk[4096];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(out_);
        out_ = -1;
        continue;
      }
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // Everything it writes until it ends (a short run such as --help).
  std::string ReadAll(double seconds) {
    std::string all;
    while (auto line = ReadLine(seconds)) all += *line + "\n";
    return all + buffer_;
  }

  // The game ends when its script ends; one that does not is stopped.
  void Stop() {
    if (in_ >= 0) close(in_), in_ = -1;
    if (pid_ > 0) {
      if (!Reap(5)) {
        kill(pid_, SIGKILL);
        Reap(5);
      }
      pid_ = -1;
    }
    if (out_ >= 0) close(out_), out_ = -1;
  }

 private:
  bool Reap(double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
      int status = 0;
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || (r < 0 && errno == ECHILD)) return true;
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_;
};

struct Tournament {
  std::string exe;
  fs::path dir;    // this run's folder: the settings file and every match's log
  double cap = 0;  // wall-clock seconds a match may take
};

struct Match {
  std::string first, second;  // Player 1's level (bottom, starts) and Player 2's
  int seed = 0;
};

struct Outcome {
  int winner = 0;  // 1 or 2; 0 when the match did not finish
  std::string score;
  int turns[3] = {}, pocketing[3] = {};  // per player: computer shots, and those that pocketed own
  double wall = 0, gameSeconds = 0;
  std::string trouble;  // why it did not finish
};

constexpr double kChunk = 5;         // game seconds played between two reads of the log
constexpr double kGameCap = 3600;    // game seconds: a match still going after an hour is stuck
constexpr double kAnswerSlack = 60;  // wall seconds a chunk may take before the game counts as hung

// The game's settings with no web services, so that the matches never reach a service that
// happens to listen on this machine.
fs::path OfflineConfig(const fs::path& dir) {
  std::ifstream in(std::string(KELVARA_SOURCE_DIR) + "/config/kelvara.json");
  nlohmann::ordered_json j = nlohmann::ordered_json::parse(in, nullptr, false);
  if (!j.is_object()) j = nlohmann::ordered_json::object();
  j["backendEndpoint"] = "";
  j["socialEndpoint"] = "";
  const fs::path path = dir / "offline-config.json";
  std::ofstream(path) << j.dump(2) << "\n";
  return path;
}

// The level as the game's --computers flag spells it: "hard".
std::string FlagName(std::string level) {
  for (char& c : level) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return level;
}

Outcome Play(const Tournament& t, const Match& m, int index) {
  Outcome o;
  const auto start = Clock::now();
  const std::string tag = "match" + std::to_string(index);
  Child game;
  std::string why;
  if (!game.Start(
          {t.exe, "--headless", "--scene", "CarromOffline", "--computers",
           FlagName(m.first) + "," + FlagName(m.second), "--seed", std::to_string(m.seed), "--script", "-",
           "--prefs", (t.dir / (tag + ".db")).string(), "--config", (t.dir / "offline-config.json").string()},
          t.dir / (tag + ".log"), &why)) {
    o.trouble = why;
    return o;
  }
  char chunk[64];
  std::snprintf(chunk, sizeof chunk, "{\"seconds\": %g}\n{\"dump\": [\"log\"]}\n", kChunk);
  while (o.winner == 0 && o.trouble.empty()) {
    if (Seconds(Clock::now() - start) > t.cap) {
      o.trouble = "over the time cap";
      break;
    }
    if (o.gameSeconds >= kGameCap) {
      o.trouble = "still going after an hour of game time";
      break;
    }
    if (!game.Write(chunk)) {
      o.trouble = "the game has ended";
      break;
    }
    const double left = t.cap - Seconds(Clock::now() - start);
    const std::optional<std::string> line = game.ReadLine(std::max(std::min(kAnswerSlack, left), 0.1));
    if (!line) {
      o.trouble = Seconds(Clock::now() - start) >= t.cap ? "over the time cap" : "no answer from the game";
      break;
    }
    o.gameSeconds += kChunk;
    const nlohmann::json answer = nlohmann::json::parse(*line, nullptr, false);
    if (!answer.is_object() || !answer.contains("log") || !answer["log"].is_array()) {
      o.trouble = "an answer that is not a log: " + line->substr(0, 80);
      break;
    }
    for (const nlohmann::json& entry : answer["log"]) {
      if (!entry.is_string()) continue;
      const std::string text = entry.get<std::string>();
      int player = 0, own = 0, a = 0, b = 0;
      char level[32] = {};
      if (size_t at = text.find("computer shot: Player "); at != std::string::npos) {
        if (std::sscanf(text.c_str() + at, "computer shot: Player %d (%31[^)]) pocketed %d own", &player,
                        level, &own) == 3 &&
            (player == 1 || player == 2)) {
          const std::string& seated = player == 1 ? m.first : m.second;
          if (FlagName(level) != FlagName(seated)) {
            o.trouble = "Player " + std::to_string(player) + " plays as " + level + ", seated as " + seated;
            break;
          }
          ++o.turns[player];
          if (own > 0) ++o.pocketing[player];
        }
      } else if (size_t over = text.find("game over, Player "); over != std::string::npos) {
        if (std::sscanf(text.c_str() + over, "game over, Player %d wins (%d:%d)", &player, &a, &b) == 3 &&
            (player == 1 || player == 2)) {
          o.winner = player;
          o.score = std::to_string(a) + ":" + std::to_string(b);
        }
      }
    }
  }
  if (!o.trouble.empty()) o.winner = 0;
  game.Stop();
  o.wall = Seconds(Clock::now() - start);
  return o;
}

// Whether the game's usage lists the flag; nothing when it printed no usage at all.
std::optional<bool> HasComputersFlag(const std::string& exe, const fs::path& dir) {
  Child help;
  std::string why;
  if (!help.Start({exe, "--help"}, dir / "help.log", &why)) return std::nullopt;
  const std::string usage = help.ReadAll(10);
  if (usage.find("--help") == std::string::npos) return std::nullopt;
  return usage.find("--computers") != std::string::npos;
}

struct Pairing {
  std::string strong, weak;
  int strongWins = 0, weakWins = 0, unfinished = 0;
};

struct LevelTurns {
  long turns = 0, pocketing = 0;
};

void RunTournament(const std::string& exe, int matches, int jobs, double cap) {
  Tournament t;
  t.exe = exe;
  t.cap = cap;
  t.dir = fs::temp_directory_path() / ("kelvara_bench_computer_" + std::to_string(::getpid()));
  fs::create_directories(t.dir);
  if (!fs::exists(exe)) {
    std::printf("tournament: not played: no game program at %s (build the kelvara target)\n", exe.c_str());
    std::error_code ec;
    fs::remove_all(t.dir, ec);
    return;
  }
  const std::optional<bool> flag = HasComputersFlag(exe, t.dir);
  if (!flag) {
    std::printf("tournament: not played: %s --help printed no usage (is it being built just now?)\n",
                exe.c_str());
    std::error_code ec;
    fs::remove_all(t.dir, ec);
    return;
  }
  if (!*flag) {
    std::printf(
        "tournament: not played: %s has no --computers flag yet, so no headless match can set the "
        "computer's levels\n",
        exe.c_str());
    std::error_code ec;
    fs::remove_all(t.dir, ec);
    return;
  }
  OfflineConfig(t.dir);

  std::vector<Pairing> pairings = {{"Hard", "Easy"}, {"Hard", "Medium"}, {"Medium", "Easy"}};
  struct Job {
    int pairing;
    Match match;
    Outcome outcome;
  };
  std::vector<Job> list;
  // Each seed twice, the seats swapped: Player 1 starts, and the board the seed deals is played
  // from both sides.
  for (int p = 0; p < static_cast<int>(pairings.size()); ++p)
    for (int i = 0; i < matches; ++i) {
      const int seed = 100 * (p + 1) + i / 2 + 1;
      const bool swapped = i % 2 == 1;
      list.push_back({p,
                      {swapped ? pairings[p].weak : pairings[p].strong,
                       swapped ? pairings[p].strong : pairings[p].weak, seed},
                      {}});
    }
  const auto start = Clock::now();
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (int w = 0; w < std::max(1, std::min(jobs, static_cast<int>(list.size()))); ++w)
    pool.emplace_back([&] {
      for (size_t i = next.fetch_add(1); i < list.size(); i = next.fetch_add(1))
        list[i].outcome = Play(t, list[i].match, static_cast<int>(i));
    });
  for (std::thread& th : pool) th.join();
  const double wall = Seconds(Clock::now() - start);

  std::map<std::string, LevelTurns> byLevel;
  double longest = 0, gameSeconds = 0;
  long turns = 0;
  int finished = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const Job& j = list[i];
    Pairing& p = pairings[static_cast<size_t>(j.pairing)];
    const Outcome& o = j.outcome;
    longest = std::max(longest, o.wall);
    if (o.winner != 0) {
      ++finished;
      gameSeconds += o.gameSeconds;
      turns += o.turns[1] + o.turns[2];
    }
    const std::string* seat[3] = {nullptr, &j.match.first, &j.match.second};
    for (int s = 1; s <= 2; ++s) {
      byLevel[*seat[s]].turns += o.turns[s];
      byLevel[*seat[s]].pocketing += o.pocketing[s];
    }
    if (o.winner == 0) {
      ++p.unfinished;
      std::printf(
          "  match %zu, %s (Player 1) against %s, seed %d: unfinished after %.0f s (%s); its log: %s\n", i,
          j.match.first.c_str(), j.match.second.c_str(), j.match.seed, o.wall, o.trouble.c_str(),
          (t.dir / ("match" + std::to_string(i) + ".log")).c_str());
      continue;
    }
    (*seat[o.winner] == p.strong ? p.strongWins : p.weakWins)++;
  }
  std::printf("tournament: %zu headless matches, %d at once, %.0f s in all (longest match %.0f s)\n",
              list.size(), std::max(1, std::min(jobs, static_cast<int>(list.size()))), wall, longest);
  if (finished > 0)
    std::printf("a finished match: %.0f turns and %.1f minutes of game time on average\n",
                static_cast<double>(turns) / finished, gameSeconds / 60 / finished);
  for (size_t k = 0; k < pairings.size(); ++k) {
    const Pairing& p = pairings[k];
    std::printf("%s beats %s %d of %d", p.strong.c_str(), p.weak.c_str(), p.strongWins, matches);
    if (p.unfinished > 0) std::printf(" (%d unfinished)", p.unfinished);
    std::printf(", %s wins %d; scores, %s's first:", p.weak.c_str(), p.weakWins, p.strong.c_str());
    for (const Job& j : list) {
      if (j.pairing != static_cast<int>(k)) continue;
      const Outcome& o = j.outcome;
      int a = 0, b = 0;
      if (o.winner == 0 || std::sscanf(o.score.c_str(), "%d:%d", &a, &b) != 2) {
        std::printf(" -");
        continue;
      }
      // The score reads Player 1's first.
      if (j.match.first != p.strong) std::swap(a, b);
      std::printf(" %d:%d", a, b);
    }
    std::printf("\n");
  }
  for (const char* level : {"Easy", "Medium", "Hard"}) {
    const LevelTurns& l = byLevel[level];
    std::printf("%-6s pockets an own piece on %ld of %ld turns (%.0f%%)\n", level, l.pocketing, l.turns,
                l.turns > 0 ? 100.0 * static_cast<double>(l.pocketing) / static_cast<double>(l.turns) : 0.0);
  }
  // The target is nine wins in ten; with a shorter tournament, the same share.
  const double needed = 0.9 * matches;
  const double ratio = pairings[0].strongWins / needed;
  std::printf(
      "target: Hard wins at least 9 of 10 against Easy; the ratio is Hard's wins over %.1f, and 1 or more "
      "meets it (%s)\n",
      needed, ratio >= 1 ? "met" : "missed");
  std::printf("computer_tournament ratio %.3f\n", ratio);
  bool troubled = false;
  for (const Job& j : list) troubled = troubled || j.outcome.winner == 0;
  std::error_code ec;
  if (!troubled) fs::remove_all(t.dir, ec);  // kept when a match needs looking into
}

int Usage(const char* self) {
  std::fprintf(stderr, "usage: %s [--matches N] [--jobs N] [--cap SECONDS]\n", self);
  return 2;
}

}  // namespace

// The search's boards are out of the benchmark's reach, so the physics steps they take are counted
// at Box2D's step: this program's definition stands in front of the shared library's and passes
// every call on to it.
void b2World::Step(float timeStep, int32 velocityIterations, int32 positionIterations) {
  using StepFn = void (*)(b2World*, float, int32, int32);
  static const StepFn next = [] {
    auto f = reinterpret_cast<StepFn>(dlsym(RTLD_NEXT, "_ZN7b2World4StepEfii"));
    if (f == nullptr) {
      std::fprintf(stderr, "cannot find Box2D's b2World::Step: %s\n", dlerror());
      std::exit(1);
    }
    return f;
  }();
  if (!g_countSteps.load(std::memory_order_relaxed))
    return next(this, timeStep, velocityIterations, positionIterations);
  const auto t0 = Clock::now();
  next(this, timeStep, velocityIterations, positionIterations);
  g_stepNanos.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count(),
                        std::memory_order_relaxed);
  g_worldSteps.fetch_add(1, std::memory_order_relaxed);
}

int main(int argc, char** argv) {
  int matches = 10;
  int jobs = std::max(1, static_cast<int>(std::thread::hardware_concurrency()) / 3);
  double cap = 90;  // a match takes a few seconds
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--benchmark_", 0) == 0) continue;  // scripts/bench hands every benchmark the same options
    if (i + 1 >= argc) return Usage(argv[0]);
    char* end = nullptr;
    const double v = std::strtod(argv[i + 1], &end);
    if (end == argv[i + 1] || *end != 0 || v < 0) return Usage(argv[0]);
    if (a == "--matches")
      matches = static_cast<int>(v);
    else if (a == "--jobs")
      jobs = std::max(1, static_cast<int>(v));
    else if (a == "--cap")
      cap = v;
    else
      return Usage(argv[0]);
    ++i;
  }
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  signal(SIGPIPE, SIG_IGN);  // a game that died fails the write, not the benchmark

  const std::vector<Position> positions = Positions();
  for (const Position& p : positions)
    if (!Sound(p.input.board)) {
      std::fprintf(stderr, "the board \"%s\" has pieces on each other or off the board\n", p.name.c_str());
      return 1;
    }
  std::printf("positions (%zu):", positions.size());
  for (const Position& p : positions) std::printf(" %s;", p.name.c_str());
  std::printf("\n");

  const Think easy = TimeLevel(positions, ai::EasyLevel(), 1);
  const Think medium = TimeLevel(positions, ai::MediumLevel(), 1);
  const Think hard = TimeLevel(positions, ai::HardLevel(), 1);
  const Think hard4 = TimeLevel(positions, ai::HardLevel(), 4);
  std::printf("think time on one thread, median / worst:\n");
  for (const auto& [name, t] :
       {std::pair<const char*, const Think*>{"Easy", &easy}, {"Medium", &medium}, {"Hard", &hard}})
    std::printf("  %-6s %7.1f ms / %7.1f ms  (%ld simulated shots in all)\n", name, t->Median() * 1e3,
                t->Worst() * 1e3, t->simulations);
  std::printf("  Hard on 4 threads %.1f ms / %.1f ms\n", hard4.Median() * 1e3, hard4.Worst() * 1e3);
  std::printf("  %-36s %8s %8s %8s %10s\n", "board (ms)", "Easy", "Medium", "Hard", "Hard x4");
  for (size_t i = 0; i < positions.size(); ++i)
    std::printf("  %-36s %8.1f %8.1f %8.1f %10.1f\n", positions[i].name.c_str(), easy.seconds[i] * 1e3,
                medium.seconds[i] * 1e3, hard.seconds[i] * 1e3, hard4.seconds[i] * 1e3);
  std::printf("computer_think ratio %.3f\n", hard.Worst() / 1.0);

  // The bound: the search's own shots, at their steps to rest, played at the bare world's pace.
  // The bound: the search's own shots, at their steps to rest, with nothing but Box2D's step.
  std::printf(
      "simulated shots a second on one thread, against the bare-physics bound (the search's shots, their "
      "steps to rest times Box2D's step of the same bodies, timed inside the search):\n");
  double hardBound = 0, hardRate = 0;
  for (const auto& [name, t] :
       {std::pair<const char*, const Think*>{"Easy", &easy}, {"Medium", &medium}, {"Hard", &hard}}) {
    const double shots = static_cast<double>(std::max(t->simulations, 1L));
    const double stepsPerShot = static_cast<double>(t->steps) / shots;
    const double step = t->physics / static_cast<double>(std::max(t->steps, 1L));
    const double rate = shots / t->total, bound = 1 / (stepsPerShot * step);
    std::printf(
        "  %-6s search %5.0f, a shot %.1f steps to rest, a step %.2f us: bound %5.0f, %.2f times slower\n",
        name, rate, stepsPerShot, step * 1e6, bound, bound / rate);
    hardBound = bound, hardRate = rate;
  }
  const StepCost cost = StepCosts(positions, {&easy, &medium, &hard});
  std::printf(
      "the anchor: the shots the levels chose, a step %.2f us on the board, %.2f us in a bare Box2D world of "
      "the same bodies (no pockets or board friction there: its bodies move for every step)\n",
      cost.board * 1e6, cost.bare * 1e6);
  std::printf(
      "computer_sims ratio %.3f (Hard: the bare-physics bound over the search's shots a second, so how many "
      "times slower than bare physics the search is; 1 is no overhead)\n",
      hardBound / hardRate);

  if (matches > 0) {
    const std::string exe = (fs::path(argv[0]).parent_path() / "kelvara").string();
    RunTournament(exe, matches, jobs, cap);
  } else {
    std::printf("tournament: skipped (--matches 0)\n");
  }
  return 0;
}
