// The tag editor's writes: saving a page, removing its tags, and the picture
// commands that prepare what the next save writes.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "common/files.h"
#include "common/text.h"
#include "image/imageloader.h"
#include "tags/apev2/apev2library.h"
#include "tags/core/stream.h"
#include "tags/facade/tagslibrary.h"
#include "tags/id3v1/id3v1library.h"
#include "tags/id3v2/id3v2library.h"
#include "ui/tform1.h"
#include "ui/tform4.h"
#include "ui/tform7.h"

namespace ui {

namespace {

// Writes the tag editor's edits back to the audio file and prepares picture changes for the next
// write. SaveTAGS first checks that the file can be opened, then calls the save function for the
// shown page. Each save function reloads the tags from disk, applies only the changed fields (or
// every non-empty one when the file had no such tag), saves, and warns on failure. The picture
// commands leave their intent in shared state: a page's pending edit holds a chosen file path or
// the kDelete mark, and working_, workingEdited_ and workingPage_ hold a pasted or edited bitmap.
// A save reads that state and clears it.
const char* const kAPEItems[] = {"Title", "Artist", "Album", "Year", "Track", "Genre", "Comment"};
constexpr const char* kPictureFilter =
    "All (*.gif;*.png;*.jpg;*.jpeg;*.bmp)|*.gif;*.png;*.jpg;*.jpeg;*.bmp|GIF|*.gif|PNG|*.png|JPEG|*.jpg;*.jpeg|"
    "Bitmap|*.bmp";
constexpr const char* kDelete = "DEL";

// Maps the path's extension, compared in upper case, to a MIME type; for example, "cover.Jpeg"
// gives "image/jpeg". Any other extension gives an empty string, and the save functions then skip
// the picture.
std::string mimeFromExtension(const std::string& path) {
    std::string ext = common::asciiUpper(common::extractFileExt(path));
    if (ext == ".JPG" || ext == ".JPEG") return "image/jpeg";
    if (ext == ".PNG") return "image/png";
    if (ext == ".BMP") return "image/bmp";
    if (ext == ".GIF") return "image/gif";
    return {};
}

// A text frame set to the text, or gone when the text is empty.
void setTextFrame(tags::TID3v2Tag& tag, const char* id, const std::string& text) {
    if (text.empty()) {
        // FrameExists is asked again after each delete, so every frame with this id is removed,
        // not just the first.
        for (int64_t i; (i = tag.FrameExists(id)) >= 0;) tag.DeleteFrame(i);
    } else {
        tag.SetText(id, text, tags::teUnicode);
    }
}

int numberOrZero(const std::string& text) {
    std::string t = common::trimmed(text);
    // Only plain digits count after trimming. A sign or a form like "3/12" gives 0. The nine-digit
    // cap keeps std::stoi within int range: "999999999" is parsed, while "1234567890" gives 0.
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoi(t);
}

}  // namespace

// The message is the library's text for the code, followed by the page's tab caption, so it names
// the tag that failed.
void TForm7::warn(int result, TPage p) {
    Application().dialogs().MessageBox(tags::ErrorCodeToText(result) + " " + page(p).sheet->Caption(),
                                       form1_.LangAttention.Caption(), MB_ICONWARNING | MB_OK);
}

// Returns trSuccess when the file opens for reading; otherwise errno chooses between a locked file
// and a general open error. Callers warn and stop on any non-zero result.
int TForm7::OpenFailure(const std::string& path) {
    if (tags::TFileStream::Open(path, tags::TFileMode::fmOpenRead)) return tags::trSuccess;
    return errno == EWOULDBLOCK || errno == EAGAIN ? tags::trFileLocked : tags::trErrorOpeningFile;
}

// True when a save would write something: a pending path or delete mark, a pasted or edited bitmap
// for this page, or a changed field. The APE page's URL field is ignored, because saveAPEPage
// writes no URL item.
bool TForm7::pendingChanges(TPage p) const {
    if (page(p).pending && !page(p).pending->Text().empty()) return true;
    if (workingEdited_ && workingPage_ == p) return true;
    for (int f = 0; f < fCount; ++f)
        if (changed(p, TField(f)) && !(p == pgAPE && f == fURL)) return true;
    return false;
}

void TForm7::SaveTAGS() {
    const std::string path = EditFilePathTag.Text();
    // With no path, or a file no longer on disk, the save ends silently and the edits stay in the
    // fields.
    if (path.empty() || !common::fileExists(path)) return;
    TPage p = ShownPage();
    // A file another program holds is left alone, and so are the edits: they
    // can be saved once it lets go.
    if (pendingChanges(p))
        if (int r = OpenFailure(path)) {
            warn(r, p);
            return;
        }
    // The player keeps playing: a save replaces the file through a new one,
    // and the engine reads the old one through its own handle until it is done.
    form1_.TabPlayList.Enabled.set(false);
    // Only the shown page is written, and each page function reports its own failures through
    // warn.
    int result = p == pgID3v2 ? saveID3Page() : p == pgAPE ? saveAPEPage() : saveOtherPage();
    (void)result;
    form1_.TabPlayList.Enabled.set(true);
    // The picture state is cleared, so a later save will not write the same pasted or edited
    // bitmap again.
    working_.reset();
    workingEdited_ = false;
    readAgain();
    refreshPlaylistTitle();
}

int TForm7::saveID3Page() {
    const std::string path = EditFilePathTag.Text();
    const std::string pending = Edit1.Text();
    // A picture change is either a pending path or delete mark from this page, or a working bitmap
    // marked as edited for this page.
    const bool pictureChange = !pending.empty() || (workingEdited_ && workingPage_ == pgID3v2);
    bool anyField = false;
    for (int f = 0; f < fCount; ++f) anyField = anyField || changed(pgID3v2, TField(f));
    // The pending entry is emptied before the early return. A picture choice is therefore used up
    // by this save, whether or not anything gets written.
    Edit1.Text.set("");
    if (!anyField && !pictureChange) return 0;
    int last = 0;
    // The edits go onto the tags as the file holds them now, so that nothing
    // another program wrote since the window read them is undone.
    id3v1_->Clear();
    id3v1_->LoadFromFile(path);
    id3v2_->Clear();
    id3v2_->BeginningSearchLength = 128;
    // Only a failure to open the file stops the save. Any other load result goes on, and Loaded
    // then decides whether the tag is treated as new.
    if (int r = id3v2_->LoadFromFile(path); r == tags::ID3V2LIBRARY_ERROR_OPENING_FILE) {
        warn(r = tags::TranslateResult(tags::ttID3v2, r), pgID3v2);
        return r;
    }

    // ID3v1: kept in step where the file has one, made where it has no tag at
    // all; a file with only ID3v2 gets none it did not ask for.
    const bool v1New = !id3v1_->Loaded;
    if (!v1New || !id3v2_->Loaded) {
        // For a new ID3v1 tag every non-empty field is copied, since the fresh tag holds nothing
        // yet. For an existing tag only changed fields are copied, so untouched values survive.
        auto want = [&](TField f) { return v1New ? !FieldText(pgID3v2, f).empty() : changed(pgID3v2, f); };
        bool any = false;
        struct V1 {
            TField field;
            std::string tags::TID3v1Tag::*member;
        };
        // Member pointers pair each page field with its ID3v1 string, so one loop fills all six of
        // them.
        for (V1 v : {V1{fTitle, &tags::TID3v1Tag::Title}, V1{fArtist, &tags::TID3v1Tag::Artist},
                     V1{fAlbum, &tags::TID3v1Tag::Album}, V1{fYear, &tags::TID3v1Tag::Year},
                     V1{fComment, &tags::TID3v1Tag::Comment}, V1{fGenre, &tags::TID3v1Tag::Genre}})
            if (want(v.field)) {
                (*id3v1_).*v.member = FieldText(pgID3v2, v.field);
                any = true;
            }
        if (want(fTrack)) {
            // ID3v1 keeps the track in one byte. "300" is clamped to 255, and a non-numeric entry
            // such as "3/12" becomes 0.
            id3v1_->Track = static_cast<uint8_t>(std::min(numberOrZero(FieldText(pgID3v2, fTrack)), 255));
            any = true;
        }
        if (any) {
            // Lyrics the file has stay.
            int r = id3v1_->SaveToFile(path, !id3v1_->LyricsFrames.empty());
            // A failed ID3v1 write is kept in last and warned about, but the ID3v2 write still
            // goes ahead.
            if (r != 0) warn(last = tags::TranslateResult(tags::ttID3v1, r), pgID3v2);
        }
    }

    tags::TID3v2Tag& v2 = *id3v2_;
    const bool v2New = !v2.Loaded;
    auto want = [&](TField f) { return v2New ? !FieldText(pgID3v2, f).empty() : changed(pgID3v2, f); };
    // Indexed by field number. The fYear slot is null because the year frame's id comes from
    // yearFrame_.
    const char* const frames[] = {"TIT2", "TPE1", "TALB", nullptr, "TRCK", "TCON"};
    for (TField f : {fTitle, fArtist, fAlbum, fTrack, fGenre})
        if (want(f)) setTextFrame(v2, frames[f], FieldText(pgID3v2, f));
    if (want(fYear)) setTextFrame(v2, yearFrame_.c_str(), FieldText(pgID3v2, fYear));
    if (want(fComment)) {
        const std::string text = FieldText(pgID3v2, fComment);
        // An existing comment frame keeps its language and description and only its text changes;
        // an empty text removes the frame.
        int64_t i = v2.FrameExists("COMM");
        std::string language = "   ", description;
        if (i >= 0) v2.GetComment(i, language, description);
        if (text.empty() && i >= 0) v2.DeleteFrame(i);
        else if (i >= 0) v2.SetComment(i, text, language, description);
        else if (!text.empty()) v2.SetComment("COMM", text, "   ", "");
    }
    if (want(fURL)) {
        const std::string url = FieldText(pgID3v2, fURL);
        // An edited URL frame keeps its description, while a new one uses the URL itself as its
        // description.
        int64_t i = v2.FrameExists("WXXX");
        std::string description;
        if (i >= 0) v2.GetUserDefinedURLLink(i, description);
        if (url.empty() && i >= 0) v2.DeleteFrame(i);
        else if (i >= 0) v2.SetUserDefinedURLLink(i, url, description, tags::teUnicode);
        else if (!url.empty()) v2.SetUserDefinedURLLink("WXXX", url, url, tags::teUnicode);
    }
    if (pictureChange) {
        // Only the picture the page showed changes; the tag's other pictures stay.
        int64_t shown = v2.GetFrameIndexOfCoverArtIndex(0);
        std::string mime, description;
        uint8_t type = 3;
        if (shown >= 0) v2.GetCoverPictureInfo(shown, mime, description, type);
        // The order of precedence is the delete mark, then a chosen file, then the working bitmap.
        // A replaced picture keeps its type and description.
        if (pending == kDelete) {
            if (shown >= 0) v2.DeleteFrame(shown);
        } else if (!pending.empty()) {
            // A chosen file whose extension has no MIME type is skipped without any message.
            if (std::string m = mimeFromExtension(pending); !m.empty()) {
                if (shown >= 0) v2.SetCoverPictureFromFile(shown, description, pending, m, type);
                else v2.SetCoverPictureFromFile("APIC", "", pending, m, 3);
            }
        } else if (working_) {
            // An empty JPEG encoding writes nothing and leaves the old picture in place.
            tags::TMemoryStream jpeg(loader_.SaveBitmapToJpegMemory(*working_, 85));
            if (jpeg.GetSizeConst() > 0) {
                if (shown >= 0) v2.SetCoverPictureFromStream(shown, description, jpeg, "image/jpeg", type);
                else v2.SetCoverPictureFromStream("APIC", "", jpeg, "image/jpeg", 3);
            }
        }
    }
    // last keeps an ID3v1 failure unless this write also fails, in which case the ID3v2 code is
    // returned instead.
    int r = v2.SaveToFile(path, true);
    if (r != 0) warn(last = tags::TranslateResult(tags::ttID3v2, r), pgID3v2);
    return last;
}

int TForm7::saveAPEPage() {
    const std::string path = EditFilePathTag.Text();
    const std::string pending = Edit2.Text();
    const bool pictureChange = !pending.empty() || (workingEdited_ && workingPage_ == pgAPE);
    bool anyField = false;
    for (int f = fTitle; f <= fComment; ++f) anyField = anyField || changed(pgAPE, TField(f));
    // As on the ID3v2 page, the pending entry is used up before the no-change return.
    Edit2.Text.set("");
    if (!anyField && !pictureChange) return 0;

    tags::TAPEv2Tag& ape = *ape_;
    ape.Clear();
    if (int r = ape.LoadFromFile(path); r == tags::APEV2_ERROR_OPENING_FILE) {
        warn(r = tags::TranslateResult(tags::ttAPEv2, r), pgAPE);
        return r;
    }
    const bool isNew = !ape.Loaded;
    // kAPEItems is indexed by field number, so this loop stays within Title through Comment.
    for (int f = fTitle; f <= fComment; ++f)
        if (isNew ? !FieldText(pgAPE, TField(f)).empty() : changed(pgAPE, TField(f)))
            ape.SetText(kAPEItems[f], FieldText(pgAPE, TField(f)));
    if (pictureChange) {
        int shown = ape.GetFrameIndexOfCoverArtIndex(0);
        std::string description;
        // A replaced picture keeps its item name, and a new one is named as a front cover.
        std::string name = shown >= 0 ? ape.Frames[size_t(shown)]->Name : std::string("Cover Art (Front)");
        if (shown >= 0) {
            tags::TAPEv2PictureFormat format;
            ape.GetCoverArtInfo(shown, format, description);
        }
        std::optional<std::string> bytes;
        if (pending == kDelete) {
            if (shown >= 0) ape.DeleteFrame(shown);
        } else if (!pending.empty()) {
            // The chosen file's bytes are stored as read. If the read fails, bytes stays empty and
            // nothing is written.
            if (!mimeFromExtension(pending).empty()) bytes = common::readFile(pending);
        } else if (working_) {
            bytes = loader_.SaveBitmapToJpegMemory(*working_, 85);
        }
        // Both missing and empty bytes write nothing, so a failed read or encoding leaves the
        // tag's picture as it was.
        if (bytes && !bytes->empty()) {
            tags::TMemoryStream picture(*bytes);
            if (shown >= 0) ape.SetCoverArtFrame(shown, picture, description);
            else ape.AddCoverArtFrame(name, picture, "");
        }
    }
    // A failure is translated to the facade's codes before warning, and that translated code is
    // returned.
    int r = ape.SaveToFile(path);
    if (r != 0) {
        r = tags::TranslateResult(tags::ttAPEv2, r);
        warn(r, pgAPE);
    }
    return r;
}

int TForm7::saveOtherPage() {
    const std::string path = EditFilePathTag.Text();
    bool any = false;
    for (int f = 0; f < fCount; ++f) any = any || changed(pgOther, TField(f));
    if (!any) return 0;
    // Here any load failure stops the save with a warning, not only a failure to open the file.
    if (int r = tags_->LoadFromFile(path); r != tags::trSuccess) {
        warn(r, pgOther);
        return r;
    }
    for (int f = 0; f < fCount; ++f) {
        if (!changed(pgOther, TField(f))) continue;
        const std::string text = FieldText(pgOther, TField(f));
        const std::string& name = facadeNames_[f];
        if (f == fURL) {
            // The URL shown is the last entry of its name: that one changes.
            tags::TTag* lastOne = nullptr;
            for (const auto& t : tags_->Tags)
                if (common::equalsNoCase(t->Name, name)) lastOne = t.get();
            if (lastOne && text.empty()) lastOne->Delete();
            else if (lastOne) lastOne->Value = text;
            else if (!text.empty()) tags_->SetText(name, text);
        } else {
            tags_->SetText(name, text);
        }
    }
    int r = tags_->SaveToFile(path, tags::ttAutomatic);
    if (r != 0) warn(r, pgOther);
    return r;
}

// Asks for confirmation, then removes the tag kind of the shown page; the ID3v2 page removes both
// ID3 versions.
void TForm7::ButtonDeleteTagsClick() {
    const std::string path = EditFilePathTag.Text();
    TPage p = ShownPage();
    const std::string question = form1_.LangQuestionDelTag.Caption() + " " + page(p).sheet->Caption() + "?";
    if (Application().dialogs().MessageBox(question, form1_.LangConfirmation.Caption(), MB_YESNO | MB_ICONQUESTION) ==
            IDYES &&
        common::fileExists(path)) {
        // Playback goes on: a tag removal replaces the file as a save does.
        if (int refused = OpenFailure(path)) {
            warn(refused, p);
        } else {
            auto removed = [&](tags::TTagType type) {
                int r = tags::RemoveTag(path, type);
                // A missing or empty tag is not reported, since there was nothing to remove.
                if (r != 0 && r != tags::trNoTagFound && r != tags::trEmptyTag) warn(r, p);
            };
            if (p == pgID3v2) {
                // ID3v1's remover has no "no tag" answer: it is asked only about a tag that is there.
                if (tags::TID3v1Tag v1; v1.LoadFromFile(path) == tags::ID3V1_SUCCESS) removed(tags::ttID3v1);
                // The pending picture is dropped as well, because the tag it would go into is
                // gone.
                removed(tags::ttID3v2);
                Edit1.Text.set("");
            } else if (p == pgAPE) {
                removed(tags::ttAPEv2);
                Edit2.Text.set("");
            } else {
                // The other page passes ttAutomatic and so leaves the choice of tag to the
                // library.
                removed(tags::ttAutomatic);
            }
            working_.reset();
            workingEdited_ = false;
            readAgain();
            refreshPlaylistTitle();
        }
    }
    // Whatever the answer, the fields as shown are saved.
    SaveTAGS();
}

// --- Pictures ------------------------------------------------------------------

void TForm7::BrowsePictureClick(TPage p) {
    TFileDialogOptions options;
    options.Filter = kPictureFilter;
    // Only the first chosen file is used.
    std::vector<std::string> files = Application().dialogs().OpenFiles(options);
    if (files.empty()) return;
    TEdit* pending = page(p).pending;
    std::optional<std::string> bytes = common::readFile(files.front());
    TBitmapPtr shown;
    if (bytes)
        shown = loader_.LoadScaledHBitmapFromMemory(*bytes, page(p).image->Width(), page(p).image->Height(), true,
                                                    image::FILTER_LANCZOS3);
    if (!shown) {
        // A file that cannot be read or decoded clears any earlier choice, so the next save will
        // not write it.
        pending->Text.set("");
        Application().dialogs().MessageBox(LangBadPicture.Caption() + " " + files.front(), form1_.LangError.Caption(),
                                           MB_ICONERROR);
        return;
    }
    page(p).image->Picture.set(shown);
    // The box shows a copy scaled to its size. The save reads the file at this path, not the
    // scaled bitmap.
    pending->Text.set(files.front());
}

void TForm7::DeletePictureClick(TPage p) {
    page(p).image->Clear();
    if (page(p).sizeLine) page(p).sizeLine->Caption.set("");
    // The delete mark replaces any chosen path, and the save removes the shown picture frame when
    // it sees the mark.
    page(p).pending->Text.set(kDelete);
}

void TForm7::SavePictureAsClick(TPage p) {
    // Saves pictureBytes_ for the page, not a pending chosen file.
    const std::string& bytes = pictureBytes_[p];
    if (bytes.empty()) return;
    std::time_t now = std::time(nullptr);
    char stamp[64];
    // %x is the locale's date and may contain slashes; the loop below turns them into dots so the
    // name has no path separators.
    std::strftime(stamp, sizeof stamp, "%x_%H-%M-%S", std::localtime(&now));
    std::string name = std::string("Image_") + stamp;
    for (char& c : name)
        if (c == '/') c = '.';
    TFileDialogOptions options;
    options.Filter = "All (*.gif;*.png;*.jpg;*.bmp)|*.gif;*.png;*.jpg;*.bmp";
    options.FileName = name;
    std::optional<std::string> target = Application().dialogs().SaveFile(options);
    if (!target) return;
    std::string ext;
    // The extension comes from the bytes' own signature, not from the tag's MIME type. Any
    // unrecognised format is saved as .jpg.
    switch (tags::PicturePointerType(bytes.data(), bytes.size())) {
    case tags::tpfPNG: ext = ".png"; break;
    case tags::tpfGIF: ext = ".gif"; break;
    case tags::tpfBMP: ext = ".bmp"; break;
    default: ext = ".jpg"; break;
    }
    std::string path = *target;
    // A name that already ends in the right extension, in any case, is used as typed; for example,
    // "Cover.PNG" for PNG bytes.
    if (!common::endsWithNoCase(path, ext)) {
        path += ext;
        // The dialog asked about the name without the extension; this one is new to the user.
        if (common::fileExists(path) &&
            Application().dialogs().MessageBox(
                form1_.LangReplaceFile.Caption() + " " + common::extractFileName(path) + "?",
                form1_.LangAttention.Caption(), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
    }
    if (!common::writeFileAtomic(path, bytes))
        Application().dialogs().MessageBox(form1_.LangErrorWritingFile.Caption() + " " + path,
                                           form1_.LangError.Caption(), MB_ICONERROR);
}

// Returns the bytes the page's picture box stands for: nothing after a delete mark, the chosen
// file's bytes (empty if unreadable), and otherwise pictureBytes_. A page with no pending edit
// takes the last case.
std::string TForm7::boxBytes(TPage p) const {
    const std::string pending = page(p).pending ? page(p).pending->Text() : std::string();
    if (pending == kDelete) return {};
    if (!pending.empty()) return common::readFile(pending).value_or(std::string());
    return pictureBytes_[p];
}

void TForm7::CopyPictureClick(TPage p) {
    std::string bytes = boxBytes(p);
    // Without a desktop service or a picture, copying does nothing.
    if (!bytes.empty() && form1_.DesktopService) form1_.DesktopService->CopyPictureToClipboard(bytes);
}

void TForm7::PastePictureClick(TPage p) {
    std::optional<std::string> bytes = form1_.DesktopService ? form1_.DesktopService->ClipboardPicture() : std::nullopt;
    TBitmapPtr picture = bytes ? loader_.LoadBitmapFromMemory(*bytes) : nullptr;
    if (!picture) return;
    // A pasted picture takes over from a chosen file: the pending entry is cleared, and the bitmap
    // becomes the working picture.
    page(p).pending->Text.set("");
    working_ = picture;
    workingEdited_ = true;
    workingPage_ = p;
    // The save writes the working bitmap only when workingPage_ is the page it saves, which is the
    // shown page.
    SaveTAGS();
}

std::string TForm7::SearchAddress(TPage p, bool images) const {
    const std::string artist = FieldText(p, fArtist), title = FieldText(p, fTitle);
    std::string text = artist + " - " + title;
    // With neither artist nor title, the file name without its extension becomes the query; for
    // example, "song.mp3" gives "song".
    if (artist.empty() && title.empty()) {
        text = common::extractFileName(EditFilePathTag.Text());
        text.resize(text.size() - common::extractFileExt(text).size());
    }
    // Escaped, so that no character of a tag can change the address.
    std::string query;
    for (unsigned char c : text) {
        // Unreserved characters pass through unchanged. Every other byte, including each byte of a
        // multi-byte character, becomes %XX; a space, for example, becomes "%20".
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            query += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            query += hex;
        }
    }
    // images chooses the image search page; otherwise a general web search is used.
    return images ? "https://yandex.ru/images/search?from=tabbar&text=" + query
                  : "https://www.google.com/search?q=" + query;
}

void TForm7::SearchPictureClick(TPage p, bool images) {
    if (form1_.DesktopService) form1_.DesktopService->OpenURL(SearchAddress(p, images));
}

void TForm7::EditPictureClick(TPage p) {
    // workingPage_ is set before the window opens, so a picture edited there is later saved to
    // this page.
    workingPage_ = p;
    form4_.Show();
}

void TForm7::LoadWorkingPicture() {
    // The other page falls back to the ID3v2 page's pending entry and picture.
    TPage p = ShownPage() == pgOther ? pgID3v2 : ShownPage();
    // A picture chosen but not saved yet is what the user sees, so that is
    // what the cover window edits.
    const std::string pending = page(p).pending->Text();
    if (!pending.empty() && pending != kDelete) {
        if (auto bytes = common::readFile(pending)) {
            form4_.LoadPicture(*bytes);
            return;
        }
    }
    // After a delete mark LoadPicture is not called at all. A chosen file that cannot be read
    // falls back to pictureBytes_.
    if (pending != kDelete) form4_.LoadPicture(pictureBytes_[p]);
}

}  // namespace ui
