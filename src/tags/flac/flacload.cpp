// Reading native FLAC and Ogg FLAC metadata.
#include <cmath>
#include <cstring>

#include "common/log.h"
#include "common/text.h"
#include "tags/core/bufferedstream.h"
#include "tags/core/bytes.h"
#include "tags/core/rates.h"
#include "tags/flac/flacpicture.h"
#include "tags/flac/flactaglibrary.h"

namespace tags {

// The metadata blocks as one byte sequence, whether they lie in the file or
// are spread over Ogg packets.
class TFlacTag::BlockReader {
public:
    virtual ~BlockReader() = default;
    // All-or-nothing: false when the metadata ends first.
    virtual bool ReadBytes(std::string& out, int64_t n) = 0;
    // False, without moving, when fewer than n bytes of metadata remain.
    virtual bool Skip(int64_t n) = 0;
    // Native: the file position. Ogg: the position within the gathered packet data, not within the
    // file.
    virtual int64_t Offset() = 0;
};

class TFlacTag::NativeBlockReader final : public BlockReader {
public:
    explicit NativeBlockReader(TStream& s) : s_(s) {}
    bool ReadBytes(std::string& out, int64_t n) override { return s_.ReadBytes(out, n); }
    // Refuses to move past the end of the stream, so a block size that runs off a truncated file
    // fails.
    bool Skip(int64_t n) override {
        int64_t target = s_.Position() + n;
        return target <= s_.Size() && s_.SetPosition(target);
    }
    int64_t Offset() override { return s_.Position(); }

private:
    TStream& s_;
};

// Gathers page data only as far as a block needs it, so the audio pages are
// never read. Pages of other logical streams are skipped.
class TFlacTag::OggBlockReader final : public BlockReader {
public:
    OggBlockReader(TStream& s, uint32_t serial) : ogg_(&s), serial_(serial) {}
    // Ensure guarantees that n bytes follow pos_, so the copy stays inside the buffer.
    bool ReadBytes(std::string& out, int64_t n) override {
        if (!Ensure(n)) return false;
        out.assign(buf_.Memory() + pos_, static_cast<size_t>(n));
        pos_ += n;
        return true;
    }
    bool Skip(int64_t n) override {
        if (!Ensure(n)) return false;
        pos_ += n;
        return true;
    }
    int64_t Offset() override { return pos_; }
    // The header pages also carry audio or another stream's packets.
    bool Shared() const { return foreign_ || pos_ < buf_.GetSizeConst(); }

private:
    // Appends the bodies of this stream's pages until at least n bytes follow pos_. Appending from
    // HeaderSize drops each page's header. False when the pages run out first.
    bool Ensure(int64_t n) {
        while (buf_.GetSizeConst() - pos_ < n) {
            TOggHeader h;
            TMemoryStream page;
            if (!ogg_.GetNextPageHeader(h, &page)) return false;
            if (h.Serial != serial_) {
                foreign_ = true;
                continue;
            }
            buf_.Bytes().append(page.Bytes(), static_cast<size_t>(h.HeaderSize()));
        }
        return true;
    }
    TOGGStream ogg_;
    uint32_t serial_;
    bool foreign_ = false;
    TMemoryStream buf_;
    int64_t pos_ = 0;
};

namespace {

// The STREAMINFO body always has this size. IsStreamInfo requires it.
constexpr int64_t kStreamInfoSize = 34;

// An ID3v2 tag in front of the stream: its whole size, or 0.
int64_t ID3v2Size(TStream& s, int64_t fileSize) {
    // A size field of 1000 gives 1010. With a version 4 or later footer flag it gives 1020. A size
    // beyond the file, or size bytes that are not synchsafe, mean no tag.
    uint8_t h[10];
    if (!s.SetPosition(0) || !s.ReadBuffer(h, 10) || std::memcmp(h, "ID3", 3) != 0) return 0;
    if (!IsSynchsafe(h + 6)) return 0;
    int64_t size = 10 + static_cast<int64_t>(ReadSynchsafe28(h + 6));
    if (h[3] >= 4 && (h[5] & 0x10)) size += 10;  // a footer follows the tag
    return size <= fileSize ? size : 0;
}

// Requires the "fLaC" marker, a first block whose low 7 type bits are STREAMINFO, and a body of
// exactly 34 bytes.
bool IsStreamInfo(const TFlacHeader& h) {
    return std::memcmp(h.StreamMarker, "fLaC", 4) == 0 && (h.MetaDataBlockHeader[0] & 0x7F) == flacBlockStreamInfo &&
           ReadBE24(h.MetaDataBlockHeader + 1) == kStreamInfoSize;
}

}  // namespace

// Info bytes 0A C4 42 F0 give a rate of 0x0AC44 = 44100, ((0x42 >> 1) & 7) + 1 = 2 channels, and
// (0 << 4 | 0xF) + 1 = 16 bits per sample.
void TFlacTag::TakeStreamInfo(const TFlacHeader& h) {
    const uint8_t* i = h.Info;
    FSampleRate = (static_cast<uint32_t>(i[10]) << 12) | (i[11] << 4) | (i[12] >> 4);
    FChannels = static_cast<uint8_t>(((i[12] >> 1) & 7) + 1);
    FBitsPerSample = static_cast<uint8_t>((((i[12] & 1) << 4) | (i[13] >> 4)) + 1);
    // All 36 bits: long high-rate recordings pass 2^32 samples.
    FSamples = (static_cast<int64_t>(i[13] & 0x0F) << 32) | ReadBE32(i + 14);
}

// The audio runs from AudioOffset to the end of the file. The bitrate is kilobits per second:
// 30,000,000 bytes over a Playtime of 200 gives 30000 * 8 / 200 = 1200. A zero Playtime gives 0
// instead of dividing.
void TFlacTag::FinishLayout(int64_t AudioOffset) {
    FAudioOffset = AudioOffset;
    FAudioSize = FFileSize - FAudioOffset;
    double t = Playtime();
    FBitrate = t > 0 ? RoundedUInt32(std::round(static_cast<double>(FAudioSize) / 1000 * 8 / t)) : 0;
}

// Little-endian lengths: the vendor string, a field count, then that many "NAME=value" fields.
// Names are upper-cased in ASCII. A field without '=' is skipped.
void TFlacTag::ParseVorbisComment(const std::string& Data) {
    size_t pos = 0;
    auto u32 = [&](uint32_t& v) {
        if (Data.size() - pos < 4) return false;
        v = ReadLE32(Data.data() + pos);
        pos += 4;
        return true;
    };
    uint32_t len = 0, count = 0;
    // A vendor string that runs past the block stops parsing before FExists is set.
    if (!u32(len) || Data.size() - pos < len) return;
    VendorString = Data.substr(pos, len);
    pos += len;
    if (!u32(count)) return;
    // Set from the announced count, even if later fields turn out to be cut short.
    FExists = count > 0;
    // A length running past the block ends the list: what came before is kept.
    for (uint32_t n = 0; n < count && u32(len) && Data.size() - pos >= len; ++n) {
        std::string field = Data.substr(pos, len);
        pos += len;
        size_t eq = field.find('=');
        if (eq == std::string::npos) continue;
        AddTextTag(common::asciiUpper(field.substr(0, eq)), field.substr(eq + 1));
    }
}

// Block indexes start at 1, the first block after STREAMINFO. Success comes only from a block with
// the last flag. A short read or skip anywhere gives flacError.
int TFlacTag::ReadBlocks(BlockReader& Reader, bool ReadValues) {
    for (uint32_t index = 1;; ++index) {
        std::string h;
        if (!Reader.ReadBytes(h, 4)) return flacError;
        auto* hdr = reinterpret_cast<const uint8_t*>(h.data());
        const bool last = hdr[0] & 0x80;
        const uint8_t type = hdr[0] & 0x7F;
        const int64_t size = ReadBE24(hdr + 1);
        if (type == 127) return flacError;  // forbidden: this is not a block header
        // An empty block of any type adds only its 4-byte header to the size and is not kept.
        if (size == 0) {
            FMetaBlocksSize += 4;
        } else if (type == flacBlockVorbisComment) {
            // A second comment block marks the comment as fragmented. The later block's offset,
            // size and index replace the earlier ones, and its fields are added on top.
            if (FVorbisIndex) FVorbisFragments = true;
            FVCOffset = Reader.Offset();
            FTagSize = size;
            FVorbisIndex = index;
            std::string data;
            // With ReadValues off, as when planning a save, only the layout is recorded.
            if (!(ReadValues ? Reader.ReadBytes(data, size) : Reader.Skip(size))) return flacError;
            if (ReadValues) ParseVorbisComment(data);
        } else if (type == flacBlockPadding && FPaddingIndex == 0) {
            FPadding = static_cast<uint32_t>(size);
            FPaddingLast = last;
            FPaddingIndex = index;
            if (!Reader.Skip(size)) return flacError;
        } else if (type == flacBlockPicture && ReadValues && !ParseCoverArts) {
            ++FSkippedPictures;
            FMetaBlocksSize += static_cast<uint32_t>(size + 4);
            if (!Reader.Skip(size)) return flacError;
        } else if (type == flacBlockPicture && !ReadValues) {
            FFilePictures.emplace_back(Reader.Offset(), size);
            FMetaBlocksSize += static_cast<uint32_t>(size + 4);
            if (!Reader.Skip(size)) return flacError;
        } else {
            // Pictures, later padding, and every other type, reserved ones
            // included, are kept whole so that a save writes them back.
            TMetaData m;
            std::memcpy(m.MetaDataBlockHeader, hdr, 4);
            m.BlockType = type;
            if (!Reader.ReadBytes(m.Data.Bytes(), size)) return flacError;
            if (type == flacBlockPadding) FPaddingFragments = true;
            FMetaBlocksSize += static_cast<uint32_t>(size + 4);
            if (type == flacBlockPicture) {
                ParsePictureBlock(m.Data.Bytes(), m.CoverArtInfo, nullptr);
                MetaBlocksCoverArts.push_back(std::move(m));
            } else {
                aMetaBlockOther.push_back(std::move(m));
            }
        }
        if (last) return flacSuccess;
    }
}

int TFlacTag::ReadNative(TStream& Stream, bool ReadValues) {
    // The fixed header is read right after any ID3v2 tag. A failed read clears it.
    if (!Stream.SetPosition(FID3v2Size) || !Stream.ReadBuffer(&FHeader, sizeof FHeader) || !IsStreamInfo(FHeader)) {
        FHeader = {};
        return flacNotFlac;
    }
    StreamType = fstNativeFlac;
    TakeStreamInfo(FHeader);
    FMetaStart = Stream.Position();
    int result = flacNoMetaData;
    // If STREAMINFO carries the last flag, there are no further blocks and the result stays
    // flacNoMetaData.
    if (!(FHeader.MetaDataBlockHeader[0] & 0x80)) {
        NativeBlockReader reader(Stream);
        result = ReadBlocks(reader, ReadValues);
    }
    FinishLayout(Stream.Position());
    return result;
}

// The first page must hold the mapping packet: type 0x7F, "FLAC", major version 1, and a valid
// STREAMINFO.
int TFlacTag::ReadOgg(TStream& Stream, bool ReadValues) {
    if (!Stream.SetPosition(FID3v2Size)) return flacNotFlac;
    TOGGStream ogg(&Stream);
    TMemoryStream first;
    if (!ogg.GetNextPageData(first) || first.Size() < static_cast<int64_t>(sizeof FOggFlacHeader)) return flacNotFlac;
    TOggFlacHeader h;
    std::memcpy(&h, first.Memory(), sizeof h);
    if (h.PacketType != 0x7F || std::memcmp(h.Signature, "FLAC", 4) != 0) return flacNotFlac;
    if (h.MajorVersion != 1) return flacMappingVersion;
    if (!IsStreamInfo(h.StreamInfo)) return flacNotFlac;
    FOggFlacHeader = h;
    StreamType = fstOggFlac;
    TakeStreamInfo(h.StreamInfo);
    // The end of the first page. PlanOgg later re-reads exactly the bytes up to here as that page.
    FMetaStart = Stream.Position();
    int result = flacNoMetaData;
    if (!(h.StreamInfo.MetaDataBlockHeader[0] & 0x80)) {
        OggBlockReader reader(Stream, ogg.FirstOGGHeader.Serial);
        result = ReadBlocks(reader, ReadValues);
        FOggHeaderShared = reader.Shared();
    }
    // For Ogg, the audio offset is the end of the last page Ensure consumed.
    FinishLayout(Stream.Position());
    return result;
}

// ClearLayout, not Clear, so a layout-only read keeps the loaded values. The first four bytes
// after any ID3v2 tag choose between Ogg and native reading.
int TFlacTag::Read(TStream& Stream, bool ReadValues) {
    ClearLayout();
    FFileSize = Stream.Size();
    FID3v2Size = ID3v2Size(Stream, FFileSize);
    char magic[4] = {};
    if (!Stream.SetPosition(FID3v2Size) || !Stream.ReadBuffer(magic, 4)) return flacNotFlac;
    int result = std::memcmp(magic, "OggS", 4) == 0 ? ReadOgg(Stream, ReadValues) : ReadNative(Stream, ReadValues);
    // A stream of unknown length (no sample count) is still a FLAC stream.
    if (result == flacSuccess && FSampleRate == 0) result = flacNotFlac;
    // Only a full value read marks the tag loaded. Layout reads made while saving leave Loaded as
    // it was.
    if (result == flacSuccess && ReadValues) Loaded = true;
    return result;
}

// Any exception is logged and becomes flacError with Loaded false. Buffered wraps the stream for
// the read.
int TFlacTag::LoadFromStream(TStream& Stream, bool Buffered) {
    Clear();
    try {
        if (!Buffered) return Read(Stream, true);
        TBufferedStream buffered(Stream);
        return Read(buffered, true);
    } catch (...) {
        common::log::caught("tags.flac", "reading the tag");
        Loaded = false;
        return flacError;
    }
}

int TFlacTag::LoadFromFile(const std::string& Path, bool Buffered) {
    Clear();
    auto f = TFileStream::Open(Path, TFileMode::fmOpenRead);
    if (!f) return flacCannotOpen;
    int result = LoadFromStream(*f, Buffered);
    // Recorded once the file opened, whatever the read's result.
    FileName = Path;
    return result;
}

}  // namespace tags
