// Dialogue lines read from the string locator's tables: the line record in language 0 and the length of
// a line's text in the current language, in the form the dialogue manager's host hands out.
#pragma once

#include "components/base/locator.h"
#include "game/sound/dialoguemanager.h"

/// Copies the line of `line_hash` from the locator's language-0 tables; false when there is none.
bool DialogueLinesFind(CLocator& locator, u32 line_hash, SDialogueLineInfo& out);
/// Length in bytes of the text of `text_hash` in the current language; 0 without text.
u32 DialogueLinesTextLength(CLocator& locator, u32 text_hash);
