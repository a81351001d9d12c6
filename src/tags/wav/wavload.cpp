// Finding the chunks and loading the INFO list, "bext", "cart" and the
// stream properties.
#include <algorithm>
#include <cstring>

#include "tags/core/bytes.h"
#include "tags/wav/wavlayout.h"
#include "tags/wav/wavtaglibrary.h"

namespace tags {

namespace wav {

// Result is NOT_SUPPORTED_FORMAT when the stream is too short or is not RIFF/RF64 WAVE. It is
// CORRUPT when a chunk claims more bytes than remain; the walk then stops, but the chunks found
// before it stay in Chunks.
TRiffLayout WalkRiff(TStream& s) {
    TRiffLayout l;
    const int64_t end = s.Size();
    uint8_t h[48]{};
    if (!s.SetPosition(0) || !s.ReadBuffer(h, 10)) {
        l.Result = WAVTAGLIBRARY_ERROR_NOT_SUPPORTED_FORMAT;
        return l;
    }
    if (std::memcmp(h, "ID3", 3) == 0) {
        // The 28-bit synchsafe size plus the 10-byte header gives the offset just past a leading
        // ID3v2 tag. Start moves there only when that offset lies within the stream; otherwise the
        // RIFF header is sought at 0.
        const int64_t tag = int64_t(ReadSynchsafe28(h + 6)) + 10;
        if (tag <= end) l.Start = tag;
    }
    // 48 bytes cover the 12-byte RIFF header and a ds64 chunk's header plus its three 64-bit sizes
    // at offsets 20, 28 and 36.
    const int64_t got = s.SetPosition(l.Start) ? std::max<int64_t>(0, s.Read(h, 48)) : 0;
    const bool rf64 = got >= 12 && std::memcmp(h, "RF64", 4) == 0;
    if (got < 12 || (std::memcmp(h, "RIFF", 4) != 0 && !rf64) || std::memcmp(h + 8, "WAVE", 4) != 0) {
        l.Result = WAVTAGLIBRARY_ERROR_NOT_SUPPORTED_FORMAT;
        return l;
    }
    l.RiffSize = ReadLE32(h + 4);
    // The ds64 sizes are used only when the 32-bit size holds 0xFFFFFFFF and ds64 declares at
    // least the 28 bytes read here.
    if (rf64 && l.RiffSize == 0xFFFFFFFFu && got >= 48 && std::memcmp(h + 12, "ds64", 4) == 0 &&
        ReadLE32(h + 16) >= 28) {
        l.RF64 = true;
        l.RiffSize = ReadLE64(h + 20);
        l.DataSize = ReadLE64(h + 28);
        l.SampleCount = ReadLE64(h + 36);
    }
    // A declared size larger than the stream is clamped to the stream end. With Start 0, RiffSize
    // 1000 and a 600-byte file, bodyEnd is 600.
    int64_t bodyEnd = l.RiffSize > uint64_t(end - l.Start - 8) ? end : l.Start + 8 + static_cast<int64_t>(l.RiffSize);
    // A ds64 size too small to cover "ds64" itself still keeps it in the
    // body: a save writes the new chunks after it, and a walk that missed it
    // would put them before it.
    if (l.RF64) bodyEnd = std::max(bodyEnd, std::min(end, l.Start + 20));
    int64_t pos = l.Start + 12;
    while (pos + 8 <= bodyEnd) {
        uint8_t c[12]{};
        if (!s.SetPosition(pos) || !s.ReadBuffer(c, 8)) break;
        TRiffChunk chunk;
        chunk.Id.assign(reinterpret_cast<char*>(c), 4);
        chunk.Header = pos;
        chunk.Size = ReadLE32(c + 4);
        // In RF64 the 32-bit size of "data" is replaced by the 64-bit size from ds64, capped to
        // fit int64_t.
        if (l.RF64 && chunk.Id == "data") chunk.Size = static_cast<int64_t>(std::min<uint64_t>(l.DataSize, INT64_MAX));
        if (chunk.Size > end - (pos + 8)) {
            l.Result = WAVTAGLIBRARY_ERROR_CORRUPT;
            break;
        }
        if (chunk.Id == "LIST" && chunk.Size >= 4 && s.ReadBuffer(c + 8, 4))
            chunk.ListType.assign(reinterpret_cast<char*>(c + 8), 4);
        // End includes the pad byte, so an odd last chunk without its pad ends one byte past the
        // stream. Callers therefore use min(End, size).
        chunk.End = pos + 8 + chunk.Size + (chunk.Size & 1);
        pos = chunk.End;
        l.Chunks.push_back(std::move(chunk));
    }
    // Bytes from here to the stream end lie outside the walked body; a save copies them unchanged
    // after the new body.
    l.WalkEnd = std::min(pos, end);
    return l;
}

}  // namespace wav

using namespace wav;

// Clears first so a failed open leaves an empty tag. FileName is set only when loading succeeds.
int TWAVTag::LoadFromFile(const std::string& Name) {
    Clear();
    auto file = TFileStream::Open(Name, TFileMode::fmOpenRead);
    if (!file) return WAVTAGLIBRARY_ERROR_OPENING_FILE;
    const int result = LoadFromStream(*file);
    if (result == WAVTAGLIBRARY_SUCCESS) FileName = Name;
    return result;
}

int TWAVTag::LoadFromStream(TStream& Stream) {
    Clear();
    // The caller's position is restored on every return.
    const int64_t position = Stream.Position();
    FFileSize = Stream.Size();
    const TRiffLayout l = WalkRiff(Stream);
    // Only an unsupported format stops the load. A CORRUPT layout still loads every chunk the walk
    // found and returns success.
    if (l.Result == WAVTAGLIBRARY_ERROR_NOT_SUPPORTED_FORMAT) {
        Stream.SetPosition(position);
        return l.Result;
    }
    const int64_t end = FFileSize;
    // Reads at most up to the stream end. It returns fewer bytes, or none, when the seek or the
    // read comes up short.
    auto read = [&](int64_t at, int64_t count) {
        std::string bytes;
        if (Stream.SetPosition(at)) Stream.ReadBytes(bytes, std::min(count, end - at));
        return bytes;
    };
    bool haveFmt = false, haveFact = false;
    uint32_t factSamples = 0;
    for (const TRiffChunk& c : l.Chunks) {
        const int64_t data = c.Header + 8;
        if (c.Id == "LIST" && c.ListType == "INFO") {
            // Items start after the 4-byte "INFO" type. A header needs 8 bytes inside the list.
            for (int64_t pos = data + 4; pos + 8 <= data + c.Size;) {
                const std::string head = read(pos, 8);
                if (head.size() < 8) break;
                // An item that claims more than its list holds ends the list
                // and keeps what the list has of it: the items before it are
                // shown, and a save loses none of its bytes.
                const int64_t size = std::min<int64_t>(ReadLE32(head.data() + 4), data + c.Size - (pos + 8));
                std::string name;
                // Zero bytes are dropped from the 4-byte id, so a padded id keeps only its
                // letters.
                for (char ch : head.substr(0, 4))
                    if (ch) name += ch;
                TWAVTagFrame* f = AddFrame(name);
                f->Format = wffText;
                f->Data = read(pos + 8, size);
                pos += 8 + size + (size & 1);
            }
        } else if ((c.Id == "bext" && !BEXT.Loaded) || (c.Id == "cart" && !CART.Loaded)) {
            TFixedChunk& chunk = c.Id == "bext" ? static_cast<TFixedChunk&>(BEXT) : CART;
            std::string bytes = read(data, c.Size);
            const size_t fixed = chunk.Fixed.size();
            // A short chunk is zero-padded to the fixed size; bytes past the fixed size become
            // Extra.
            chunk.Fixed = bytes.substr(0, fixed);
            chunk.Fixed.resize(fixed, '\0');
            chunk.Extra = bytes.size() > fixed ? bytes.substr(fixed) : std::string();
            chunk.Loaded = true;
        } else if (c.Id == "EVNT" && !EVNT.Loaded) {
            // 24 bytes an event; a token text or bookmark follows, padded so
            // that the next event starts at a multiple of 4 in the stream.
            const std::string b = read(data, c.Size);
            for (size_t pos = 0; pos < b.size();) {
                std::string head = b.substr(pos, 24);
                // A last event with fewer than 24 bytes left is zero-filled, so its missing fields
                // read 0.
                head.resize(24, '\0');
                const char* p = head.data();
                TSPEVENT e;
                e.EventID = ReadLE16(p);
                e.ParamType = ReadLE16(p + 2);
                e.StreamNumber = ReadLE32(p + 4);
                e.AudioStreamOffset = ReadLE64(p + 8);
                e.wParam = ReadLE32(p + 16);
                e.lParam = ReadLE32(p + 20);
                pos += 24;
                // For events 3 and 4, wParam gives the length of the text that follows. The text
                // is cut if the chunk ends first, and pos is then aligned by its stream offset
                // data + pos.
                if ((e.EventID == 3 || e.EventID == 4) && e.wParam > 0 && pos < b.size()) {
                    (e.EventID == 3 ? e.TOKENDATA : e.BOOKMARK) = b.substr(pos, e.wParam);
                    pos += std::min<size_t>(e.wParam, b.size() - pos);
                    while ((data + int64_t(pos)) % 4) ++pos;
                }
                EVNT.SPEVENTS.push_back(std::move(e));
            }
            EVNT.Loaded = true;
        } else if (c.Id == "fmt " && !haveFmt) {
            // Appending 40 zeros makes every field a short fmt chunk lacks read as 0.
            const std::string b = read(data, std::min<int64_t>(c.Size, 40)) + std::string(40, '\0');
            const char* p = b.data();
            Attributes.fmtSize = uint32_t(c.Size);
            Attributes.FormatTag = ReadLE16(p);
            Attributes.Channels = ReadLE16(p + 2);
            Attributes.SamplesPerSec = ReadLE32(p + 4);
            Attributes.AvgBytesPerSec = ReadLE32(p + 8);
            Attributes.BlockAlign = ReadLE16(p + 12);
            Attributes.BitsPerSample = ReadLE16(p + 14);
            // The extension fields are read only for format 0xFFFE with a chunk of exactly 40
            // bytes.
            if (Attributes.FormatTag == 0xFFFE && c.Size == 40) {
                Attributes.cbSize = ReadLE16(p + 16);
                Attributes.ValidBitsPerSample = ReadLE16(p + 18);
                Attributes.ChannelMask = ReadLE32(p + 20);
                std::memcpy(Attributes.SubFormat.data(), p + 24, 16);
            }
            haveFmt = true;
        } else if (c.Id == "fact" && c.Size >= 4 && !haveFact) {
            const std::string b = read(data, 4);
            if (b.size() == 4) factSamples = ReadLE32(b.data());
            haveFact = true;
        } else if (c.Id == "data" && haveFmt && SampleDataStartPosition == 0) {
            SampleDataStartPosition = uint64_t(data);
            SampleDataSize = uint64_t(std::min(c.Size, end - data));
        }
    }
    if (SampleDataStartPosition != 0) {
        // Only in uncompressed sound is a block one sample frame; compressed
        // sound counts its frames in "fact" (RF64 in "ds64"), or has a
        // length only by its byte rate.
        const uint16_t coding = Attributes.FormatTag == 0xFFFE && Attributes.fmtSize == 40
                                    ? uint16_t(Attributes.SubFormat[0] | Attributes.SubFormat[1] << 8)
                                    : Attributes.FormatTag;
        const bool uncompressed = coding == 1 || coding == 3 || coding == 6 || coding == 7;
        // The ds64 sample count comes first. Next come whole blocks of uncompressed data, then the
        // fact count, ignoring 0 and 0xFFFFFFFF.
        if (l.RF64 && l.SampleCount) SampleCount = l.SampleCount;
        else if (uncompressed && Attributes.BlockAlign) SampleCount = SampleDataSize / Attributes.BlockAlign;
        else if (!uncompressed && factSamples != 0 && factSamples != 0xFFFFFFFFu) SampleCount = factSamples;
        if (Attributes.SamplesPerSec && SampleCount) {
            // 400000 data bytes with BlockAlign 4 give 100000 frames; at 44100 Hz that is about
            // 2.268 s.
            PlayTime = double(SampleCount) / Attributes.SamplesPerSec;
        } else if (Attributes.AvgBytesPerSec) {
            PlayTime = double(SampleDataSize) / Attributes.AvgBytesPerSec;
            if (!uncompressed) SampleCount = uint64_t(PlayTime * Attributes.SamplesPerSec + 0.5);
        }
        // Bytes per second × 8 / 1000 is kbit/s, so 176400 gives 1411.
        BitRate = int32_t(Attributes.AvgBytesPerSec / 125);
    }
    Loaded = true;
    Stream.SetPosition(position);
    return WAVTAGLIBRARY_SUCCESS;
}

}  // namespace tags
