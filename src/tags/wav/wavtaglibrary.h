// The metadata chunks of RIFF WAVE and RF64 files: the INFO list, the
// broadcast extension ("bext") and the cart chunk ("cart"), with the stream
// properties of "fmt " and "data". An "id3 " chunk is the ID3v2 unit's and
// is kept as it is.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tags/core/stream.h"
#include "tags/id3v2/id3v2audioinfo.h"

namespace tags {

inline constexpr int WAVTAGLIBRARY_SUCCESS = 0;
inline constexpr int WAVTAGLIBRARY_ERROR_OPENING_FILE = 4;
inline constexpr int WAVTAGLIBRARY_ERROR_WRITING_FILE = 6;
inline constexpr int WAVTAGLIBRARY_ERROR_CORRUPT = 7;
inline constexpr int WAVTAGLIBRARY_ERROR_NOT_SUPPORTED_FORMAT = 9;
inline constexpr int WAVTAGLIBRARY_ERROR_SIZE_OVERFLOW = 10;
inline constexpr int WAVTAGLIBRARY_ERROR_NEED_EXCLUSIVE_ACCESS = 11;
inline constexpr int WAVTAGLIBRARY_ERROR_READ_ONLY = 12;
inline constexpr int WAVTAGLIBRARY_ERROR = 0xFFFF;

enum TWAVTagFrameFormat { wffUnknown, wffText, wffBinary };

// One INFO item: a four-character name and its bytes as stored.
class TWAVTagFrame {
public:
    std::string Name;
    TWAVTagFrameFormat Format = wffUnknown;
    std::string Data;
    bool AlreadyParsed = false;

    // The stored text up to its terminating zero bytes.
    std::string GetText() const;
    // A non-empty text is stored with one terminating zero byte.
    void SetText(const std::string& Text);
    // "name=value" lines from alternating name and value fields, each ended by CR LF.
    void GetList(std::vector<std::string>& List) const;
    void Clear() { Data.clear(), Format = wffUnknown; }
};

// A fixed-layout chunk ("bext" 602 bytes, "cart" 2048) and the text after it.
// Fields go by name: texts as UTF-8, numbers in decimal, the UMID as
// blank-separated hexadecimal bytes, a cart post timer as usage, a blank and
// its value.
class TFixedChunk {
public:
    std::string Fixed;  // always the full fixed size
    std::string Extra;  // coding history, cart tag text
    bool Loaded = false;

    std::string Get(std::string_view Field) const;
    // False for an unknown field name.
    bool Set(std::string_view Field, const std::string& Value);
    // The field names in file order, the extra text last.
    const std::vector<std::string>& FieldNames() const;
    // Any byte of the fixed part or any extra text.
    bool Have() const;
    // Bytes of the chunk's data: fixed part, extra text and a terminating zero.
    int64_t CalculateSize() const;
    void Clear();

    struct Field {
        const char* name;
        int offset, width;
        char kind;  // 't' text, 'u' unsigned, 's' signed, 'h' UMID hex, 'p' post timer
    };

protected:
    TFixedChunk(int size, const std::vector<Field>& fields, std::string extraName);
    uint64_t Number(int offset, int width) const;
    void SetNumber(int offset, int width, uint64_t value);
    const std::vector<Field>& FFields;
    std::string FExtraName;
};

class TBEXT final : public TFixedChunk {
public:
    TBEXT();

    std::string Description() const { return Get("Description"); }
    void SetDescription(const std::string& v) { Set("Description", v); }
    std::string Originator() const { return Get("Originator"); }
    void SetOriginator(const std::string& v) { Set("Originator", v); }
    std::string OriginatorReference() const { return Get("OriginatorReference"); }
    void SetOriginatorReference(const std::string& v) { Set("OriginatorReference", v); }
    std::string OriginationDate() const { return Get("OriginationDate"); }
    void SetOriginationDate(const std::string& v) { Set("OriginationDate", v); }
    std::string OriginationTime() const { return Get("OriginationTime"); }
    void SetOriginationTime(const std::string& v) { Set("OriginationTime", v); }
    uint64_t TimeReference() const { return Number(338, 8); }
    void SetTimeReference(uint64_t v) { SetNumber(338, 8, v); }
    uint16_t Version() const { return uint16_t(Number(346, 2)); }
    void SetVersion(uint16_t v) { SetNumber(346, 2, v); }
    std::string UMID() const { return Get("UMID"); }
    void SetUMID(const std::string& v) { Set("UMID", v); }
    int16_t LoudnessValue() const { return int16_t(Number(412, 2)); }
    void SetLoudnessValue(int16_t v) { SetNumber(412, 2, uint16_t(v)); }
    int16_t LoudnessRange() const { return int16_t(Number(414, 2)); }
    void SetLoudnessRange(int16_t v) { SetNumber(414, 2, uint16_t(v)); }
    int16_t MaxTruePeakLevel() const { return int16_t(Number(416, 2)); }
    void SetMaxTruePeakLevel(int16_t v) { SetNumber(416, 2, uint16_t(v)); }
    int16_t MaxMomentaryLoudness() const { return int16_t(Number(418, 2)); }
    void SetMaxMomentaryLoudness(int16_t v) { SetNumber(418, 2, uint16_t(v)); }
    int16_t MaxShortTermLoudness() const { return int16_t(Number(420, 2)); }
    void SetMaxShortTermLoudness(int16_t v) { SetNumber(420, 2, uint16_t(v)); }
    std::string Reserved() const { return Get("Reserved"); }
    void SetReserved(const std::string& v) { Set("Reserved", v); }
    std::string CodingHistory() const { return Get("CodingHistory"); }
    void SetCodingHistory(const std::string& v) { Set("CodingHistory", v); }
    void Assign(const TBEXT& Source) { Fixed = Source.Fixed, Extra = Source.Extra, Loaded = Source.Loaded; }
};

// One of the cart chunk's eight post timers: a usage code of up to four
// characters and a sample count.
struct TCART_TIMER {
    std::string Usage;
    uint32_t Value = 0;
};

class TCART final : public TFixedChunk {
public:
    TCART();

    std::string Version() const { return Get("Version"); }
    void SetVersion(const std::string& v) { Set("Version", v); }
    std::string Title() const { return Get("Title"); }
    void SetTitle(const std::string& v) { Set("Title", v); }
    std::string Artist() const { return Get("Artist"); }
    void SetArtist(const std::string& v) { Set("Artist", v); }
    std::string CutID() const { return Get("CutID"); }
    void SetCutID(const std::string& v) { Set("CutID", v); }
    std::string ClientID() const { return Get("ClientID"); }
    void SetClientID(const std::string& v) { Set("ClientID", v); }
    std::string Category() const { return Get("Category"); }
    void SetCategory(const std::string& v) { Set("Category", v); }
    std::string Classification() const { return Get("Classification"); }
    void SetClassification(const std::string& v) { Set("Classification", v); }
    std::string OutCue() const { return Get("OutCue"); }
    void SetOutCue(const std::string& v) { Set("OutCue", v); }
    std::string StartDate() const { return Get("StartDate"); }
    void SetStartDate(const std::string& v) { Set("StartDate", v); }
    std::string StartTime() const { return Get("StartTime"); }
    void SetStartTime(const std::string& v) { Set("StartTime", v); }
    std::string EndDate() const { return Get("EndDate"); }
    void SetEndDate(const std::string& v) { Set("EndDate", v); }
    std::string EndTime() const { return Get("EndTime"); }
    void SetEndTime(const std::string& v) { Set("EndTime", v); }
    std::string ProducerAppID() const { return Get("ProducerAppID"); }
    void SetProducerAppID(const std::string& v) { Set("ProducerAppID", v); }
    std::string ProducerAppVersion() const { return Get("ProducerAppVersion"); }
    void SetProducerAppVersion(const std::string& v) { Set("ProducerAppVersion", v); }
    std::string UserDef() const { return Get("UserDef"); }
    void SetUserDef(const std::string& v) { Set("UserDef", v); }
    uint32_t LevelReference() const { return uint32_t(Number(680, 4)); }
    void SetLevelReference(uint32_t v) { SetNumber(680, 4, v); }
    std::array<TCART_TIMER, 8> PostTimer() const;
    void SetPostTimer(const std::array<TCART_TIMER, 8>& Timers);
    // Slots 0 to 7; false, and nothing changed, for any other index.
    bool GetPostTimer(int Index, TCART_TIMER& Timer) const;
    bool SetPostTimer(int Index, const TCART_TIMER& Timer);
    bool ClearPostTimer(int Index);
    std::string Reserved() const { return Get("Reserved"); }
    void SetReserved(const std::string& v) { Set("Reserved", v); }
    std::string URL() const { return Get("URL"); }
    void SetURL(const std::string& v) { Set("URL", v); }
    std::string TagText() const { return Get("TagText"); }
    void SetTagText(const std::string& v) { Set("TagText", v); }
    void Assign(const TCART& Source) { Fixed = Source.Fixed, Extra = Source.Extra, Loaded = Source.Loaded; }
};

// One speech event of an "EVNT" chunk: its 24 bytes as stored, and the
// token text (event 3) or bookmark (event 4) that follows them.
struct TSPEVENT {
    uint16_t EventID = 0, ParamType = 0;
    uint32_t StreamNumber = 0;
    uint64_t AudioStreamOffset = 0;
    uint32_t wParam = 0, lParam = 0;
    std::string TOKENDATA, BOOKMARK;
};

// Read only: saves keep the chunk as it is.
struct TEVNT {
    bool Loaded = false;
    std::vector<TSPEVENT> SPEVENTS;
    void Clear() { SPEVENTS.clear(), Loaded = false; }
};

enum TFixWAVEResult { fwrFalse, fwrTrue, fwrUnsupported };

// What new TWAVTag objects take for AutomaticallyFix.
inline bool WAVTagLibraryAutomaticallyFix = false;

class TWAVTag {
public:
    TWAVTag();

    int64_t FFileSize = 0;
    std::string FileName;
    bool Loaded = false;
    uint32_t Size = 0;
    std::vector<std::unique_ptr<TWAVTagFrame>> Frames;
    TBEXT BEXT;
    TCART CART;
    TWaveFmt Attributes;  // the format chunk as read
    double PlayTime = 0;
    uint64_t SampleCount = 0;
    int32_t BitRate = 0;
    uint64_t SampleDataStartPosition = 0;
    uint64_t SampleDataSize = 0;
    bool PreserveFileDateTime = false;
    TEVNT EVNT;
    // Repair the sizes of a stream before SaveToStream writes into it; the
    // outcome lands in FixedOnSave.
    bool AutomaticallyFix = WAVTagLibraryAutomaticallyFix;
    TFixWAVEResult FixedOnSave = fwrFalse;
    // Set for a file save that writes the ID3v2 tag too, so that both reach
    // the file in one replacement: called with the room of the present tag
    // chunk (0 without one), it gives the whole tag (empty: the chunk goes)
    // and returns 0; any other result leaves the tag chunk as it is. Not
    // called when the file starts with a tag before "RIFF" or its chunks
    // are refused.
    std::function<int(int64_t Room, std::string& Tag)> RenderID3v2;

    int LoadFromFile(const std::string& FileName);
    int LoadFromStream(TStream& Stream);
    int SaveToFile(const std::string& FileName);
    int SaveToStream(TStream& Stream);

    TWAVTagFrame* AddFrame(const std::string& Name);
    int64_t AddTextFrame(const std::string& Name, const std::string& Text);
    // DataSize bytes from the stream's position, which is restored; the index.
    int64_t AddBinaryFrame(const std::string& Name, TStream& Stream, int64_t DataSize);
    int64_t FrameTypeCount(const std::string& Name) const;
    // First frame of that name: its text set, or the frame deleted when the
    // text is empty; a new frame when there is none.
    void SetText(const std::string& Name, const std::string& Text);
    std::string GetText(const std::string& Name) const;
    bool DeleteFrame(int64_t Index);
    bool DeleteFrame(const std::string& Name);
    int64_t FrameExists(const std::string& Name) const;
    int64_t Count() const { return static_cast<int64_t>(Frames.size()); }
    void RemoveEmptyFrames();
    int64_t CalculateTotalFramesSize() const;
    int64_t CalculateTagSize() const;
    void Clear();
    bool Assign(const TWAVTag& Source);
    void ReSetAlreadyParsedState();

    // The new INFO list, "bext" and "cart" chunks, in that order.
    std::string CreateTagChunks();
};

// Makes the RIFF (RF64: ds64) size the sum of the chunks and cuts a "data"
// chunk longer than the stream to the whole blocks it holds. Only size
// fields are written; a layout it cannot account for is left as it is
// (fwrUnsupported). The position is restored.
TFixWAVEResult FixWAVE(TStream& Stream);

// Saves an empty tag: the INFO list, "bext" and "cart" go, every other chunk stays.
int RemoveWAVTagFromFile(const std::string& FileName, bool PreserveFileDateTime = false);

}  // namespace tags
