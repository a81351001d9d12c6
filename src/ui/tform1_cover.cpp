// The cover box of the main window: the playing file's picture, decoded on a
// worker once the sound has started and scaled to the box, with its size line.
// While there is none the drawn placeholder behind it shows.
#include <algorithm>
#include <cstdio>

#include "common/files.h"
#include "common/log.h"
#include "image/imageloader.h"
#include "image/pictureworker.h"
#include "player/duration.h"
#include "tags/facade/tagslibrary.h"
#include "ui/tform1.h"
#include "ui/tform2.h"

namespace ui {

namespace {
// The box at its design size, until the front end reports the real one: the
// left column's width, the cover box's height less the size line.
constexpr int kCoverBoxWidth = 225, kCoverBoxHeight = 232 - 16;
constexpr uint32_t kFrontCover = 3;

const char* pictureExtension(tags::TTagPictureFormat format) {
    switch (format) {
    case tags::tpfJPEG: return ".jpg";
    case tags::tpfPNG: return ".png";
    case tags::tpfBMP: return ".bmp";
    case tags::tpfGIF: return ".gif";
    default: return nullptr;
    }
}

// A row title as one file name: a "/" would lead into another folder and a
// NUL would cut the name short.
std::string fileNameOf(std::string title) {
    for (char& c : title)
        if (c == '/' || c == '\0') c = '_';
    return title;
}

// "42.5 KB, 300 x 300"
std::string sizeLine(size_t bytes, int width, int height) {
    char dimensions[32];
    std::snprintf(dimensions, sizeof dimensions, "%d x %d", width, height);
    return player::FormatByteSize(static_cast<int64_t>(bytes)) + ", " + dimensions;
}
}  // namespace

void TForm1::clearCover() {
    if (coverWorker_) coverWorker_->Cancel();  // a decode of the last file shows nothing now
    ImageTAG.Clear();
    if (Hooks.NotificationPicture) Hooks.NotificationPicture(nullptr);
}

void TForm1::listCover() {
    if (setting(&TForm2::ShowCoverArts)) ListCoverArts();
}

void TForm1::ListCoverArts() {
    clearCover();
    if (!common::fileExists(CurrentFile)) return;
    tags::TTags& tags = PlayingTags();
    if (tags.FileName != CurrentFile) tags.LoadFromFile(CurrentFile);

    // Front covers first, then the rest, each group in the file's order; the
    // first that decodes is shown, pictures that do not are passed over.
    std::vector<std::string> pictures;
    for (bool front : {true, false})
        for (const auto& cover : tags.CoverArts)
            if ((cover->CoverType == kFrontCover) == front && cover->Stream.GetSizeConst() > 0)
                pictures.push_back(cover->Stream.Bytes());
    // Without the library the placeholder stays; starting it said why.
    if (pictures.empty() || !CoverLoader || !CoverLoader->Available()) return;

    const int width = ImageTAG.Width() > 0 ? ImageTAG.Width() : kCoverBoxWidth;
    const int height = ImageTAG.Height() > 0 ? ImageTAG.Height() : kCoverBoxHeight;
    const image::TImageLoader* loader = CoverLoader;
    if (!coverWorker_) coverWorker_ = std::make_unique<image::TPictureWorker>(Application().dispatcher());
    coverWorker_->Submit(
        [this, loader, pictures = std::move(pictures), width, height, file = CurrentFile]() -> std::function<void()> {
            // The worker's side: nothing of the window is touched here.
            for (const std::string& picture : pictures) {
                int pictureWidth = 0, pictureHeight = 0;
                if (!loader->GetImageSizeFromMemory(picture, pictureWidth, pictureHeight)) continue;
                TBitmapPtr bitmap =
                    loader->LoadScaledHBitmapFromMemory(picture, width, height, true, image::FILTER_LANCZOS3);
                if (!bitmap) continue;
                return [this, bitmap, line = sizeLine(picture.size(), pictureWidth, pictureHeight)] {
                    ImageTAG.Picture.set(bitmap);
                    LabelImageTag.Caption.set(line);
                    if (Hooks.NotificationPicture) Hooks.NotificationPicture(bitmap);
                };
            }
            common::log::warn("ui.cover", "none of the ", pictures.size(), " pictures of ", file, " could be shown");
            return {};
        });
}

void TForm1::ImageTAGClick() {
    if (!LauncherService || !common::fileExists(CurrentFile)) return;
    tags::TTags& tags = PlayingTags();
    if (tags.FileName != CurrentFile) tags.LoadFromFile(CurrentFile);
    const int row = StringGrid1.Row();
    std::string name = row >= 0 && row < StringGrid1.RowCount() ? StringGrid1.Cell(1, row) : std::string();
    if (name.empty()) name = common::extractFileName(CurrentFile);
    name = common::withTrailingSlash(system_.TempDir()) + fileNameOf(name);

    std::vector<std::string> written;
    for (const auto& cover : tags.CoverArts) {
        const std::string bytes = cover->Stream.Bytes();
        tags::TTagPictureFormat format = cover->PictureFormat;
        if (format == tags::tpfUnknown) format = tags::PicturePointerType(bytes.data(), bytes.size());
        const char* extension = pictureExtension(format);
        if (!extension || bytes.empty()) continue;
        // Two pictures of one format would otherwise overwrite each other
        // before the viewer has read the first.
        std::string path = name + extension;
        for (int n = 2; std::find(written.begin(), written.end(), path) != written.end(); ++n)
            path = name + " (" + std::to_string(n) + ")" + extension;
        // One that cannot be written (a name too long for the file system) is passed over.
        if (!common::writeFileAtomic(path, bytes)) {
            common::log::warn("ui.cover", "could not write the picture ", path);
            continue;
        }
        written.push_back(path);
        LauncherService->OpenDocument(path);
    }
}

void TForm1::WaitForCover() {
    if (coverWorker_) coverWorker_->WaitIdle();
    Application().ProcessMessages();
}

}  // namespace ui
