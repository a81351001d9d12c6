// EBU R128 loudness of audio files as the player decodes them: the audio
// engine's offline device at each file's own rate, the samples taken ahead of
// any effect, measured by libebur128.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tags::cli {

class TLoudness {
public:
    TLoudness();
    ~TLoudness();
    TLoudness(TLoudness&&) noexcept;
    TLoudness& operator=(TLoudness&&) noexcept;

    // Decodes the whole file; false with the reason in error when no decoder
    // takes it or the measurement cannot start.
    bool Measure(const std::string& path, std::string& error);

    // Integrated loudness in LUFS; -infinity for silence.
    double Integrated() const;
    // The largest sample, 1.0 being full scale.
    double Peak() const;
    // Integrated loudness of several measured files as one programme (an
    // album): their gated blocks together, not an average of their values.
    static double Together(const std::vector<const TLoudness*>& parts);

    struct State;

private:
    std::unique_ptr<State> d_;
};

}  // namespace tags::cli
