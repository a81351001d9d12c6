// The metadata attributes of ASF files (WMA, WMV): the Content Description,
// Extended Content Description, Metadata and Metadata Library objects, read
// and written by our own ASF header reader and writer. A save rewrites the
// header object; the data and index objects follow byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tags/core/stream.h"

namespace tags {

inline constexpr int WMATAGLIBRARY_SUCCESS = 0;
inline constexpr int WMATAGLIBRARY_ERROR_FILE_NOT_FOUND = 1;
inline constexpr int WMATAGLIBRARY_ERROR_NOT_ASF = 3;          // no ASF header object, or a damaged one
inline constexpr int WMATAGLIBRARY_ERROR_VALUE_TOO_LARGE = 5;  // a value no metadata object can hold
inline constexpr int WMATAGLIBRARY_ERROR_READ_ONLY = 6;
inline constexpr int WMATAGLIBRARY_ERROR = 0xFFFF;

enum WMT_ATTR_DATATYPE : uint8_t {
    WMT_TYPE_DWORD = 0,
    WMT_TYPE_STRING = 1,
    WMT_TYPE_BINARY = 2,
    WMT_TYPE_BOOL = 3,
    WMT_TYPE_QWORD = 4,
    WMT_TYPE_WORD = 5,
    WMT_TYPE_GUID = 6,
    WMT_TYPE_UNKNOWN = 7
};

class TWMATagFrame {
public:
    std::string Name;
    WMT_ATTR_DATATYPE Format = WMT_TYPE_UNKNOWN;
    std::string Stream;  // the value bytes
    bool AlreadyParsed = false;

    // Text of a string value; the number of the others, in decimal; a GUID in braces.
    std::string GetText() const;
    void SetText(const std::string& Text);
    uint64_t GetInteger() const;
    // DWORD, BOOL, QWORD and WORD only; false for any other type.
    bool SetInteger(WMT_ATTR_DATATYPE Type, uint64_t Value);
    void GetList(std::vector<std::string>& List) const;
    void SetList(const std::vector<std::string>& List);
    // A "WM/Picture" of another type than binary is an attribute like any
    // other: it is read and written as its type, not as a picture.
    bool IsCoverArt() const { return Name == "WM/Picture" && Format == WMT_TYPE_BINARY; }
    void Clear() { Stream.clear(), Format = WMT_TYPE_UNKNOWN; }
};

class TWMATag {
public:
    int64_t FFileSize = -1;
    std::string FileName;
    bool Loaded = false;
    std::vector<std::unique_ptr<TWMATagFrame>> Frames;
    bool NormalizeRatingTo255 = false;
    bool PreserveFileDateTime = false;
    // From the file and stream properties objects.
    uint64_t Duration = 0;  // ms, preroll taken off
    uint32_t BitRate = 0;   // kbit/s
    uint16_t Channels = 0, BitsPerSample = 0;
    uint32_t SampleRate = 0;
    // Name and description of the first entry of the codec list, at most
    // 128 characters each.
    std::string FCodecInfo, FCodecDescription;
    // The kinds of media among the header's streams (bits of TStreamKind),
    // those declared inside the header extension included.
    unsigned FStreamKinds = 0;
    // The File Properties object's own fields.
    enum TFileFlag : uint32_t { ffBroadcast = 1, ffSeekable = 2 };
    uint32_t FFileFlags = 0;
    uint64_t FReportedFileSize = 0;
    uint32_t FMaxBitrate = 0;    // bit/s
    uint64_t FPlayDuration = 0;  // 100 ns units, preroll taken off
    bool FIsASF = false;         // the last load found an ASF header
    bool FProtected = false;     // a content encryption object is present
    enum TStreamKind : unsigned {
        skAudio = 1,
        skVideo = 2,
        skImage = 4,
        skScript = 8,
        skFileTransfer = 16,
        skArbitraryData = 32
    };

    int LoadFromFile(const std::string& FileName);
    int LoadFromStream(TStream& Stream);
    int SaveToFile(const std::string& FileName);
    int SaveToStream(TStream& Stream);

    int64_t Count() const { return static_cast<int64_t>(Frames.size()); }
    int64_t FrameExists(const std::string& Name) const;
    TWMATagFrame* AddFrame(const std::string& Name);
    bool DeleteFrame(int64_t Index);
    bool DeleteFrameByName(const std::string& Name);
    void DeleteAllFrames() { Frames.clear(); }
    void Clear();
    bool Assign(const TWMATag& Source);
    void ReSetAlreadyParsedState();

    std::string GetText(const std::string& Name) const;
    // An empty text deletes the first frame of that name.
    void SetText(const std::string& Name, const std::string& Text);
    uint64_t GetInteger(const std::string& Name) const;
    void SetInteger(const std::string& Name, WMT_ATTR_DATATYPE Type, uint64_t Value);

    // Index of the first attribute of exactly that name, -1 if none.
    int64_t GetAttribIndex(const std::string& Name) const;

    bool GetHasAudio() const { return FStreamKinds & skAudio; }
    bool GetHasVideo() const { return FStreamKinds & skVideo; }
    bool GetHasImage() const { return FStreamKinds & skImage; }
    bool GetHasScript() const { return FStreamKinds & skScript; }
    bool GetHasFileTransferStream() const { return FStreamKinds & skFileTransfer; }
    bool GetHasArbitraryDataStream() const { return FStreamKinds & skArbitraryData; }
    bool GetHasAttachedImages() const { return CoverArtCount() > 0; }

    uint64_t GetDuration() const { return Duration; }  // ms
    uint32_t GetBitRate() const { return BitRate; }    // kbit/s
    // A file offers one rate at a time, so both are its declared maximum (bit/s).
    uint32_t GetCurrentBitrate() const { return FMaxBitrate; }
    uint32_t GetOptimalBitrate() const { return FMaxBitrate; }
    // Sample frames of an audio-only file; 0 when there is video or no rate.
    uint64_t GetNumberOfFrames() const;
    uint64_t GetReportedFileSize() const { return FReportedFileSize; }
    bool GetBroadcast() const { return FFileFlags & ffBroadcast; }
    bool GetSeekable() const { return (FFileFlags & ffSeekable) && !GetBroadcast(); }
    bool GetCanSkipBackward() const { return GetSeekable(); }
    bool GetCanSkipForward() const { return GetSeekable(); }
    // Fast forward and rewind need pictures to skip between.
    bool GetStridable() const { return GetSeekable() && GetHasVideo(); }
    bool GetContainerFormat() const { return FIsASF; }
    bool GetIsProtected() const { return FProtected; }
    // Only a licence names a trusted signer, and we read none: what the
    // file stores under those names, if anything.
    bool GetIsTrusted() const { return GetInteger("Is_Trusted") != 0; }
    std::string GetSignatureName() const { return GetText("Signature_Name"); }

    int CoverArtCount() const;
    int64_t GetFrameIndexOfCoverArtIndex(int Index) const;
    int64_t AddCoverArtFrame(const std::string& Picture, const std::string& MIMEType, const std::string& Description,
                             uint8_t PictureType);
    // Makes the frame a picture value (type 2); false for an index out of range.
    bool SetCoverArtFrame(int64_t Index, const std::string& Picture, const std::string& Description,
                          uint8_t PictureType, const std::string& MIMEType);
    bool GetCoverArtFromFrame(int64_t Index, std::string& Picture, std::string& MIMEType, uint8_t& PictureType,
                              std::string& Description) const;
    // As GetCoverArtFromFrame without copying the picture: its size only.
    bool GetCoverArtInfo(int64_t Index, std::string& MIMEType, int64_t& CoverArtSize, std::string& Description,
                         uint8_t& PictureType) const;
    void DeleteAllCoverArts();
    int64_t CalculateTagSize() const;
};

}  // namespace tags
