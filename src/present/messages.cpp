/*
 * Holds the program's wording as English and French pairs and ends the run on a fatal error. One
 * side of a pair is picked through Language::Text, as FatalError does for the word in front of its
 * text. The pairs are built from literals alone, so they are ready before any code runs, other
 * static initialisers included.
 */
#include "present/messages.h"

#include "util/run_exit.h"

namespace vls {

// French texts are code page 437: \x82 is é, \x8A è, \x90 É, \x8B ï.
const MessagePair MsgFile{"file", "fischier"};
const MessagePair MsgDirectory{"directory", "r\x82pertoire"};
const MessagePair MsgDrive{"drive", "lecteur"};
const MessagePair MsgIn{"in", "dans le"};
const MessagePair MsgIs{"is", "est"};
const MessagePair MsgBy{"by", "par"};
const MessagePair MsgThe{"the", "le"};
const MessagePair MsgMustBe{"must be", "exige"};
// A \x escape takes in every hexadecimal digit that follows it. Here the t ends it; before a
// letter from a to f the literal would have to be split in two.
const MessagePair MsgHasNoLabel{"has no label", "a pas d'\x82tiquette"};
const MessagePair MsgFree{"free", "libre"};
const MessagePair MsgType{"type", "tapez"};
const MessagePair MsgForOptions{"for options", "pour les options"};
const MessagePair MsgSaved{"saved", "sauve\x82"};
const MessagePair MsgError{"error", "erreur"};
const MessagePair MsgDoesNotExist{"doesn't exist", "est introuvable"};
const MessagePair MsgFileNotFound{"File not found", "Fischier non trouv\x82"};
const MessagePair MsgErrorReadingDrive{"Error reading drive.  Canceling directory.",
                                       "Erreur accessant le lecteur.  R\x82pertoire annul\x82."};
const MessagePair MsgParameter{"parameter", "param\x8Atre"};
const MessagePair MsgSerialNumber{"Serial Number", "Num\x82ro Matricule"};
const MessagePair MsgUnknown{"unknown", "incompris"};
const MessagePair MsgErased{"Erased", "Effac\x82"};
const MessagePair MsgUse{"use", "utilisez"};
// Both tags take three bytes, as \x90 is a single byte in code page 437.
const MessagePair MsgDirTag{"DIR", "R\x90P"};
const MessagePair MsgDirLetter{"D", "R"};
const MessagePair MsgOr{"or", "ou"};
const MessagePair MsgOf{"of", "du"};
const MessagePair MsgAccentE{"e", "\x82"};
const MessagePair MsgAfter{"after", "apr\x8As"};
const MessagePair MsgLike{"like", "comme"};
const MessagePair MsgVerifyDisk{
    "Verify there's a disk in the drive, and that the drive door is closed.",
    "Verifiez il y a une disque dans le lecteur, et que la porte lecteur est dormi."};
const MessagePair MsgStrikeAKey{"Strike a key when ready . . .",
                                "Pressez une touche pour continuer . . ."};
const MessagePair MsgTitle{"VLS - Vane Directory", "VLS - Vane R\x82pertoire"};
const MessagePair MsgOfDisk{"of disk", "de la disque"};
const MessagePair MsgFreeOnDisk{"free on disk", "libre sur la disque"};
const MessagePair MsgUsedOnDisk{"used on disk", "occup\x82 sur la disque"};

// Writes nothing itself: the finished line and the exit code leave in the exception, so the stack
// unwinds on the way to its handler.
void FatalError(const Language& language, const std::string& text) {
  throw RunExit{{"VLS " + language.Text(MsgError) + ": " + text}, 1};
}

}  // namespace vls
