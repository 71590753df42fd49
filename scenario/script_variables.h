// The scenario's script variables and global variables (named 8-byte cells),
// their text form for the message window, the "SCR " block and the replay
// block of a save, and the two per-installation records kept in the save
// folder: the read marks of texts (file 900) and the chosen options (file 901).
#pragma once
#include "foundation/files/game_data_peers.h"
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace scenario {

// A cell holds an int in its low 4 bytes (the other 4 zero) or a double over
// all 8; reading it as the other kind reinterprets the bytes.
using VariableMap = std::map<std::string, uint64_t>;

VariableMap& script_variables();
VariableMap& global_variables();

int32_t GetScriptVar(const char* name);
double GetScriptVarF(const char* name);
int32_t SetScriptVar(const char* name, int32_t value);
void SetScriptVarF(const char* name, double value);
void SetScriptVarRaw(const char* name, uint64_t cell);
bool HasScriptVar(const char* name);
void ClearScriptVariableStore();

int32_t GetGlobalVar(const char* name);
void SetGlobalVar(const char* name, int32_t value);
bool HasGlobalVar(const char* name);
void InitGlobalVar();

// The decision variables as text: 0 "Result" (%d), 1 "Code" (%d), 2/3 the same
// unsigned, 4/5 read as reals. The result stays valid until the second next call.
const char* GetGlobalWord(int n);

// The "SCR " block: magic, version 1, total size, then name\0 + 8 bytes per variable.
bool SaveVar(std::vector<uint8_t>& out);
bool SaveScriptData(std::vector<uint8_t>& out);
// Reads the block at [block, block + available) into `map` (emptied first).
// False, with `map` empty, for a wrong magic, a size outside the bytes at hand
// or a record running past the block. *size_out = the block's total size.
bool SetScriptData(VariableMap& map, const uint8_t* block, size_t available, size_t* size_out = nullptr);
// Restores the script variables from the block and prepares the loaded game
// (sound, switches, music restart); the position past the block, or null.
const uint8_t* LoadScriptData(const uint8_t* block, size_t available);

// The replay block: version, page count, decisions.
int SaveReplayBlock(std::vector<uint8_t>& out);
// Null (state unchanged, logged) when the block is short, its count runs past
// it or it holds more pages than a save replays (kMaxReplayPages).
const uint8_t* LoadReplayBlock(const uint8_t* block, size_t available);
// Whether LoadReplayBlock would take the block (nothing changes).
bool CheckReplayBlock(const uint8_t* block, size_t available);

// Read marks. True when text k of the script was not shown before.
bool MarkRead(const char* script_path, int k, bool mark);
bool LastTextUnread();
bool WriteReadMarksIfChanged();
// Writes the marks when some are not on file yet (reset and exit).
void FlushReadMarks();
// Reads the bytes of file 900 into `out`; false for a malformed file.
struct ReadMarkEntry {
    std::string script;
    std::vector<uint8_t> bits;
};
bool ParseReadMarks(const uint8_t* data, size_t size, std::vector<ReadMarkEntry>* out);
std::vector<uint8_t> ReadMarksBytes(const std::vector<ReadMarkEntry>& entries);

// Chosen options (file 901).
struct ChoiceRecordEntry {
    std::string script;
    std::vector<std::vector<int32_t>> codes;  // per choice number
};
bool RecordChosenOption(const char* script_path, int choice, int code, bool mark);
bool ParseChosenOptions(const uint8_t* data, size_t size, std::vector<ChoiceRecordEntry>* out);
std::vector<uint8_t> ChosenOptionsBytes(const std::vector<ChoiceRecordEntry>& entries);

// A record file as it lies on disk: the plain table, or the packed blob that
// earlier versions wrote (unpacked within the record cap, 4 MiB), parsed;
// false, logged, for a damaged file or one past a cap.
bool ReadMarksFromFileBytes(const uint8_t* file, size_t size, std::vector<ReadMarkEntry>* out);
bool ChosenOptionsFromFileBytes(const uint8_t* file, size_t size, std::vector<ChoiceRecordEntry>* out);

// The file name of a script path without folder and extension.
std::string ScriptFileStem(const char* path);

// The scenario's answers to the game-data layer: its variables and replay
// block, the reset before a load, the script on top and the start of a saved
// one, and the thumbnails of saved slots. The application installs them.
scenario_save_peer_t ScenarioSavePeer();

}  // namespace scenario
