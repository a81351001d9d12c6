/*
 * Computes spectral magnitudes of a block of interleaved float frames with libavutil's real-input
 * transform. The constructor builds the transform context, a periodic Hann window and aligned
 * input and output buffers. A failed init or allocation leaves tx null, and magnitudes() then
 * returns false. Each call fills the input from the frames (one channel per pass, or the channel
 * average), optionally subtracts the mean, applies the window, transforms, and writes n/2 scaled
 * magnitudes.
 */
#include "audio/fft.h"

#include <cmath>
#include <vector>

#include "audio/constants.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

namespace audio::detail {

struct Fft::Impl {
    AVTXContext* tx = nullptr;
    av_tx_fn fn = nullptr;
    std::vector<float> window;
    // The transform wants buffers aligned for the widest vector unit.
    float* in = nullptr;
    AVComplexFloat* out = nullptr;
    ~Impl() {
        av_tx_uninit(&tx);
        av_free(in);
        av_free(out);
    }
};

Fft::Fft(size_t n) : n_(n), p_(std::make_unique<Impl>()) {
    float scale = 1.0f;
    // Scale 1 leaves the output unnormalised; norm corrects it afterwards.
    if (av_tx_init(&p_->tx, &p_->fn, AV_TX_FLOAT_RDFT, 0, static_cast<int>(n), &scale, 0) < 0) p_->tx = nullptr;
    p_->window.resize(n);
    for (size_t i = 0; i < n; ++i)  // periodic Hann
        p_->window[i] = static_cast<float>(0.5 * (1 - std::cos(2 * M_PI * static_cast<double>(i) / n)));
    p_->in = static_cast<float*>(av_malloc(n * sizeof(float)));
    // A real transform of n samples yields n/2+1 complex bins.
    p_->out = static_cast<AVComplexFloat*>(av_malloc((n / 2 + 1) * sizeof(AVComplexFloat)));
    // av_tx_uninit nulls tx, so without both buffers magnitudes() refuses to run.
    if (!p_->in || !p_->out) av_tx_uninit(&p_->tx);
}

Fft::~Fft() = default;

bool Fft::magnitudes(const float* frames, size_t count, int chans, uint32_t flags, float* out) {
    if (!p_->tx || chans < 1) return false;
    const bool individual = flags & DATA_FFT_INDIVIDUAL;
    const int passes = individual ? chans : 1;
    const size_t half = n_ / 2;
    // Unwindowed, a sine of amplitude A gives a bin of about A·n/2, which 2/n brings back to A.
    const float norm = 2.0f / static_cast<float>(n_);
    // Fewer than n frames are zero-padded, and more are cut to the first n.
    count = std::min(count, n_);
    for (int pass = 0; pass < passes; ++pass) {
        float* x = p_->in;
        for (size_t i = 0; i < n_; ++i) {
            float v = 0;
            if (i < count) {
                const float* f = frames + i * chans;
                if (individual) {
                    v = f[pass];
                } else {
                    for (int c = 0; c < chans; ++c) v += f[c];
                    v /= static_cast<float>(chans);
                }
            }
            x[i] = v;
        }
        if (flags & DATA_FFT_REMOVEDC) {
            double mean = 0;
            for (size_t i = 0; i < n_; ++i) mean += x[i];
            mean /= static_cast<double>(n_);
            for (size_t i = 0; i < n_; ++i) x[i] -= static_cast<float>(mean);
        }
        if (!(flags & DATA_FFT_NOWINDOW))
            for (size_t i = 0; i < n_; ++i) x[i] *= p_->window[i];
        p_->fn(p_->tx, p_->out, x, sizeof(float));
        // Only bins 0 to n/2−1 are written. Bin k of pass p lands at k·passes+p, so n=1024 with
        // stereo individual fills 1024 floats.
        for (size_t k = 0; k < half; ++k) {
            const AVComplexFloat& c = p_->out[k];
            // Bins of samples within ±1 are far from overflowing a square: no need for hypot's care.
            out[k * passes + pass] = norm * std::sqrt(c.re * c.re + c.im * c.im);
        }
    }
    return true;
}

}  // namespace audio::detail
