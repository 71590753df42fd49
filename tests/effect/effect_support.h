// A test effect that records what the table does with it, and a fixture that
// leaves the global effect table empty and its masks at their start values.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "effect/effect_table.h"
#include "effect/effect_view.h"

namespace effecttest {

struct Journal {
    std::vector<std::string> events;  // "update <name> <dt>", "draw <name>", "delete <name>"
};

class ProbeEffect : public CEffect {
public:
    ProbeEffect(Journal* journal, std::string name, int32_t kind, double start = 0, int32_t mode = kRegisterByKind,
                int32_t group = 1, int32_t mask = 1)
        : CEffect(kind, group, mask, start, mode), journal_(journal), name_(std::move(name)) {}
    ~ProbeEffect() override { journal_->events.push_back("delete " + name_); }

    bool Update(double dt) override {
        dts.push_back(dt);
        times.push_back(time);
        journal_->events.push_back("update " + name_);
        if (on_update) on_update();
        return updates_left < 0 || --updates_left > 0;
    }
    bool Draw() override {
        journal_->events.push_back("draw " + name_);
        return true;
    }

    std::vector<double> dts, times;
    int updates_left = -1;               // -1: never finishes; n: finishes on the n-th update
    std::function<void()> on_update;

private:
    Journal* journal_;
    std::string name_;
};

class EffectTableTest : public ::testing::Test {
protected:
    void TearDown() override {
        DeleteAllEffects();
        SetEffectPauseMask(0xFFFFFFFFu);
    }
    Journal journal;
};

}  // namespace effecttest
