// The 54 scenario commands as the script interface calls them: each takes the
// converted arguments in the script's order and calls one operation of the
// scenario engine (text and flow here, the later parts through their peers).
// _getregistry and _setregistry are the shell's settings functions.
#pragma once
#include <cstdint>

struct lua_State;

namespace scenario::commands {

// The name is argument 1 of L: one holding a NUL byte is refused (the file
// layer would read it cut at the NUL, as another script's name).
bool Include(lua_State* L, const char* path);
bool Text(const char* text);
void Font(float scale, int weight, bool italic, bool underline, bool strikeout, const char* face, int red, int green,
          int blue);
void Frame(const char* frame, const char* frame2, bool force);
void Name(const char* name);
void Page(int page, double wait, bool mark);
void SetBgColor(int red, int green, int blue);
void Effect(int kind, double x, double y, int alpha, int red, int green, int blue, const char* name, double time,
            int curve);
void Layer(const char* file, const char* layer, int alpha, int red, int green, int blue, int mode, double sx,
           double sy);
int Wait(const char* name, double seconds, bool reset);
void StrictWait(double seconds, bool flag);
void Patch(const char* file, const char* layer, int x, int y);
void Sprite(const char* file, const char* name, double x, double y, const char* animation, bool loop);
void Rename(const char* layer, const char* new_name);
void Trans(const char* layer, const char* rule, float time);
void Stand(const char* name, int position, double time, int mode);
void Capture(const char* layer, const char* file, int mode, double scale, double time);
void Clear(const char* layer);
void Priority(const char* layer, int priority);
void SetLink(const char* layer, int code, const char* t1, const char* t2, const char* t3, const char* t4,
             const char* t5);
void StartLink(bool keep, const char* layer);
void Face(const char* name);
void PlayMusic(int number, unsigned mode, int volume);
void StopMusic();
void PlaySound(const char* file, const char* name, int volume, unsigned loop);
void StopSound(const char* name);
void FadeSound(const char* name, int volume, double time);
void Volume(int volume, double time);
int GetRegistry(const char* key);
void SetRegistry(const char* key, int value);
int Random(int a, int b);
float FRandom(float a, float b);
void ClearLot();
void SetLot(int value, int weight);
int TotalLot();
int GetLot();
bool PlayVoice(const char* name);
void StopVoice();
double GetVoiceTime(const char* name);
bool IsOncePlayVoice(const char* name);
int GetVoiceVolume(const char* name);
void FadeVoice(int volume, double time);
void Select(int id, bool flag, int cursor, const char* i1, const char* i2, const char* i3, const char* i4,
            const char* i5, const char* i6, const char* i7, const char* i8, const char* i9, const char* i10,
            const char* i11, const char* i12, const char* i13, const char* i14, const char* i15, const char* i16);
void Param(const char* text, int value, const char* hint);
void Branch(int index, const char* l1, const char* l2, const char* l3, const char* l4, const char* l5, const char* l6,
            const char* l7, const char* l8, const char* l9, const char* l10, const char* l11, const char* l12,
            const char* l13, const char* l14, const char* l15, const char* l16);
void Save(const char* title, const char* label, bool at_once);
void AbortSavePoint();
void Curtain(bool on, double time);
bool PlayMovie(const char* file);
bool WaitMovie();
void StopMovie();
bool IsExist(const char* name, int kind);
void RequestSnapshotForSave(bool on);
void SnapshotForSave(bool now);

// Hands the bindings to the script host (before the first script state opens).
void install_script_bindings();

}  // namespace scenario::commands
