// The frame list: adding, finding, deleting, reading and writing frames.
#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "tags/id3v2/id3v2bytes.h"
#include "tags/id3v2/id3v2library.h"
#include "tags/id3v2/id3v2text.h"

namespace tags {

using namespace id3v2;

namespace {

// Each list reserves this many slots, again after every DeleteAllFrames.
constexpr size_t kFrameListCapacity = 1024;

struct IdPair {
    const char* v2;
    const char* v3;
};
// Convertv2Tov3 scans this table from the top; a three-character identifier that is not listed
// keeps its three characters and a zero fourth byte.
constexpr IdPair kV2ToV3[] = {
    {"PIC", "APIC"}, {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"},
    {"EQU", "EQUA"}, {"GEO", "GEOB"}, {"GP1", "GRP1"}, {"IPL", "TIPL"}, {"LNK", "LINK"}, {"MCI", "MCDI"},
    {"MLL", "MLLT"}, {"MVI", "MVIN"}, {"MVN", "MVNM"}, {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"},
    {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"},
    {"TCP", "TCMP"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"},
    {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"},
    {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"},
    {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"},
    {"TRK", "TRCK"}, {"TRN", "TRSN"}, {"TRO", "TRSO"}, {"TS2", "TSO2"}, {"TSA", "TSOA"}, {"TSC", "TSOC"},
    {"TSI", "TSIZ"}, {"TSP", "TSOP"}, {"TSS", "TSSE"}, {"TST", "TSOT"}, {"TT1", "TIT1"}, {"TT2", "TIT2"},
    {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"},
    {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"},
    {"WXX", "WXXX"},
};

// Chapter and table-of-contents frames get their own classes; every other
// identifier is a plain byte block.
std::unique_ptr<TID3v2Frame> CreateFrame(const TFrameID& id, TID3v2Frames* parent) {
    // The comparison is on all four bytes, so only an exact "CHAP" or "CTOC" gets its own class.
    if (id == FrameIDFromString("CHAP")) return std::make_unique<TID3v2FrameCHAP>(parent);
    if (id == FrameIDFromString("CTOC")) return std::make_unique<TID3v2FrameCTOC>(parent);
    return std::make_unique<TID3v2Frame>(parent);
}

bool SameID(const TFrameID& a, std::string_view b) { return a == FrameIDFromString(b); }

// How many bytes RemoveUnsync would drop.
uint64_t UnsyncRemovedCount(std::string_view data) {
    uint64_t n = 0;
    bool afterFF = false;
    for (char c : data) {
        if (afterFF && c == 0) {
            ++n;
            afterFF = false;
            continue;
        }
        afterFF = static_cast<uint8_t>(c) == 0xFF;
    }
    return n;
}

}  // namespace

// Root may be null; LoadFrame then refuses and MajorVersion reports 3.
TID3v2Frames::TID3v2Frames(TID3v2Tag* root) : Root(root) { Frames.reserve(kFrameListCapacity); }
TID3v2Frames::~TID3v2Frames() = default;

TID3v2Frame* TID3v2Frames::Frame(int64_t index) const {
    return index >= 0 && index < FrameCount() ? Frames[static_cast<size_t>(index)].get() : nullptr;
}

int TID3v2Frames::MajorVersion() const { return Root ? Root->MajorVersion : 3; }

void TID3v2Frames::Clear() { DeleteAllFrames(); }

// shrink_to_fit releases the storage, then the usual capacity is reserved again.
void TID3v2Frames::DeleteAllFrames() {
    Frames.clear();
    Frames.shrink_to_fit();
    Frames.reserve(kFrameListCapacity);
}

// Duplicates are allowed; the class comes from the identifier, and the result is the new last
// index.
int64_t TID3v2Frames::AddFrame(const TFrameID& FrameID) {
    auto frame = CreateFrame(FrameID, this);
    frame->ID = FrameID;
    Frames.push_back(std::move(frame));
    return FrameCount() - 1;
}

int64_t TID3v2Frames::AddFrame(std::string_view FrameID) { return AddFrame(FrameIDFromString(FrameID)); }

TID3v2Frame* TID3v2Frames::AddFrameEx(std::string_view FrameID) { return Frame(AddFrame(FrameID)); }

// Any out-of-range index, including -1 from FrameExists, returns false.
bool TID3v2Frames::DeleteFrame(int64_t FrameIndex) {
    if (!Frame(FrameIndex)) return false;
    Frames.erase(Frames.begin() + FrameIndex);
    return true;
}

// Removes only the first frame with the identifier.
bool TID3v2Frames::DeleteFrame(const TFrameID& FrameID) { return DeleteFrame(FrameExists(FrameID)); }
bool TID3v2Frames::DeleteFrame(std::string_view FrameID) { return DeleteFrame(FrameExists(FrameID)); }

int64_t TID3v2Frames::FrameExists(const TFrameID& FrameID) const {
    for (size_t i = 0; i < Frames.size(); ++i)
        if (Frames[i]->ID == FrameID) return static_cast<int64_t>(i);
    return -1;
}

int64_t TID3v2Frames::FrameExists(std::string_view FrameID) const { return FrameExists(FrameIDFromString(FrameID)); }

int64_t TID3v2Frames::FrameTypeCount(std::string_view FrameID) const {
    TFrameID id = FrameIDFromString(FrameID);
    return std::count_if(Frames.begin(), Frames.end(), [&](const auto& f) { return f->ID == id; });
}

void TID3v2Frames::DeleteAllCoverArts() {
    TFrameID apic = FrameIDFromString("APIC");
    std::erase_if(Frames, [&](const auto& f) { return f->ID == apic; });
}

// The guard is needed because DeleteAllFrames would otherwise empty the source before copying.
// Each copy is created through CreateFrame, so its class matches its identifier before Assign
// runs.
void TID3v2Frames::AssignFrames(const TID3v2Frames& Source) {
    if (&Source == this) return;
    DeleteAllFrames();
    for (const auto& src : Source.Frames) {
        auto frame = CreateFrame(src->ID, this);
        frame->Assign(src.get());
        Frames.push_back(std::move(frame));
    }
}

int64_t TID3v2Frames::IndexFor(std::string_view FrameID, bool create) {
    int64_t i = FrameExists(FrameID);
    return i < 0 && create ? AddFrame(FrameID) : i;
}

// Only the data and the skipped mark are reset; the identifier and flags stay, so the setter
// writes into the same frame.
TID3v2Frame* TID3v2Frames::Writable(int64_t FrameIndex) {
    TID3v2Frame* f = Frame(FrameIndex);
    if (!f) return nullptr;
    f->Stream.Clear();
    f->FDataSkipped = false;
    return f;
}

// --- reading ------------------------------------------------------------------

bool TID3v2Frames::LoadFrame(TStream& Stream) {
    // The root supplies the version, the tag size, the shared error flag and ParseCoverArts.
    if (!Root) return false;
    const int version = MajorVersion();
    // ID3v2.2 headers are a 3-byte identifier and a 3-byte size (6 bytes); later versions add a
    // fourth identifier byte, a 4-byte size and 2 flag bytes (10).
    const size_t idLen = version == 2 ? 3 : 4;
    const size_t headerLen = version == 2 ? 6 : 10;
    uint8_t h[10]{};
    if (!Stream.ReadBuffer(h, static_cast<int64_t>(headerLen))) return false;
    TFrameID id{};
    std::memcpy(id.data(), h, idLen);
    // Bytes that are not an identifier, such as zero padding, end the list without setting the
    // error flag or adding a frame.
    if (!ValidFrameID(id, static_cast<int>(idLen))) return false;

    // The frame is appended before its size is checked, so a frame rejected below stays in the
    // list with Size 0 and no data.
    int64_t index = AddFrame(id);
    TID3v2Frame& f = *Frames[static_cast<size_t>(index)];
    bool& error = Root->FError;
    if (version == 2) {
        f.Size = ReadBE24(h + 3);
    } else {
        f.Size = version == 3 ? ReadBE32(h + 4) : ReadSynchsafe(h + 4);
        f.Flags = ReadBE16(h + 8);
        if (version == 3) f.DecodeFlags3();
        else f.DecodeFlags4();
    }

    // A size beyond the tag, or beyond what is left of it, is a lie: keep the
    // frames read so far and stop.
    int64_t pos = Stream.Position();
    int64_t end = Stream.Size();
    if (FLoadLimit >= 0) end = std::min(end, FLoadLimit);
    // The size is checked against both the whole tag and the bytes left before the stream end or
    // FLoadLimit; e.g. 40 bytes left and a size of 60 is rejected.
    if (f.Size > Root->Size || pos < 0 || static_cast<int64_t>(f.Size) > end - pos) {
        error = true;
        f.Size = 0;
        return false;
    }
    // A zero-size frame is accepted with empty data.
    if (f.Size == 0) return true;

    // ID3v2.4 keeps its per-frame unsynchronisation flag and the data as stored.
    if (version == 2 || version == 3) {
        // The whole tag body was freed of unsynchronisation before the frames
        // were read (see TID3v2Tag::LoadTagFromStream).
        f.FWasUnsynchronised = Root->Unsynchronised;
        f.Unsynchronised = false;
    }
    // Reads n header bytes and deducts them from Size, so Size ends as the data length; e.g. an
    // ID3v2.3 frame of size 20 that is compressed and encrypted takes 4 + 1 bytes and keeps 15
    // data bytes.
    auto take = [&](uint32_t n, uint8_t* out) {
        if (f.Size < n || !Stream.ReadBuffer(out, n)) return false;
        f.Size -= n;
        return true;
    };
    uint8_t extra[4];
    bool ok = true;
    // The extra header bytes come in a different order per version: ID3v2.3 has the decompressed
    // size, then encryption, then group; ID3v2.4 has group, then encryption, then data length.
    if (version == 3) {
        if (f.Compressed) {
            ok = ok && take(4, extra);
            f.DataLengthIndicatorValue = ReadBE32(extra);
            f.DataLengthIndicator = true;
        }
        if (ok && f.Encrypted) ok = take(1, &f.EncryptionMethod);
        if (ok && f.GroupingIdentity) ok = take(1, &f.GroupIdentifier);
    } else if (version == 4) {
        if (f.GroupingIdentity) ok = take(1, &f.GroupIdentifier);
        if (ok && f.Encrypted) ok = take(1, &f.EncryptionMethod);
        if (ok && f.DataLengthIndicator) {
            ok = take(4, extra);
            f.DataLengthIndicatorValue = ReadSynchsafe(extra);
        }
    }
    if (!ok) {
        error = true;
        f.Size = 0;
        return false;
    }

    // An ID3v2.2 identifier is still three characters here, because conversion happens after the
    // data is read.
    bool picture = SameID(id, "APIC") || (version == 2 && SameID(id, "PIC"));
    // The skipped picture's bytes are passed over and its data stays empty; the mark then makes a
    // parent chapter's parse fail and keeps the frame from being rewritten.
    if (picture && !Root->ParseCoverArts) {
        Stream.Seek(f.Size, TSeekOrigin::soCurrent);
        f.FDataSkipped = true;
    } else if (!Stream.ReadBytes(f.Data(), f.Size)) {
        error = true;
        f.Stream.Clear();
        return false;
    }
    f.Stream.Seek(0, TSeekOrigin::soBeginning);

    // Conversion needs the data, because PIC is rebuilt from its contents.
    if (version == 2) Convertv2Tov3(index);
    // Parse runs after conversion. The result reflects the root's error flag, which may have been
    // set by an earlier frame.
    if (auto* withSub = dynamic_cast<TID3v2FrameWithSubFrames*>(&f)) withSub->Parse();
    return !error;
}

// Reads Size bytes at the stream's current position with no header handling.
bool TID3v2Frames::LoadFrameData(TStream& Stream, int64_t FrameIndex) {
    TID3v2Frame* f = Frame(FrameIndex);
    if (!f) return false;
    return Stream.ReadBytes(f->Data(), f->Size);
}

// Identifiers that are not in the table stay as they are, and the method returns false.
bool TID3v2Frames::Convertv2Tov3(int64_t FrameIndex) {
    TID3v2Frame* f = Frame(FrameIndex);
    if (!f) return false;
    std::string id = f->IDString();
    for (const auto& p : kV2ToV3) {
        if (id == p.v2) {
            f->ID = FrameIDFromString(p.v3);
            if (id == "PIC") Convertv2PICtoAPIC(FrameIndex);
            return true;
        }
    }
    return false;
}

// An ID3v2.2 picture is an encoding byte, a three-character format, a type byte, a description and
// the image bytes. The format is stripped of zeros and uppercased, and four common formats are
// mapped to MIME types: "jpg" becomes "image/jpeg", while "TIF" stays "TIF".
bool TID3v2Frames::Convertv2PICtoAPIC(int64_t FrameIndex) {
    TID3v2Frame* f = Frame(FrameIndex);
    if (!f || f->Data().empty()) return false;
    TextReader r(f->Data());
    r.ReadEncoding();
    std::string format, description;
    r.ReadRaw(3, format);
    std::erase(format, '\0');
    uint8_t type = 0;
    r.ReadByte(type);
    r.ReadString(description);
    TMemoryStream picture(r.Rest());
    format = common::asciiUpper(format);
    std::string mime = format == "JPG"   ? "image/jpeg"
                       : format == "PNG" ? "image/png"
                       : format == "GIF" ? "image/gif"
                       : format == "BMP" ? "image/bmp"
                                         : format;
    // The frame is rewritten in the APIC layout through the ordinary picture setter, under its new
    // identifier.
    return SetCoverPictureFromStream(FrameIndex, description, picture, mime, type);
}

// Checks follow the root's version; an out-of-range index yields an empty set.
TID3v2FrameErrors TID3v2Frames::CheckValidFrame(int64_t FrameIndex) const {
    TID3v2FrameErrors errors;
    const TID3v2Frame* f = Frame(FrameIndex);
    if (!f) return errors;
    const int version = MajorVersion();
    const uint64_t size = f->Data().size();
    if (version == 2) {
        if (size >= 16777216) errors.Include(id3v2feContentToLarge);
        if (f->Size > 0xFFFFFF) errors.Include(id3v2feSizeSpecifiedToLarge);
    } else {
        if (!ValidFrameID(f->ID, 4)) errors.Include(id3v2feInvalidFrameID);
        if (version == 3 || version == 4) {
            // The masks are the bits that DecodeFlags3 and DecodeFlags4 ignore: 0xFFFF without
            // 0xE0E0 is 0x1F1F, and 0xFFFF without 0x704F is 0x8FB0.
            if (f->Flags & (version == 3 ? 0x1F1F : 0x8FB0)) errors.Include(id3v2feInvalidFlags);
            if (size > 0x0FFFFFFF) errors.Include(id3v2feContentToLarge);
            if (f->Size > 0x0FFFFFFF) errors.Include(id3v2feSizeSpecifiedToLarge);
        }
    }
    // Only identifiers starting with 'T' are checked, against encoding bytes 0 to 3.
    if (f->ID[0] == 'T' && !f->Data().empty() && static_cast<uint8_t>(f->Data()[0]) > 3)
        errors.Include(id3v2feInvalidTextEncoding);
    if (f->Data().empty()) errors.Include(id3v2feNoContent);
    return errors;
}

// Depth first: each nested list is rebuilt before its owner's SetData renders it, so the owner's
// bytes include its children's latest bytes.
void TID3v2Frames::SetAllFrameDataStreams() {
    for (auto& f : Frames) {
        if (auto* withSub = dynamic_cast<TID3v2FrameWithSubFrames*>(f.get())) {
            withSub->SubFrames->SetAllFrameDataStreams();
            withSub->SetData();
        }
    }
}

// --- writing ------------------------------------------------------------------

uint64_t TID3v2Frames::DataSizeToWrite(const TID3v2Frame& f) const {
    // Layouts other than ID3v2.4 are written without per-frame unsynchronisation, so the bytes
    // RemoveUnsync would drop are subtracted.
    uint64_t size = f.Data().size();
    if (MajorVersion() != 4 && f.Unsynchronised) size -= UnsyncRemovedCount(f.Data());
    return size;
}

uint32_t TID3v2Frames::FullFrameSize(uint32_t FrameIndex) const {
    const TID3v2Frame* f = Frame(FrameIndex);
    if (!f) return 0;
    uint64_t size = DataSizeToWrite(*f);
    const int version = MajorVersion();
    if (version == 4) {
        size += (f->Encrypted ? 1 : 0) + (f->GroupingIdentity ? 1 : 0) + (f->DataLengthIndicator ? 4 : 0);
    } else if (version == 3) {
        // The 4-byte decompressed size belongs to compression alone in this
        // layout; a data-length flag kept from a newer tag adds nothing.
        size += (f->Compressed ? 4 : 0) + (f->Encrypted ? 1 : 0) + (f->GroupingIdentity ? 1 : 0);
    }
    return static_cast<uint32_t>(std::min<uint64_t>(size, 0xFFFFFFFF));
}

bool TID3v2Frames::WriteFrameTo(TStream& Stream, TID3v2Frame& f) {
    // ID3v2.2 roots are written in the ID3v2.3 layout.
    const int version = MajorVersion() == 4 ? 4 : 3;
    // A frame that is not in this list gets index -1, which this cast turns into an out-of-range
    // index, so its size is 0.
    uint32_t full = FullFrameSize(static_cast<uint32_t>(f.Index()));
    // A synchsafe size holds 28 bits, so a larger frame is refused.
    if (version == 4 && full > 0x0FFFFFFF) return false;
    std::string header(reinterpret_cast<const char*>(f.ID.data()), 4);
    if (version == 3) {
        AppendBE32(header, full);
        f.EncodeFlags3();
        AppendBE16(header, f.Flags);
        if (f.Compressed) AppendBE32(header, f.DataLengthIndicatorValue);
        if (f.Encrypted) header.push_back(static_cast<char>(f.EncryptionMethod));
        if (f.GroupingIdentity) header.push_back(static_cast<char>(f.GroupIdentifier));
    } else {
        AppendSynchsafe(header, full);
        f.EncodeFlags4();
        AppendBE16(header, f.Flags);
        if (f.GroupingIdentity) header.push_back(static_cast<char>(f.GroupIdentifier));
        if (f.Encrypted) header.push_back(static_cast<char>(f.EncryptionMethod));
        if (f.DataLengthIndicator) AppendSynchsafe(header, f.DataLengthIndicatorValue);
    }
    if (!Stream.WriteBuffer(header.data(), static_cast<int64_t>(header.size()))) return false;
    // This mirrors DataSizeToWrite: ID3v2.3 data is written de-unsynchronised, while ID3v2.4 data
    // is written as held, with its flag.
    if (version == 3 && f.Unsynchronised) {
        std::string plain = RemoveUnsync(f.Data());
        return Stream.WriteBuffer(plain.data(), static_cast<int64_t>(plain.size()));
    }
    return Stream.WriteBuffer(f.Data().data(), static_cast<int64_t>(f.Data().size()));
}

int TID3v2Frames::WriteAllFrames(TStream& Stream) {
    for (auto& f : Frames) {
        // Frames with an invalid identifier or empty data, skipped pictures among them, are left
        // out; the first write that fails stops the loop.
        if (!ValidFrameID(f->ID, 4) || f->Data().empty()) continue;
        if (!WriteFrameTo(Stream, *f)) return ID3V2LIBRARY_ERROR_WRITING_FILE;
    }
    return ID3V2LIBRARY_SUCCESS;
}

}  // namespace tags
