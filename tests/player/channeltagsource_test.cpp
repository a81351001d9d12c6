// A radio stream's headers and title, served from 127.0.0.1 and played by the
// engine on its offline device, read through the facade.
#include "player/channeltagsource.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "audio/constants.h"
#include "support/engine.h"
#include "support/files.h"
#include "support/httpserver.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "tags/facade/tagslibrary.h"

using namespace testenv;

TEST(ChannelTagSource, RadioHeadersAndTitleReachTheFacade) {
    TempDir dir;
    const std::string path = dir.at("radio.mp3");
    // Four seconds of stereo 128k MP3 made by ffmpeg serve as the stream body.
    ASSERT_TRUE(ffmpeg("-f lavfi -i sine=frequency=700:duration=4 -ac 2 -c:a libmp3lame -b:a 128k " + path));
    const std::string body = readFile(path);
    // At 128 kbit/s four seconds is about 64000 bytes, some 16 stretches of 4096, so forty title
    // blocks are more than the body needs.
    const std::vector<std::string> titles(40, "StreamTitle='Some Artist - Some Song';");
    LoopbackServer server([&](int fd, const std::string&) {
        // icy-metaint:4096 tells the engine that a metadata block follows each 4096 bytes of
        // audio, which is how serveIcy interleaves the titles.
        serveIcy(
            fd,
            "ICY 200 OK\r\nicy-name:Test FM\r\nicy-genre:Tests\r\nicy-metaint:4096\r\nContent-Type:audio/mpeg\r\n\r\n",
            body, 4096, titles);
    });
    Offline o;
    o.e.SetConfig(audio::CONFIG_NET_BUFFER, 1000);
    o.e.SetConfig(audio::CONFIG_NET_PREBUF, 1000);
    const audio::Handle h = o.e.StreamCreateURL(server.url("/live"), 0, audio::STREAM_BLOCK | audio::STREAM_STATUS);
    ASSERT_NE(h, 0u) << audio::Engine::ErrorGetCode();
    ASSERT_TRUE(o.e.ChannelPlay(h, false));
    // Rendering on the offline device pulls the stream through the channel, so headers and a title
    // block have been read before the tags are loaded.
    o.render(44100);

    player::ChannelTagSource source(o.e, h);
    tags::TTags tags;
    // LoadFromBASS returns 0 on success and sets Loaded.
    ASSERT_EQ(tags.LoadFromBASS(source), 0);
    EXPECT_TRUE(tags.Loaded);
    std::vector<std::string> icy;
    tags.GetMultipleList("ICY TAG", icy);
    // The engine keeps the status and the station's own icy- headers.
    ASSERT_EQ(icy.size(), 3u);
    EXPECT_EQ(icy[0], "ICY 200 OK");
    EXPECT_NE(std::find(icy.begin(), icy.end(), "icy-name:Test FM"), icy.end());
    EXPECT_NE(std::find(icy.begin(), icy.end(), "icy-genre:Tests"), icy.end());
    // The title comes back raw, with its quotes and semicolon as they stood in the block.
    EXPECT_EQ(tags.GetText("StreamTitle"), "'Some Artist - Some Song';");
    EXPECT_EQ(tags.Exists("HTTP TAG"), -1);  // an ICY reply has no HTTP headers

    // A freed channel offers nothing.
    o.e.StreamFree(h);
    // Loading from the same source after the free still returns 0 but empties the tags, so nothing
    // of the radio is left behind.
    ASSERT_EQ(tags.LoadFromBASS(source), 0);
    EXPECT_FALSE(tags.Loaded);
    EXPECT_EQ(tags.Count(), 0);
}

TEST(ChannelTagSource, ATrackerModulesNameReachesTheFacade) {
    TempDir dir;
    writeFile(dir.at("a.mod"), tinyModule());
    Offline o;
    const audio::Handle music =
        o.e.MusicLoad(dir.at("a.mod"), 0, 0, audio::UNICODE | audio::MUSIC_PRESCAN | audio::SAMPLE_FLOAT, 1);
    ASSERT_NE(music, 0u) << audio::Engine::ErrorGetCode();
    player::ChannelTagSource source(o.e, music);
    tags::TTags tags;
    ASSERT_EQ(tags.LoadFromBASS(source), 0);
    EXPECT_TRUE(tags.Loaded);
    // The name is the one tinyModule wrote into the module.
    EXPECT_EQ(tags.GetText("MOD MUSIC NAME"), "tiny");
    EXPECT_EQ(tags.Exists("StreamTitle"), -1);

    // A stream is no tracker music: it has no module name.
    const std::string path = dir.at("tone.mp3");
    ASSERT_TRUE(ffmpeg("-f lavfi -i sine=frequency=700:duration=1 -c:a libmp3lame " + path));
    const audio::Handle stream = o.e.StreamCreateFile(path, 0, 0, audio::UNICODE);
    ASSERT_NE(stream, 0u);
    player::ChannelTagSource streamSource(o.e, stream);
    // The same tags object is reloaded from a plain stream, so the module name read before must be
    // gone.
    ASSERT_EQ(tags.LoadFromBASS(streamSource), 0);
    EXPECT_EQ(tags.Exists("MOD MUSIC NAME"), -1);
}
