// The animation player: frames over time, loops and ends, moves, events and
// cues, callbacks that stop or delete their sprite, the per-frame list walk.
#include <cmath>

#include "tests/sprite/sprite_fixture.h"

namespace spritefile {
namespace {

// Plays small scripts on real sprites and checks which frame shows after a given time, where moves
// take the sprite and which callbacks run. Make writes a one-animation file, creates a sprite from
// it and hooks the three callbacks to one shared Record. A test then calls SetAnimation, which
// shows the first frame at once, and drives the clock with Update in seconds. Frames last 20 ms
// unless the script says otherwise, so the times used fall inside or just past a 20 ms step.
struct Record {
    int steps = 0, ends = 0;
    double last_end = -1;
    std::vector<int> events;
    int answer = 1;          // what the callbacks answer
    bool delete_self = false;  // the event callback deletes its sprite
    ISprite* victim = nullptr;  // deleted by the step callback
};

int OnStep(ISprite* s, double, void* user) {
    auto* r = static_cast<Record*>(user);
    ++r->steps;
    if (r->victim) {
        ISprite::Release(r->victim);
        // Clones share this record, so the pointer is cleared to keep a later step from releasing
        // the same sprite twice.
        r->victim = nullptr;
    }
    return 1;
}
int OnEnd(ISprite*, double left, void* user) {
    auto* r = static_cast<Record*>(user);
    ++r->ends;
    r->last_end = left;
    return 1;
}
// The letter arrives as its number, a = 0. An answer of 0 asks the player to delete the sprite.
int OnEvent(ISprite* s, uint8_t e, void* user) {
    auto* r = static_cast<Record*>(user);
    r->events.push_back(e);
    if (r->delete_self) {
        ISprite::Release(s);
        return 1;  // the sprite is gone whatever the answer
    }
    return r->answer;
}

class SpritePlayer : public SpriteTest {
protected:
    void SetUp() override {
        SpriteTest::SetUp();
        PutPicture("tex.png");
    }
    ISprite* Make(const std::string& script, const std::string& magic = "SPA2") {
        PutSprite("play", Simple({{"anim", script}}, magic));
        ISprite* s = ISprite::Create("play", 1);
        EXPECT_NE(s, nullptr);
        if (s) Hook(s);
        return s;
    }
    // The callbacks keep a pointer to rec, so it must outlive the sprites. It does, because
    // TearDown deletes them while the fixture still exists.
    void Hook(ISprite* s) {
        s->on_step = {OnStep, &rec};
        s->on_end = {OnEnd, &rec};
        s->on_event = {OnEvent, &rec};
    }
    // Compares pointers without following them, so it may be asked about a sprite that was already
    // deleted.
    static bool Listed(ISprite* s) {
        for (auto it = ISprite::GetListBegin(); it != ISprite::GetListEnd(); ++it)
            if (*it == s) return true;
        return false;
    }
    Record rec;
};

TEST_F(SpritePlayer, ALoopShowsFramesOverTimeAndCallsItsEndOnce) {
    ISprite* s = Make("p1,2,3");
    ASSERT_TRUE(s->SetAnimation("ANIM", kSpriteVisible | kSpritePlaying | kSpriteLoop, 0));
    EXPECT_EQ(s->frame, 1u);  // the first frame shows at once
    EXPECT_EQ(s->Update(0.05), 1);
    EXPECT_EQ(s->frame, 3u);
    EXPECT_EQ(rec.ends, 0);
    // 70 ms in a 60 ms loop is 10 ms into the second round: frame 1 again, one end call, and 0.01
    // s left over for it.
    EXPECT_EQ(s->Update(0.02), 1);
    EXPECT_EQ(s->frame, 1u);
    EXPECT_EQ(rec.ends, 1);
    EXPECT_NEAR(rec.last_end, 0.01, 1e-9);
    EXPECT_EQ(rec.steps, 2);
}

TEST_F(SpritePlayer, ANonLoopingAnimationStopsAtItsLastFrame) {
    ISprite* s = Make("p4,5 s40 p6");
    ASSERT_TRUE(s->SetAnimation("anim", kSpriteVisible | kSpritePlaying, 0));
    EXPECT_EQ(s->Update(0.03), 1);
    EXPECT_EQ(s->frame, 5u);
    // Frames 4 and 5 fill the first 40 ms and frame 6 runs from 40 to 80 ms, so 50 ms falls in it
    // and 100 ms is past the end.
    EXPECT_EQ(s->Update(0.02), 1);  // the second step starts with frame 6
    EXPECT_EQ(s->frame, 6u);
    EXPECT_EQ(s->Update(0.05), 1);
    EXPECT_EQ(s->frame, 6u);
    EXPECT_EQ(s->flags & kSpritePlaying, 0u);
    EXPECT_EQ(rec.ends, 1);
    const int steps = rec.steps;
    // A stopped sprite still answers 1 because it lives on, but its step callback is no longer
    // called.
    EXPECT_EQ(s->Update(1.0), 1);
    EXPECT_EQ(s->frame, 6u);
    EXPECT_EQ(rec.steps, steps);
    EXPECT_DOUBLE_EQ(s->GetAnimationLength(nullptr), 0.08);
}

TEST_F(SpritePlayer, AStartTimeRunsTheFirstListOnly) {
    ISprite* s = Make("p1,2,3 p7");
    // 45 ms lies 5 ms into frame 3. Another 20 ms reaches 65 ms, where the second list begins with
    // frame 7.
    ASSERT_TRUE(s->SetAnimation("anim", kSpritePlaying, 0.045));
    EXPECT_EQ(s->frame, 3u);
    EXPECT_EQ(s->Update(0.02), 1);
    EXPECT_EQ(s->frame, 7u);
}

TEST_F(SpritePlayer, IntegerMovesAreSpreadOverTheFramesAndMirrored) {
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored);
        ISprite* s = Make("p1,2,3 m10,-6");
        const uint32_t mirror = mirrored ? kSpriteMirrorX : 0;
        ASSERT_TRUE(s->SetAnimation("anim", kSpritePlaying | mirror, 0));
        // Each frame carries one step of 10 / 3 (truncated) and -6 / 3.
        EXPECT_EQ(s->position[0], mirrored ? -3.0f : 3.0f);
        EXPECT_EQ(s->position[1], -2.0f);
        // The extra millisecond puts both updates clearly past the frame changes at 20 and 40 ms.
        // Three steps of 3 give 9, not 10, since the truncated rest is not made up.
        s->Update(0.021);
        s->Update(0.02);
        EXPECT_EQ(s->frame, 3u);
        EXPECT_EQ(s->position[0], mirrored ? -9.0f : 9.0f);
        EXPECT_EQ(s->position[1], -6.0f);
        s->Update(0.1);  // the end: no further step
        EXPECT_EQ(s->position[0], mirrored ? -9.0f : 9.0f);
        // Data is shared by path while a sprite holds it, so the release lets the next turn load
        // the file afresh.
        ISprite::Release(s);
    }
}

TEST_F(SpritePlayer, FloatMovesGoToTheWorldPositionWhateverTheMirror) {
    ISprite* s = Make("p1,2 m1,2,-4", "SPX3");
    ASSERT_TRUE(s->SetAnimation("anim", kSpritePlaying | kSpriteMirrorX | kSpriteMirrorY, 0));
    // Each of the two frames carries half the move, and the 50 ms pass both. Neither mirror flag
    // changes the signs, and position stays untouched.
    s->Update(0.05);
    EXPECT_FLOAT_EQ(s->world[0], 1.0f);
    EXPECT_FLOAT_EQ(s->world[1], 2.0f);
    EXPECT_FLOAT_EQ(s->world[2], -4.0f);
    EXPECT_EQ(s->position[0], 0.0f);
}

TEST_F(SpritePlayer, AMoveWithoutFramesIsNoMove) {
    // The move comes before any frame, so there is nothing to divide it by. The step must be zero,
    // not the NaN or infinity of a division by zero.
    ISprite* s = Make("m10,20 p1,2");
    ASSERT_TRUE(s->SetAnimation("anim", kSpritePlaying, 0));
    s->Update(0.1);
    EXPECT_EQ(s->position[0], 0.0f);
    EXPECT_EQ(s->position[1], 0.0f);
    EXPECT_FALSE(std::isnan(s->move[0]));
}

TEST_F(SpritePlayer, AnimationsWithoutDurationDoNotHoldTheUpdate) {
    // None of these loops uses up any time, so an update that repeats until its time is spent
    // would never return.
    for (const char* script : {"s0 p1,2", "m1,1", "a", "p s0 p"}) {
        SCOPED_TRACE(script);
        ISprite* s = Make(script);
        ASSERT_TRUE(s->SetAnimation("anim", kSpritePlaying | kSpriteLoop, 0));
        for (int i = 0; i < 5; ++i) EXPECT_EQ(s->Update(0.1), 1);
        ISprite::Release(s);
    }
}

TEST_F(SpritePlayer, EventsFireInOrderAndCuesPlay) {
    PutCue("se01");
    ISprite* s = Make("p1a(se01)2b");
    ASSERT_EQ(s->data->cue_count, 1);
    // Forgets the device calls made while loading, so that the counts below cover playback alone.
    platform::fake::DSound().ClearEvents();
    ASSERT_TRUE(s->SetAnimation("anim", kSpritePlaying, 0));
    EXPECT_TRUE(rec.events.empty());
    // The event and the cue stand behind frame 1 and fire when it ends at 20 ms. "b" waits for the
    // end of frame 2 at 40 ms.
    s->Update(0.021);
    EXPECT_EQ(rec.events, (std::vector<int>{0}));
    EXPECT_EQ(s->frame, 2u);
    int plays = 0, volumes = 0;
    for (const auto& e : platform::fake::DSound().events()) {
        plays += e.call == "Play";
        volumes += e.call == "SetVolume";
    }
    EXPECT_EQ(plays, 1);
    EXPECT_LE(volumes, 1);
    s->Update(0.02);
    EXPECT_EQ(rec.events, (std::vector<int>{0, 1}));
}

TEST_F(SpritePlayer, CuesAreLeftAloneOnceTheSoundDeviceIsGone) {
    PutCue("se01");
    ISprite* s = Make("p1(se01)2(se01)3");
    ASSERT_EQ(s->data->cue_count, 2);
    ASSERT_TRUE(s->SetAnimation("anim", kSpritePlaying, 0));
    DirectSound::Destroy();  // its sounds go with it
    // 50 ms passes both cues, whose sounds no longer exist. The player must skip them and still
    // reach frame 3, and the release after it must not touch them either.
    EXPECT_EQ(s->Update(0.05), 1);
    EXPECT_EQ(s->frame, 3u);
    ISprite::Release(s);
    EXPECT_TRUE(sprite_data_list().empty());
}

TEST_F(SpritePlayer, AnEventAnsweringZeroDeletesTheSprite) {
    ISprite* s = Make("p1a2");
    ASSERT_TRUE(s->SetAnimation("anim", kSpritePlaying, 0));
    rec.answer = 0;
    EXPECT_EQ(s->Update(0.03), 0);
    EXPECT_FALSE(Listed(s));
}

TEST_F(SpritePlayer, ACallbackMayDeleteItsOwnSprite) {
    ISprite* s = Make("p1a2");
    ASSERT_TRUE(s->SetAnimation("anim", kSpritePlaying, 0));
    rec.delete_self = true;
    // The callback answers 1 here, so the 0 must come from the player noticing that its sprite is
    // gone.
    EXPECT_EQ(s->Update(0.03), 0);
    EXPECT_FALSE(Listed(s));
    EXPECT_TRUE(sprite_data_list().empty());
}

TEST_F(SpritePlayer, UpdateSpritesWalksALayerAndSurvivesDeletions) {
    ISprite* a = Make("p1,2,3");
    ISprite* b = a->Clone();
    ISprite* c = a->Clone();
    ISprite* other_layer = a->Clone();
    other_layer->layer = 3;
    for (ISprite* s : {a, b, c, other_layer}) ASSERT_TRUE(s->SetAnimation("anim", kSpritePlaying | kSpriteLoop, 0));
    rec.victim = c;  // a's step callback deletes c before the walk reaches it
    // Clone copies the callbacks as well. Clearing them on b and c leaves a as the one sprite of
    // layer 0 that counts steps.
    b->on_step = {};
    c->on_step = {};
    UpdateSprites(0.025, 0);
    EXPECT_FALSE(Listed(c));
    EXPECT_EQ(a->frame, 2u);
    EXPECT_EQ(b->frame, 2u);
    EXPECT_EQ(other_layer->frame, 1u);
    EXPECT_EQ(rec.steps, 1);

    a->drawn = b->drawn = other_layer->drawn = 1;
    rec.steps = 0;
    // With no time passed, the walk resets the drawn counters, even that of the sprite on layer 3,
    // but runs no step and moves no frame.
    UpdateSprites(0, 0);
    EXPECT_EQ(a->drawn + b->drawn + other_layer->drawn, 0);
    EXPECT_EQ(rec.steps, 0);
    EXPECT_EQ(a->frame, 2u);
}

TEST_F(SpritePlayer, AClonePlaysOnAfterTheFirstSpriteGoes) {
    ISprite* a = Make("p1,2,3");
    ASSERT_TRUE(a->SetAnimation("anim", kSpriteVisible | kSpritePlaying, 0));
    a->Update(0.025);
    ISprite* b = a->Clone();
    EXPECT_EQ(a->data->refs, 2);
    EXPECT_NE(a->serial, b->serial);
    EXPECT_EQ(b->frame, 2u);
    ISprite::Release(a);
    EXPECT_EQ(b->data->refs, 1);
    // The clone took over the 25 ms already played, so 20 ms more brings it to 45 ms and frame 3.
    // It keeps the shared data alive by itself.
    b->Update(0.02);
    EXPECT_EQ(b->frame, 3u);
    b->Draw(true);
    EXPECT_EQ(b->drawn, 1);
}

TEST_F(SpritePlayer, UnboundAndUnknownAreHarmless) {
    ISprite bare;
    EXPECT_EQ(bare.Update(0.1), 0);
    EXPECT_FALSE(bare.SetAnimation("anim", kSpritePlaying, 0));
    win::RECT r;
    bare.GetRect(&r);
    EXPECT_EQ(r.right, -1);
    EXPECT_TRUE(std::isnan(bare.pivot_y));
    EXPECT_EQ(ISprite::Create("nowhere", 1), nullptr);
    ISprite* s = Make("p1");
    EXPECT_FALSE(s->SetAnimation("other", kSpritePlaying, 0));
    // A name that is not found must leave the sprite as it was, so the playing flag is not set.
    EXPECT_EQ(s->flags, 0u);
}

}  // namespace
}  // namespace spritefile
