/*
 * Writes everything the tag library read from one file as a single-line JSON object. DumpFile
 * loads the file into the given TTags, then writes the file name, the load result, the audio
 * format and the loaded flag, followed by the entries, pictures and audio properties, and the
 * per-format native items on request. The line is produced even when loading fails, so the caller
 * gets a record and the result code for every file.
 */
#include "tags/cli/dump.h"

#include "tags/cli/json.h"

namespace tags::cli {

namespace {

void WriteEntries(JsonWriter& w, const TTags& tags) {
    // Each entry becomes an object of its name, value, language and description strings, in the
    // order of tags.Tags.
    w.Key("entries").BeginArray();
    for (const auto& t : tags.Tags) {
        w.BeginObject();
        w.Key("name").String(t->Name);
        w.Key("value").String(t->Value);
        w.Key("language").String(t->Language);
        w.Key("description").String(t->Description);
        w.EndObject();
    }
    w.EndArray();
}

void WritePictures(JsonWriter& w, const TTags& tags) {
    w.Key("pictures").BeginArray();
    for (const auto& c : tags.CoverArts) {
        w.BeginObject();
        w.Key("name").String(c->Name);
        w.Key("mime").String(c->MIMEType);
        w.Key("type").Int(c->CoverType);
        w.Key("format").Int(c->PictureFormat);
        // The size is the byte length of the picture's stream, not its pixel dimensions.
        w.Key("size").Int(c->Stream.GetSizeConst());
        w.Key("description").String(c->Description);
        w.Key("width").Int(c->Width);
        w.Key("height").Int(c->Height);
        w.EndObject();
    }
    w.EndArray();
}

void WriteAudio(JsonWriter& w, const TTags& tags) {
    const TSourceAudioAttributes& a = tags.SourceAudioAttributes;
    w.Key("audio").BeginObject();
    w.Key("channels").Int(a.Channels());
    w.Key("sample_rate").Int(a.SamplesPerSec());
    w.Key("bits_per_sample").Int(a.BitsPerSample());
    // Written as a double; a non-finite duration comes out as null.
    w.Key("duration").Double(a.PlayTime());
    w.Key("sample_count").Int(a.SampleCount());
    w.Key("bitrate").Int(a.BitRate());
    w.EndObject();
}

void WriteNative(JsonWriter& w, const TTags& tags) {
    w.Key("native").BeginObject();
    // Formats appear in kFormatLoadOrder, and only those that loaded, each under the key of its
    // format name.
    for (TTagType type : kFormatLoadOrder) {
        const TFormatTag* tag = tags.FormatTag(type);
        if (!tag->Loaded()) continue;
        w.Key(tag->FormatName()).BeginArray();
        for (const TNativeItem& item : tag->NativeItems()) {
            w.BeginObject();
            w.Key("id").String(item.Id);
            w.Key("value").String(item.Value);
            w.Key("description").String(item.Description);
            w.Key("language").String(item.Language);
            w.EndObject();
        }
        w.EndArray();
    }
    w.EndObject();
}

}  // namespace

DumpLine DumpFile(TTags& tags, const std::string& fileName, bool native) {
    // The result is kept so it can be both written into the JSON and returned for the exit status.
    int result = tags.LoadFromFile(fileName);
    JsonWriter w;
    w.BeginObject();
    w.Key("file").String(fileName);
    w.Key("result").Int(result);
    w.Key("format").Int(tags.AudioFormat);
    w.Key("loaded").Bool(tags.Loaded);
    WriteEntries(w, tags);
    WritePictures(w, tags);
    WriteAudio(w, tags);
    if (native) WriteNative(w, tags);
    w.EndObject();
    // The text and the load result travel together so the caller can print the line and still
    // judge success.
    return {w.Text(), result};
}

}  // namespace tags::cli
