// Registration of the game sound systems that run as application systems: the dialogue manager and
// the vocals.
#pragma once

/// True while the game is in play (the Run state, or the Frontend's in-game sub-state).
typedef bool (*DialogueGamePlayFunc)();

/// Installs the creators of "CDialogueManager" and "CVocalsManager" (which speaks through the dialogue
/// manager made before it and times its filters on the monotonic timer). The dialogue host reads the
/// lines from the string locator (when one exists) and asks `is_game_play` (null: never in play)
/// whether the game is in play; the program has no voices or dialogue animations to load, so lines
/// play as subtitles only.
void GameSoundRegisterSystems(DialogueGamePlayFunc is_game_play);
