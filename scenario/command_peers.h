// What the text and flow commands, skip and auto and the save snapshot ask of
// the scenario engine's parts that come later: pictures and transitions,
// music, sounds and voices, movies, random numbers and lotteries, read marks,
// the backlog, the button bar, the parameter list and the choice decision.
// One virtual call each, so tests can answer them; the stand-in says once in
// the log for each that it is not built yet and answers so the game goes on.
// A part that lands derives from the stand-in, overrides what it builds and
// is installed with install_command_peers.
#pragma once
#include <cstdint>
#include <string>

class CFrameWindow;

namespace scenario {

class CommandPeers {
public:
    virtual ~CommandPeers() = default;

    // Pictures and transitions.
    virtual void Effect(int kind, double x, double y, int alpha, int red, int green, int blue, const char* name,
                        double time, int curve) = 0;
    virtual void Layer(const char* file, const char* layer, int alpha, int red, int green, int blue, int mode,
                       double sx, double sy) = 0;
    virtual void Patch(const char* file, const char* layer, int x, int y) = 0;
    virtual void Sprite(const char* file, const char* name, double x, double y, const char* animation,
                        bool loop) = 0;
    virtual void Rename(const char* layer, const char* new_name) = 0;
    virtual void Trans(const char* layer, const char* rule, float time) = 0;
    virtual void Stand(const char* name, int position, double time, int mode) = 0;
    virtual void Capture(const char* layer, const char* file, int mode, double scale, double time) = 0;
    virtual void Clear(const char* layer) = 0;
    virtual void Priority(const char* layer, int priority) = 0;
    virtual bool IsExist(const char* name, int kind) = 0;

    // Music and sounds.
    virtual void PlayMusic(int number, uint32_t mode, int volume) = 0;
    virtual void StopMusic() = 0;
    virtual void PlaySound(const char* file, const char* name, int volume, uint32_t loop) = 0;
    virtual void StopSound(const char* name) = 0;
    virtual void FadeSound(const char* name, int volume, double time) = 0;
    virtual void Volume(int volume, double time) = 0;

    // Voices.
    virtual bool PlayVoice(const char* name) = 0;
    virtual void StopVoice() = 0;
    virtual double GetVoiceTime(const char* name) = 0;
    virtual bool IsOncePlayVoice(const char* name) = 0;
    virtual int GetVoiceVolume(const char* name) = 0;
    virtual void FadeVoice(int volume, double time) = 0;
    // The first sound of the voice list plays.
    virtual bool FirstVoicePlaying() = 0;
    // The next voice begins a new page (a voice started after this stops the playing ones).
    virtual void MarkVoiceNewPage() = 0;

    // Movies.
    virtual bool PlayMovie(const char* file) = 0;
    virtual bool WaitMovie() = 0;
    virtual void StopMovie() = 0;

    // Random numbers and the lottery table.
    virtual int Random(int a, int b) = 0;
    virtual float FRandom(float a, float b) = 0;
    virtual void ClearLot() = 0;
    virtual void SetLot(int value, int weight) = 0;
    virtual int TotalLot() = 0;
    virtual int GetLot() = 0;

    // Read marks, the backlog and the button bar.
    virtual void MarkRead(const char* script, int page, bool read) = 0;
    // The last text shown was already read.
    virtual bool LastTextRead() = 0;
    // The backlog accepts pages, takes the speaker name, a line and the font of the page being built.
    virtual bool BacklogAcceptsPages() = 0;
    virtual void BacklogSpeaker(const char* name) = 0;
    virtual void BacklogLine(const char* line) = 0;
    virtual void BacklogFont() = 0;
    virtual int BacklogPageCount() = 0;
    virtual void DumpBacklog() = 0;
    virtual void RefreshButtonBar() = 0;

    // The choice window's callback (decision, cancel) and the parameter list's.
    virtual int ChoiceWindowCallback(CFrameWindow* window, int event, intptr_t argument) = 0;
};

class CommandPeersStandIn : public CommandPeers {
public:
    void Effect(int, double, double, int, int, int, int, const char*, double, int) override;
    void Layer(const char*, const char*, int, int, int, int, int, double, double) override;
    void Patch(const char*, const char*, int, int) override;
    void Sprite(const char*, const char*, double, double, const char*, bool) override;
    void Rename(const char*, const char*) override;
    void Trans(const char*, const char*, float) override;
    void Stand(const char*, int, double, int) override;
    void Capture(const char*, const char*, int, double, double) override;
    void Clear(const char*) override;
    void Priority(const char*, int) override;
    bool IsExist(const char*, int) override;
    void PlayMusic(int, uint32_t, int) override;
    void StopMusic() override;
    void PlaySound(const char*, const char*, int, uint32_t) override;
    void StopSound(const char*) override;
    void FadeSound(const char*, int, double) override;
    void Volume(int, double) override;
    bool PlayVoice(const char*) override;
    void StopVoice() override;
    double GetVoiceTime(const char*) override;
    bool IsOncePlayVoice(const char*) override;
    int GetVoiceVolume(const char*) override;
    void FadeVoice(int, double) override;
    bool FirstVoicePlaying() override;
    void MarkVoiceNewPage() override;
    bool PlayMovie(const char*) override;
    bool WaitMovie() override;
    void StopMovie() override;
    int Random(int, int) override;
    float FRandom(float, float) override;
    void ClearLot() override;
    void SetLot(int, int) override;
    int TotalLot() override;
    int GetLot() override;
    void MarkRead(const char*, int, bool) override;
    bool LastTextRead() override;
    bool BacklogAcceptsPages() override;
    void BacklogSpeaker(const char*) override;
    void BacklogLine(const char*) override;
    void BacklogFont() override;
    int BacklogPageCount() override;
    void DumpBacklog() override;
    void RefreshButtonBar() override;
    int ChoiceWindowCallback(CFrameWindow* window, int event, intptr_t argument) override;
};

// The installed peers, else the stand-in.
CommandPeers& command_peers();
// nullptr: back to the stand-in. The caller keeps ownership.
void install_command_peers(CommandPeers* peers);

}  // namespace scenario
