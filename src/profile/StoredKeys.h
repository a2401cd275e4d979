#pragma once
#include <array>

// Every key of the stored settings, spelled exactly as stored. Each reader passes its
// own default where it reads (the defaults differ by reader on purpose), so none are kept here, except
// the fixed tick count that every reader of "master_strike_time" shares.
namespace kel::keys {

inline constexpr const char* COINS = "coins";        // int: coin balance
inline constexpr const char* GEMS = "gems";          // int: gem balance
inline constexpr const char* XP = "xp";              // int: total experience points
inline constexpr const char* LEVEL = "level";        // int: current level, 1-based
inline constexpr const char* LEVEL_UP = "level_up";  // int 0/1: a level-up panel is owed
inline constexpr const char* NEXT_XP = "next_xp";    // int: override of the level's XP threshold
inline constexpr const char* NAME = "name";          // string: display name; empty = no profile
inline constexpr const char* AVATAR = "avatar";      // int: avatar index; -1 = social picture
inline constexpr const char* STRIKER = "striker";    // int: equipped striker index
inline constexpr const char* STRIKERS = "strikers";  // string: owned strikers, "0:2:5"
inline constexpr const char* MASTER_STRIKE_TIME = "master_strike_time";  // string: tick count
inline constexpr const char* CHANCE = "chance";                          // int: strikes left in the challenge
inline constexpr const char* SHOW_HELP = "show_help";  // int 0/1: the tutorial is not played yet
inline constexpr const char* EXISTING_PLAYER = "existing_player_v1.5";  // int 0/1: welcome-back reward owed
inline constexpr const char* AUDIO = "audio";                           // int 0/1: sound on
inline constexpr const char* VIBRATE = "vibrate";                       // int 0/1: vibration toggle
inline constexpr const char* SHOW_CUSTOM_MESSAGE = "show_custom_message";        // int 0/1
inline constexpr const char* ENABLED_CUSTOM_MESSAGE = "enabled_custom_message";  // int 0/1, tested != 0
inline constexpr const char* DOUBLE_COIN = "double_coin";  // int: day of month of the last double-coins offer
inline constexpr const char* LAST_DAY = "last_day";        // int: day of month of the last rate-us prompt
inline constexpr const char* CAN_SHOW_RATE_US = "can_show_rate_us";  // int 0/1
// int 0/1: a login's restore from the backend has not yet worked (or found no record), so this
// device must not save its own values over the player's backend copy, across restarts too.
inline constexpr const char* BACKEND_RESTORE_OWED = "backend_restore_owed";
// string: the saves the backend has not taken yet, oldest first, one JSON record per line (as
// sent, with its "playerid"); a line that does not read as one is dropped alone. See BackendSync.
inline constexpr const char* BACKEND_SAVE_QUEUE = "backend_save_queue";
// int: this device's record against the computer at each level (kept on the device only).
inline constexpr const char* COMPUTER_EASY_WINS = "computer_easy_wins";
inline constexpr const char* COMPUTER_EASY_LOSSES = "computer_easy_losses";
inline constexpr const char* COMPUTER_MEDIUM_WINS = "computer_medium_wins";
inline constexpr const char* COMPUTER_MEDIUM_LOSSES = "computer_medium_losses";
inline constexpr const char* COMPUTER_HARD_WINS = "computer_hard_wins";
inline constexpr const char* COMPUTER_HARD_LOSSES = "computer_hard_losses";

inline constexpr std::array<const char*, 29> ALL = {COINS,
                                                    GEMS,
                                                    XP,
                                                    LEVEL,
                                                    LEVEL_UP,
                                                    NEXT_XP,
                                                    NAME,
                                                    AVATAR,
                                                    STRIKER,
                                                    STRIKERS,
                                                    MASTER_STRIKE_TIME,
                                                    CHANCE,
                                                    SHOW_HELP,
                                                    EXISTING_PLAYER,
                                                    AUDIO,
                                                    VIBRATE,
                                                    SHOW_CUSTOM_MESSAGE,
                                                    ENABLED_CUSTOM_MESSAGE,
                                                    DOUBLE_COIN,
                                                    LAST_DAY,
                                                    CAN_SHOW_RATE_US,
                                                    BACKEND_RESTORE_OWED,
                                                    BACKEND_SAVE_QUEUE,
                                                    COMPUTER_EASY_WINS,
                                                    COMPUTER_EASY_LOSSES,
                                                    COMPUTER_MEDIUM_WINS,
                                                    COMPUTER_MEDIUM_LOSSES,
                                                    COMPUTER_HARD_WINS,
                                                    COMPUTER_HARD_LOSSES};

// The tick count that a missing "master_strike_time" reads as: 20 April 2019, 04:27:23 local time,
// long enough ago that a new player finds the strike challenge ready.
inline constexpr const char* DEFAULT_MASTER_STRIKE_TIME = "636913312439118356";

}  // namespace kel::keys
