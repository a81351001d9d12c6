/*
 * Plays one decoded source as a channel. produce() decodes blocks, resamples them to the device
 * rate and appends them to a ring addressed by ever-growing frame positions; it runs either on a
 * feeder thread or when mix() pulls it. mix() runs the effect chain lazily from the dry ring into
 * a wet copy, adds those frames into stereo output with sliding volume and pan, and records marks
 * that tie output positions to ring positions. rewind() and heardUpTo() use the marks to move the
 * read point back, or to advance what is heard, which frees ring space, drops old effect snapshots
 * and maps back to source frames through segments. Where locks nest, they are taken in the order
 * decoding, ring, then attributes or chain.
 */
#include "audio/channel.h"

#include "audio/modulesource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "audio/sectionsource.h"

namespace audio::detail {

namespace {

constexpr size_t kBlock = 2048;  // source frames decoded per step
// Ring frames between the effects' last saved state and what is heard: one mixing block.
constexpr size_t kSnapshotSlack = 8192;

// out (stereo) += in (1 or 2 channels) with fixed gains, in loops the compiler vectorises.
void addScaled(float* __restrict out, const float* __restrict in, size_t frames, size_t chans, float l, float r) {
    // Mono: the one input sample feeds both outputs, so in holds frames floats while out holds 2 *
    // frames.
    if (chans == 1) {
        for (size_t i = 0; i < frames; ++i) {
            out[2 * i] += in[i] * l;
            out[2 * i + 1] += in[i] * r;
        }
    } else if (l == r) {
        // With equal gains on stereo, the interleaved pairs line up with out, so one flat loop
        // over 2 * frames samples serves both sides.
        for (size_t i = 0; i < 2 * frames; ++i) out[i] += in[i] * l;
    } else {
        for (size_t i = 0; i < frames; ++i) {
            out[2 * i] += in[2 * i] * l;
            out[2 * i + 1] += in[2 * i + 1] * r;
        }
    }
}

// With log set, 1 gives 1, 0.5 gives 10^-2.5 (about 0.0032, -50 dB) and 0 or less gives silence;
// without it the value passes unchanged.
float curve(float v, bool log) {
    if (!log) return v;
    // 0..1 maps onto -100..0 dB
    return v <= 0 ? 0.0f : std::pow(10.0f, (v - 1.0f) * 5.0f);
}

// Volume and pan (-1..1) as the left and right gains.
void panned(float v, float p, bool logPan, float& l, float& r) {
    // Panning only cuts the far side: at p = 0 both factors are 1, at p = 0.5 left is 0.5 and
    // right stays 1, and at p = -1 right is 0.
    float pl = std::min(1.0f, 1.0f - p), pr = std::min(1.0f, 1.0f + p);
    // With a log pan the side factor goes through the same dB curve, so p = 0.5 leaves the left at
    // -50 dB instead of at half.
    if (logPan) {
        pl = curve(pl, true);
        pr = curve(pr, true);
    }
    l = v * pl;
    r = v * pr;
}

}  // namespace

Channel::Channel(Handle h, Kind kind, std::unique_ptr<Source> src, uint32_t flags, const ChannelSetup& setup,
                 std::string filename, std::shared_ptr<std::atomic<bool>> abort)
    : handle_(h), kind_(kind), setup_(setup), filename_(std::move(filename)), abort_(std::move(abort)), flags_(flags),
      src_(std::move(src)), resampler_(src_->info().rate, setup.devRate, src_->info().chans) {
    const uint32_t chans = src_->info().chans;
    length_ = src_->length();
    block_.resize(kBlock * chans);
    // The most one block can become after resampling, plus a margin: from 44100 to 48000 Hz,
    // ceil(2048 * 48000 / 44100) = 2230, plus 256 gives 2486.
    maxBlockOut_ =
        static_cast<size_t>(std::ceil(static_cast<double>(kBlock) * setup.devRate / src_->info().rate)) + 256;
    uint32_t ms = setup.bufferMs;
    // Network sources take at least the network buffer length, so a stream keeps more decoded
    // ahead than a file.
    if (src_->isNet()) ms = std::max(ms, setup.netBufferMs);
    // For example, 500 ms at 48000 Hz wants 24000 frames; the 64-bit product keeps ms * devRate
    // from overflowing 32 bits.
    size_t wanted = static_cast<size_t>(uint64_t{ms} * setup.devRate / 1000);
    // Ahead of the mixer the buffer; behind it what the output holds queued,
    // and the frames since the effects' last saved state.
    cap_ = wanted + 2 * maxBlockOut_ + setup.queueFrames + kSnapshotSlack;
    // The fill target is never below one block's output, e.g. max(24000, 2486) = 24000.
    targetFrames_ = std::max(wanted, maxBlockOut_);
    dry_.assign(cap_ * chans, 0.0f);
    wet_.assign(cap_ * chans, 0.0f);
    bufferSec_ = static_cast<float>(ms) / 1000.0f;
    if (src_->isNet()) {
        // Example: netBufferMs 5000 at 75% and 48000 Hz gives 5000 * 75 / 100 * 48000 / 1000 =
        // 180000 frames, then capped at targetFrames_.
        uint32_t pct = std::min<uint32_t>(setup.netPrebufPercent, 100);
        prebufFrames_ = std::min(targetFrames_,
                                 static_cast<size_t>(uint64_t{setup.netBufferMs} * pct / 100 * setup.devRate / 1000));
        // A network channel starts stalled, so mix() plays nothing until the pre-buffer mark is
        // reached.
        stalled_ = true;
    }
}

Channel::~Channel() { stopFeeder(); }

void Channel::startFeeder() {
    // Does nothing while the thread runs; quit_ is cleared under feedMu_ so an earlier
    // stopFeeder() does not end the new loop at once.
    if (feeder_.joinable()) return;
    {
        std::lock_guard lock(feedMu_);
        quit_ = false;
    }
    feeder_ = std::thread([this] { feederLoop(); });
}

// Setting quit_ under feedMu_ before notifying keeps the loop from missing it between its check
// and its wait; join() then waits out any produce() in progress.
void Channel::stopFeeder() {
    {
        std::lock_guard lock(feedMu_);
        quit_ = true;
    }
    if (abort_) abort_->store(true);  // a network read in progress returns now
    feedCv_.notify_all();
    if (feeder_.joinable()) feeder_.join();
}

// wake_ is the wait's predicate, so a wake-up sent while the feeder is decoding is still seen at
// its next wait.
void Channel::wakeFeeder() {
    {
        std::lock_guard lock(feedMu_);
        wake_ = true;
    }
    feedCv_.notify_one();
}

// feedMu_ is released around produce(), which takes its own locks; the thread calls produce() back
// to back while it returns true and sleeps only when it wrote nothing.
void Channel::feederLoop() {
    std::unique_lock lock(feedMu_);
    while (!quit_) {
        lock.unlock();
        bool produced = produce();
        lock.lock();
        if (!produced && !quit_) {
            // The timeout covers a wake-up lost between produce() and the wait.
            feedCv_.wait_for(lock, std::chrono::milliseconds(100), [this] { return quit_ || wake_; });
            // Cleared after every wait, whether notified, woken by the predicate or timed out.
            wake_ = false;
        }
    }
}

// The oldest ring position still needed, the lower of what is heard and the earliest effects
// snapshot; produce() never writes over frames from here on, e.g. heardR_ 10000 with a snapshot at
// 9500 keeps 9500 onward.
uint64_t Channel::floor() const { return snaps_.empty() ? heardR_ : std::min(heardR_, snaps_.front().pos); }

// Returns true only when source frames were read or a loop seek succeeded; the feeder, prefill()
// and mix() keep calling while it does.
bool Channel::produce() {
    std::lock_guard dec(decMu_);
    // Only setPosition() or setRange() clear srcEof_, so nothing more is decoded after the end
    // until one of them runs.
    if (srcEof_) return false;
    {
        std::lock_guard ring(ringMu_);
        size_t target = targetFrames_;
        {
            std::lock_guard attr(attrMu_);
            // ATTRIB_BUFFER can lower the target below targetFrames_ but not under one block's
            // output; e.g. bufferSec_ 0.1 at 48000 Hz gives 4800.
            target = std::min(target, std::max(maxBlockOut_, static_cast<size_t>(bufferSec_ * setup_.devRate)));
        }
        // A network pre-buffer mark overrides a smaller target, so a stalled stream can reach it.
        target = std::max(target, prebufFrames_);
        // Decoding a file in bursts from half full wakes the decoder a few
        // times a second instead of once per device period. Network sources
        // keep their buffer full against the network's jitter.
        wakeBelow_ = src_->isNet() ? SIZE_MAX : target / 2;
        const size_t fill = end_ - read_;
        // Stops when the space in front of floor() could not take one block's output, or when the
        // target is met; clearing refilling_ makes the next refill wait for the low mark again.
        if (cap_ - (end_ - floor()) < maxBlockOut_ || fill >= target) {
            refilling_ = false;
            return false;
        }
        // With target 24000 and wakeBelow_ 12000, a fill of 15000 decodes nothing, while 11000
        // starts a refill that goes on block by block until 24000.
        if (!refilling_ && fill > wakeBelow_) return false;
        refilling_ = true;
    }
    const size_t chans = src_->info().chans;
    // Decoding runs outside ringMu_, so the mixer can read while a block is decoded; decMu_ alone
    // keeps decoding and seeking apart.
    size_t n = src_->read(block_.data(), kBlock);
    int64_t start = src_->readStart();
    out_.clear();
    const float* in = nullptr;
    size_t frames = 0;
    if (n == 0) {
        length_ = decPos_.load();  // exact now
        // Looping seeks back to 0 and reports progress so the caller decodes again; decPos_ > 0
        // keeps an empty source from looping without end.
        if ((flags_ & SAMPLE_LOOP) && src_->seekable() && decPos_ > 0 && src_->seek(0)) {
            decPos_ = 0;
            return true;
        }
        // Without a loop, the resampler is drained once with no input so its held tail reaches the
        // ring before ringEof_ is set.
        srcEof_ = true;
        resampler_.convert(nullptr, 0, out_);
        in = out_.data();
        frames = out_.size() / chans;
    } else {
        decPos_ = start + static_cast<int64_t>(n);
        if (resampler_.passthrough()) {
            in = block_.data();  // no copy: straight from the decoder's block into the ring
            frames = n;
        } else {
            resampler_.convert(block_.data(), n, out_);
            in = out_.data();
            frames = out_.size() / chans;
        }
    }
    std::lock_guard ring(ringMu_);
    // Clamped to the room in front of floor(); the check above left at least maxBlockOut_ frames
    // free, which is sized for one block's output.
    frames = std::min(frames, cap_ - static_cast<size_t>(end_ - floor()));
    // The copy wraps in up to two pieces: with cap_ 10000, end_ at 9800 and 500 frames, 200 go to
    // 9800 and 300 to 0.
    for (size_t done = 0; done < frames;) {
        size_t at = (end_ + done) % cap_;
        size_t k = std::min(frames - done, cap_ - at);
        std::memcpy(&dry_[at * chans], in + done * chans, k * chans * sizeof(float));
        done += k;
    }
    // Segments tie ring frames to source frames for heardUpTo(); the drained tail has srcN 0 and
    // starts at decPos_, so it maps to the source's end.
    if (frames > 0) segments_.push_back({end_, frames, n ? start : decPos_.load(), static_cast<int64_t>(n)});
    end_ += frames;
    if (srcEof_) ringEof_ = true;
    // The tail returns false, so the callers' loops stop after it.
    return n > 0;
}

// Callers hold ringMu_. Snapshots go to spareSnaps_ so that their byte buffers are reused.
void Channel::flushRing() {
    // Positions go on counting from the end, so no old mark or state matches.
    heardR_ = read_ = fx_ = end_;
    segments_.clear();
    marks_.clear();
    while (!snaps_.empty()) {
        spareSnaps_.push_back(std::move(snaps_.back()));
        snaps_.pop_back();
    }
    ringEof_ = false;
}

// Serialises every built-in effect as handle, 32-bit size and state bytes into one snapshot at
// pos; DSP callbacks are left out. A save at the last snapshot's position overwrites that
// snapshot.
void Channel::saveChain(uint64_t pos) {
    if (!snaps_.empty() && snaps_.back().pos == pos) {
        snaps_.back().bytes.clear();
    } else {
        // Spare snapshots are reused before new ones are made, which keeps their byte capacity.
        if (spareSnaps_.empty()) {
            snaps_.emplace_back();
        } else {
            snaps_.push_back(std::move(spareSnaps_.back()));
            spareSnaps_.pop_back();
            snaps_.back().bytes.clear();
        }
        snaps_.back().pos = pos;
    }
    std::vector<unsigned char>& b = snaps_.back().bytes;
    for (const ChainItem& it : chain_) {
        if (!it.fx) continue;
        const uint32_t size = static_cast<uint32_t>(it.fx->stateSize());
        const size_t at = b.size();
        b.resize(at + sizeof(Handle) + sizeof size + size);
        std::memcpy(&b[at], &it.handle, sizeof(Handle));
        std::memcpy(&b[at + sizeof(Handle)], &size, sizeof size);
        it.fx->saveState(&b[at + sizeof(Handle) + sizeof size]);
    }
}

// Drops snapshots taken after at and restores each effect from the last one left, matching by
// handle and state size; an effect with no match, or marked fresh, is reset.
void Channel::loadChain(uint64_t at) {
    while (!snaps_.empty() && snaps_.back().pos > at) {
        spareSnaps_.push_back(std::move(snaps_.back()));
        snaps_.pop_back();
    }
    std::lock_guard chain(chainMu_);
    const Snapshot* s = snaps_.empty() ? nullptr : &snaps_.back();
    for (ChainItem& it : chain_) {
        if (!it.fx) continue;
        bool loaded = false;
        // The walk goes through entries of handle, size and bytes in turn; a fresh effect skips it
        // and so starts from reset.
        for (size_t i = 0; s && !it.fresh && i < s->bytes.size();) {
            Handle h;
            uint32_t size;
            std::memcpy(&h, &s->bytes[i], sizeof h);
            std::memcpy(&size, &s->bytes[i + sizeof h], sizeof size);
            if (h == it.handle && size == it.fx->stateSize()) {
                it.fx->loadState(&s->bytes[i + sizeof h + sizeof size]);
                loaded = true;
                break;
            }
            i += sizeof h + sizeof size + size;
        }
        if (!loaded) it.fx->reset();
        it.fresh = false;
    }
    // fx_ goes back to the snapshot so runChain() reprocesses from there; without a snapshot it
    // starts at at, raised to floor() because older frames may already be overwritten.
    fx_ = s ? s->pos : std::max(at, floor());
}

// Callers hold ringMu_. wet_ is a copy of dry_ with the chain run in place; frames already
// processed up to fx_ are not redone.
void Channel::runChain(uint64_t upto) {
    upto = std::min(upto, end_);
    if (fx_ >= upto) return;
    const size_t chans = src_->info().chans;
    std::lock_guard chain(chainMu_);
    // State is saved at fx_ before processing, so a later rewind after an effect change can
    // restart the chain from here.
    saveChain(fx_);
    while (fx_ < upto) {
        size_t at = fx_ % cap_;
        size_t n = std::min(static_cast<size_t>(upto - fx_), cap_ - at);  // up to the ring's end
        float* buf = &wet_[at * chans];
        std::memcpy(buf, &dry_[at * chans], n * chans * sizeof(float));
        // The chain is in priority order from insert().
        for (size_t i = 0; i < chain_.size();) {
            ChainItem& it = chain_[i++];
            if (it.fx && it.fx->type() == FX_DX8_PARAMEQ) {
                // The bands of an equalizer come one after another: run them as one.
                ParamEq* bands[16] = {static_cast<ParamEq*>(it.fx.get())};
                // At most 16 consecutive bands go into one cascade; a 17th starts a new cascade on
                // the next pass of the loop.
                size_t count = 1;
                while (i < chain_.size() && count < std::size(bands) && chain_[i].fx &&
                       chain_[i].fx->type() == FX_DX8_PARAMEQ)
                    bands[count++] = static_cast<ParamEq*>(chain_[i++].fx.get());
                ParamEq::processCascade(bands, count, buf, n, static_cast<int>(chans));
            } else if (it.fx) {
                it.fx->process(buf, n, static_cast<int>(chans));
            } else if (it.proc) {
                // DSP callbacks get the length in bytes: n frames times channels times
                // sizeof(float).
                it.proc(it.handle, handle_, buf, static_cast<uint32_t>(n * chans * sizeof(float)), it.user);
            }
        }
        fx_ += n;
    }
}

// Marks the effect with handle fresh so that loadChain() resets it rather than loading a state it
// never had, and tells rewind() to reload the chain.
void Channel::effectsChanged(Handle fresh) {
    if (fresh) {
        std::lock_guard chain(chainMu_);
        for (ChainItem& it : chain_)
            if (it.handle == fresh) it.fresh = true;
    }
    fxChanged_ = true;
}

// outAt is the output position of out[0], recorded in the marks; t0 and t1 are the times at the
// block's start and end, between which the gains are spread.
void Channel::mix(float* out, size_t frames, double t0, double t1, Pull pull, uint64_t outAt) {
    if (!playing() || frames == 0) return;
    // Gains at every kStep frames, interpolated in between, so a slide is
    // followed closely whatever the block size.
    constexpr size_t kStep = 128;
    // Example: 300 frames give 3 steps and gain points at frames 0, 128, 256 and 300. The fixed
    // arrays cover up to 64 steps, or 8192 frames; larger blocks use the vectors.
    const size_t steps = (frames + kStep - 1) / kStep;
    float gl[65], gr[65];
    std::vector<float> glv, grv;
    float* gL = gl;
    float* gR = gr;
    if (steps + 1 > 65) {
        glv.resize(steps + 1);
        grv.resize(steps + 1);
        gL = glv.data();
        gR = grv.data();
    }
    size_t stopAt = frames;  // a fade-out-and-stop that ends in this block ends the channel's frames there
    {
        std::lock_guard attr(attrMu_);
        for (size_t k = 0; k <= steps; ++k) {
            // The last point is clamped to the block's end, so the final step can be shorter than
            // kStep.
            double f = std::min(1.0, static_cast<double>(k * kStep) / static_cast<double>(frames));
            bool stopped = false;
            gainsAhead(t0 + (t1 - t0) * f, gL[k], gR[k], stopped);
            // A fade-out-and-stop ending within the block cuts it at k * kStep, the first gain
            // point that reports the end.
            if (stopped && stopAt == frames) stopAt = std::min(frames, k * kStep);
        }
    }
    // Without a slide the gains hold for the whole block: one multiply per sample.
    const bool steady = std::equal(gL + 1, gL + steps + 1, gL) && std::equal(gR + 1, gR + steps + 1, gR);
    // Pull::All decodes in this call for any source, and Pull::Files only for files; otherwise
    // this pass takes what the feeder thread has put in the ring.
    const bool pullHere = pull == Pull::All || (pull == Pull::Files && !src_->isNet());
    const size_t chans = src_->info().chans;
    size_t done = 0;
    bool feed = true;
    while (done < stopAt) {
        if (pullHere) {
            bool more = true;
            while (more) {
                {
                    // A stalled network stream first fills up to its pre-buffer mark.
                    std::lock_guard ring(ringMu_);
                    // Decoding goes on until the rest of the block is buffered or the source has
                    // ended.
                    size_t need = stalled_ ? std::max(stopAt - done, prebufFrames_) : stopAt - done;
                    if (end_ - read_ >= need || ringEof_) break;
                }
                more = produce();
            }
        }
        std::lock_guard ring(ringMu_);
        size_t fill = end_ - read_;
        if (stalled_) {
            // A stalled stream plays nothing until its fill reaches prebufFrames_ or the source's
            // end is in the ring.
            if (fill < prebufFrames_ && !ringEof_) break;
            stalled_ = false;
        }
        if (fill == 0) {
            // A network stream that runs dry before its end stalls, and filePosition() then
            // reports buffering progress.
            if (!ringEof_ && src_->isNet()) stalled_ = true;
            break;  // at the end: the channel ends once its last frame is heard
        }
        size_t take = std::min(stopAt - done, fill);
        // Effects run only as far as this take needs, just before its frames are read.
        runChain(read_ + take);
        for (size_t i = 0; i < take;) {
            size_t at = read_ % cap_;
            size_t span = std::min(take - i, cap_ - at);
            const float* s = &wet_[at * chans];
            float* o = out + (done + i) * 2;
            if (steady) {
                addScaled(o, s, span, chans, gL[0], gR[0]);
            } else {
                for (size_t j = 0; j < span; ++j, s += chans, o += 2) {
                    size_t f = done + i + j, k = f / kStep;
                    float t =
                        static_cast<float>(f - k * kStep) / static_cast<float>(std::min(kStep, frames - k * kStep));
                    float l = gL[k] + (gL[k + 1] - gL[k]) * t, r = gR[k] + (gR[k + 1] - gR[k]) * t;
                    o[0] += s[0] * l;
                    // For mono, s[chans - 1] is s[0], so one sample feeds both sides.
                    o[1] += s[chans - 1] * r;
                }
            }
            read_ += span;
            i += span;
        }
        // Where these frames went, merged with the last block when it goes on from there.
        const uint64_t from = read_ - take, to = outAt + done;
        // For example, a mark {out 1000, ring 5000, n 512} followed by 256 frames from ring 5512
        // at output 1512 becomes n 768.
        if (!marks_.empty() && marks_.back().out + marks_.back().n == to &&
            marks_.back().ring + marks_.back().n == from)
            marks_.back().n += take;
        else marks_.push_back({to, from, take});
        done += take;
        // True once the fill is at or below wakeBelow_, which always holds for a network stream.
        feed = end_ - read_ <= wakeBelow_;
        // Without pulling there is one pass, and whatever is missing stays silent instead of
        // waiting for the feeder.
        if (!pullHere) break;
    }
    if (!pullHere && feed) wakeFeeder();
    // Offline, keep a file's buffer as full as the feeder keeps it on a
    // device, so that what is buffered ahead behaves the same. A network
    // stream is read as it is needed: its server sends in real time.
    if (pull == Pull::All && !src_->isNet())
        while (produce()) {}
}

// Moves read_ back to the ring frame that output position outAt came from and drops the later
// marks; those frames keep their wet_ data and are mixed again. For example, {out 1000, ring 5000,
// n 512} with outAt 1200 sets read_ to 5200 and trims n to 200.
void Channel::rewind(uint64_t outAt) {
    std::lock_guard ring(ringMu_);
    for (size_t i = 0; i < marks_.size(); ++i) {
        Mark& m = marks_[i];
        if (m.out + m.n <= outAt) continue;
        if (outAt > m.out) {
            read_ = m.ring + (outAt - m.out);
            m.n = outAt - m.out;
            ++i;
        } else {
            read_ = m.ring;
        }
        marks_.erase(marks_.begin() + static_cast<ptrdiff_t>(i), marks_.end());
        break;
    }
    // Only after an effect change is the chain reloaded, so that replayed frames get the new
    // settings.
    if (fxChanged_.exchange(false)) loadChain(read_);
}

void Channel::heardUpTo(uint64_t played) {
    std::lock_guard ring(ringMu_);
    // played, and with it heardR_ below, never moves back.
    played_ = std::max(played_, played);
    uint64_t at = read_;  // with nothing queued, what comes next
    while (!marks_.empty()) {
        const Mark& m = marks_.front();
        if (played_ >= m.out + m.n) {
            marks_.pop_front();
            continue;
        }
        // Inside the first unheard mark, e.g. {out 1000, ring 5000, n 512} with played 1100, what
        // is heard reaches ring 5100.
        at = m.ring + (played_ > m.out ? played_ - m.out : 0);
        break;
    }
    heardR_ = std::max(heardR_, at);
    // The effects' state is kept from the last save at or before what is heard.
    while (snaps_.size() > 1 && snaps_[1].pos <= heardR_) {
        spareSnaps_.push_back(std::move(snaps_.front()));
        snaps_.pop_front();
    }
    // Map back to source frames through the segments.
    while (!segments_.empty() && segments_.front().ring + segments_.front().dev <= heardR_) {
        const Segment& sg = segments_.front();
        heard_ = sg.src + sg.srcN;
        segments_.pop_front();
    }
    if (!segments_.empty() && segments_.front().ring <= heardR_) {
        const Segment& sg = segments_.front();
        // Inside a segment the source position is interpolated: ring 1000, dev 2230, src 44100,
        // srcN 2048 and heardR_ 2000 give 44100 + 1000 * 2048 / 2230 = 45018.
        heard_ = sg.src + static_cast<int64_t>(heardR_ - sg.ring) * sg.srcN / static_cast<int64_t>(sg.dev);
    }
    // The channel ends only once the source is exhausted, all decoded frames are mixed and every
    // mark is heard; heard_ then snaps to the exact length.
    if (ringEof_ && read_ == end_ && marks_.empty() && state_ == State::Playing && !ended_) {
        ended_ = true;
        state_ = State::Stopped;
        if (length_ >= 0) heard_ = length_.load();
    }
}

void Channel::play(bool restart, bool threaded) {
    // A channel that played out restarts from 0 when its source can seek.
    if ((restart || ended_) && src_->seekable()) setPosition(0);
    ended_ = false;
    // A head start of 100 ms, so the device does not begin on an empty buffer.
    if (threaded && !src_->isNet()) prefill(std::min(targetFrames_, static_cast<size_t>(setup_.devRate / 10)));
    state_ = State::Playing;
    if (threaded) startFeeder();
}

void Channel::pause() {
    // Only a playing channel pauses; a stopped one stays stopped.
    if (state_ == State::Playing) state_ = State::Paused;
}

void Channel::stop() { state_ = State::Stopped; }

uint32_t Channel::activity() {
    {
        std::lock_guard attr(attrMu_);
        float l, r;
        gains(setup_.clock->now(), l, r);  // lets a finished fade-out stop the channel
    }
    // ended_ is checked first; heardUpTo() has also set state_ to Stopped when the end was heard.
    if (ended_) return ACTIVE_STOPPED;
    switch (state_.load()) {
    case State::Paused: return ACTIVE_PAUSED;
    case State::Playing: return stalled_ ? ACTIVE_STALLED : ACTIVE_PLAYING;
    default: return ACTIVE_STOPPED;
    }
}

// frame is in source frames. A frame equal to the known length is accepted; a negative length_
// means unknown and skips the upper check.
int Channel::setPosition(int64_t frame) {
    if (!src_->seekable()) return ERROR_NOTFILE;
    int64_t len = length_;
    if (frame < 0 || (len >= 0 && frame > len)) return ERROR_POSITION;
    // Taking decMu_, then ringMu_, then chainMu_ keeps a decode, mix or chain run from seeing the
    // ring half reset.
    std::lock_guard dec(decMu_);
    if (!src_->seek(frame)) return ERROR_POSITION;
    srcEof_ = false;
    decPos_ = frame;
    resampler_.reset();
    std::lock_guard ring(ringMu_);
    // Flushing discards all buffered frames, including those the output already queued; effects
    // are reset because the new position has no saved state.
    flushRing();
    {
        std::lock_guard chain(chainMu_);
        for (auto& it : chain_)
            if (it.fx) it.fx->reset();
    }
    heard_ = frame;
    ended_ = false;
    wakeFeeder();
    return ERROR_OK;
}

// Works only on a fresh channel: stopped, with no feeder, nothing decoded and not ended. A
// negative end passes the check.
int Channel::setRange(int64_t start, int64_t end) {
    if (state_ != State::Stopped || feeder_.joinable() || decPos_ != 0 || ended_) return ERROR_ALREADY;
    if (!src_->seekable()) return ERROR_NOTFILE;
    int64_t whole = length_;
    if (start < 0 || (end >= 0 && end <= start) || (whole >= 0 && start >= whole)) return ERROR_POSITION;
    std::lock_guard dec(decMu_);
    if (!src_->seek(start)) return ERROR_POSITION;
    src_ = std::make_unique<SectionSource>(std::move(src_), start, end);
    srcEof_ = false;
    resampler_.reset();
    // Length and positions become relative to the section, so heard_ restarts at 0.
    length_ = src_->length();
    decPos_ = 0;
    std::lock_guard ring(ringMu_);
    flushRing();
    heard_ = 0;
    return ERROR_OK;
}

// Only SAMPLE_LOOP and STREAM_AUTOFREE can change; other bits in mask are dropped. Returns the
// flags that info() reports afterwards.
uint32_t Channel::setFlags(uint32_t flags, uint32_t mask) {
    constexpr uint32_t changeable = SAMPLE_LOOP | STREAM_AUTOFREE;
    mask &= changeable;
    flags_ = (flags_ & ~mask) | (flags & mask);
    ChannelInfo i;
    info(i);
    return i.flags;
}

void Channel::info(ChannelInfo& out) const {
    const SourceInfo& s = src_->info();
    out.freq = s.rate;
    out.chans = s.chans;
    out.flags = SAMPLE_FLOAT | (s.eightBit ? SAMPLE_8BITS : 0) | (s.chans == 1 ? SAMPLE_MONO : 0) |
                (flags_ & (SAMPLE_LOOP | STREAM_AUTOFREE | STREAM_PRESCAN | STREAM_DECODE));
    out.ctype = s.ctype;
    out.origres = s.origres;
    out.filename = filename_;
}

// Looks ahead without changing the slide, for times later than now in mix(). A log slide between
// positive ends is geometric, e.g. 0.1 to 1 halfway gives 0.1 * 10^0.5 ≈ 0.316; otherwise it is
// linear. A zero duration is over at once.
float Channel::valueOf(const Slide& s, float v, double now, bool& ended) {
    ended = false;
    if (!s.on) return v;
    double t = s.dur > 0 ? (now - s.t0) / s.dur : 1.0;
    if (t >= 1.0) {
        ended = true;
        return s.to;
    }
    // Times before the slide began hold its start value.
    t = std::max(0.0, t);
    if (s.log && s.from > 0 && s.to > 0)
        return static_cast<float>(s.from * std::pow(static_cast<double>(s.to) / s.from, t));
    return static_cast<float>(s.from + (s.to - s.from) * t);
}

// Same curve as valueOf(), but it commits: it writes the value into v and, once the slide is over,
// turns it off and stops the channel for a fade-out-and-stop.
float Channel::valueAt(Slide& s, float& v, double now) {
    if (!s.on) return v;
    double t = s.dur > 0 ? (now - s.t0) / s.dur : 1.0;
    if (t >= 1.0) {
        s.on = false;
        v = s.to;
        if (s.stopAtEnd) state_ = State::Stopped;
        return v;
    }
    t = std::max(0.0, t);
    if (s.log && s.from > 0 && s.to > 0)
        v = static_cast<float>(s.from * std::pow(static_cast<double>(s.to) / s.from, t));
    else v = static_cast<float>(s.from + (s.to - s.from) * t);
    return v;
}

// Callers hold attrMu_. stopped only reports a fade-out-and-stop already over at now; the channel
// state is left alone.
void Channel::gainsAhead(double now, float& l, float& r, bool& stopped) {
    bool volEnded = false, panEnded = false;
    float v = curve(std::max(0.0f, valueOf(volSlide_, vol_, now, volEnded)), setup_.logVolume);
    float p = std::clamp(valueOf(panSlide_, pan_, now, panEnded), -1.0f, 1.0f);
    stopped = volEnded && volSlide_.stopAtEnd;
    panned(v, p, setup_.logPan, l, r);
}

// Advances the slides to now, which may stop the channel.
void Channel::gains(double now, float& l, float& r) {
    float v = curve(std::max(0.0f, valueAt(volSlide_, vol_, now)), setup_.logVolume);
    float p = std::clamp(valueAt(panSlide_, pan_, now), -1.0f, 1.0f);
    panned(v, p, setup_.logPan, l, r);
}

// Setting volume or pan ends any slide on it. The buffer length is kept at 0 or more, and
// produce() still raises it to one block.
int Channel::setAttribute(uint32_t attrib, float value) {
    if (!std::isfinite(value)) return ERROR_ILLPARAM;
    std::lock_guard attr(attrMu_);
    switch (attrib) {
    case ATTRIB_VOL:
        volSlide_.on = false;
        vol_ = std::max(0.0f, value);
        return ERROR_OK;
    case ATTRIB_PAN:
        panSlide_.on = false;
        pan_ = std::clamp(value, -1.0f, 1.0f);
        return ERROR_OK;
    case ATTRIB_BUFFER: bufferSec_ = std::max(0.0f, value); return ERROR_OK;
    default: return ERROR_ILLTYPE;
    }
}

int Channel::getAttribute(uint32_t attrib, float& value) {
    std::lock_guard attr(attrMu_);
    double now = setup_.clock->now();
    switch (attrib) {
    case ATTRIB_VOL: value = valueAt(volSlide_, vol_, now); return ERROR_OK;
    case ATTRIB_PAN: value = valueAt(panSlide_, pan_, now); return ERROR_OK;
    case ATTRIB_FREQ: value = static_cast<float>(src_->info().rate); return ERROR_OK;
    case ATTRIB_BUFFER: {
        // Capped to what the playback buffer holds.
        float cap = static_cast<float>(targetFrames_) / static_cast<float>(setup_.devRate);
        value = std::min(bufferSec_, cap);
        return ERROR_OK;
    }
    case ATTRIB_BITRATE: {
        double b = src_->bitrate();
        // A negative bitrate from the source means none is known.
        if (b < 0) return ERROR_NOTAVAIL;
        value = static_cast<float>(b);
        return ERROR_OK;
    }
    default: return ERROR_ILLTYPE;
    }
}

// The slide starts from the current value, mid-slide if one runs, so a new slide continues without
// a jump.
int Channel::slideAttribute(uint32_t attrib, float value, uint32_t ms) {
    const bool log = attrib & SLIDE_LOG;
    attrib &= ~SLIDE_LOG;
    if (!std::isfinite(value)) return ERROR_ILLPARAM;
    std::lock_guard attr(attrMu_);
    double now = setup_.clock->now();
    Slide* s = nullptr;
    float current = 0;
    if (attrib == ATTRIB_VOL) {
        s = &volSlide_;
        current = valueAt(volSlide_, vol_, now);
    } else if (attrib == ATTRIB_PAN) {
        s = &panSlide_;
        current = valueAt(panSlide_, pan_, now);
        // Pan targets are clamped; a volume target below 0 means fade to 0 and then stop.
        value = std::clamp(value, -1.0f, 1.0f);
    } else {
        return ERROR_ILLTYPE;
    }
    s->on = true;
    s->log = log;
    // A negative volume fades out and then stops the channel.
    s->stopAtEnd = attrib == ATTRIB_VOL && value < 0;
    s->from = current;
    s->to = attrib == ATTRIB_VOL ? std::max(0.0f, value) : value;
    s->t0 = now;
    s->dur = ms / 1000.0;
    // A zero-length slide is applied at once, and a negative volume then stops the channel
    // straight away.
    if (ms == 0) valueAt(*s, attrib == ATTRIB_VOL ? vol_ : pan_, now);
    return ERROR_OK;
}

// Both slides are brought up to now first, so a finished one reports false; attrib 0 asks about
// either.
bool Channel::sliding(uint32_t attrib) {
    std::lock_guard attr(attrMu_);
    double now = setup_.clock->now();
    valueAt(volSlide_, vol_, now);
    valueAt(panSlide_, pan_, now);
    if (attrib == 0) return volSlide_.on || panSlide_.on;
    return attrib == ATTRIB_VOL ? volSlide_.on : attrib == ATTRIB_PAN ? panSlide_.on : false;
}

// Returns a pointer into tagOut_ that holds until the next call for a tag in the same slot;
// nullptr when the tag is absent or empty.
const char* Channel::tags(uint32_t type) {
    std::string value;
    if (type == TAG_MUSIC_NAME) {
        // Only tracker music carries a name of its own, fixed at loading.
        if (const auto* module = dynamic_cast<const ModuleSource*>(src_.get())) value = module->title();
    } else {
        NetTags* t = src_->tags();
        // Network tags cover the types from TAG_HTTP to TAG_META; a type outside that range, or a
        // source without tags, gives nullptr.
        if (!t || type < TAG_HTTP || type > TAG_META) return nullptr;
        std::lock_guard lock(t->mu);
        if (type == TAG_HTTP) {
            value = t->http;
        } else if (type == TAG_ICY) {
            value = t->icy;
        } else {
            // The title that applies to what is being heard.
            int64_t at = heard_;
            // Keeps the last listed entry at or before heard_, falling back to the first entry
            // when none has started yet.
            for (const auto& m : t->meta)
                if (m.frame <= at || &m == &t->meta.front()) value = m.text;
        }
    }
    if (value.empty()) return nullptr;
    std::lock_guard lock(tagMu_);
    // Network tags take slots by their offset from TAG_HTTP, and the music name takes slot 3.
    std::string& slot = tagOut_[type == TAG_MUSIC_NAME ? 3 : type - TAG_HTTP];
    slot = std::move(value);
    return slot.c_str();
}

int64_t Channel::filePosition(uint32_t mode) {
    if (mode == FILEPOS_BUFFERING || mode == FILEPOS_BUFFER) {
        if (!src_->isNet()) return -1;
        std::lock_guard ring(ringMu_);
        const size_t fill = end_ - read_;
        // Buffered bytes are the fill in frames times bytesPerFrame().
        if (mode == FILEPOS_BUFFER) return static_cast<int64_t>(fill) * bytesPerFrame();
        if (!stalled_ || prebufFrames_ == 0) return 0;
        // While stalled, this is 100 minus the percentage filled: with a pre-buffer of 180000 and
        // 45000 buffered it gives 75.
        return 100 - static_cast<int64_t>(std::min(fill, prebufFrames_) * 100 / prebufFrames_);
    }
    return src_->filePosition(mode);
}

// Copies what is heard next, from heardR_ and with effects applied, so the frames still queued in
// the output come first; the rest of out is zeroed and the count copied is returned.
size_t Channel::peek(float* out, size_t frames) {
    const size_t chans = src_->info().chans;
    std::lock_guard ring(ringMu_);
    size_t n = std::min<size_t>(frames, end_ - heardR_);
    runChain(heardR_ + n);  // what is shown is what is heard, or will be
    for (size_t i = 0; i < n;) {
        size_t at = (heardR_ + i) % cap_;
        size_t k = std::min(n - i, cap_ - at);
        std::memcpy(out + i * chans, &wet_[at * chans], k * chans * sizeof(float));
        i += k;
    }
    std::fill(out + n * chans, out + frames * chans, 0.0f);
    return n;
}

// Decodes on the calling thread until frames are buffered ahead of read_, or until produce() makes
// no progress (target met, no room, or the end).
void Channel::prefill(size_t frames) {
    for (;;) {
        {
            std::lock_guard ring(ringMu_);
            if (end_ - read_ >= frames) return;
        }
        if (!produce()) return;
    }
}

// Counts from heardR_, so frames queued in the output but not yet heard are included.
size_t Channel::buffered() {
    std::lock_guard ring(ringMu_);
    return end_ - heardR_;
}

// seq_ numbers items in the order they are added. A new item goes before the first one of lower
// priority, so with 5, 3, 3 a new 3 lands after both 3s.
void Channel::insert(ChainItem item) {
    std::lock_guard chain(chainMu_);
    item.seq = seq_++;
    // Higher priority first; equal priorities in the order they were added.
    auto at =
        std::find_if(chain_.begin(), chain_.end(), [&](const ChainItem& c) { return c.priority < item.priority; });
    chain_.insert(at, std::move(item));
}

Handle Channel::addEffect(Handle h, std::unique_ptr<Effect> fx, int priority) {
    // The fields are, in order: handle, priority, seq (set by insert()), effect, callback and user
    // data.
    insert({h, priority, 0, std::move(fx), nullptr, nullptr});
    return h;
}

Handle Channel::addDsp(Handle h, DspProc proc, void* user, int priority) {
    insert({h, priority, 0, nullptr, proc, user});
    return h;
}

// Removes the first item with that handle; returns false when none has it.
bool Channel::remove(Handle item) {
    std::lock_guard chain(chainMu_);
    auto it = std::find_if(chain_.begin(), chain_.end(), [&](const ChainItem& c) { return c.handle == item; });
    if (it == chain_.end()) return false;
    chain_.erase(it);
    return true;
}

}  // namespace audio::detail
