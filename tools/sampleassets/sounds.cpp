// The sounds of art/sounds.json, synthesised as 16-bit mono PCM wave files:
// "blip" (short tones for clicks and cues), "noise" (bursts for hits),
// "voice" (a vowel on a gliding pitch, for the characters' calls) and
// "swell" (the scene's music: a soft chord that rises, or swells and ebbs).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>

#include "tools/sampleassets/art.h"

namespace sampleart {

namespace {

constexpr uint32_t kRate = 22050;

std::string WaveFile(const std::vector<double>& samples) {
    std::string wav;
    auto u32 = [&](uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t n = uint32_t(samples.size());
    wav += "RIFF";
    u32(36 + n * 2);
    wav += "WAVEfmt ";
    u32(16), u16(1), u16(1), u32(kRate), u32(kRate * 2), u16(2), u16(16);
    wav += "data";
    u32(n * 2);
    for (double v : samples) u16(uint16_t(int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32000))));
    return wav;
}

// The envelope of a short sound: a rise of `attack` seconds, then an
// exponential fall that reaches about 1/1000 at the end.
double Envelope(double t, double seconds, double attack) {
    if (t < attack) return t / attack;
    return std::exp(-6.9 * (t - attack) / std::max(seconds - attack, 1e-3));
}

std::vector<double> Blip(const json& d) {
    const double seconds = RealOf(d, "seconds", 0.08), volume = RealOf(d, "volume", 0.4);
    std::vector<double> notes;
    for (const json& n : d.at("notes")) notes.push_back(n.get<double>());
    const double slide = RealOf(d, "slide", 1.0);  // pitch factor reached at the end
    std::vector<double> out(size_t(seconds * kRate));
    double phase[8] = {};
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate, k = std::pow(slide, t / seconds);
        double v = 0;
        for (size_t n = 0; n < notes.size() && n < 8; ++n) {
            phase[n] += 2 * kPi * notes[n] * k / kRate;
            v += std::sin(phase[n]) + 0.25 * std::sin(2 * phase[n]);
        }
        out[i] = volume * v / double(notes.size()) * Envelope(t, seconds, 0.004);
    }
    return out;
}

std::vector<double> Noise(const json& d) {
    const double seconds = RealOf(d, "seconds", 0.2), volume = RealOf(d, "volume", 0.5);
    const double low = RealOf(d, "low", 0.2);  // one-pole smoothing: higher is duller
    std::mt19937 random(uint32_t(IntOf(d, "seed", 1)));
    std::uniform_real_distribution<double> draw(-1.0, 1.0);
    std::vector<double> out(size_t(seconds * kRate));
    double smooth = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        smooth = smooth * low + draw(random) * (1 - low);
        out[i] = volume * smooth * Envelope(t, seconds, 0.002);
    }
    return out;
}

// A vowel: a buzz on a pitch gliding from "pitch" to "pitch_end", filtered
// through two resonances ("formants" in Hz).
std::vector<double> Voice(const json& d) {
    const double seconds = RealOf(d, "seconds", 0.35), volume = RealOf(d, "volume", 0.5);
    const double p0 = RealOf(d, "pitch", 220), p1 = RealOf(d, "pitch_end", p0);
    const double f1 = d.at("formants").at(0).get<double>(), f2 = d.at("formants").at(1).get<double>();
    std::vector<double> out(size_t(seconds * kRate));
    double phase = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate, pitch = p0 + (p1 - p0) * t / seconds;
        phase += 2 * kPi * pitch / kRate;
        double v = 0;
        for (int h = 1; h * pitch < 4000; ++h) {
            const double f = h * pitch;
            const double g = std::exp(-std::pow((f - f1) / 160, 2)) + 0.6 * std::exp(-std::pow((f - f2) / 220, 2));
            v += g * std::sin(h * phase) / std::sqrt(double(h));
        }
        const double env = std::min(1.0, t / 0.03) * std::min(1.0, (seconds - t) / 0.08);
        out[i] = volume * 0.35 * v * env;
    }
    return out;
}

// The scene's music: a soft chord of two sine tones (A3 and E4). "rise": the
// chord swells from silence to the loop's lowest level (0.2) over whole
// cycles of both tones, so the loop starts where it ends; "swell": it swells
// and ebbs once a second.
std::vector<double> Swell(const json& d) {
    const double seconds = RealOf(d, "seconds", 4.0);
    const bool rise = TextOf(d, "shape", "swell") == "rise";
    std::vector<double> out(size_t(seconds * kRate));
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        const double s = rise ? 0.2 * (1.0 - std::cos(kPi * t / 2)) / 2 : 0.6 + 0.4 * std::sin(2 * kPi * t - kPi / 2);
        out[i] = s * (0.5 * std::sin(2 * kPi * 220.0 * t) + 0.3 * std::sin(2 * kPi * 330.0 * t)) * 8000.0 / 32000.0;
    }
    return out;
}

}  // namespace

bool WriteSounds(Output& o) {
    const std::string file = "art/sounds.json";
    return ForEachEntry(o, file, "sounds", [&o, &file](const json& s) {
        const std::string name = s.at("file").get<std::string>(), kind = s.at("kind").get<std::string>();
        std::vector<double> samples;
        if (kind == "blip") samples = Blip(s);
        else if (kind == "noise") samples = Noise(s);
        else if (kind == "voice") samples = Voice(s);
        else if (kind == "swell") samples = Swell(s);
        else return Fault(file, name + ": unknown kind \"" + kind + "\"");
        return o.Write(name, WaveFile(samples));
    });
}

}  // namespace sampleart
