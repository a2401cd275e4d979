/*
 * Checks the sound path from a named catalogue entry down to the samples and voices. In the
 * fixture tests AudioManager looks up a name and drives the AudioSource of that entry, while a
 * silent backend stands in for the device and AudioSystem logs starts and stops as events. Clips
 * there run out as engine frames pass, not by the wall clock, so a test must call Run before it
 * expects an end. The Synth and pitch tests look at rendered samples alone, and the last test
 * drives the mixer backend directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/MixerAudioBackend.h"
#include "platform/audio/SilentAudioBackend.h"
#include "platform/audio/Synth.h"
#include "platform/engine/Engine.h"
#include "platform/store/Prefs.h"
#include "profile/StoredKeys.h"
#include "scenes/SoundRecipes.h"
#include "shell/AudioManager.h"

using namespace eng;
using kel::AudioManager;

namespace {

constexpr float kFrame = 1.f / 60.f;

// A clip of `seconds` whose samples differ by `seed`, so two of them never look alike.
AudioClipRef Tone(const std::string& name, double seconds, int seed = 1) {
  auto c = std::make_shared<AudioClip>();
  c->name = name;
  c->samples.resize(static_cast<size_t>(seconds * AudioClip::kSampleRate));
  // With seed 1 the first sample is 101, with seed 2 it is 202. The remainder keeps values from 0
  // to 1999, well inside 16 bits.
  for (size_t i = 0; i < c->samples.size(); ++i)
    c->samples[i] = static_cast<int16_t>((i * 37 + seed * 101) % 2000);
  return c;
}

// Gives each test a fresh engine, an empty event log and an in-memory preference store. The store
// is installed globally, so TearDown removes it and no setting leaks into the next test.
struct AudioTest : ::testing::Test {
  Engine e;
  AudioSystem* audio = nullptr;

  void SetUp() override {
    e.MakeCurrent();
    Prefs::Install(std::make_unique<MemoryPrefsStore>());
    audio = &e.AddSubsystem<AudioSystem>(std::make_unique<SilentAudioBackend>());
  }
  void TearDown() override { Prefs::Install(nullptr); }

  void Run(double seconds) {
    // Rounds to whole frames, since the quotient is seldom exact: 0.083 s is 4.98 frames and runs
    // as 5. Cutting off the fraction would lose a frame.
    for (int i = 0; i < static_cast<int>(std::lround(seconds / kFrame)); ++i) e.Frame(kFrame);
  }
  const std::vector<SoundEvent>& events() const { return audio->Events(); }

  // A manager on an object named "Sounds" with the given entries, woken with them in place.
  AudioManager* Manager(std::vector<kel::Sound> entries) {
    // Components added between BeginBuild and EndBuild are not woken until the end, so the manager
    // finds its entries when it wakes and can give each one a source.
    e.BeginBuild();
    auto* m = e.CreateObject("Sounds")->AddComponent<AudioManager>();
    m->sounds = std::move(entries);
    e.EndBuild();
    return m;
  }
  AudioManager* SmallCatalogue() {
    // Tests rely on this order: sounds[0] is the short click that ends by itself, sounds[1] the
    // tick that loops until stopped.
    return Manager({{"click", Tone("click", 0.1, 1), 0.6f, false, 1.f, nullptr},
                    {"tick", Tone("tick", 0.5, 2), 0.4f, true, 1.f, nullptr}});
  }
};

// ---- AudioManager ----

TEST_F(AudioTest, PlaySoundRecordsTheEntrysClipSourceAndVolume) {
  AudioManager* m = SmallCatalogue();
  ASSERT_EQ(AudioManager::getInstance(), m);
  // The entries were built with a null source; waking the manager must have filled each of them.
  for (auto& s : m->sounds) ASSERT_NE(s.source, nullptr) << s.name;
  m->PlaySound("click");
  m->PlaySound("tick");
  ASSERT_EQ(events().size(), 2u);
  const SoundEvent& click = events()[0];
  EXPECT_EQ(click.kind, SoundEvent::Play);
  EXPECT_EQ(click.clip, "click");
  EXPECT_EQ(click.source, "Sounds");
  EXPECT_FLOAT_EQ(click.volume, 0.6f);
  EXPECT_FALSE(click.loop);
  EXPECT_EQ(events()[1].clip, "tick");
  EXPECT_FLOAT_EQ(events()[1].volume, 0.4f);
  EXPECT_TRUE(events()[1].loop);
  // Taking the names also clears that list, so the second call finds nothing.
  EXPECT_EQ(audio->TakePlayedNames(), (std::vector<std::string>{"click", "tick"}));
  EXPECT_TRUE(audio->TakePlayedNames().empty());
}

TEST_F(AudioTest, SoundOffSilencesPlayButStopStillStops) {
  AudioManager* m = SmallCatalogue();
  m->PlaySound("tick");
  ASSERT_TRUE(m->sounds[1].source->isPlaying());
  // The setting is read on each PlaySound, so a change takes effect at once, without telling the
  // manager.
  Prefs::SetInt(kel::keys::AUDIO, 0);
  m->PlaySound("click");
  EXPECT_EQ(events().size(), 1u);
  // Switching off does not cut what is already playing.
  Run(1.0);
  EXPECT_TRUE(m->sounds[1].source->isPlaying());
  // StopSound ignores the setting. Otherwise a loop started before the switch could not be ended
  // while sound is off.
  m->StopSound("tick");
  EXPECT_FALSE(m->sounds[1].source->isPlaying());
  ASSERT_EQ(events().size(), 2u);
  EXPECT_EQ(events()[1].kind, SoundEvent::Stop);
  EXPECT_EQ(events()[1].clip, "tick");
  // Any value but 1 is off; 1 is on again.
  Prefs::SetInt(kel::keys::AUDIO, 2);
  m->PlaySound("click");
  EXPECT_EQ(events().size(), 2u);
  Prefs::SetInt(kel::keys::AUDIO, 1);
  m->PlaySound("click");
  // The three events are the tick's start, its stop and this click; the two refused clicks left no
  // trace.
  EXPECT_EQ(events().size(), 3u);
}

TEST_F(AudioTest, SameNameTwicePlaysTheFirstAndStopsTheFirstPlaying) {
  // The entries share a name but their clips do not, so events and PlayingCount, which go by clip
  // name, can tell them apart.
  AudioManager* m = Manager({{"dup", Tone("first", 1, 1), 1.f, true, 1.f, nullptr},
                             {"dup", Tone("second", 1, 2), 1.f, true, 1.f, nullptr}});
  AudioSource* first = m->sounds[0].source;
  AudioSource* second = m->sounds[1].source;
  m->PlaySound("dup");
  m->PlaySound("dup");
  EXPECT_TRUE(first->isPlaying());
  EXPECT_FALSE(second->isPlaying());
  EXPECT_EQ(audio->PlayingCount("first"), 1);

  // Only the second playing: it is the first one that plays, so it is stopped.
  first->Stop();
  second->Play();
  m->StopSound("dup");
  EXPECT_FALSE(second->isPlaying());

  // Both playing: one StopSound stops only the first.
  first->Play();
  second->Play();
  m->StopSound("dup");
  EXPECT_FALSE(first->isPlaying());
  EXPECT_TRUE(second->isPlaying());
  EXPECT_EQ(events().back().kind, SoundEvent::Stop);
  EXPECT_EQ(events().back().clip, "first");
}

TEST_F(AudioTest, PlayingAgainRestartsFromTheBeginningInsteadOfLayering) {
  // In frames: 3 run before the restart and 5 after it, 0.133 s from the first start but only
  // 0.083 s from the second, so the 0.1 s clip still plays. Three more frames take it past its
  // end.
  AudioManager* m = SmallCatalogue();
  m->PlaySound("click");  // 0.1 s
  Run(0.05);
  m->PlaySound("click");
  EXPECT_EQ(audio->PlayingCount("click"), 1);
  // Had it not restarted it would have ended 0.1 s after the first start.
  Run(0.083);
  EXPECT_TRUE(m->sounds[0].source->isPlaying());
  Run(0.05);
  EXPECT_FALSE(m->sounds[0].source->isPlaying());

  m->PlaySound("tick");
  m->PlaySound("tick");
  EXPECT_EQ(audio->PlayingCount("tick"), 1);
}

TEST_F(AudioTest, UnknownNamesAndAMissingManagerDoNothing) {
  // No manager exists yet, so the static calls find no instance and must return quietly.
  AudioManager::Play("click");
  AudioManager::Stop("tick");
  EXPECT_EQ(AudioManager::getInstance(), nullptr);
  AudioManager* m = SmallCatalogue();
  m->PlaySound("Click");  // names are case-sensitive
  m->PlaySound("nothing");
  m->StopSound("nothing");
  m->StopSound("tick");  // not playing
  // Stopping a sound that is not playing writes no event either.
  EXPECT_TRUE(events().empty());
  AudioManager::Play("tick");
  EXPECT_EQ(events().size(), 1u);
}

TEST_F(AudioTest, LaterCopyGoesAndTheFirstKeepsItsLoopAcrossTheLoad) {
  int built = 0;
  // The builder keeps a reference to built, so this scene may be loaded only while this test runs.
  SceneRegistry::Register("audio_test_scene", [&](Engine& eng) {
    ++built;
    kel::MakeAudioManager(eng);
    auto* hum = eng.CreateObject("Hum")->AddComponent<AudioSource>();
    hum->clip = Tone("hum", 0.3, 9);
    hum->loop = true;
    hum->playOnAwake = true;
  });
  ASSERT_TRUE(e.LoadSceneNow("audio_test_scene"));
  AudioManager* first = AudioManager::getInstance();
  ASSERT_NE(first, nullptr);
  first->PlaySound(AudioManager::PLAY_TICK);
  ASSERT_EQ(audio->PlayingCount("tick"), 1);
  ASSERT_EQ(audio->PlayingCount("hum"), 1);

  // Unlike LoadSceneNow, this load is given frames to happen in. Half a second is also longer than
  // the 0.3 s hum, so a hum still playing afterwards shows that it loops.
  e.LoadScene("audio_test_scene");
  Run(0.5);
  EXPECT_EQ(built, 2);
  EXPECT_EQ(AudioManager::getInstance(), first);
  // The second build made another manager, which must have removed itself. One source per recipe
  // plus the one on Hum remain; a copy with its own players would nearly double that.
  EXPECT_EQ(e.FindObjectsOfType<AudioManager>(true).size(), 1u);
  // The copy made no players of its own.
  EXPECT_EQ(e.FindObjectsOfType<AudioSource>(true).size(), kel::CatalogueRecipes().size() + 1);
  EXPECT_EQ(audio->PlayingCount("tick"), 1);
  for (const SoundEvent& ev : events())
    EXPECT_FALSE(ev.kind == SoundEvent::Stop && ev.clip == "tick") << "the tick was stopped by the load";
  // The old scene's looping sound went with its object; the new scene's started.
  EXPECT_EQ(audio->PlayingCount("hum"), 1);
  // PlayingCount can't tell the old hum from the new one, so the stop events are counted: one for
  // the old object and none for the new.
  int humStops = 0;
  for (const SoundEvent& ev : events())
    if (ev.kind == SoundEvent::Stop && ev.clip == "hum") {
      ++humStops;
      EXPECT_EQ(ev.source, "Hum");
    }
  EXPECT_EQ(humStops, 1);
  first->StopSound(AudioManager::PLAY_TICK);
  EXPECT_EQ(audio->PlayingCount("tick"), 0);
}

TEST_F(AudioTest, CatalogueHoldsEveryNameWithItsOwnClip) {
  AudioManager* m = kel::MakeAudioManager(e);
  const std::vector<std::string> names = {
      AudioManager::PLAY_WIN,          AudioManager::PLAY_CLICK,  AudioManager::PLAY_PLAYER_JOINED,
      AudioManager::PLAY_PLAYER_TURN,  AudioManager::PLAY_TICK,   AudioManager::PLAY_CHAT,
      AudioManager::PLAY_COIN_COLLECT, AudioManager::PLAYER_LEFT, AudioManager::GAME_OVER,
      AudioManager::PLAY_POINT_SCORED, AudioManager::PLAY_FOUL,   AudioManager::PLAY_STRIKER_DRAG,
      AudioManager::PLAY_GEM_AQUIRED};
  // The names are spelled out because they are the lookup keys of the catalogue. Changing a
  // constant, even the spelling of gem_aquired, fails here.
  EXPECT_EQ(names, (std::vector<std::string>{"win", "click", "player_joined", "player_turn", "tick", "chat",
                                             "coin_collect", "player_left", "gameover", "point_scored",
                                             "foul", "striker_drag", "gem_aquired"}));
  // Shared by both loops below, so a board sound may not repeat a catalogue clip either. insert
  // reports false for a fingerprint already seen.
  std::set<uint64_t> prints;
  for (const std::string& n : names) {
    const kel::Sound* found = nullptr;
    for (const kel::Sound& s : m->sounds)
      if (s.name == n) found = found ? found : &s;
    ASSERT_NE(found, nullptr) << n;
    ASSERT_TRUE(found->clip) << n;
    ASSERT_NE(found->source, nullptr) << n;
    EXPECT_FALSE(found->clip->samples.empty()) << n;
    EXPECT_LT(found->clip->duration(), 2.0) << n;
    EXPECT_GT(found->volume, 0.f) << n;
    EXPECT_LE(found->volume, 1.f) << n;
    EXPECT_EQ(found->loop, n == "tick") << n;
    EXPECT_TRUE(prints.insert(found->clip->Fingerprint()).second) << n << " sounds like another";
  }
  for (const char* n : {kel::board_sounds::POCKET, kel::board_sounds::CUSHION, kel::board_sounds::PIECE_CLICK,
                        kel::board_sounds::SHOT, kel::board_sounds::SLIDE}) {
    AudioClipRef c = kel::BoardClip(n);
    ASSERT_TRUE(c) << n;
    EXPECT_EQ(c->name, n);
    EXPECT_FALSE(c->samples.empty()) << n;
    // Compares pointers, not samples: the second call must hand back the same clip rather than
    // render it again.
    EXPECT_EQ(kel::BoardClip(n), c) << "made once";
    EXPECT_TRUE(prints.insert(c->Fingerprint()).second) << n << " sounds like another";
  }
  EXPECT_EQ(kel::BoardClip("click"), nullptr);  // catalogue names are not board sounds
}

// ---- AudioSource and AudioSystem ----

TEST_F(AudioTest, ClipPlaysForItsDurationAndLoopsUntilStopped) {
  auto* src = e.CreateObject("piece")->AddComponent<AudioSource>();
  src->clip = Tone("knock", 0.25);
  src->Play();
  Run(0.2);
  EXPECT_TRUE(src->isPlaying());
  Run(0.1);
  EXPECT_FALSE(src->isPlaying());
  src->Stop();  // over already: nothing to record
  // A clip that runs out by itself writes no Stop event, so the log still holds just the Play.
  EXPECT_EQ(events().size(), 1u);

  src->loop = true;
  src->Play();
  // Eight times the clip's 0.25 s, so only looping can keep it playing.
  Run(2.0);
  EXPECT_TRUE(src->isPlaying());
  src->Stop();
  EXPECT_FALSE(src->isPlaying());
  EXPECT_EQ(events().back().kind, SoundEvent::Stop);
  EXPECT_EQ(events().back().source, "piece");
}

TEST_F(AudioTest, PitchIsBakedIntoTheClip) {
  auto* src = e.CreateObject("piece")->AddComponent<AudioSource>();
  src->clip = Tone("knock", 1.0);
  // At pitch 2 the 1 s clip lasts 0.5 s, so it must still play at 0.4 s and be over at 0.6 s.
  src->pitch = 2;
  src->Play();
  Run(0.4);
  EXPECT_TRUE(src->isPlaying());
  Run(0.2);
  EXPECT_FALSE(src->isPlaying()) << "twice the pitch is half the length";
  EXPECT_EQ(events().back().clip, "knock");
}

// One-shots get voices of their own and do not restart the source's clip. The object's end must
// stop all three voices, the loop and both knocks, or the loop would play on without an owner.
TEST_F(AudioTest, OneShotsLayerAndDieWithTheirObject) {
  GameObject* board = e.CreateObject("cushion");
  auto* src = board->AddComponent<AudioSource>();
  src->clip = Tone("scrape", 1.0, 3);
  src->loop = true;
  src->Play();
  AudioClipRef knock = Tone("knock", 1.0, 4);
  src->PlayOneShot(knock, 0.5f);
  src->PlayOneShot(knock, 0.5f);
  EXPECT_EQ(audio->PlayingCount("knock"), 2);
  EXPECT_FLOAT_EQ(events().back().volume, 0.5f);
  EXPECT_TRUE(src->isPlaying());
  e.Destroy(board);
  // The destruction takes effect during a frame, so one must pass before the voices are counted.
  e.Frame(kFrame);
  EXPECT_EQ(audio->PlayingCount("knock"), 0);
  EXPECT_EQ(audio->PlayingCount("scrape"), 0);
  int stops = 0;
  for (const SoundEvent& ev : events()) stops += ev.kind == SoundEvent::Stop;
  EXPECT_EQ(stops, 3);
}

TEST_F(AudioTest, NoAudioSystemMeansNothingPlays) {
  Engine quiet;
  quiet.MakeCurrent();
  auto* src = quiet.CreateObject("x")->AddComponent<AudioSource>();
  src->clip = Tone("t", 1);
  src->Play();
  EXPECT_FALSE(src->isPlaying());
  // quiet is destroyed when the test returns, so the fixture's engine is made current again first.
  e.MakeCurrent();
}

// ---- Synth ----

int ZeroCrossings(const AudioClip& c, double from, double to) {
  // Counts sign changes between neighbouring samples in a window given in seconds. A plain wave
  // changes sign twice per cycle, so the count is about 2 x frequency x length. Zero counts as
  // positive, and a window past the end of the clip is cut short.
  auto a = static_cast<size_t>(from * AudioClip::kSampleRate),
       b = static_cast<size_t>(to * AudioClip::kSampleRate);
  int n = 0;
  for (size_t i = a + 1; i < b && i < c.samples.size(); ++i)
    if ((c.samples[i - 1] < 0) != (c.samples[i] < 0)) ++n;
  return n;
}

TEST(Synth, OscillatorsRunAtTheirFrequencyAndSweep) {
  using namespace eng::synth;
  // No attack, decay or release and full sustain: the level stays constant, so a fade can't
  // disturb the counts.
  Envelope flat{Envelope::Adsr, 0, 0, 1, 0};
  for (Wave w : {Wave::Sine, Wave::Square, Wave::Triangle, Wave::Saw}) {
    AudioClip c = Render("t", Recipe{.notes = {Note{.wave = w, .freq = 441, .length = 1.f, .env = flat}}});
    // One second at 44100 samples. At 441 Hz a cycle is exactly 100 samples, which gives 882
    // crossings.
    ASSERT_EQ(c.samples.size(), 44100u);
    EXPECT_NEAR(ZeroCrossings(c, 0, 1), 882, 6) << static_cast<int>(w);
  }
  // The frequency at time t is 200 x 4^t: 400 Hz at 0.5 s and about 746 Hz at 0.95 s. Over 0.1 s
  // that makes about 80 and 149 crossings; a linear sweep would give 100 in the middle.
  AudioClip sweep =
      Render("s", Recipe{.notes = {Note{.freq = 200, .freqEnd = 800, .length = 1.f, .env = flat}}});
  // Exponential: the middle tenth is at about 400 Hz, the last at about 750 Hz.
  EXPECT_NEAR(ZeroCrossings(sweep, 0.45, 0.55), 80, 6);
  EXPECT_NEAR(ZeroCrossings(sweep, 0.9, 1.0), 150, 8);
}

TEST(Synth, StepsMakeChordsAndArpeggiosAndLoudnessIsNormalised) {
  using namespace eng::synth;
  Envelope flat{Envelope::Adsr, 0, 0, 1, 0};
  // Steps are semitones above the note, and each starts one stagger later than the one before. The
  // third starts at 0.2 s and lasts 0.1 s, so the clip is 0.3 s long.
  AudioClip arp =
      Render("a", Recipe{.notes = {Note{.length = 0.1f, .env = flat, .steps = {0, 4, 7}, .stagger = 0.1f}}});
  EXPECT_NEAR(arp.duration(), 0.3, 1e-3);
  // Each step sounds on its own: the third tenth is a fifth above the first.
  int low = ZeroCrossings(arp, 0.0, 0.1), high = ZeroCrossings(arp, 0.2, 0.3);
  // Seven semitones up is a factor of 2^(7/12), about 1.498.
  EXPECT_NEAR(static_cast<double>(high) / low, 1.498, 0.05);
  // Without a stagger the three steps start together, so the clip is only as long as one note.
  AudioClip chord = Render("c", Recipe{.notes = {Note{.length = 0.1f, .env = flat, .steps = {0, 4, 7}}}});
  EXPECT_NEAR(chord.duration(), 0.1, 1e-3);
  EXPECT_NE(chord.Fingerprint(), arp.Fingerprint());

  // Loudness is the root mean square as a share of full scale. The gain of 0.01 must not matter:
  // for a target of 0.05 the result has to lie between 0.0475 and 0.0525.
  for (float target : {0.05f, 0.2f}) {
    AudioClip c =
        Render("n", Recipe{.notes = {Note{.length = 0.5f, .gain = 0.01f, .env = flat}}, .loudness = target});
    double sum = 0;
    for (int16_t s : c.samples) sum += static_cast<double>(s) * s;
    EXPECT_NEAR(std::sqrt(sum / static_cast<double>(c.samples.size())) / 32767, target, target * 0.05);
  }
  // A quiet target still never lets a click clip past the ceiling.
  AudioClip spike = Render("p", Recipe{.notes = {Note{.wave = Wave::Noise, .length = 0.002f}},
                                       .length = 1.f,
                                       .loudness = 0.5f,
                                       .peak = 0.9f});
  // The noise fills about 88 of 44100 samples, so a loudness of 0.5 over the whole second would
  // need some 11 times full scale there. The peak limit wins, and the loudest sample must end up
  // just below 0.9 of full scale.
  int top = 0;
  for (int16_t s : spike.samples) top = std::max(top, std::abs(static_cast<int>(s)));
  EXPECT_LE(top, static_cast<int>(0.9f * 32767) + 1);
  EXPECT_GT(top, static_cast<int>(0.85f * 32767));
}

TEST(Synth, RenderIsDeterministicAndSilenceStaysSilent) {
  using namespace eng::synth;
  // Noise and a moving filter are the parts most likely to differ between runs, so both renders
  // must match sample for sample.
  Recipe r{.notes = {Note{.wave = Wave::Noise, .length = 0.2f, .lowPass = 800, .lowPassEnd = 4000}}};
  EXPECT_EQ(Render("x", r).Fingerprint(), Render("x", r).Fingerprint());
  // With no notes the clip still gets its given length, 0.1 s or 4410 samples. Its loudness is
  // zero, so no gain could reach a target and the samples must stay zero.
  AudioClip empty = Render("e", Recipe{.length = 0.1f});
  EXPECT_EQ(empty.samples.size(), 4410u);
  for (int16_t s : empty.samples) ASSERT_EQ(s, 0);
}

TEST(AudioClipPitch, ResamplesAndKeepsSaneLengths) {
  AudioClipRef c = Tone("t", 1.0);
  // The length is 44100 / pitch. Zero and negative pitches come out as if they were 0.05, giving
  // 882000 samples instead of an endless clip, and NaN counts as 1.
  struct Case {
    float pitch;
    size_t samples;
  } cases[] = {{1.f, 44100}, {2.f, 22050}, {0.5f, 88200}, {0.f, 882000}, {-3.f, 882000}, {NAN, 44100}};
  for (const Case& k : cases) {
    AudioClip p = c->AtPitch(k.pitch);
    EXPECT_EQ(p.name, "t");
    EXPECT_EQ(p.samples.size(), k.samples) << k.pitch;
  }
  AudioClip up = c->AtPitch(2.f);
  // At twice the pitch each output sample is every second input sample, taken over unchanged.
  for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(up.samples[i], c->samples[2 * i]);
}

// ---- the mixer, on whatever device SDL gives (the dummy one in CI) ----

TEST(MixerAudio, ChannelsGrowAndStaleVoicesStayStopped) {
  std::unique_ptr<AudioBackend> b = MixerAudioBackend::OpenOrSilent();
  // OpenOrSilent falls back to the silent backend when no device opens, and that one has no
  // channels to test.
  if (!dynamic_cast<MixerAudioBackend*>(b.get())) GTEST_SKIP() << "no audio device here";
  AudioClipRef loop = Tone("loop", 0.2);
  std::vector<int> voices;
  // The voices loop, so none ends by itself and all 40 need a channel at the same time.
  for (int i = 0; i < 40; ++i) voices.push_back(b->Play(loop, 0.5f, true, "src"));
  for (int v : voices) {
    // Handles of real voices are above zero, because zero means that nothing was started.
    ASSERT_GT(v, 0);
    EXPECT_TRUE(b->IsPlaying(v));
  }
  EXPECT_EQ(std::set<int>(voices.begin(), voices.end()).size(), voices.size());
  b->Stop(voices[0]);
  EXPECT_FALSE(b->IsPlaying(voices[0]));
  // The freed channel goes to a new voice; the old handle must not reach it.
  int fresh = b->Play(loop, 0.5f, true, "src");
  EXPECT_TRUE(b->IsPlaying(fresh));
  // The first stop already used up this handle, so a second stop with it must have no effect on
  // the voice started since.
  b->Stop(voices[0]);
  EXPECT_TRUE(b->IsPlaying(fresh));
  // A clip without samples starts no voice, even when asked to loop.
  EXPECT_EQ(b->Play(std::make_shared<AudioClip>(), 1.f, true, "src"), 0);
}

}  // namespace
