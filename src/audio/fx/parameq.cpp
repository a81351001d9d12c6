#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/constants.h"
#include "audio/fx/effect.h"

namespace audio::detail {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

ParamEq::ParamEq(uint32_t rate, uint32_t channelRate) : rate_(rate), channelRate_(channelRate ? channelRate : rate) {
    set(p_);
}

int ParamEq::type() const { return FX_DX8_PARAMEQ; }

void ParamEq::set(const DX8ParamEq& p) {
    p_ = p;
    p_.fCenter = std::clamp(p_.fCenter, 80.0f, 16000.0f);
    p_.fBandwidth = std::clamp(p_.fBandwidth, 1.0f, 36.0f);
    p_.fGain = std::clamp(p_.fGain, -15.0f, 15.0f);
    bypass_ = p_.fGain == 0.0f;
    // The centre cannot go past a third of the channel's rate, nor near the
    // Nyquist frequency of the rate the filter runs at.
    double f = std::min({static_cast<double>(p_.fCenter), channelRate_ / 3.0, rate_ * 0.45});
    double w0 = 2 * kPi * f / rate_;
    double A = std::pow(10.0, p_.fGain / 40.0);
    double octaves = p_.fBandwidth / 12.0;
    double alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2 * octaves * w0 / std::sin(w0));
    double a0 = 1 + alpha / A;
    b0_ = (1 + alpha * A) / a0;
    b1_ = -2 * std::cos(w0) / a0;
    b2_ = (1 - alpha * A) / a0;
    a1_ = b1_;
    a2_ = (1 - alpha / A) / a0;
}

void ParamEq::reset() {
    for (int c = 0; c < 2; ++c) x1_[c] = x2_[c] = y1_[c] = y2_[c] = 0;
}

size_t ParamEq::stateSize() const { return 8 * sizeof(double); }
void ParamEq::saveState(unsigned char* to) const {
    for (const double* v : {x1_, x2_, y1_, y2_}) {
        std::memcpy(to, v, 2 * sizeof(double));
        to += 2 * sizeof(double);
    }
}
void ParamEq::loadState(const unsigned char* from) {
    for (double* v : {x1_, x2_, y1_, y2_}) {
        std::memcpy(v, from, 2 * sizeof(double));
        from += 2 * sizeof(double);
    }
}

bool ParamEq::settled() const {
    // At 0 dB the output is the input, but a band just set to 0 dB keeps
    // filtering until its history has settled there: cutting over at once
    // would jump from the filtered signal to the plain one.
    if (!bypass_) return false;
    for (int c = 0; c < 2; ++c)
        if (std::fabs(x1_[c] - y1_[c]) + std::fabs(x2_[c] - y2_[c]) >= 1e-7) return false;
    return true;
}

void ParamEq::processCascade(ParamEq* const* bands, size_t count, float* buf, size_t frames, int chans) {
    // Stereo only, and only the bands that filter; the last two frames go
    // band by band, which leaves every band's history (the passing ones'
    // included) as process() would.
    constexpr size_t kMax = 16;
    ParamEq* active[kMax];
    size_t n = 0;
    if (chans == 2 && frames > 2)
        for (size_t k = 0; k < count && n < kMax; ++k)
            if (!bands[k]->settled()) active[n++] = bands[k];
    if (n < 2 || count > kMax) {
        for (size_t k = 0; k < count; ++k) bands[k]->process(buf, frames, chans);
        return;
    }
    using v2d = double __attribute__((vector_size(16)));  // left and right together
    struct State {
        v2d b0, b1, b2, a1, a2, x1, x2, y1, y2;
    } st[kMax];
    for (size_t k = 0; k < n; ++k) {
        const ParamEq& e = *active[k];
        st[k] = {v2d{e.b0_, e.b0_},       v2d{e.b1_, e.b1_},       v2d{e.b2_, e.b2_},
                 v2d{e.a1_, e.a1_},       v2d{e.a2_, e.a2_},       v2d{e.x1_[0], e.x1_[1]},
                 v2d{e.x2_[0], e.x2_[1]}, v2d{e.y1_[0], e.y1_[1]}, v2d{e.y2_[0], e.y2_[1]}};
    }
    const size_t fused = frames - 2;
    for (size_t i = 0; i < fused; ++i) {
        float* s = buf + 2 * i;
        v2d v{s[0], s[1]};
        for (size_t k = 0; k < n; ++k) {
            State& b = st[k];
            // The terms of the band's own history first: only the last waits for the band before.
            v2d y = b.b1 * b.x1 + b.b2 * b.x2 - b.a1 * b.y1 - b.a2 * b.y2 + b.b0 * v;
            b.x2 = b.x1;
            b.x1 = v;
            b.y2 = b.y1;
            b.y1 = y;
            v = y;
        }
        s[0] = static_cast<float>(v[0]);
        s[1] = static_cast<float>(v[1]);
    }
    for (size_t k = 0; k < n; ++k) {
        ParamEq& e = *active[k];
        for (int c = 0; c < 2; ++c) {
            e.x1_[c] = st[k].x1[c];
            e.x2_[c] = st[k].x2[c];
            e.y1_[c] = st[k].y1[c];
            e.y2_[c] = st[k].y2[c];
        }
    }
    for (size_t k = 0; k < count; ++k) bands[k]->process(buf + 2 * fused, 2, 2);
}

void ParamEq::process(float* buf, size_t frames, int chans) {
    if (settled()) {
        // Keep the history as a running filter would have it, so raising the
        // gain later starts without a step.
        for (int c = 0; c < chans && c < 2; ++c) {
            double x1 = frames >= 1 ? buf[(frames - 1) * chans + c] : x1_[c];
            double x2 = frames >= 2 ? buf[(frames - 2) * chans + c] : frames == 1 ? x1_[c] : x2_[c];
            x1_[c] = y1_[c] = x1;
            x2_[c] = y2_[c] = x2;
        }
        return;
    }
    if (chans == 2) {
        // Both channels in one pass: two independent recursions keep the FPU busy.
        double xl1 = x1_[0], xl2 = x2_[0], yl1 = y1_[0], yl2 = y2_[0];
        double xr1 = x1_[1], xr2 = x2_[1], yr1 = y1_[1], yr2 = y2_[1];
        const double b0 = b0_, b1 = b1_, b2 = b2_, a1 = a1_, a2 = a2_;
        for (size_t i = 0; i < frames; ++i) {
            float* s = buf + 2 * i;
            double xl = s[0], xr = s[1];
            double yl = b1 * xl1 + b2 * xl2 - a1 * yl1 - a2 * yl2 + b0 * xl;
            double yr = b1 * xr1 + b2 * xr2 - a1 * yr1 - a2 * yr2 + b0 * xr;
            xl2 = xl1;
            xl1 = xl;
            yl2 = yl1;
            yl1 = yl;
            xr2 = xr1;
            xr1 = xr;
            yr2 = yr1;
            yr1 = yr;
            s[0] = static_cast<float>(yl);
            s[1] = static_cast<float>(yr);
        }
        auto flush = [](double v) { return std::fabs(v) < 1e-30 ? 0.0 : v; };
        x1_[0] = xl1;
        x2_[0] = xl2;
        y1_[0] = flush(yl1);
        y2_[0] = flush(yl2);
        x1_[1] = xr1;
        x2_[1] = xr2;
        y1_[1] = flush(yr1);
        y2_[1] = flush(yr2);
        return;
    }
    for (int c = 0; c < chans && c < 2; ++c) {
        double x1 = x1_[c], x2 = x2_[c], y1 = y1_[c], y2 = y2_[c];
        for (size_t i = 0; i < frames; ++i) {
            float* s = buf + i * chans + c;
            double x = *s;
            double y = b1_ * x1 + b2_ * x2 - a1_ * y1 - a2_ * y2 + b0_ * x;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            *s = static_cast<float>(y);
        }
        // Keep denormals out of the recursion once the input goes silent.
        if (std::fabs(y1) < 1e-30) y1 = 0;
        if (std::fabs(y2) < 1e-30) y2 = 0;
        x1_[c] = x1;
        x2_[c] = x2;
        y1_[c] = y1;
        y2_[c] = y2;
    }
}

}  // namespace audio::detail
