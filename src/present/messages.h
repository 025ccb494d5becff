#pragma once
// Every message that exists in English and in French, and the fatal-error line built from them.
#include <string>

namespace vls {

struct MessagePair {
  const char* english;
  const char* french;  // code page 437 bytes
};

// The language flag: false English, true French.
struct Language {
  bool french = false;
  std::string Text(const MessagePair& pair) const { return french ? pair.french : pair.english; }
};

// Ends the run with "VLS error: " (or "VLS erreur: ") and the text, exit code 1.
[[noreturn]] void FatalError(const Language& language, const std::string& text);

extern const MessagePair MsgFile, MsgDirectory, MsgDrive, MsgIn, MsgIs, MsgBy, MsgThe, MsgMustBe,
    MsgHasNoLabel, MsgFree, MsgType, MsgForOptions, MsgSaved, MsgError, MsgDoesNotExist,
    MsgFileNotFound, MsgErrorReadingDrive, MsgParameter, MsgSerialNumber, MsgUnknown, MsgErased,
    MsgUse, MsgDirTag, MsgDirLetter, MsgOr, MsgOf, MsgAccentE, MsgAfter, MsgLike, MsgVerifyDisk,
    MsgStrikeAKey, MsgTitle, MsgOfDisk, MsgFreeOnDisk, MsgUsedOnDisk;

}  // namespace vls
